// Extended routine: the VUD augmented set into JIS with SO/SI kana, with the user table, substitution modes and the
// control pairs.
#include "jis_vud.h"

ZUN_EXPORT LONG joqejej7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false, true);
}
