// Basic routine: S90 into the VUD augmented set.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbsoje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertEucToVud(st, in, inleft, out, outleft, j25::EucToVud::SoJe, false);
}
