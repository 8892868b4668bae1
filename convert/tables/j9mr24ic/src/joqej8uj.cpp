// Extended routine: JIS8 (8-bit kana) into EUC, with the user table and substitution modes.
#include "euc_jis.h"

ZUN_EXPORT LONG joqej8uj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertJisToEuc(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, true);
}
