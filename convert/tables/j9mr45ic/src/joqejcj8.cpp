// Extended routine: the VUD core set into JIS with 8-bit kana, with the user table, substitution modes and the control
// pairs.
#include "jis_vud.h"

ZUN_EXPORT LONG joqejcj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, true, true);
}
