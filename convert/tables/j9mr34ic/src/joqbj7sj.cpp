// Basic routine: JIS7 (kana shifted out with SO/SI) into Shift-JIS.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqbj7sj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertJisToSjis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false);
}
