// Extended routine: Shift-JIS into JIS7 (kana shifted out with SO/SI), with the user table and substitution modes.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqesjj7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertSjisToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true);
}
