// Basic routine: SJISMS into the VUD core set.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqbmsjc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertSjisToVud(st, in, inleft, out, outleft, j35::SjisToVud::MsJc, false);
}
