// Basic routine: JIS with ESC ( I kana into the VUD core set.
#include "jis_vud.h"

ZUN_EXPORT LONG joqbjijc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertJisToVud(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true, false);
}
