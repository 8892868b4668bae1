// Basic routine: SJIS and SJISDOS into the VUD augmented set.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqbsjje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertSjisToVud(st, in, inleft, out, outleft, j35::SjisToVud::SjJe, false);
}
