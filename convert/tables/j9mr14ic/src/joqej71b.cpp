// Extended routine: JIS text with SO/SI kana into a single-byte code,
// user-defined characters first.
#include "single_jis.h"

ZUN_EXPORT LONG joqej71b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j14::convertJisToSingleByte(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, true);
}
