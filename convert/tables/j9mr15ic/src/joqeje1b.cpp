// Extended routine: either VUD set into ASCII or JIS8, with the user table, substitution modes and the control pairs.
#include "vud_single.h"

ZUN_EXPORT LONG joqeje1b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j15::convertVudToSingle(st, in, inleft, out, outleft, true);
}
