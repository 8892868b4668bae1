// Windows' code page 932, built into the library: the build's table
// generator makes it from glibc's "CP932" conversion and the literal table
// of where Windows differs (cp932_windows.h).
#include "cp932_table.h"

#include <algorithm>

#include "cp932_table_data.h"
#include "cp932_windows.h"

namespace zun::cp932 {

const Table& table() { return kBuiltTable; }

bool isBestFit(char16_t c) {
  return std::any_of(kBestFit.begin(), kBestFit.end(), [c](const Mapping& m) { return m.unicode == c; });
}

}  // namespace zun::cp932
