// Extended routine: JIS7 (kana shifted out with SO/SI) into Shift-JIS, with the user table and substitution modes.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqej7sj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertJisToSjis(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true);
}
