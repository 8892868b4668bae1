// Process internals shared within w32base.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace zun {

// A command line (CP932) split as Windows' C runtime splits it into argv:
// the program name up to its closing quote or first blank, then arguments
// with Windows' quote and backslash rules.
std::vector<std::string> splitCommandLine(const std::string& line);

}  // namespace zun
