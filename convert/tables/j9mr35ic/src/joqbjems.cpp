// Basic routine: the VUD augmented set into SJISMS.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqbjems(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertVudToSjis(st, in, inleft, out, outleft, j35::VudToSjis::JeMs, false);
}
