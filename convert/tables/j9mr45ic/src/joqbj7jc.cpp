// Basic routine: JIS with SO/SI kana into the VUD core set.
#include "jis_vud.h"

ZUN_EXPORT LONG joqbj7jc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertJisToVud(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true, false);
}
