// Basic routine: JIS (kana designated with ESC ( I) into Shift-JIS.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqbjisj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertJisToSjis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, false);
}
