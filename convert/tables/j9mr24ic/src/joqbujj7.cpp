// Basic routine: EUC into JIS7 (kana shifted out with SO/SI).
#include "euc_jis.h"

ZUN_EXPORT LONG joqbujj7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertEucToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false);
}
