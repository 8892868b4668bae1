// UCS-2 (either byte order, by the source code) into UTF-8.
#include "unicode_forms.h"

ZUN_EXPORT LONG joqbunu8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j77::ucs2ToUtf8(st, in, inleft, out, outleft);
}
