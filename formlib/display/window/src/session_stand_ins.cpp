// Calls of the session half that the window layer makes and whose code lands
// later, with the least behaviour until then: a zoned number of plain
// digits.
#include "session_calls.h"

LONG MdfZonedToInt(const char* digits, int count, int) {
  LONG value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (digits[i] & 0x0F);
  return value;
}
