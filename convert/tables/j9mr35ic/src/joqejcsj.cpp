// Extended routine: the VUD core set into SJIS and SJISDOS, with the user table, substitution modes and the control
// pairs.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqejcsj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertVudToSjis(st, in, inleft, out, outleft, j35::VudToSjis::JcSj, true);
}
