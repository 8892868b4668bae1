// Basic routine: Shift-JIS into JIS8 (8-bit kana).
#include "sjis_jis.h"

ZUN_EXPORT LONG joqbsjj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertSjisToJis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, false);
}
