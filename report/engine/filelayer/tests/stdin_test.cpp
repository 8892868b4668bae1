// The process's standard input through the file layer: its lines in the
// layer's text rules, and a close that leaves the process's own handle open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "filelayer/file_layer.h"
#include "steps_in_child.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

// Runs with a file as the process's standard input, as a child started
// with its input redirected has.
class StandardInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path file = fs::path(std::getenv("ZUN_HOME")) / "stdin.txt";
    std::ofstream(file, std::ios::binary) << "first\r\nsecond\n\x1A"
                                          << "after";
    saved_ = dup(0);
    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
  }
  void TearDown() override {
    dup2(saved_, 0);
    close(saved_);
  }
  int saved_ = -1;
};

// The layer takes the standard input handle once a process: a child
// process of its own reads it, so that the test passes again.
TEST_F(StandardInput, ReadsLinesAndLeavesTheHandleOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(zun_test::stepsInChild([] {
                for (int round = 0; round < 2; ++round) {
                  Zun1Win32File* in = Zun1Win32_fopenStdin();
                  ASSERT_NE(in, nullptr);
                  char line[64];
                  if (round == 0) {
                    ASSERT_NE(Zun1Win32_fgets(line, sizeof line, in), nullptr);
                    EXPECT_STREQ(line, "first\n");
                    ASSERT_NE(Zun1Win32_fgets(line, sizeof line, in), nullptr);
                    EXPECT_STREQ(line, "second\n");
                  }
                  EXPECT_EQ(Zun1Win32_fgets(line, sizeof line, in), nullptr);  // Ctrl-Z ends the text
                  EXPECT_EQ(Zun1Win32_fclose(in), 0);
                }
                HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
                EXPECT_NE(own, INVALID_HANDLE_VALUE);
                EXPECT_NE(fcntl(0, F_GETFD), -1);  // the process's descriptor is still open
              })),
              testing::ExitedWithCode(0), "");
}

}  // namespace
