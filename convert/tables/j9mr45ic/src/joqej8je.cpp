// Extended routine: JIS with 8-bit kana into the VUD augmented set, with the user table, substitution modes and the
// narrow form.
#include "jis_vud.h"

ZUN_EXPORT LONG joqej8je(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j45::convertJisToVud(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, false, true);
}
