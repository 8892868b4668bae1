// The error trace of a failing open reaches the print log when DOLMLOG
// switches it on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "recording_backend.h"

namespace {

namespace fs = std::filesystem;

std::string failingOpen(const char* dolmlog) {
  const fs::path home(std::getenv("ZUN_HOME"));
  const fs::path log = home / (std::string("snapshots-") + (dolmlog ? dolmlog : "off") + ".txt");
  setenv("MP10_TEST_LOG_FILE", log.c_str(), 1);
  SetEnvironmentVariableA("DOLMLOG", dolmlog);
  fs::create_directories(home / "drive_c" / "env");
  std::ofstream(home / "drive_c" / "env" / "printer.env", std::ios::binary) << "PRTNAME     Nowhere\r\n";
  MpOpenArea open{};
  MpFeedbackArea f{};
  // No printer back-end is installed: the device kind cannot be chosen.
  EXPECT_EQ(DolpOpenEx(&open, &f, "C:\\env\\printer.env", nullptr), reinterpret_cast<void*>(-1));
  EXPECT_EQ(f.status, MpStatusWord('C', '4', 0x10, 0x30));
  SetEnvironmentVariableA("DOLMLOG", nullptr);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PrintLog, AFailingOpenIsTracedWhenTheLogIsOn) {
  setenv("ZUN_MODULE_PATH", ZUN_TEST_OUT_DIR "/mp10_modules", 1);
  EXPECT_EQ(failingOpen(nullptr), "");
  EXPECT_EQ(failingOpen("yes"), "mpcop000_open|mpfop_devkind|30104334\n");
}

}  // namespace
