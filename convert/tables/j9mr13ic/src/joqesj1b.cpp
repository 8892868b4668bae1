// Extended routine: Shift-JIS into a single-byte code, user-defined
// characters first.
#include "sjis_single.h"

ZUN_EXPORT LONG joqesj1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j13::convertSjisToSingleByte(st, in, inleft, out, outleft, true);
}
