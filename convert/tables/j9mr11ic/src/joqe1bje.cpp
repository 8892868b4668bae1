// Extended routine: a single-byte code into VUD, user-defined characters
// first, with the narrow form of the extension's double-byte mode 4.
#include "single_byte.h"

ZUN_EXPORT LONG joqe1bje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j11::convertSingleByteToVud(st, in, inleft, out, outleft);
}
