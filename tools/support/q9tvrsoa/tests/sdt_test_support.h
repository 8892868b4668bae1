// Helpers of the library's tests: a fresh folder on drive C: of the test's
// own ZUN_HOME, with its Windows and Linux forms, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "w32base/w32base.h"

namespace sdttest {

namespace fs = std::filesystem;

// A folder made afresh as C:\<name> for one test.
struct Folder {
  std::string linux;    // $ZUN_HOME/drive_c/<name>
  std::string windows;  // C:\<name>

  explicit Folder(const std::string& name)
      : linux(std::string(std::getenv("ZUN_HOME")) + "/drive_c/" + name), windows("C:\\" + name) {
    fs::remove_all(linux);
    fs::create_directories(linux);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(linux, ignored);
  }
  // The Windows and Linux forms of a path under the folder ("a\\b" / "a/b").
  std::string win(const std::string& relative) const { return windows + "\\" + relative; }
  std::string lin(const std::string& relative) const {
    std::string r = relative;
    for (char& c : r) {
      if (c == '\\') c = '/';
    }
    return linux + "/" + r;
  }
};

inline void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The standard output of a shell command, and its exit status.
inline std::string commandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Whether diff -r finds the two trees equal.
inline bool treesEqual(const std::string& a, const std::string& b) {
  int status = -1;
  commandOutput("diff -r '" + a + "' '" + b + "' 2>&1", &status);
  return status == 0;
}

}  // namespace sdttest
