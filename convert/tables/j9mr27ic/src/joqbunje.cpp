// Basic routine: UCS-2 into VUD.
#include "unicode.h"

ZUN_EXPORT LONG joqbunje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertFromUnicode(st, in, inleft, out, outleft, j27::Code::Vud, false);
}
