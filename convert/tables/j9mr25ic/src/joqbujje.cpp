// Basic routine: the U90 form of EUC into the VUD augmented set.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbujje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertEucToVud(st, in, inleft, out, outleft, j25::EucToVud::UjJe, false);
}
