// Extended routine: JIS (kana designated with ESC ( I) into Shift-JIS, with the user table and substitution modes.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqejisj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertJisToSjis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true);
}
