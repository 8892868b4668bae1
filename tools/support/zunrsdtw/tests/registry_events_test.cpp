// The four registry dumps and the backups of the event logs, which a Python
// reader of the log file layout decodes.
#include <sstream>

#include "collector_test_support.h"

namespace {

using namespace sdtwtest;

// These tests pin what the registry collectors share: a result of 0 or a Win32 error code, and a
// file that opens with the bracketed key path.
class RegistryDumps : public CollectorTest {};

TEST_F(RegistryDumps, EachFileBeginsWithItsKey) {
  // The value lies one level below the dumped ZUN2000 key, so finding Mode shows that the dump
  // goes down into subkeys.
  ValueGuard user(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\ZUN2000\\Print", "Mode", "1");
  const struct {
    DWORD (CPVRSdtApp::*collector)(LPCSTR);
    const char* file;
    const char* key;
    const char* holds;  // a line the dump has
  } cases[] = {
      {&CPVRSdtApp::PvrSdtObsRegSoftwareInfoGet, "HLM_ZUN_SOFT.txt", "HKEY_LOCAL_MACHINE\\SOFTWARE",
       " <Data     > C:\\ZUN\r\n"},
      {&CPVRSdtApp::PvrSdtObsRegServiceInfoGet, "HLM_PV_SERVICE.txt",
       "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services",
       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\System]\r\n"},
      {&CPVRSdtApp::PvrSdtObsRegPrinterInfoGet, "HLM_ZUN_PRT.txt",
       "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print", " <Data     > ZUN PDF\r\n"},
      {&CPVRSdtApp::PvrSdtObsRegUserInfoGet, "HCU_ZUN_USER.txt", "HKEY_CURRENT_USER\\SOFTWARE\\Orvane\\ZUN2000",
       " <ValueName> Mode\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((app.*c.collector)(dest.c_str()), 0u) << c.file;
    const std::string dump = sdttest::readFile(destLin(c.file));
    // Searching backwards from position 0 can match only at the start. The closing bracket in the
    // pattern keeps a longer path, such as one ending in SOFTWARE\Classes, from passing for
    // SOFTWARE.
    EXPECT_EQ(dump.rfind("[" + std::string(c.key) + "]\r\n", 0), 0u) << c.file;
    EXPECT_NE(dump.find(c.holds), std::string::npos) << c.file;
  }
}

TEST_F(RegistryDumps, AbsentOrRefusedKeyCollectsItsHeaderAndAnUnwritableFolderFails) {
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_ALL_ACCESS, &software), 0);
  // RegDeleteKeyA refuses a key that still has subkeys, so Print goes before its parent; the
  // results go unchecked because an absent key serves as well.
  RegDeleteKeyA(software, "Orvane\\ZUN2000\\Print");
  RegDeleteKeyA(software, "Orvane\\ZUN2000");
  RegCloseKey(software);
  EXPECT_EQ(app.PvrSdtObsRegUserInfoGet(dest.c_str()), 0u);
  EXPECT_EQ(sdttest::readFile(destLin("HCU_ZUN_USER.txt")), "[HKEY_CURRENT_USER\\SOFTWARE\\Orvane\\ZUN2000]\r\n");
  // 3 is ERROR_PATH_NOT_FOUND: the collector does not make a missing destination folder.
  EXPECT_EQ(app.PvrSdtObsRegSoftwareInfoGet(folder.win("missing\\").c_str()), 3u);
  // A key that refuses reading keeps its header alone and counts as collected.
  ZunTestDenyRegistryKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", TRUE);
  EXPECT_EQ(app.PvrSdtObsRegServiceInfoGet(dest.c_str()), 0u);
  ZunTestDenyRegistryKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", FALSE);
  EXPECT_EQ(sdttest::readFile(destLin("HLM_PV_SERVICE.txt")),
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\r\n");
}

// The tests compare two texts in one format: report writes events and builds the lines they should
// decode to, and decoded runs the reader over a backup. Record numbers start at 1 because SetUp
// removes both logs first.
class EventLogs : public CollectorTest {
 protected:
  // A fresh log file for each log, as a home whose logs were never written.
  void SetUp() override {
    for (const char* log : {"Application", "System"})
      fs::remove(std::string(std::getenv("ZUN_HOME")) + "/log/" + log + ".evt");
  }
  // The lines event_backup.py prints for the backup file.
  static std::string decoded(const std::string& backup) {
    int status = -1;
    // Forcing the encoding lets the output be compared with the UTF-8 literals under any locale.
    const std::string out = sdttest::commandOutput(
        "PYTHONIOENCODING=utf-8 python3 '" ZUN_TEST_SOURCE_DIR "/tests/event_backup.py' '" + backup + "'", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  // Reports the events under the source; the decoder's line of each.
  static std::string report(const char* source, int firstNumber, const std::vector<std::vector<std::string>>& events) {
    static const WORD types[] = {EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_INFORMATION_TYPE};
    HANDLE log = RegisterEventSourceA(nullptr, source);
    EXPECT_NE(log, nullptr);
    std::ostringstream lines;
    for (size_t i = 0; i < events.size(); ++i) {
      std::vector<std::string> texts;
      std::vector<LPCSTR> strings;
      for (const std::string& utf8 : events[i]) texts.push_back(sjis(utf8));
      // Pointers are taken only after texts is complete: a push_back that reallocates moves the
      // strings, and c_str() of a short one would then dangle.
      for (const std::string& text : texts) strings.push_back(text.c_str());
      // The index must stay below 256, since only its low byte is stored while the hex text below
      // prints it whole.
      const BYTE data[] = {0x00, 0xff, static_cast<BYTE>(i), 0x5c};
      EXPECT_TRUE(ReportEventA(log, types[i % 3], 0, 1000 + static_cast<DWORD>(i), nullptr,
                               static_cast<WORD>(strings.size()), sizeof data, strings.data(),
                               const_cast<BYTE*>(data)));
      // The first application event gives number 1, type 1, the source, its two texts joined by a
      // bar, and 00ff005c, with tabs between. The event id is not part of the line.
      lines << firstNumber + i << "\t" << types[i % 3] << "\t" << source << "\t";
      for (size_t s = 0; s < events[i].size(); ++s) lines << (s ? "|" : "") << events[i][s];
      char hex[16];
      std::snprintf(hex, sizeof hex, "00ff%02x5c", static_cast<unsigned>(i));
      lines << "\t" << hex << "\n";
    }
    DeregisterEventSource(log);
    return lines.str();
  }
};

TEST_F(EventLogs, BackupsHoldTheReportedRecords) {
  // A source of the System log for the test's life.
  ValueGuard systemSource(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\SdtSystemTest",
                          "EventMessageFile", "sdt.dll");
  // This source gets no key under EventLog, and Windows puts the events of such a source in the
  // Application log; the key guarded above sends the other source to System.
  const std::string application = report(
      "SdtApplicationTest", 1,
      {{"帳票の印刷に失敗しました", "コード 5"}, {"用紙がありません"}, {"印刷を開始します", "ZUN PDF", "3ページ"}});
  const std::string system = report("SdtSystemTest", 1, {{"サービスを開始しました"}, {}, {"ドライバ", "停止"}});
  EXPECT_EQ(app.PvrSdtObsAppEventLogGet(dest.c_str()), 0u);
  EXPECT_EQ(app.PvrSdtObsSysEventLogGet(dest.c_str()), 0u);
  EXPECT_EQ(decoded(destLin("AppEvent.Evt")), "records 3\n" + application);
  EXPECT_EQ(decoded(destLin("SysEvent.Evt")), "records 3\n" + system);
}

TEST_F(EventLogs, NeverWrittenExistingBackupAndFailures) {
  EXPECT_EQ(app.PvrSdtObsSysEventLogGet(dest.c_str()), 0u);
  EXPECT_EQ(decoded(destLin("SysEvent.Evt")), "records 0\n");

  sdttest::writeFile(destLin("AppEvent.Evt"), "earlier");
  // 183 is ERROR_ALREADY_EXISTS: a backup does not replace a file, and the old contents stay.
  EXPECT_EQ(app.PvrSdtObsAppEventLogGet(dest.c_str()), 183u);
  EXPECT_EQ(sdttest::readFile(destLin("AppEvent.Evt")), "earlier");

  // A failed open or backup is the item's code; an opened log is closed either way.
  const struct {
    const char* call;
    DWORD error;
    LONG closes;
  } failures[] = {{"OpenEventLogA", ERROR_ACCESS_DENIED, 0}, {"BackupEventLogA", ERROR_DISK_FULL, 1}};
  for (const auto& f : failures) {
    fs::remove(destLin("AppEvent.Evt"));
    ZunTestResetCallCounts();
    ZunTestFailCall(f.call, 1, f.error);
    EXPECT_EQ(app.PvrSdtObsAppEventLogGet(dest.c_str()), f.error) << f.call;
    // A failed open leaves no handle to close, so 0; a failed backup follows a successful open, so
    // 1.
    EXPECT_EQ(ZunTestCallCount("CloseEventLog"), f.closes) << f.call;
  }
}

}  // namespace
