// Basic routine: SJISMS into S90.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbmsso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::MsSo, false);
}
