// Basic routine: EUC into JIS (kana designated with ESC ( I).
#include "euc_jis.h"

ZUN_EXPORT LONG joqbujji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertEucToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, false);
}
