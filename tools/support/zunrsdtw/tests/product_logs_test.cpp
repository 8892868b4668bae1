// The product's event file, print log, log-service logs and client function
// logs: present, absent, a folder where a file is expected, and refused.
#include "collector_test_support.h"

namespace {

using namespace sdtwtest;

class ProductLogs : public CollectorTest {
 protected:
  // Sets the value alone. The install folder comes into being with the first file or folder a test
  // puts there, so a call before that also covers an install path that does not exist.
  ProductLogs() : install(HKEY_LOCAL_MACHINE, kProductKey, "InstallPath", folder.win("install")) {}
  std::string installLin(const std::string& relative) const { return folder.lin("install/" + relative); }

  ValueGuard install;
};

// Both items go through the same four states in an order that matters: absent, a folder of that
// name, the file, and the file with its lookup refused.
TEST_F(ProductLogs, SingleFileItems) {
  const struct {
    DWORD (CPVRSdtApp::*collector)(LPCSTR);
    const char* source;  // under the install folder
    const char* file;    // in the destination
  } items[] = {
      {&CPVRSdtApp::PvrSdtObsUmEventLogGet, "Trace/zunevent.log", "zunevent.log"},
      {&CPVRSdtApp::PvrSdtObsPrintLogInfoGet, "Log/prprint.log", "prprint.log"},
  };
  for (const auto& item : items) {
    fs::remove_all(destLin());
    fs::create_directories(destLin());
    const std::string source = installLin(item.source);
    // Absent, then a folder of that name: nothing to collect.
    EXPECT_EQ((app.*item.collector)(dest.c_str()), 0u) << item.file;
    // Makes the parent folder as well, so the first call ran without Trace or Log and this one
    // runs with it.
    fs::create_directories(source);
    EXPECT_EQ((app.*item.collector)(dest.c_str()), 0u) << item.file;
    EXPECT_TRUE(destNames().empty()) << item.file;
    // The folder has to go before a file of the same name can be written.
    fs::remove(source);
    // Present: the same bytes.
    sdttest::writeFile(source, "2026/12/28 \x88\xf3\x8d\xfc error 5\r\n");
    EXPECT_EQ((app.*item.collector)(dest.c_str()), 0u) << item.file;
    EXPECT_EQ(sdttest::readFile(destLin(item.file)), sdttest::readFile(source)) << item.file;
    // Refused: the probe's code.
    ZunTestFailCall("FindFirstFileA", 1, ERROR_ACCESS_DENIED);
    // The file still exists and was copied a moment ago; the refusal must be reported
    // nevertheless.
    EXPECT_EQ((app.*item.collector)(dest.c_str()), 5u) << item.file;
    ZunTestClearFailures();
  }
}

// Two values choose the files: ObsFileName names one file, ObsAutoFMT gives the prefix of the
// automatic logs. ZUNS takes ZUNSAuto1.log and ZUNSAuto2.log and leaves OTHERAuto1.log.
TEST_F(ProductLogs, LogServiceOnNT) {
  const std::string key = std::string(kProductKey) + "\\Log Service\\ZUNS";
  sdttest::writeFile(installLin("Trace/obs.log"), "named");
  sdttest::writeFile(installLin("Trace/ZUNSAuto1.log"), "auto 1");
  sdttest::writeFile(installLin("Trace/ZUNSAuto2.log"), "auto 2");
  sdttest::writeFile(installLin("Trace/OTHERAuto1.log"), "other prefix");
  const struct {
    std::optional<std::string> fileName, prefix;
    DWORD result;
    // The two refused rows show the order of the steps. A bad file name ends the item before the
    // prefix is used, so nothing is collected; a bad prefix is met after the named file was
    // copied, so obs.log remains.
    std::vector<std::string> collected;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, {}},
      {"obs.log", std::nullopt, 0, {"obs.log"}},
      {"obs.log", "ZUNS", 0, {"ZUNSAuto1.log", "ZUNSAuto2.log", "obs.log"}},
      // A named file that is missing does not fail the item; the prefix step still runs.
      {"missing.log", "ZUNS", 0, {"ZUNSAuto1.log", "ZUNSAuto2.log"}},
      {std::nullopt, "NONE", 0, {}},
      // Names joined to the destination folder must not leave it.
      {"..\\..\\obs.log", "ZUNS", ERROR_INVALID_NAME, {}},
      {"obs.log", "..\\Trace\\ZUNS", ERROR_INVALID_NAME, {"obs.log"}},
  };
  for (const auto& c : cases) {
    // Emptied so that collected describes this row alone.
    fs::remove_all(destLin());
    fs::create_directories(destLin());
    ValueGuard fileName(HKEY_LOCAL_MACHINE, key, "ObsFileName", c.fileName);
    ValueGuard prefix(HKEY_LOCAL_MACHINE, key, "ObsAutoFMT", c.prefix);
    EXPECT_EQ(app.PvrSdtObsLogServiceLogInfoGet(dest.c_str()), c.result) << c.fileName.value_or("-");
    EXPECT_EQ(destNames(), c.collected) << c.fileName.value_or("-") << " " << c.prefix.value_or("-");
  }
  // Reads what the last row left in the destination, so a row added at the end has to collect
  // obs.log too.
  EXPECT_EQ(sdttest::readFile(destLin("obs.log")), "named");
}

// On this family the files are found by a fixed name, q9wlobsclog with any of the extensions used
// here, and no registry value of the log service is set for it.
TEST_F(ProductLogs, LogServiceOn9x) {
  useVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
  // Trace does not exist yet, which counts as nothing to collect.
  EXPECT_EQ(app.PvrSdtObsLogServiceLogInfoGet(dest.c_str()), 0u);
  EXPECT_TRUE(destNames().empty());
  sdttest::writeFile(installLin("Trace/q9wlobsclog.001"), "first");
  sdttest::writeFile(installLin("Trace/q9wlobsclog.002"), "second");
  sdttest::writeFile(installLin("Trace/other.log"), "not this");
  EXPECT_EQ(app.PvrSdtObsLogServiceLogInfoGet(dest.c_str()), 0u);
  EXPECT_EQ(destNames(), (std::vector<std::string>{"q9wlobsclog.001", "q9wlobsclog.002"}));
  EXPECT_EQ(sdttest::readFile(destLin("q9wlobsclog.001")), "first");
  EXPECT_EQ(sdttest::readFile(destLin("q9wlobsclog.002")), "second");
}

// The value replaces the temporary folder as the source; the two are not combined.
TEST_F(ProductLogs, ClientLogsFromTheLoggingValueElseTheTemporaryFolder) {
  sdttest::writeFile(folder.lin("temp/q9tvwweblog.001"), "temp log");
  sdttest::writeFile(folder.lin("logging/q9tvwweblog.002"), "logging log");
  sdttest::writeFile(folder.lin("logging/other.txt"), "not this");
  EnvGuard tmp("TMP", folder.win("temp"));
  const std::string logging = "CLSID\\{0FF3B393-9C99-11d3-9990-0050DA0ABCBE}\\Logging";
  {
    ValueGuard absent(HKEY_CLASSES_ROOT, logging, "ulLogDir", std::nullopt);
    EXPECT_EQ(app.PvrSdtClientLogGet(dest.c_str()), 0u);
    EXPECT_EQ(destNames(), std::vector<std::string>{"q9tvwweblog.001"});
  }
  // Removed so that the next list shows what the next call collected.
  fs::remove(destLin("q9tvwweblog.001"));
  {
    ValueGuard present(HKEY_CLASSES_ROOT, logging, "ulLogDir", folder.win("logging"));
    EXPECT_EQ(app.PvrSdtClientLogGet(dest.c_str()), 0u);
    // q9tvwweblog.001 still lies in %TMP%, so its absence here shows that the folder was not
    // searched.
    EXPECT_EQ(destNames(), std::vector<std::string>{"q9tvwweblog.002"});
    EXPECT_EQ(sdttest::readFile(destLin("q9tvwweblog.002")), "logging log");
  }
  fs::remove(destLin("q9tvwweblog.002"));
  // A folder without logs, and an empty value that names no folder.
  for (const std::string& value : {folder.win("temp\\none"), std::string()}) {
    fs::create_directories(folder.lin("temp/none"));
    ValueGuard empty(HKEY_CLASSES_ROOT, logging, "ulLogDir", value);
    // Neither value leads back to %TMP%, where a log is still waiting: the fallback is for an
    // absent value.
    EXPECT_EQ(app.PvrSdtClientLogGet(dest.c_str()), 0u) << value;
    EXPECT_TRUE(destNames().empty()) << value;
  }
}

}  // namespace
