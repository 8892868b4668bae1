// Basic routine: the VUD core set into SJIS and SJISDOS.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqbjcsj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertVudToSjis(st, in, inleft, out, outleft, j35::VudToSjis::JcSj, false);
}
