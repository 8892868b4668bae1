// Basic routine: UCS-2 into EUC.
#include "unicode.h"

ZUN_EXPORT LONG joqbunuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertFromUnicode(st, in, inleft, out, outleft, j27::Code::Ujis, false);
}
