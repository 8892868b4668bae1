// Basic routine: the VUD core set into the U90 form of EUC.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbjcuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertVudToEuc(st, in, inleft, out, outleft, j25::VudToEuc::JcUj, false);
}
