// Basic routine: a single-byte code into a single-byte code (also bound for
// Shift-JIS, 8-bit JIS and VUD targets, which read single bytes as they are).
#include "single_byte.h"

ZUN_EXPORT LONG joqb1b1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j11::convertSingleByte(st, in, inleft, out, outleft, j11::Target::SingleByte, false);
}
