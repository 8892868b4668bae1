// Fuzz target: the cutting of a form name from a data file's first line and
// its conversion to Shift_JIS, over any line, mode, code, delimiter and
// length. The first four bytes choose mode, code, delimiter and length;
// the rest is the line (at most 383 bytes, as the data file's reading
// delivers it). Each step writes only inside its buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "q9tvttem/q9tvttem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  FORMINFO fi{};
  fi.lpszFormNames = ";A;B";
  fi.grpDelimitMode = data[0] % 7;
  fi.datacode = data[1] % 6;
  fi.delimiter = data[2];
  fi.grpBytes = int(data[3]) * 2 - 20;
  char line[384] = {};
  const size_t length = std::min<size_t>(size - 4, 383);
  std::memcpy(line, data + 4, length);
  char converted[384];
  int convertedLength = sizeof converted;
  if (ConvertDataCode(&fi, line, int(length), converted, &convertedLength) == 0) {
    if (convertedLength < 0 || convertedLength >= int(sizeof converted) || converted[convertedLength] != '\0')
      __builtin_trap();
    GetFormNameFromLine(&fi, converted, sizeof converted);
  }
  const int kept = GetFormNameFromLine(&fi, line, sizeof line);
  if (kept > 383) __builtin_trap();
  return 0;
}
