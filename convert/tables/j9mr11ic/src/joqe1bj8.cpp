// Extended routine: a single-byte code into 8-bit JIS, user-defined
// characters first; double-byte entries go out in kanji mode.
#include "single_byte.h"

ZUN_EXPORT LONG joqe1bj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j11::convertSingleByte(st, in, inleft, out, outleft, j11::Target::Jis8, true);
}
