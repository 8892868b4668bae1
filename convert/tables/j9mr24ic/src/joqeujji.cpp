// Extended routine: EUC into JIS (kana designated with ESC ( I), with the user table and substitution modes.
#include "euc_jis.h"

ZUN_EXPORT LONG joqeujji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j24::convertEucToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true);
}
