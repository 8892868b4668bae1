// Fuzz target: lines of the browser's preference file.
#include <cstdint>
#include <string>

#include "ura1_internal.h"

// Feeds the input line by line to one CUraProxyPrefs, so state from earlier lines meets later
// ones; empty input still gives one empty line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ura1::CUraProxyPrefs prefs;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    prefs.TakeLine(text.substr(i, j - i));
    i = j + 1;
  }
  return 0;
}
