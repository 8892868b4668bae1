// UCS-2 little endian into big endian.
#include "unicode_forms.h"

ZUN_EXPORT LONG joqbulun(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j77::swapUcs2(st, in, inleft, out, outleft);
}
