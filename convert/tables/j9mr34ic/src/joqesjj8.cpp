// Extended routine: Shift-JIS into JIS8 (8-bit kana), with the user table and substitution modes.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqesjj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertSjisToJis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, true);
}
