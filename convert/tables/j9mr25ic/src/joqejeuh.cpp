// Extended routine: the VUD augmented set into EUCHP, with the user table, substitution modes and the control pairs.
#include "euc_vud.h"

ZUN_EXPORT LONG joqejeuh(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertVudToEuc(st, in, inleft, out, outleft, j25::VudToEuc::JeUh, true);
}
