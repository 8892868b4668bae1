// Basic routine: SJISHP into S90.
#include "euc_sjis.h"

ZUN_EXPORT LONG joqbshso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j23::convertSjisToEuc(st, in, inleft, out, outleft, j23::SjisToEuc::ShSo, false);
}
