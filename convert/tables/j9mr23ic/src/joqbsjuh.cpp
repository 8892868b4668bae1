// Basic routine: SJIS and SJISDOS into EUCHP.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbsjuh(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::SjUh, false);
}
