// The event log: records that read back field by field, the log a source
// belongs to, and a log whose end a killed writer tore.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

TEST(EventLog, RecordsReadBackFieldByField) {
  // The clock is set in milliseconds while the record keeps seconds: 1700000000000 / 1000 =
  // 1700000000.
  ZunTestSetClock(1700000000000LL);
  HANDLE source = RegisterEventSourceA(nullptr, "ZunTestSource");
  ASSERT_NE(source, nullptr);
  const char* strings[] = {"first", "\x96\xbe\x92\xa9", ""};
  // The zero in the middle shows that the data is stored by the size passed and not cut at a
  // terminator.
  const char raw[] = {1, 2, 3, 0, 5};
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 7, 0xC0000123u, nullptr, 3, sizeof raw, strings,
                           const_cast<char*>(raw)));
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 2, nullptr, 0, 0, nullptr, nullptr));
  // Both records are written by now, so the real clock comes back before other tests need it.
  ZunTestRealClock();
  EXPECT_TRUE(DeregisterEventSource(source));
  // Closing the source a second time must fail, because the first call has already ended the
  // handle.
  EXPECT_FALSE(DeregisterEventSource(source));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  const auto records = regtest::readEventLog("Application");
  ASSERT_GE(records.size(), 2u);
  // Earlier tests may have left records in the log, so counting goes from the end: the second to
  // last is the first of the two reports.
  const auto& e = records[records.size() - 2];
  EXPECT_EQ(e.source, "ZunTestSource");
  EXPECT_EQ(e.type, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(e.category, 7);
  EXPECT_EQ(e.eventId, 0xC0000123u);
  EXPECT_EQ(e.timeGenerated, 1700000000u);
  EXPECT_EQ(e.timeWritten, 1700000000u);
  EXPECT_EQ(e.strings, (std::vector<std::string>{"first", "\x96\xbe\x92\xa9", ""}));
  EXPECT_EQ(e.data, std::string(raw, sizeof raw));
  EXPECT_FALSE(e.computer.empty());
  EXPECT_EQ(records.back().number, e.number + 1);
  EXPECT_TRUE(records.back().strings.empty());
}

TEST(EventLog, ASourceWritesToTheLogThatListsIt) {
  HANDLE source = RegisterEventSourceA(nullptr, "ZunRegistry");  // listed under System
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 9, nullptr, 0, 0, nullptr, nullptr));
  DeregisterEventSource(source);
  const auto records = regtest::readEventLog("System");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().source, "ZunRegistry");
  EXPECT_EQ(records.back().eventId, 9u);
}

TEST(EventLog, BadCallsFail) {
  SetLastError(0);
  EXPECT_EQ(RegisterEventSourceA(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegisterEventSourceA("\\\\elsewhere-host", "X"), nullptr);
  EXPECT_FALSE(ReportEventA(reinterpret_cast<HANDLE>(0x7ff4), 0, 0, 0, nullptr, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE source = RegisterEventSourceA(nullptr, "ZunTestSource");
  // Two strings are announced but the array is null, which is refused as an invalid parameter.
  EXPECT_FALSE(ReportEventA(source, 0, 0, 0, nullptr, 2, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DeregisterEventSource(source);
}

TEST(EventLog, ATornEndIsCutAndNumberingGoesOn) {
  HANDLE source = RegisterEventSourceA(nullptr, "ZunTestSource");
  const char* one[] = {"one"};
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, one, nullptr));
  const std::string path = regtest::home() + "/log/Application.evt";
  // The last whole record before the damage; the next one must carry the following number.
  const DWORD before = regtest::readEventLog("Application").back().number;
  {  // the first bytes of a record that a killed writer never finished
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // The first four bytes announce a record of 0x80 = 128 bytes, but just 9 are there, so the log
    // ends in the middle of a record.
    ASSERT_EQ(write(fd, "\x80\x00\x00\x00LfLe\x09", 9), 9);
    close(fd);
  }
  // This report meets the torn end, and its record must stand where the 9 stray bytes began.
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 2, nullptr, 1, 0, one, nullptr));
  DeregisterEventSource(source);
  const auto records = regtest::readEventLog("Application");  // throws on a damaged file
  EXPECT_EQ(records.back().number, before + 1);
  EXPECT_EQ(records.back().eventId, 2u);
}

TEST(EventLog, AForeignFileIsSetAsideNotOverwritten) {
  const std::string path = regtest::home() + "/log/System.evt";
  regtest::writeFile(path, "not an event log");
  HANDLE source = RegisterEventSourceA(nullptr, "ZunRegistry");
  ASSERT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 3, nullptr, 0, 0, nullptr, nullptr));
  DeregisterEventSource(source);
  // The size of 1 shows that a new log was started for this record after the unreadable file had
  // been moved away.
  EXPECT_EQ(regtest::readEventLog("System").size(), 1u);
  // grep returns 0 only if it finds the old text, which proves that the content survives in a file
  // beside the log.
  EXPECT_EQ(std::system(("grep -l 'not an event log' " + path + ".damaged-* >/dev/null").c_str()), 0);
}

}  // namespace
