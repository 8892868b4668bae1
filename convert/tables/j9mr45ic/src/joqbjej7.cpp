// Basic routine: the VUD augmented set into JIS with SO/SI kana.
#include "jis_vud.h"

ZUN_EXPORT LONG joqbjej7(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false, false);
}
