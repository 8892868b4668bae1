// Extended routine: the U90 form of EUC into the VUD augmented set, with the user table, substitution modes and the
// narrow form.
#include "euc_vud.h"

ZUN_EXPORT LONG joqeujje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertEucToVud(st, in, inleft, out, outleft, j25::EucToVud::UjJe, true);
}
