// Extended routine: EUC into JIS8 (8-bit kana), with the user table and substitution modes.
#include "euc_jis.h"

ZUN_EXPORT LONG joqeujj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertEucToJis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, true);
}
