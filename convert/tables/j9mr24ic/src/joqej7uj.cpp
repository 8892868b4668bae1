// Extended routine: JIS7 (kana shifted out with SO/SI) into EUC, with the user table and substitution modes.
#include "euc_jis.h"

ZUN_EXPORT LONG joqej7uj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertJisToEuc(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true);
}
