// Extended routine: EUC into JIS7 (kana shifted out with SO/SI), with the user table and substitution modes.
#include "euc_jis.h"

ZUN_EXPORT LONG joqeujj7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertEucToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true);
}
