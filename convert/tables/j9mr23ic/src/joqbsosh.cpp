// Basic routine: S90 into SJISHP.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbsosh(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertEucToSjis(st, in, inleft, out, outleft, j23::EucToSjis::SoSh, false);
}
