// Basic routine: JIS text with SO/SI kana into a single-byte code.
#include "single_jis.h"

ZUN_EXPORT LONG joqbj71b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j14::convertJisToSingleByte(st, in, inleft, out, outleft, joqframe::JisForm::Shifted, false);
}
