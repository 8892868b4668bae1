// Basic routine: S90 EUC into UCS-2.
#include "unicode.h"

ZUN_EXPORT LONG joqbsoun(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j27::convertToUnicode(st, in, inleft, out, outleft, j27::Code::S90, false);
}
