// Extended routine: the VUD core set into JIS with ESC ( I kana, with the user table, substitution modes and the
// control pairs.
#include "jis_vud.h"

ZUN_EXPORT LONG joqejcji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true, true);
}
