// Converts outside bytes with every conversion entry kind: the first bytes
// choose the record and output code systems, the data kind, the
// keep-escapes flag and the caller buffer's size; the rest is the text,
// which ends the input (the replay puts an unreadable page after it). A
// record conversion gives the same result whatever its work buffers held
// before. One output serves every input.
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
// Converters that copy a character whose first byte is odd and write the
// others as a substitute escape, as a back-end whose conversions know only
// some characters would: a text can then end in any byte after an escape.
void partly(DITBL*, PRINF*, MpConversionRecord* r) {
  if (r->sourceLength > 0 && (r->source[0] & 1) && LONG(r->capacity) >= r->sourceLength) {
    std::memcpy(r->destination, r->source, size_t(r->sourceLength));
    r->outputLength = r->sourceLength;
    return;
  }
  if (r->capacity < 4) return;
  std::memcpy(r->destination, "\xFF\x01\x81\x51", 4);
  r->outputLength = 4;
  r->escapeState = 1;
}
const MpCodeRoutines kCodes = {partly, partly, nullptr, nullptr, nullptr, nullptr, nullptr};
const MpBackendTable kBackend = [] {
  MpBackendTable t{};
  t.chooseKind = choosePrinter;
  t.open = fuzzOpenBlock;
  t.close = fuzzCloseBlock;
  t.codes = &kCodes;
  return t;
}();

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
  // What the work buffers hold past the text never changes the result.
  std::string results[2];
  for (int pass = 0; pass < 2; ++pass) {
    for (BYTE* work : o->conversionWork) std::memset(work, pass ? 0xFF : 0x00, MP_CONVERSION_BUFFER);
    n = 0;
    mpfcd_RecToOutBuf(o, dataKind, text, length, buffer.data(), capacity, &n, &o->ownStatus, &error, keep);
    if (DWORD(n) > capacity || buffer[capacity] != 0xEE) std::abort();
    results[pass].assign(reinterpret_cast<const char*>(buffer.data()), DWORD(n));
  }
  if (results[0] != results[1]) std::abort();
  mpfcd_MedToSysBufX(o, dataKind, text, length, buffer.data(), capacity, &n, nullptr, &error, keep);
  if (DWORD(n) > capacity || buffer[capacity] != 0xEE) std::abort();
  mpfcd_RecToSys(o, dataKind, text, length, &n, nullptr, &error);
  if (DWORD(n) > MP_CONVERSION_BUFFER) std::abort();
  mpfcd_medtoreccnvbuff(o, dataKind, text, length, buffer.data(), capacity, &n, nullptr, &error, keep);
  if (DWORD(n) > capacity || buffer[capacity] != 0xEE) std::abort();
  mpccm_StatusReset(&o->ownStatus);
  return 0;
}
