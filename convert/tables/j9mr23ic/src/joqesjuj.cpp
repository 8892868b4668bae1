// Extended routine: SJIS and SJISDOS into the U90 form, with the user table and substitution modes.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqesjuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::SjUj, true);
}
