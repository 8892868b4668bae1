// Extended routine: Shift-JIS into JIS (kana designated with ESC ( I), with the user table and substitution modes.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqesjji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertSjisToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true);
}
