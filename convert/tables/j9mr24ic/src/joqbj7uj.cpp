// Basic routine: JIS7 (kana shifted out with SO/SI) into EUC.
#include "euc_jis.h"

ZUN_EXPORT LONG joqbj7uj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertJisToEuc(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false);
}
