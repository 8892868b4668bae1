// Basic routine: Shift-JIS into JIS7 (kana shifted out with SO/SI).
#include "sjis_jis.h"

ZUN_EXPORT LONG joqbsjj7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertSjisToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false);
}
