// Basic routine: Shift-JIS into a single-byte code.
#include "sjis_single.h"

ZUN_EXPORT LONG joqbsj1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j13::convertSjisToSingleByte(st, in, inleft, out, outleft, false);
}
