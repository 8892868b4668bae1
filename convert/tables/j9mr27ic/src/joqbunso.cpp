// Basic routine: UCS-2 into S90 EUC.
#include "unicode.h"

ZUN_EXPORT LONG joqbunso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertFromUnicode(st, in, inleft, out, outleft, j27::Code::S90, false);
}
