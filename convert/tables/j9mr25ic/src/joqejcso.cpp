// Extended routine: the VUD core set into S90, with the user table, substitution modes and the control pairs.
#include "euc_vud.h"

ZUN_EXPORT LONG joqejcso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertVudToEuc(st, in, inleft, out, outleft, j25::VudToEuc::JcSo, true);
}
