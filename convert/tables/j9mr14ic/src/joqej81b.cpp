// Extended routine: JIS text with 8-bit kana into a single-byte code,
// user-defined characters first.
#include "single_jis.h"

ZUN_EXPORT LONG joqej81b(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j14::convertJisToSingleByte(st, in, inleft, out, outleft, joqframe::JisForm::EightBit, true);
}
