// Basic routine: the VUD core set into JIS with 8-bit kana.
#include "jis_vud.h"

ZUN_EXPORT LONG joqbjcj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, true, false);
}
