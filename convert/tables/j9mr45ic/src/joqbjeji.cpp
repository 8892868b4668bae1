// Basic routine: the VUD augmented set into JIS with ESC ( I kana.
#include "jis_vud.h"

ZUN_EXPORT LONG joqbjeji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertVudToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, false, false);
}
