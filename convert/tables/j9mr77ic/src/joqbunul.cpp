// UCS-2 big endian into little endian.
#include "unicode_forms.h"

ZUN_EXPORT LONG joqbunul(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j77::swapUcs2(st, in, inleft, out, outleft);
}
