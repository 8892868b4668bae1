// Basic routine: EUCHP into the VUD augmented set.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbuhje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertEucToVud(st, in, inleft, out, outleft, j25::EucToVud::UhJe, false);
}
