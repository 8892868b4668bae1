// Basic routine: JIS (kana designated with ESC ( I) into EUC.
#include "euc_jis.h"

ZUN_EXPORT LONG joqbjiuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertJisToEuc(st, in, inleft, out, outleft, joqframe::JisForm::Designated, false);
}
