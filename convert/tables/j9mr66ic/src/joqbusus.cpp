// Basic routine of the user-defined code: without a user-character table
// there is nothing to convert by, so every call refuses (error 14) and
// leaves the positions and counts as they are.
#include "user_code.h"

ZUN_EXPORT LONG joqbusus(joqstate* st, const BYTE**, DWORD*, BYTE**, DWORD*) {
  st->errnum = JOQ_EFAULT;
  st->errlen = 0;
  return -1;
}
