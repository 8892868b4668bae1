// Basic routine: the U90 form into SJISHP.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbujsh(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertEucToSjis(st, in, inleft, out, outleft, j23::EucToSjis::UjSh, false);
}
