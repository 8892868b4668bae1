// Helpers of the decimal library's tests: hexadecimal byte strings and the
// outside programs that judge the results.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "w32base/types.h"

namespace q9tvzun2_test {

// Debian's own interpreter: the oracle needs nothing beyond the standard
// library, but another python3 earlier on PATH is not the one the set-up installs.
inline constexpr const char* kPython = "/usr/bin/python3";
inline const std::string kOracle = ZUN_TEST_SOURCE_DIR "/tests/decimal_oracle.py";

inline std::vector<BYTE> fromHex(std::string_view hex) {
  std::vector<BYTE> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<BYTE>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline std::string toHex(const BYTE* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0xF];
  }
  return hex;
}

inline std::string toHex(const std::vector<BYTE>& bytes) { return toHex(bytes.data(), bytes.size()); }

inline std::vector<BYTE> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Runs a shell command and returns its standard output; a missing program or
// a nonzero exit fails the test.
inline std::string runCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start: " << command;
    return output;
  }
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "failed: " << command;
  return output;
}

inline void requireProgram(const char* path) {
  ASSERT_EQ(access(path, X_OK), 0) << path << " is missing; scripts/setup installs it";
}

// The oracle's lines for a kind of case ("arith" or "zoned").
inline std::vector<std::string> oracleLines(const char* kind, int seed, int count) {
  std::vector<std::string> lines;
  const std::string output = runCommand(std::string(kPython) + " " + kOracle + " " + kind + " " + std::to_string(seed) +
                                        " " + std::to_string(count));
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (end > start) lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace q9tvzun2_test
