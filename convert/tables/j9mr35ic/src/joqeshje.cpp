// Extended routine: SJISHP into the VUD augmented set, with the user table, substitution modes and the narrow form.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqeshje(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertSjisToVud(st, in, inleft, out, outleft, j35::SjisToVud::ShJe, true);
}
