// Extended routine: S90 into SJISHP, with the user table and substitution modes.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqesosh(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertEucToSjis(st, in, inleft, out, outleft, j23::EucToSjis::SoSh, true);
}
