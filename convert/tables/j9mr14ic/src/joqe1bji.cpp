// Extended routine: a single-byte code into JIS text with ESC ( I kana,
// user-defined characters first.
#include "single_jis.h"

ZUN_EXPORT LONG joqe1bji(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j14::convertSingleByteToJis(st, in, inleft, out, outleft, joqframe::JisForm::Designated, true);
}
