// Basic routine: either VUD set into ASCII or JIS8.
#include "vud_single.h"

ZUN_EXPORT LONG joqbje1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j15::convertVudToSingle(st, in, inleft, out, outleft, false);
}
