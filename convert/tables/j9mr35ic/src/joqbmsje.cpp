// Basic routine: SJISMS into the VUD augmented set.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqbmsje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertSjisToVud(st, in, inleft, out, outleft, j35::SjisToVud::MsJe, false);
}
