// Extended routine of the user-defined code: converts through the
// user-character table alone.
#include "user_code.h"

ZUN_EXPORT LONG joqeusus(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  return j66::convertThroughUserTable(st, in, inleft, out, outleft);
}
