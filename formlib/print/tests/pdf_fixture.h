// The folder of one PDF test: made for it, removed after it, with the
// writer library's setting file in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "pdf_output.h"
#include "pdf_tools.h"

namespace pdf_output {

// Each test's own folder for its files, and the settings of the writer
// library.
class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD error = 0;
    module_ = ExMpModOpen(&error);
    ASSERT_NE(module_, nullptr);
    folder_ = std::string(ZUN_TEST_OUT_DIR) + "/pdf-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    pdf_tools::run("rm -rf " + pdf_tools::shellQuoted(folder_) + " && mkdir -p " + pdf_tools::shellQuoted(folder_));
    settings_ = writeSettings("writer.ini", kSettings);
  }
  void TearDown() override {
    ExMpModClose(module_);
    pdf_tools::run("rm -rf " + pdf_tools::shellQuoted(folder_));
  }
  std::string writeSettings(const std::string& name, const std::string& text) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  std::string out(const std::string& name) { return folder_ + "/" + name; }

  EXMPTBL* module_ = nullptr;
  std::string folder_;
  std::string settings_;
};

}  // namespace pdf_output
