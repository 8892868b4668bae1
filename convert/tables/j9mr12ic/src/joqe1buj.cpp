// Extended routine: a single-byte code into EUC, user-defined characters first.
#include "single_euc.h"

ZUN_EXPORT LONG joqe1buj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j12::convertSingleByteToEuc(st, in, inleft, out, outleft, true);
}
