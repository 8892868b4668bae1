// Extended routine: UCS-2 into VUD, user-defined characters first.
#include "unicode.h"

ZUN_EXPORT LONG joqeunje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertFromUnicode(st, in, inleft, out, outleft, j27::Code::Vud, true);
}
