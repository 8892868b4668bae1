// Basic routine: EUC into JIS8 (8-bit kana).
#include "euc_jis.h"

ZUN_EXPORT LONG joqbujj8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertEucToJis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, false);
}
