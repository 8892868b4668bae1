// Extended routine: SJISMS into the VUD core set, with the user table, substitution modes and the narrow form.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqemsjc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertSjisToVud(st, in, inleft, out, outleft, j35::SjisToVud::MsJc, true);
}
