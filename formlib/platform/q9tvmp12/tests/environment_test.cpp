// The platform level from the reported Windows version, environment
// variables, the system code, country texts and the default printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// These are the platform numbers Windows itself reports: 1 for the Windows 95 family and 2 for the
// NT family.
constexpr DWORD kWindows = 1;
constexpr DWORD kNt = 2;

class Environment : public ::testing::Test {
 protected:
  // The reported version and the armed failures outlast a test object, so they are reset here even
  // if a test stopped early.
  void TearDown() override {
    ZunTestResetVersion();
    ZunTestClearFailures();
  }
  void reportVersion(DWORD major, DWORD minor, DWORD build, DWORD platform, const char* pack) {
    ZunTestSetVersion(major, minor, build, platform, pack, 1, 0);
  }
  // Preset so that a check for error 0 proves the call wrote it.
  DWORD error_ = 0xDEAD;
};

TEST_F(Environment, PlatformLevels) {
  struct Case {
    DWORD major, minor, build, platform;
    const char* pack;
    // The Windows 95 family gives 0 for minor version 0 and 1 for later ones. NT 3.51 gives 2. NT
    // 4.0 gives 3 for the exact texts of packs 1 and 3, 4 for pack 4 and 5 for the other texts
    // tried. Major versions 5 and 6 both give 6 for minor 0 and 7 for minor 1.
    int level;
    // In these rows the Unicode answer is 1 from level 4 upwards, so NT 4.0 changes sides between
    // packs 3 and 4.
    int unicode;
  };
  const Case cases[] = {
      {4, 0, 950, kWindows, "", 0, 0},
      {4, 10, 1998, kWindows, " A ", 1, 0},
      {4, 90, 3000, kWindows, "", 1, 0},
      {3, 51, 1057, kNt, "Service Pack 5", 2, 0},
      {4, 0, 1381, kNt, "Service Pack 1", 3, 0},
      {4, 0, 1381, kNt, "Service Pack 3", 3, 0},
      {4, 0, 1381, kNt, "Service Pack 4", 4, 1},
      {4, 0, 1381, kNt, "Service Pack 6", 5, 1},
      {4, 0, 1381, kNt, "", 5, 1},
      {4, 0, 1381, kNt, "Service Pack 3a", 5, 1},  // compared exactly
      {4, 0, 1381, kNt, "service pack 3", 5, 1},
      {5, 0, 2195, kNt, "Service Pack 4", 6, 1},
      {5, 1, 2600, kNt, "Service Pack 3", 7, 1},
      {6, 0, 6000, kNt, "", 6, 1},
      {6, 1, 7600, kNt, "", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " " + c.pack);
    reportVersion(c.major, c.minor, c.build, c.platform, c.pack);
    // No row contains 99, so an output that was not written fails the comparison.
    DWORD major = 99, minor = 99, build = 99;
    EXPECT_EQ(ExMpEnvPlatform(&major, &minor, &build, &error_), c.level);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
    EXPECT_EQ(ExMpEnvUnicodeSys(&error_), c.unicode);
  }
}

TEST_F(Environment, TheLayersOwnVersionIsLevelSeven) {
  DWORD major = 0, minor = 0, build = 0;
  EXPECT_EQ(ExMpEnvPlatform(&major, &minor, &build, &error_), EXMP_PLATFORM_XP);
  EXPECT_EQ(major, 5u);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(build, 2600u);
}

TEST_F(Environment, BuildNumberKeepsItsLowSixteenBits) {
  // The upper half, 0x1234, is dropped on the NT family too, and it does not disturb the level.
  reportVersion(5, 1, 0x12345678, kNt, "");
  DWORD major = 0, minor = 0, build = 0;
  EXPECT_EQ(ExMpEnvPlatform(&major, &minor, &build, &error_), EXMP_PLATFORM_XP);
  EXPECT_EQ(build, 0x5678u);
}

TEST_F(Environment, UnknownPlatformAndFailedQuery) {
  reportVersion(3, 10, 100, 0, "");
  DWORD major = 7, minor = 7, build = 7;
  EXPECT_EQ(ExMpEnvPlatform(&major, &minor, &build, &error_), EXMP_PLATFORM_FAILED);
  // The query itself succeeded, so the error is 0. That separates an unknown platform from a
  // failed query, which returns the same level but passes on the Windows error.
  EXPECT_EQ(error_, 0u);
  EXPECT_EQ(major, 7u);  // the outputs are left as they were
  ZunTestResetVersion();
  ZunTestFailCall("GetVersionExA", 1, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ExMpEnvPlatform(&major, &minor, &build, &error_), EXMP_PLATFORM_FAILED);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The Unicode check makes its own version query, so the failure is armed again. It answers -1,
  // apart from its regular 0 and 1.
  ZunTestFailCall("GetVersionExA", 1, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ExMpEnvUnicodeSys(&error_), -1);
}

TEST_F(Environment, ConstantAnswers) {
  EXPECT_EQ(ExMpEnvSystemCode(), 0);
  EXPECT_EQ(ExMpEnvSystemlocaleCode(), 0);
  // 7 is the code kind of little-endian UCS-2.
  EXPECT_EQ(ExMpEnvByteOrder(), 7);
}

// A value is read into 1,040 bytes: one that needs more is reported as not
// fitting (-1) instead of as set with the buffer empty.
TEST_F(Environment, VariablesReadIntoTheFixedBuffer) {
  struct Case {
    const char* label;
    std::string value;  // "<unset>" removes the variable
    int result;
    std::string read;
  };
  // The terminator needs a byte of its own: 1,039 characters fill the 1,040 bytes exactly, and one
  // more no longer fits.
  const Case cases[] = {
      {"short", "abc", 0, "abc"},
      {"empty", "", 0, ""},
      {"unset", "<unset>", -1, ""},
      {"longest that fits", std::string(1039, 'v'), 0, std::string(1039, 'v')},
      {"one byte too long", std::string(1040, 'v'), -1, ""},
      {"far too long", std::string(5000, 'v'), -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A null value removes the variable, which is how the unset row differs from the one with an
    // empty value.
    ASSERT_TRUE(SetEnvironmentVariableA("ZUN_MP12_VALUE", c.value == "<unset>" ? nullptr : c.value.c_str()));
    // The eight bytes beyond the official size are a guard zone. The fill also shows whether a
    // failed read still leaves a terminated empty string.
    char buffer[EXMP_ENV_VALUE_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ExMpEnvGetEnv("ZUN_MP12_VALUE", buffer), c.result);
    EXPECT_EQ(std::string(buffer), c.read);
    EXPECT_EQ(buffer[EXMP_ENV_VALUE_SIZE], '#');  // nothing written past the 1,040 bytes
  }
  // The environment belongs to the process, so the variable would otherwise remain for later
  // tests.
  SetEnvironmentVariableA("ZUN_MP12_VALUE", nullptr);
}

TEST_F(Environment, SetAndRemoveVariables) {
  char buffer[EXMP_ENV_VALUE_SIZE];
  EXPECT_EQ(ExMpEnvSetEnv("ZUN_MP12_SET", "on"), 0);
  EXPECT_EQ(ExMpEnvGetEnv("zun_mp12_set", buffer), 0);  // names compare without case
  EXPECT_STREQ(buffer, "on");
  LPCH block = ExMpEnvGetStr();
  ASSERT_NE(block, nullptr);
  bool found = false;
  // The block is a run of terminated strings that ends with an empty one. Adding the length plus 1
  // steps over each terminator.
  for (LPCH p = block; *p; p += std::strlen(p) + 1) found = found || std::strcmp(p, "ZUN_MP12_SET=on") == 0;
  EXPECT_TRUE(found);
  EXPECT_TRUE(ExMpEnvFreeStr(block));
  EXPECT_EQ(ExMpEnvSetEnv("ZUN_MP12_SET", nullptr), 0);
  EXPECT_EQ(ExMpEnvGetEnv("ZUN_MP12_SET", buffer), -1);
  // A missing name is accepted with result 0 but sets nothing, as the last read shows.
  EXPECT_EQ(ExMpEnvSetEnv("", "x"), 0);
  EXPECT_EQ(ExMpEnvSetEnv(nullptr, "x"), 0);
  EXPECT_EQ(ExMpEnvGetEnv("", buffer), -1);
}

TEST_F(Environment, LanguageGroupFollowsTheCountry) {
  EXPECT_EQ(ExMpEnvGetLand(), 0);
  ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", "44"));
  // The country information is read after each profile write and before the question is asked.
  // Country 44 gives group 1 and 81 gives group 0, so the test also ends in the group it began
  // with.
  MdwGetCountryInfo(nullptr);
  EXPECT_EQ(ExMpEnvGetLand(), 1);
  ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", "81"));
  MdwGetCountryInfo(nullptr);
  EXPECT_EQ(ExMpEnvGetLand(), 0);
}

TEST_F(Environment, DoubleSpaceByCodeKind) {
  EXMPTBL* context = ExMpModOpen(&error_);
  ASSERT_NE(context, nullptr);
  const struct {
    int kind;
    BYTE first, second;
  } cases[] = {{6, 0x30, 0x00}, {7, 0x00, 0x30}, {0, 0x81, 0x40}, {1, 0x81, 0x40}};
  // Kinds 6 and 7 give U+3000 in their own byte order. The other two give the Shift-JIS
  // double-byte blank 81 40, and that includes kind 1, although it is an EUC kind.
  for (const auto& c : cases) {
    BYTE first = 0, second = 0;
    ExMpEnvGetDoubleSpace(context, &first, &second, c.kind);
    EXPECT_EQ(first, c.first) << c.kind;
    EXPECT_EQ(second, c.second) << c.kind;
  }
  ExMpModClose(context);
}

// On this layer the spooler module answers with its own error when its
// library is not installed; the profile's device entry then names the printer.
TEST_F(Environment, DefaultPrinterFromTheProfileDeviceEntry) {
  char name[64];
  EXPECT_EQ(ExMpPrtGetDefault(name, sizeof name, &error_), 1);
  EXPECT_STREQ(name, "ZUN PDF");
  // The home's own entry comes back at the end: it is the default printer
  // of every later test of the process.
  char home[256] = {};
  GetProfileStringA("windows", "device", "", home, sizeof home);
  // The entry lists name, driver and port. Only the part before the first comma, Form Printer, is
  // to come back.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "Form Printer,winspool,LPT1:"));
  reportVersion(4, 10, 1998, kWindows, "");
  error_ = 0xDEAD;
  EXPECT_EQ(ExMpPrtGetDefault(name, sizeof name, &error_), 1);
  EXPECT_STREQ(name, "Form Printer");
  EXPECT_EQ(error_, 0u);  // Windows 98 does not ask the spooler
  // A null value deletes the entry. With no entry and no spooler to ask, the result is 0 and the
  // name is empty.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", nullptr));
  EXPECT_EQ(ExMpPrtGetDefault(name, sizeof name, &error_), 0);
  EXPECT_STREQ(name, "");
  // If there was no entry at the start, null deletes the key again instead of leaving an empty one
  // behind.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", home[0] ? home : nullptr));
}

}  // namespace
