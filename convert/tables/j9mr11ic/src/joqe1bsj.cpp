// Extended routine: a single-byte code into Shift-JIS, user-defined
// characters first (a double-byte entry writes its two bytes).
#include "single_byte.h"

ZUN_EXPORT LONG joqe1bsj(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j11::convertSingleByte(st, in, inleft, out, outleft, j11::Target::ShiftJis, true);
}
