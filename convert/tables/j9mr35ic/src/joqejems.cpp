// Extended routine: the VUD augmented set into SJISMS, with the user table, substitution modes and the control pairs.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqejems(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertVudToSjis(st, in, inleft, out, outleft, j35::VudToSjis::JeMs, true);
}
