// Extended routine: UCS-2 into Shift-JIS, user-defined characters first.
#include "unicode.h"

ZUN_EXPORT LONG joqeunsj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertFromUnicode(st, in, inleft, out, outleft, j27::Code::Sjis, true);
}
