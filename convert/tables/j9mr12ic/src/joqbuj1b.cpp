// Basic routine: EUC into a single-byte code.
#include "single_euc.h"

ZUN_EXPORT LONG joqbuj1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j12::convertEucToSingleByte(st, in, inleft, out, outleft, false);
}
