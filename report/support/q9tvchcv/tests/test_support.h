// Helpers of the conversion library's tests: byte strings in hexadecimal and
// the outside converters (Python's cp932 codec, nkf) that judge results.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace chcv_test {

// Debian's own interpreter, whose codecs the set-up relies on.
inline constexpr const char* kPython = "/usr/bin/python3";

inline std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

inline std::string toHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 0xF];
  }
  return hex;
}

// Runs command with input as its standard input and returns its standard
// output; a missing program or a nonzero exit fails the test.
inline std::string filter(const std::string& command, const std::string& input) {
  static int serial = 0;
  std::string path =
      std::string(ZUN_TEST_OUT_DIR) + "/chcv_input_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  std::ofstream(path, std::ios::binary) << input;
  std::string output;
  FILE* pipe = popen((command + " < '" + path + "'").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot start: " << command;
    return output;
  }
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "failed: " << command;
  std::remove(path.c_str());
  return output;
}

// Python re-encodes its input from one codec to another.
inline std::string python(const char* fromCodec, const char* toCodec, const std::string& input) {
  return filter(std::string(kPython) + " -c 'import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode(\"" +
                    fromCodec + "\").encode(\"" + toCodec + "\"))'",
                input);
}

inline std::string nkf(const char* fromCode, const char* toCode, const std::string& input) {
  return filter(std::string("nkf --ic=") + fromCode + " --oc=" + toCode, input);
}

}  // namespace chcv_test
