// Basic routine: the U90 form into SJISMS.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbujms(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertEucToSjis(st, in, inleft, out, outleft, j23::EucToSjis::UjMs, false);
}
