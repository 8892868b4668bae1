// Basic routine: SJISHP into the U90 form.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbshuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::ShUj, false);
}
