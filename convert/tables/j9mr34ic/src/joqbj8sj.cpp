// Basic routine: JIS8 (8-bit kana) into Shift-JIS.
#include "sjis_jis.h"

ZUN_EXPORT LONG joqbj8sj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j34::convertJisToSjis(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, false);
}
