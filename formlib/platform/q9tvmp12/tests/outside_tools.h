// Test helper: runs outside tools (Debian's python3, nkf, coreutils) on
// files in a scratch folder, so that results are judged by code the layer is
// not built on.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace outside {

// Made at first use and removed at exit.
inline std::string scratchFolder() {
  static char folder[] = "/tmp/mp12-oracle-XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp");
    std::atexit([] {
      char command[64];
      std::snprintf(command, sizeof command, "rm -rf '%s'", folder);
      if (std::system(command) != 0) std::fputs("scratch folder left behind\n", stderr);
    });
    return true;
  }();
  (void)made;
  return folder;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a shell command in the scratch folder; its standard output.
inline std::string run(const std::string& command) {
  const std::string out = scratchFolder() + "/stdout";
  const std::string line = "cd '" + scratchFolder() + "' && " + command + " > '" + out + "'";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return slurp(out);
}

// Runs a Python program with Debian's interpreter.
inline std::string python(const std::string& program) {
  spill(scratchFolder() + "/program.py", program);
  return run("/usr/bin/python3 program.py");
}

}  // namespace outside
