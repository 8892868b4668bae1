// Basic routine: S90 into SJIS and SJISDOS.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbsosj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertEucToSjis(st, in, inleft, out, outleft, j23::EucToSjis::SoSj, false);
}
