// Basic routine: the VUD augmented set into S90.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbjeso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertVudToEuc(st, in, inleft, out, outleft, j25::VudToEuc::JeSo, false);
}
