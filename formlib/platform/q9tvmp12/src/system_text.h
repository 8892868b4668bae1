// Stepping through text in the system code (Shift-JIS) one whole character
// at a time: a four-byte escape starts with 0xFF, a lead byte of the
// country's double-byte code starts two bytes, anything else is one byte.
#pragma once

#include "platform_state.h"

namespace mp12 {

inline DWORD systemCharLength(const BYTE* p, DWORD remaining) {
  DWORD length = 1;
  if (*p == 0xFF) {
    length = 4;
  } else {
    Lock1 lock;
    if (MdwGetCharType(p) == MD_CHAR_LEAD) length = 2;
  }
  return length < remaining ? length : remaining;
}

}  // namespace mp12
