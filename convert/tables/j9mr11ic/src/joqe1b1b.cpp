// Extended routine: a single-byte code into a single-byte code, user-defined
// characters first.
#include "single_byte.h"

ZUN_EXPORT LONG joqe1b1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j11::convertSingleByte(st, in, inleft, out, outleft, j11::Target::SingleByte, true);
}
