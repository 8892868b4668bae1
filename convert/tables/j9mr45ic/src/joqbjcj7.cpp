// Basic routine: the VUD core set into JIS with SO/SI kana.
#include "jis_vud.h"

ZUN_EXPORT LONG joqbjcj7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true, false);
}
