// Extended routine: VUD into UCS-2, user-defined characters first.
#include "unicode.h"

ZUN_EXPORT LONG joqejeun(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertToUnicode(st, in, inleft, out, outleft, j27::Code::Vud, true);
}
