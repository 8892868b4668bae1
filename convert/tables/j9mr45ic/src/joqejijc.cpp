// Extended routine: JIS with ESC ( I kana into the VUD core set, with the user table, substitution modes and the narrow
// form.
#include "jis_vud.h"

ZUN_EXPORT LONG joqejijc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertJisToVud(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true, true);
}
