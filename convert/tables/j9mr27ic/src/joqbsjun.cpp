// Basic routine: Shift-JIS into UCS-2.
#include "unicode.h"

ZUN_EXPORT LONG joqbsjun(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertToUnicode(st, in, inleft, out, outleft, j27::Code::Sjis, false);
}
