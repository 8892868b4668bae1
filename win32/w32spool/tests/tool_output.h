// What the printing tests ask of outside tools (pdfinfo, identify) and of
// the files the printers write.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace spool_test {

// A command's standard output and error.
inline std::string toolOutput(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace spool_test
