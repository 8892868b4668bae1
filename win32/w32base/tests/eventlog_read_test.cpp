// Reading the event log back: sequential and seek reads in both directions,
// the size a too-small buffer needs, the log a name opens, and backups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

// Appends records with the given event ids from one source.
void report(const char* sourceName, const std::vector<DWORD>& ids) {
  // The ASSERT macros leave only this helper when they fail; the calling test carries on with its
  // next line.
  HANDLE source = RegisterEventSourceA(nullptr, sourceName);
  ASSERT_NE(source, nullptr);
  for (DWORD id : ids) {
    // The text follows from the id, so 503 gives "event 503", which the sequential test looks for.
    const std::string text = "event " + std::to_string(id);
    const char* strings[] = {text.c_str()};
    ASSERT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 3, id, nullptr, 1, 0, strings, nullptr));
  }
  DeregisterEventSource(source);
}

// The pointers in records lead into the buffer passed to readInto. They hold only until that
// buffer is filled again, resized or destroyed.
struct ReadResult {
  BOOL ok;
  DWORD error, read, needed;
  std::vector<const EVENTLOGRECORD*> records;
};

// One ReadEventLogA call into buffer, with its records split out.
ReadResult readInto(HANDLE log, DWORD flags, DWORD offset, std::vector<BYTE>& buffer) {
  ReadResult r{};
  SetLastError(0);
  // An empty vector is passed as a null pointer with size 0, which makes the call a pure question
  // for the size needed.
  r.ok = ReadEventLogA(log, flags, offset, buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()),
                       &r.read, &r.needed);
  r.error = GetLastError();
  // Records lie back to back, and the Length at the start of each leads to the next. After a
  // failed call the loop does not run and records stays empty.
  for (DWORD at = 0; r.ok && at < r.read;) {
    const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
    r.records.push_back(record);
    at += record->Length;
  }
  return r;
}

// Copies the numbers out, so they stay usable after the buffer has been read into again.
std::vector<DWORD> numbers(const ReadResult& r) {
  std::vector<DWORD> out;
  for (const auto* record : r.records) out.push_back(record->RecordNumber);
  return out;
}

TEST(EventLogRead, SequentialForwardsReadsEveryRecordAndThenWhatIsWrittenLater) {
  report("ZunReadSource", {501, 502, 503});
  HANDLE log = OpenEventLogA(nullptr, "Application");
  ASSERT_NE(log, nullptr);
  DWORD count = 0, oldest = 0;
  ASSERT_TRUE(GetNumberOfEventLogRecords(log, &count));
  ASSERT_TRUE(GetOldestEventLogRecord(log, &oldest));
  // Earlier tests may have written to the same log, so only a lower bound is known. The later
  // checks work from count and oldest instead of fixed numbers.
  ASSERT_GE(count, 3u);

  // The buffer has to hold the whole log, because the next checks expect one call to return all
  // count records.
  std::vector<BYTE> buffer(64 * 1024);
  auto r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), count);
  EXPECT_EQ(r.records.front()->RecordNumber, oldest);
  // Points into buffer, so the checks on it must come before the next read overwrites it.
  const EVENTLOGRECORD* last = r.records.back();
  EXPECT_EQ(last->EventID, 503u);
  EXPECT_EQ(last->EventType, EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(last->EventCategory, 3);
  EXPECT_EQ(last->NumStrings, 1);
  const char* base = reinterpret_cast<const char*>(last);
  // The source name follows the fixed part of the record directly, while the strings are found
  // through an offset from the start of the record.
  EXPECT_STREQ(base + sizeof(EVENTLOGRECORD), "ZunReadSource");
  EXPECT_STREQ(base + last->StringOffset, "event 503");
  DWORD trailing;
  // The record repeats its length in its last four bytes, so that a reader can also step backwards
  // from its end.
  std::memcpy(&trailing, base + last->Length - 4, 4);
  EXPECT_EQ(trailing, last->Length);

  // The handle remembers its position, now after the last record, so the same call reports the end
  // of the log.
  r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_HANDLE_EOF));

  report("ZunReadSource", {504});
  // Reaching the end does not spoil the handle: the same one delivers the record written since,
  // and only that one.
  r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0]->EventID, 504u);
  // Numbering runs on without a gap: with oldest 1 and count 3, the new record is number 4.
  EXPECT_EQ(r.records[0]->RecordNumber, oldest + count);
  EXPECT_TRUE(CloseEventLog(log));
}

TEST(EventLogRead, BackwardsAndSeekReadsGoWhereTheyAreSent) {
  report("ZunReadSource", {601, 602, 603});
  HANDLE log = OpenEventLogA(nullptr, "Application");
  ASSERT_NE(log, nullptr);
  DWORD count = 0, oldest = 0;
  ASSERT_TRUE(GetNumberOfEventLogRecords(log, &count));
  ASSERT_TRUE(GetOldestEventLogRecord(log, &oldest));
  // Holds while the numbers have no gaps: oldest 1 and count 5 give newest 5.
  const DWORD newest = oldest + count - 1;

  // A buffer that holds one record at a time: the newest first, then older.
  std::vector<BYTE> none;
  // A failed sizing call does not move the position, so the next read still starts at the newest
  // record, whose size is now in needed.
  auto sizing = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, none);
  EXPECT_FALSE(sizing.ok);
  EXPECT_EQ(sizing.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(sizing.needed, sizeof(EVENTLOGRECORD));
  std::vector<BYTE> one(sizing.needed);
  auto r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, one);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(numbers(r), std::vector<DWORD>{newest});
  EXPECT_EQ(r.records[0]->EventID, 603u);

  std::vector<BYTE> buffer(64 * 1024);
  r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer);
  ASSERT_TRUE(r.ok);
  // One fewer than count, because the read before has already handed out the newest record. This
  // read goes on from there.
  ASSERT_EQ(r.records.size(), count - 1);
  EXPECT_EQ(r.records.front()->RecordNumber, newest - 1);
  EXPECT_EQ(r.records.back()->RecordNumber, oldest);
  r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_HANDLE_EOF));

  // A seek read starts at the record named; sequential reads go on after it.
  r = readInto(log, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, newest - 1, one);
  // The buffer was sized for event 603. Event 602 has the same source and a text of equal length,
  // so it fits as well, with no room left for a second record.
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(numbers(r), std::vector<DWORD>{newest - 1});
  r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(numbers(r), std::vector<DWORD>{newest});
  // Seeking to a number past the newest is an invalid parameter, not the end of the log that a
  // sequential read reports.
  r = readInto(log, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, newest + 1, buffer);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseEventLog(log);
}

// Numbers of a damaged file that rise with gaps: sequential reads in both
// directions still hand out every record the log counts.
TEST(EventLogRead, AGapInTheNumberingLosesNoRecord) {
  report("ZunReadSource", {701, 702, 703});
  const std::string path = std::string(std::getenv("ZUN_HOME")) + "/log/Application.evt";
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Kept so that the file can be put back at the end; other tests read the same log.
  const std::string original = bytes;
  DWORD step = 0;
  // Starts after the 0x30-byte header. The number occupies bytes 8 to 11 of a record, so the bound
  // of 12 keeps both copies below inside the data.
  for (size_t at = 0x30; at + 12 <= bytes.size();) {  // each record's number grows by its place
    DWORD length = 0, number = 0;
    std::memcpy(&length, &bytes[at], 4);
    std::memcpy(&number, &bytes[at + 8], 4);
    // Adds 0, 3, 6 and so on: numbers 1, 2, 3 become 1, 5, 9. When the loop ends, step is the
    // number of records and is compared with the log's own count.
    number += 3 * step++;
    std::memcpy(&bytes[at + 8], &number, 4);
    at += length;
  }
  auto replace = [&](const std::string& text) {
    // The new content is written beside the log and renamed over it, so the path never holds half
    // a file. The unnamed stream closes at the end of this statement, before the rename.
    std::ofstream(path + ".new", std::ios::binary) << text;
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  };
  replace(bytes);
  HANDLE log = OpenEventLogA(nullptr, "Application");
  ASSERT_NE(log, nullptr);
  DWORD count = 0;
  ASSERT_TRUE(GetNumberOfEventLogRecords(log, &count));
  ASSERT_EQ(count, step);
  std::vector<BYTE> one(64 * 1024);
  for (DWORD direction : {EVENTLOG_FORWARDS_READ, EVENTLOG_BACKWARDS_READ}) {
    std::vector<DWORD> seen;
    // The condition reads and tests in one step, so the loop ends at the first call that fails,
    // which includes the end of the log.
    for (ReadResult r; (r = readInto(log, EVENTLOG_SEQUENTIAL_READ | direction, 0, one)).ok;)
      for (DWORD n : numbers(r)) seen.push_back(n);
    EXPECT_EQ(seen.size(), count) << direction;
    CloseEventLog(log);
    // A new handle gives the backwards pass a fresh position, since the old one has already been
    // read to its end.
    log = OpenEventLogA(nullptr, "Application");
  }
  CloseEventLog(log);
  replace(original);
}

TEST(EventLogRead, BadCallsFail) {
  HANDLE log = OpenEventLogA(nullptr, "Application");
  ASSERT_NE(log, nullptr);
  std::vector<BYTE> buffer(1024);
  // A valid call names exactly one of sequential and seek, and exactly one direction. These rows
  // leave out one or both, or give both of a pair.
  const DWORD badFlags[] = {0, EVENTLOG_SEQUENTIAL_READ, EVENTLOG_FORWARDS_READ,
                            EVENTLOG_SEQUENTIAL_READ | EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ,
                            EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ | EVENTLOG_BACKWARDS_READ};
  for (DWORD flags : badFlags) {
    auto r = readInto(log, flags, 0, buffer);
    EXPECT_FALSE(r.ok) << flags;
    EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << flags;
  }
  EXPECT_TRUE(CloseEventLog(log));
  // The handle is closed by now, so reading from it and closing it again must both fail.
  auto r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer);
  EXPECT_EQ(r.error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseEventLog(log));
  EXPECT_EQ(OpenEventLogA(nullptr, nullptr), nullptr);
  // A foreign server name is refused, while null and "." are accepted as this machine.
  EXPECT_EQ(OpenEventLogA("\\\\elsewhere-host", "Application"), nullptr);
}

// The log a name opens: a log by its name in any case, the log that lists a
// source, and Application for anything else (a path never becomes a file).
TEST(EventLogRead, ANameOpensItsLogOrApplication) {
  // Ids 701 and 702 become the newest records of two different logs, so the newest id tells which
  // log a name opened.
  report("ZunRegistry", {701});  // a source listed under System
  report("ZunReadSource", {702});
  struct Case {
    const char* name;
    DWORD lastId;
  } cases[] = {{"system", 701}, {"ZunRegistry", 701}, {"NoSuchLog", 702}, {"../System", 702}};
  for (const Case& c : cases) {
    HANDLE log = OpenEventLogA(".", c.name);
    ASSERT_NE(log, nullptr) << c.name;
    std::vector<BYTE> buffer(64 * 1024);
    // Reading backwards puts the newest record first, whatever earlier tests have left in the log.
    auto r = readInto(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.records.front()->EventID, c.lastId) << c.name;
    CloseEventLog(log);
  }
}

TEST(EventLogRead, ABackupHoldsTheRecordsAndIsNeverWrittenOver) {
  report("ZunReadSource", {801});
  HANDLE log = OpenEventLogA(nullptr, "Application");
  ASSERT_NE(log, nullptr);
  const std::string target = regtest::home() + "/drive_c/app-backup.evt";
  // The backups of an earlier run of the test in this process go first.
  DeleteFileA("C:\\app-backup.evt");
  DeleteFileA("C:\\empty.evt");
  ASSERT_TRUE(BackupEventLogA(log, "C:\\app-backup.evt")) << GetLastError();
  EXPECT_EQ(regtest::readFile(target), regtest::readFile(regtest::home() + "/log/Application.evt"));

  // Another record makes the live log differ from the backup. The comparison after the refused
  // call then proves that the old backup was left alone.
  report("ZunReadSource", {802});
  SetLastError(0);
  EXPECT_FALSE(BackupEventLogA(log, "C:\\app-backup.evt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(regtest::readFile(target), regtest::readFile(regtest::home() + "/log/Application.evt"));
  CloseEventLog(log);

  // A log never written to backs up as a header that reads as no records.
  HKEY key = nullptr;
  // The key is what makes the name a log of its own; an unknown name would open Application, which
  // already holds records.
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\ZunEmptyLog", &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  HANDLE empty = OpenEventLogA(nullptr, "ZunEmptyLog");
  ASSERT_NE(empty, nullptr);
  // Starts at 99 so that the 0 checked below must come from the call.
  DWORD count = 99;
  ASSERT_TRUE(GetNumberOfEventLogRecords(empty, &count));
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(BackupEventLogA(empty, "C:\\empty.evt"));
  const std::string bytes = regtest::readFile(regtest::home() + "/drive_c/empty.evt");
  ASSERT_EQ(bytes.size(), 0x30u);
  // The header opens with its own size, followed by the signature, whose bytes in file order spell
  // LfLe.
  EXPECT_EQ(regtest::le32(bytes, 0), 0x30u);
  EXPECT_EQ(regtest::le32(bytes, 4), 0x654c664cu);
  CloseEventLog(empty);
}

}  // namespace
