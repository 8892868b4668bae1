// Shared helpers of the image library's tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel.h"
#include "q9tvipid/q9tvipid.h"

namespace ipi_test {

// A context opened without a log file, closed after the test.
class ContextTest : public testing::Test {
 protected:
  void SetUp() override {
    context = Ipi004(nullptr);
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    if (context) {
      EXPECT_EQ(Ipi001(context), 0);
    }
  }

  std::intptr_t get(ImgObject object, const char* name, std::intptr_t untouched = -12345) {
    std::intptr_t value = untouched;
    const ImgAttr pair{name, reinterpret_cast<std::intptr_t>(&value)};
    EXPECT_EQ(Ipi005(context, object, &pair, 1), 0) << name;
    return value;
  }
  int set(ImgObject object, const char* name, std::intptr_t value) { return Ipi006a(context, object, name, value); }
  template <class T>
  static std::intptr_t address(T* p) {
    return reinterpret_cast<std::intptr_t>(p);
  }

  ImgContext context = nullptr;
};

// A folder of its own for a test's files.
class TempFolder {
 public:
  TempFolder() {
    // Beside the test program: the layer gives TMP and TEMP their Windows forms.
    std::string pattern = ZUN_TEST_OUT_DIR "/ipi-test-XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs a command and returns what it printed on standard output.
inline std::string runCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ipi_test
