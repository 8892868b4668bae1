// Conversion of field texts into the output's code: texts in the output's
// own code system are copied; others go through the platform layer's
// conversion of one code kind into another.
#include <vector>

#include "field_edit.h"

namespace {

// A copy cut at a whole character of the system code.
int copyInto(const BYTE* source, DWORD length, BYTE* destination, DWORD capacity, DWORD* outLength) {
  if (length <= capacity) {
    std::memcpy(destination, source, length);
    *outLength = length;
    return 0;
  }
  DWORD at = 0;
  while (at < capacity) {
    const BYTE c = source[at];
    const DWORD n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (at + n > capacity) break;
    at += n;
  }
  std::memcpy(destination, source, at);
  *outLength = at;
  return -1;
}

}  // namespace

int mpfcd_ConvertBuf(MpOutput* o, BYTE sourceSystem, const BYTE* source, DWORD length, BYTE* destination,
                     DWORD capacity, DWORD* outLength) {
  *outLength = 0;
  const BYTE target = o->codeSystems[1];
  if (!o->device->conversionSwitch || sourceSystem == target || length == 0)
    return copyInto(source, length, destination, capacity, outLength);
  // Every character grows to at most eight bytes (a 4-byte escape of an
  // extended Unicode pair).
  std::vector<BYTE> work(size_t(length) * 8 + 16);
  ExMpConvRequest r{};
  r.sourceKind = BYTE(mpccm_CodeKind(o, sourceSystem));
  r.targetKind = BYTE(mpccm_CodeKind(o, target));
  r.source = source;
  r.sourceLength = length;
  r.destination = work.data();
  if (ExMpCodStrConv(o->module, &r) < 0) return -1;
  if (r.outputLength > work.size()) return -1;
  return copyInto(work.data(), r.outputLength, destination, capacity, outLength);
}

int mpfcd_RecToOutBuf(MpOutput* o, int, const BYTE* source, DWORD length, BYTE* destination, DWORD capacity,
                      DWORD* outLength) {
  return mpfcd_ConvertBuf(o, o->codeSystems[0], source, length, destination, capacity, outLength);
}

int mpfcd_MedToOutBuf(MpOutput* o, int, const BYTE* source, DWORD length, BYTE* destination, DWORD capacity,
                      DWORD* outLength) {
  return mpfcd_ConvertBuf(o, o->codeSystems[2], source, length, destination, capacity, outLength);
}
