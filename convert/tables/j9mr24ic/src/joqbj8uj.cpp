// Basic routine: JIS8 (8-bit kana) into EUC.
#include "euc_jis.h"

ZUN_EXPORT LONG joqbj8uj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertJisToEuc(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, false);
}
