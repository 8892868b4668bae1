// The return-code box, the dump helpers and the memory-error log.

#include <ctime>

#include "engine_fixture.h"
#include "text_support.h"

namespace {

constexpr char kCaption[] = "Please tell this information to the developer of Dolm";

// The texts of the Application event log's records with event id.
std::vector<std::vector<std::string>> eventStrings(DWORD id) {
  std::vector<std::vector<std::string>> found;
  // A log that cannot be opened gives the same empty result as a log without matching records.
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return found;
  std::vector<BYTE> buffer(1 << 20);
  DWORD read = 0, needed = 0;
  // Records are read oldest first, so the last element of the result is the newest box. The
  // return-code test relies on this when it looks at back().
  if (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                    static_cast<DWORD>(buffer.size()), &read, &needed)) {
    // Records vary in size, so the offset moves on by each record's own Length. The condition
    // requires a whole fixed header within the bytes read before any field is used.
    for (DWORD at = 0; at + sizeof(EVENTLOGRECORD) <= read;) {
      const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      // A zero length would leave the offset where it is and loop forever.
      if (record->Length == 0) break;
      // The low 16 bits hold the event code. The upper bits carry severity and facility and would
      // spoil a direct comparison.
      if ((record->EventID & 0xFFFF) == id) {
        std::vector<std::string> strings;
        // The strings lie back to back from StringOffset, each ended by a zero byte, so stepping
        // past the terminator reaches the next one.
        const char* s = reinterpret_cast<const char*>(record) + record->StringOffset;
        for (WORD i = 0; i < record->NumStrings; ++i, s += std::strlen(s) + 1) strings.emplace_back(s);
        found.push_back(strings);
      }
      at += record->Length;
    }
  }
  CloseEventLog(log);
  return found;
}

// The list is read as consecutive pairs: "21C3" holds "21" and "C3", while "1C", which straddles
// two pairs, does not match. A list of 130 characters still works and one of 131 shows nothing,
// even though "C3" stands at its start.
TEST(ReturnCodeBox, ShownForTheCodesThatDolmErrLists) {
  struct Case {
    std::string list;
    const char* code;
    bool shown;
  } cases[] = {
      {"21C3", "C3", true},
      {"21C3", "21", true},
      {"21C3", "1C", false},
      {"21C3", "C4", false},
      {"C3" + std::string(128, 'x'), "C3", true},   // 130 characters
      {"C3" + std::string(129, 'x'), "C3", false},  // 131
      {"", "C3", false},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA("DOLMERR", c.list.empty() ? nullptr : c.list.c_str());
    // The event log keeps records from earlier boxes, so the test compares the count before and
    // after the call instead of expecting a fixed number.
    const size_t before = eventStrings(2001).size();
    const int result = MdwReportReturnCode(c.code, 1207);
    EXPECT_EQ(result == IDOK, c.shown) << c.list << " " << c.code;
    EXPECT_EQ(eventStrings(2001).size(), before + (c.shown ? 1 : 0)) << c.list << " " << c.code;
  }
  SetEnvironmentVariableA("DOLMERR", "C3");
  MdwReportReturnCode("C3", 1207);
  const auto boxes = eventStrings(2001);
  // Both assertions guard the indexing below: back() needs at least one record, and element 1
  // needs a second string.
  ASSERT_FALSE(boxes.empty());
  ASSERT_GE(boxes.back().size(), 2u);
  EXPECT_EQ(boxes.back()[0], kCaption);
  EXPECT_EQ(boxes.back()[1], "Return Code C3 was set at 1207");
  SetEnvironmentVariableA("DOLMERR", nullptr);
}

// The directory string has 31 characters. The length query answers 32 because it counts the
// terminator, while the read returns 31. An unset variable gives 0, not 1.
TEST(ReturnCodeBox, EnvironmentReads) {
  SetEnvironmentVariableA("DOLMDIR", "C:\\forms;http://127.0.0.1/forms");
  char dirs[64] = {};
  EXPECT_EQ(MdwSearchDirsLength(), 32u);  // with the end
  EXPECT_EQ(MdwGetSearchDirs(dirs, sizeof dirs), 31u);
  EXPECT_STREQ(dirs, "C:\\forms;http://127.0.0.1/forms");
  SetEnvironmentVariableA("DOLMDIR", nullptr);
  EXPECT_EQ(MdwSearchDirsLength(), 0u);
  EXPECT_EQ(MdwGetSystemCodeType(), 1);
  MdwSetFailCode(0x4633);  // "F3"
  EXPECT_EQ(MdwGetFailCode(), 0x4633);
  // The fail code outlives the call that set it, so it is cleared for the tests that follow.
  MdwSetFailCode(0);
}

// Writes with the given writer into a fresh file and returns what it holds.
template <class Writer>
std::string written(const char* path, Writer writer) {
  DWORD size = 0;
  const MdFile file = MdwOpenFile(path, &size, MD_OPEN_CREATE | MD_OPEN_READ | MD_OPEN_WRITE, nullptr);
  EXPECT_NE(file, MD_FILE_FAILED);
  writer(reinterpret_cast<HANDLE>(file));
  // Closed before the file is read back by its path, so the text compared is what the writer left
  // behind.
  MdwCloseFile(file);
  return md10_test::readWholeFile(path);
}

// Each dumped line starts with a tab, so counting tabs counts lines: 80 bytes give 5, 100 give 6
// with the last 4 bytes left out, and 15 give none. The block itself contains a 9, the tab code,
// but the text column prints control bytes as spaces, so the count holds.
TEST(DumpBlock, CompleteLinesOfSixteenBytesOnly) {
  BYTE block[100];
  for (int i = 0; i < 100; ++i) block[i] = static_cast<BYTE>(i * 3);
  for (size_t size : {size_t(80), size_t(100), size_t(15)}) {
    const std::string text = written("C:\\dump_block.txt", [&](HANDLE f) { MdwDumpBlock(f, "LABEL", block, size); });
    ASSERT_EQ(text.substr(0, 7), "\nLABEL\n");
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\t')), size / 16) << size;
  }
  const std::string first = written("C:\\dump_block.txt", [&](HANDLE f) {
    // Covers the borders of the text column: 0x00, 0x01 and 0x1f turn into spaces, while 0x7f,
    // 0x80 and 0xff pass through unchanged. A null block, tested below, prints its label and no
    // lines.
    const BYTE line[16] = {'W', 'C', 'T', ' ', 0, 1, 0x20, '!', 'a', 0x7f, 0x80, 0xff, 'z', '~', 0x1f, '0'};
    MdwDumpBlock(f, "X", line, 16);
  });
  EXPECT_EQ(first, "\nX\n\t57 43 54 20 00 01 20 21 61 7f 80 ff 7a 7e 1f 30 : WCT    !a\x7f\x80\xffz~ 0\n");
  EXPECT_EQ(written("C:\\dump_block.txt", [](HANDLE f) { MdwDumpBlock(f, "NONE", nullptr, 64); }), "\nNONE\n");
}

TEST(MemErrorLog, RecordsAreAppendedInTheirFormat) {
  // Records are appended, so a log left by an earlier run would break the comparison of the whole
  // file.
  DeleteFileA("C:\\DolmMemErr.TXT");
  const long long when = 1767225600000LL + 3723000;  // 2026-01-01 01:02:03 UTC
  const time_t seconds = static_cast<time_t>(when / 1000);
  struct tm local;
  // The expected stamp is built in local time, which lets the test pass in any time zone.
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  BYTE table[20];
  for (int i = 0; i < 20; ++i) table[i] = static_cast<BYTE>(0xA0 + i);
  ZunTestSetClock(when);
  MdwWriteMemErrorLog(nullptr, "FIT", table, 0, nullptr);
  // Starting at table + 4 leaves exactly the 16 bytes that a record dumps, a4 to b3. The numbers 0
  // and 2 select the two processing names expected below, and the null session leaves the title
  // empty.
  MdwWriteMemErrorLog(nullptr, "ITT", table + 4, 2, nullptr);
  ZunTestRealClock();
  const std::string hex1 = "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af ";
  const std::string hex2 = "a4 a5 a6 a7 a8 a9 aa ab ac ad ae af b0 b1 b2 b3 ";
  const std::string expected = cp932(
      std::string(stamp) +
      "\nｳｨﾝﾄﾞｳﾀｲﾄﾙ = \n定義体名   =         \n処理種別   = 入力処理\nﾃｰﾌﾞﾙ名    = FIT\n内容       = " + hex1 + "\n\n" +
      stamp + "\nｳｨﾝﾄﾞｳﾀｲﾄﾙ = \n定義体名   =         \n処理種別   = 端末制御\nﾃｰﾌﾞﾙ名    = ITT\n内容       = " + hex2 +
      "\n\n");
  EXPECT_EQ(md10_test::readWholeFile("C:\\DolmMemErr.TXT"), expected);
}

// This record is stamped from the running clock, so the test searches for single lines instead of
// comparing the file. The dump of the node begins with its tag, 52 50 42 20.
TEST(MemErrorLog, TitleOfALiveSession) {
  DeleteFileA("C:\\DolmMemErr.TXT");
  md10_test::Session session;
  SetWindowTextA(session->frameWindow, "Order entry");
  MdwWriteMemErrorLog(session.get(), "RPB", session.node(0), 9, nullptr);
  const std::string text = md10_test::readWholeFile("C:\\DolmMemErr.TXT");
  EXPECT_NE(text.find(cp932("ｳｨﾝﾄﾞｳﾀｲﾄﾙ = Order entry\n")), std::string::npos);
  EXPECT_NE(text.find(cp932("処理種別   = 終了処理\n")), std::string::npos);
  EXPECT_NE(text.find(cp932("内容       = 52 50 42 20 ")), std::string::npos);  // "RPB "
}

}  // namespace
