// UTF-8 into UCS-2 (either byte order, by the target code).
#include "unicode_forms.h"

ZUN_EXPORT LONG joqbu8un(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j77::utf8ToUcs2(st, in, inleft, out, outleft);
}
