// Extended routine: EUC into a single-byte code, user-defined characters first.
#include "single_euc.h"

ZUN_EXPORT LONG joqeuj1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j12::convertEucToSingleByte(st, in, inleft, out, outleft, true);
}
