// Basic routine: EUCHP into the VUD core set.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbuhjc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertEucToVud(st, in, inleft, out, outleft, j25::EucToVud::UhJc, false);
}
