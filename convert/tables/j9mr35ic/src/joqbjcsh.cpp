// Basic routine: the VUD core set into SJISHP.
#include "sjis_vud.h"

ZUN_EXPORT LONG joqbjcsh(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j35::convertVudToSjis(st, in, inleft, out, outleft, j35::VudToSjis::JcSh, false);
}
