// Converts outside bytes with every conversion entry kind: the first bytes
// choose the record and output code systems, the data kind, the
// keep-escapes flag and the caller buffer's size; the rest is the text.
// One output serves every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "code_conversion.h"
#include "fuzz_output.h"
#include "writer.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

int choosePrinter(MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
  d->printer->modelKind = 1;
  return 0;
}
// Converters that substitute every character, as a back-end without its
// conversions would.
void substitute(DITBL*, PRINF*, MpConversionRecord* r) {
  if (r->capacity < 4) return;
  std::memcpy(r->destination, "\xFF\x01\x81\x51", 4);
  r->outputLength = 4;
  r->escapeState = 1;
}
const MpCodeRoutines kCodes = {substitute, substitute, nullptr, nullptr, nullptr, nullptr, nullptr};
const MpBackendTable kBackend = {choosePrinter,  fuzzOpenBlock, nullptr, nullptr, nullptr,
                                 fuzzCloseBlock, nullptr,       nullptr, nullptr, &kCodes, nullptr, nullptr};

MpOutput* session() {
  static MpOutput* output = [] {
    void* handle = nullptr;
    return fuzzOpenOutput(&kBackend, "mp10_conversion_fuzz", &handle);
  }();
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MpOutput* o = session();
  if (!o || size < 4 || size > 70000) return 0;
  static const BYTE kRecordCodes[] = {1, 2, 3, 4, 5, 7, 16};
  o->codeSystems[0] = o->device->recordCodeSystem = kRecordCodes[data[0] % 7];
  o->codeSystems[1] = o->device->outputCodeSystem = (data[0] & 0x80) || o->codeSystems[0] == 16 ? 16 : 1;
  mpfcd_SetCnvRecs(o);
  mpfcd_SetSubstChar(o);
  const int dataKind = data[1] % 3;
  const int keep = data[1] >> 7;
  const DWORD capacity = data[2] * 16u + data[3];
  const BYTE* text = data + 4;
  const LONG length = LONG(size - 4);
  std::vector<BYTE> buffer(capacity + 1, 0xEE);
  LONG n = 0;
  int error = 0;
  mpfcd_RecToOutBuf(o, dataKind, text, length, buffer.data(), capacity, &n, &o->ownStatus, &error, keep);
  if (DWORD(n) > capacity || buffer[capacity] != 0xEE) std::abort();
  mpfcd_MedToSysBufX(o, dataKind, text, length, buffer.data(), capacity, &n, nullptr, &error, keep);
  if (DWORD(n) > capacity || buffer[capacity] != 0xEE) std::abort();
  mpfcd_RecToSys(o, dataKind, text, length, &n, nullptr, &error);
  if (DWORD(n) > MP_CONVERSION_BUFFER) std::abort();
  mpfcd_medtoreccnvbuff(o, dataKind, text, length, buffer.data(), capacity, &n, nullptr, &error, keep);
  if (DWORD(n) > capacity || buffer[capacity] != 0xEE) std::abort();
  mpccm_StatusReset(&o->ownStatus);
  return 0;
}
