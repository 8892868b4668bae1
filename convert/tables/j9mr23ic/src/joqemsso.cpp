// Extended routine: SJISMS into S90, with the user table and substitution modes.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqemsso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::MsSo, true);
}
