// Drives the drawn-barcode writer and the QR Code conversion with outside
// bytes: the code, the length modes, the output kind, the flags, the
// add-on offset and the field data all come from the input. A second part
// runs the image attribute letters over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_output.h"
#include "media.h"
#include "writer.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

int chooseFile(MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
  d->printer->modelKind = MP_PRINTER_PDF;
  return 0;
}
const MpBackendTable kBackend = {chooseFile, fuzzOpenBlock, nullptr, nullptr, nullptr, fuzzCloseBlock,
                                 nullptr,    nullptr,       nullptr, nullptr, nullptr, nullptr};

// The codes the writer treats apart, and any other.
const BYTE kCodes[] = {3, 9, 11, 198, 213, 214, 215, 216, 217};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 1u << 16) return 0;
  void* handle = nullptr;
  MpOutput* o = fuzzOpenOutput(&kBackend, "mp10_barcode_fuzz", &handle);
  if (!o) return 0;
  PMedDef* m = pmed_NewDef();
  o->media = m;
  MpStatusContext* s = &o->ownStatus;
  const BYTE code = data[0] < 2 * sizeof kCodes ? kCodes[data[0] % sizeof kCodes] : data[0];
  o->device->barcodeLengthMode = BYTE(data[1] & 0x03);
  o->device->qrLengthMode = BYTE((data[1] >> 2) % 5);
  o->printer->modelKind = (data[1] & 0x20) ? MP_PRINTER_STREAM : MP_PRINTER_PDF;
  o->printer->capabilities |= (data[1] & 0x40) ? MP_CAP_QR_CODE : 0;
  if (data[1] & 0x80) std::memcpy(o->device->barcodeFnc, "\x01\x02\x03\x04", 4);
  std::vector<BYTE> record(data + 5, data + size);
  PMedBarcodeField f{};
  f.head.kind = 8;
  f.head.length = WORD(record.size());
  f.barcode.symbology = code;
  f.barcode.options = data[2];
  std::memcpy(reinterpret_cast<BYTE*>(&f.barcode) + 12, data + 3, 2);
  o->record = record.data();
  o->recordLength = DWORD(record.size());
  mpfchr_SetField(o, &f.head);
  mpcwr254_arbcd(s, o);
  o->commandLength = 0;
  std::vector<BYTE> out;
  mpcwr258_qrcodecnv(s, o, record.data(), DWORD(record.size()), &out);
  mpcwr257_convBarFNCn(s, o, record.data(), DWORD(record.size()), &out);
  mpcwr256_convoutnull(s, o, record.data(), DWORD(record.size()), data[2] % 4, (data[2] & 4) != 0, &out);

  // The image attribute letters of every area kind.
  MpImageField image{};
  image.head = &f.head;
  image.itemKind = data[3];
  image.formColour = data[4];
  for (BYTE kind : {0, 1, 2, 255}) mpcvd_Attr(o, &image, record.size() >= 8 ? record.data() : nullptr, kind);
  m->constants.recordFlags = BYTE(data[2] & 0x72);
  f.head.dataOffset = LONG(record.size() / 2);
  mpcvd_SetImage(o, record.data(), &image, nullptr);

  o->media = nullptr;
  o->currentField = nullptr;
  o->record = nullptr;
  MpFeedbackArea fb;
  std::memset(&fb, ' ', sizeof fb);
  DolpCloseEx(handle, &fb);
  MpSetBackend(MP_BACKEND_FILE, nullptr);
  pmed_Release(m, 0);
  return 0;
}
