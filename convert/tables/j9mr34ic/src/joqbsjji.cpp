// Basic routine: Shift-JIS into JIS (kana designated with ESC ( I).
#include "sjis_jis.h"

ZUN_EXPORT LONG joqbsjji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertSjisToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, false);
}
