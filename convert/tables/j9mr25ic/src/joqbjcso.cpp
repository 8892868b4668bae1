// Basic routine: the VUD core set into S90.
#include "euc_vud.h"

ZUN_EXPORT LONG joqbjcso(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j25::convertVudToEuc(st, in, inleft, out, outleft, j25::VudToEuc::JcSo, false);
}
