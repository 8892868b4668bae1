// Extended routine: JIS (kana designated with ESC ( I) into EUC, with the user table and substitution modes.
#include "euc_jis.h"

ZUN_EXPORT LONG joqejiuj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertJisToEuc(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true);
}
