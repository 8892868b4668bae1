// Basic routine: SJIS and SJISDOS into the U90 form.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbsjuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::SjUj, false);
}
