// The script library on real files: the sample scripts read, changed and
// written back, the key-matching rules, write-back with backups and failures
// injected at each of its steps, and the states of bad input.
#include "q9tvscr1/script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q9tvalog/log_reader.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

// Drives the script library through its PrScript calls on real files in a folder under ZUN_HOME,
// and compares both what the calls return and the bytes left on disk. A typical test writes a
// script, opens it, reads or edits it through the handle, closes it with PRSCRIPT_CLOSE_WRITE and
// reads the file back. Failures are injected by the name of a layer call and its count, so the
// point at which a test sets them decides which call they hit. Reads go through value(), which
// turns a failed read into its state in angle brackets.
class Script : public ::testing::Test {
 protected:
  // ZUN_HOME must be set, because the result of getenv goes straight into a path. The folder is
  // emptied so that a .bak or .new file from one test cannot change the backup name or the result
  // of the next.
  void SetUp() override {
    folder_ = fs::path(std::getenv("ZUN_HOME")) / "scripts";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ZunTestClearFailures();
    ZunTestSetSleepScale(0);
  }
  std::string path(const std::string& name) { return (folder_ / name).string(); }
  // The copy throws if the name is already in the folder, so a test can take a given sample only
  // once.
  std::string sample(const char* name) {
    fs::copy_file(fs::path(ZUN_TEST_SOURCE_DIR) / "../../../samples/scripts" / name, folder_ / name);
    return path(name);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next library call. Binary mode keeps LF and CRLF as given, and a NUL byte goes through
  // because the string carries its length.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // A missing file also reads as "", so a test that cares about existence has to ask for it
  // separately.
  std::string read(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces t.zun but leaves a t.zun.bak from an earlier open where it is. The default 0x8 lets a
  // script with a malformed line open, where flags of 0 refuse it. The caller has to check for
  // PRSCRIPT_NO_HANDLE.
  PrScriptHandle open(const std::string& bytes, DWORD flags = 0x8) {
    write("t.zun", bytes);
    PrScriptHandle h = PrScriptOpen(path("t.zun").c_str(), flags);
    if (h == PRSCRIPT_NO_HANDLE) {
      char m[128];
      PrScriptGetLastError(-1, m, sizeof m);
      std::printf("open: %s\n", m);
    }
    return h;
  }
  // A negative length becomes the handle's state in brackets, such as "<6>", so a table can list
  // values and errors in one column. The string is built from the returned length, which puts that
  // length under test too.
  std::string value(PrScriptHandle h, int section, int key, const char* name = nullptr, DWORD options = 0) {
    char buffer[256];
    int n = PrScriptGetKeyValue(h, section, key, name, buffer, sizeof buffer, options);
    return n < 0 ? "<" + std::to_string(PrScriptGetLastError(h, nullptr, 0)) + ">" : std::string(buffer, n);
  }
  fs::path folder_;
};

TEST_F(Script, SampleScriptReadChangedAndWrittenBack) {
  std::string file = sample("invoice.zun");
  std::string before = read("invoice.zun");
  PrScriptHandle h = PrScriptOpen(file.c_str(), 0x8);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_GT(h, 0);
  // The first number is the section and the second the key: 0 is ENVIRONMENT, 1 PRINTER, 15 FAX
  // and 16 FAX JOB. Where a name is passed, the key number is 0 and the name picks the key.
  EXPECT_EQ(value(h, 0, 1), "invoice2");    // last wins in section 0
  EXPECT_EQ(value(h, 0, 49), "X 5");        // OVLX 5 is OVL
  EXPECT_EQ(value(h, 0, 0), "S    first");  // COMMENTS matches COMMENT
  // Option bits 0xB take off the quotes and the trailing comment; with 0, as in the next line, the
  // rest of the line comes back as it stands.
  EXPECT_EQ(value(h, 1, 2, nullptr, 0xB), "PDF Printer");
  EXPECT_EQ(value(h, 1, 2), "\"PDF Printer\"  # default");
  EXPECT_EQ(value(h, 1, 40), "x");  // STREAMFILE, not STREAM
  EXPECT_EQ(value(h, 1, 4), "<6>");
  EXPECT_EQ(value(h, 16, 0), "first");  // [fax job] is section 16, first wins
  EXPECT_EQ(value(h, 15, 1), "<10>");   // multi-valued
  EXPECT_EQ(PrScriptGetRECEIVERCount(h, 15), 1);
  EXPECT_EQ(value(h, 15, 0, "RECEIVER12"), "b");
  EXPECT_EQ(value(h, 15, 0, "RECEIVER0000"), "c");

  // One edit of each kind: a key that has a line is changed in place, ZUNDIR is added as the last
  // line of its section, and the only key of section 16 is removed.
  EXPECT_EQ(PrScriptSetKeyValue(h, 0, 2, nullptr, "D:\\new", 0), 0);
  EXPECT_EQ(PrScriptSetKeyValue(h, 0, 0, "ZUNDIR", "here", 0), 0);
  EXPECT_EQ(PrScriptDeleteKey(h, 16, 0, nullptr), 0);
  ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(read("invoice.zun.bak"), before);
  // The whole file is compared, so text under headers the library does not know, such as [NEW
  // SECTION], must survive as well. A set value starts at column 13 ("MEDDIR" and six blanks),
  // while an untouched line like OVLX 5 keeps its own spacing. The FAX JOB header stays although
  // its last key is gone.
  EXPECT_EQ(read("invoice.zun"),
            "; sample report script\r\n"
            "[ENVIRONMENT]\r\n# where the form lives\r\nMEDNAME     invoice\r\nMEDDIR      D:\\new\r\nOVLX 5\r\n"
            "COMMENTS    first\r\nMEDNAME     invoice2\r\nZUNDIR      here\r\n"
            "[PRINTER]\r\nPRTNAME     \"PDF Printer\"  # default\r\nSTREAMFILE x\r\n"
            "MAPFONT     \"MS Mincho\" \"IPAMincho\"\r\nMAPFONT     bad line\r\nMAPINFO FORMKIND,A4=\"Plain paper\"\r\n"
            "[NEW SECTION]\r\nkept = as it is\r\n[ environment ]\r\nalso kept\r\n"
            "[SQL]\r\nselect * from items\r\n"
            "[FAX]\r\nRECEIVERS=2\r\nreceiver0012=a\r\nRECEIVER12=b\r\nRECEIVER0000=c\r\nSENDER=me,,office\r\n"
            "[FAX JOB]\r\n");
}

// A work file written back without its flush takes its path as a flushed
// one does; only the flush to disk is left out.
TEST_F(Script, AWorkFileIsWrittenBackUnflushed) {
  for (const DWORD noFlush : {DWORD{0}, PRSCRIPT_CLOSE_NO_FLUSH}) {
    SCOPED_TRACE(noFlush ? "unflushed" : "flushed");
    PrScriptHandle h = open("[JOB]\r\nKEY  old\r\n");
    ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
    // Section 1 is PRINTER, which this script lacks, so the set has to bring in the section along
    // with the key.
    ASSERT_EQ(PrScriptSetKeyValue(h, 1, 0, "KEY", "new", 0), 0);
    // Reset just before the close, so that the count covers the write-back and not the open.
    ZunTestResetCallCounts();
    ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP | noFlush), 0);
    EXPECT_EQ(ZunTestCallCount("FlushFileBuffers"), noFlush ? 0 : 1);
    EXPECT_NE(read("t.zun").find("new"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("t.zun.new")));
    EXPECT_FALSE(fs::exists(path("t.zun.bak")));
  }
}

TEST_F(Script, EnvironmentFileFromTheInstallFolder) {
  fs::copy_file(fs::path(ZUN_TEST_SOURCE_DIR) / "../../../samples/scripts/config.zun", folder_ / "config.zun");
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\ZUN2000", &key), ERROR_SUCCESS);
  std::string install = folder_.string();
  // The size of a REG_SZ value includes the terminating NUL, hence the + 1.
  RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()), install.size() + 1);
  RegCloseKey(key);
  // With 0x200 a null path means config.zun in the folder that InstallPath names; without that bit
  // a null path is refused.
  PrScriptHandle h = PrScriptOpen(nullptr, 0x208);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(value(h, 0, 37), "C:\\\\zun");
  EXPECT_EQ(PrScriptSetKeyValue(h, 0, 26, nullptr, "N", 0), 0);
  ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP), 0);
  EXPECT_FALSE(fs::exists(folder_ / "config.zun.bak"));
  EXPECT_NE(read("config.zun").find("WARNMSG     N\r\n"), std::string::npos);
  // This file has no section headers and its keys are read as section 0. The write-back must not
  // add a header.
  EXPECT_EQ(read("config.zun").find('['), std::string::npos);

  // A section header does not belong in the environment file: 0x200 alone refuses it as a file
  // format error, while adding 0x8 lets it open.
  write("config.zun", "ZUNDIR x\r\n[JOB]\r\n");
  EXPECT_EQ(PrScriptOpen(nullptr, 0x200), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_FILE_FORMAT);
  h = PrScriptOpen(nullptr, 0x208);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptClose(h, 0), 0);
}

TEST_F(Script, KeyMatchingRules) {
  PrScriptHandle h = open(
      "[ENVIRONMENT]\nOVLX 5\nCOMMENTS a\n[PRINTER]\nSTREAMFILE x\nSTREAMX y\n[DATA FORMAT]\nITEM1\nITEM2  v\n"
      "[PRPRINT FLAG]\nno equals here\njob-prtmode = 1\n[JOB]\ntitle=1\nTITLE=2\n[EMAIL]\ntext=hello\nText=world\n"
      "to=a\nTo=b\n[FAX]\nreceiver0012=a\nRECEIVER12=b\nRECEIVER0000=c\nRECEIVER4096=d\n");
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  // Some numbered keys match on the start of the word: key 49 finds OVLX 5 and returns the "X 5"
  // behind OVL. Key 4 does not take STREAMX that way and gives "<6>". Names are case-sensitive
  // here, so "comment" fails where "COMMENT" works. Which duplicate wins depends on the section:
  // title=1 before TITLE=2 gives 1, but to=a before To=b gives b. After an equals sign the blank
  // is part of the value, as in " 1".
  const struct {
    int section, key;
    const char* name;
    const char* expected;
  } cases[] = {
      {0, 49, nullptr, "X 5"},
      {0, 0, nullptr, "S a"},
      {0, 0, "COMMENT", "S a"},
      {1, 40, nullptr, "x"},
      {1, 4, nullptr, "<6>"},
      {1, 0, "STREAMX", "y"},
      {3, 0, "ITEM1", ""},
      {3, 0, "ITEM2", "v"},
      {8, 0, nullptr, " 1"},
      {8, 0, "JOB-PRTMODE", " 1"},
      {9, 0, nullptr, "1"},
      {23, 0, nullptr, "b"},
      {23, 6, nullptr, "<10>"},
      {15, 0, "RECEIVER12", "b"},
      {15, 0, "RECEIVER0000", "c"},
      {15, 0, "RECEIVER4096", "d"},
      {15, 0, "receiver0012", "<10>"},
      {0, 0, "comment", "<6>"},
      {1, 45, nullptr, "<10>"},
      {4, 0, nullptr, "<5>"},
      {38, 0, nullptr, "<10>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value(h, c.section, c.key, c.name), c.expected)
        << c.section << " " << c.key << " " << (c.name ? c.name : "");
  // Four receiver lines give a count of 1, so the count is not the number of lines, and a line
  // such as RECEIVER4096 can be read by name without being counted.
  EXPECT_EQ(PrScriptGetRECEIVERCount(h, 15), 1);
  // No line has the number 0007, yet the answer is 1: the check does not need a line with that
  // very number.
  EXPECT_EQ(PrScriptIsKeyExist(h, 15, 0, "RECEIVER0007"), 1);
  EXPECT_EQ(PrScriptIsKeyExist(h, 23, 0, "TEXT"), 1);
  // Both spellings of the text key count, each line with a CRLF added: 5 + 2 for hello and 5 + 2
  // for world make 14, without the terminating NUL.
  EXPECT_EQ(PrScriptGetTextSize(h, 23), 14);
  char text[64];
  EXPECT_EQ(PrScriptGetText(h, 23, text, sizeof text, 0), 14);
  EXPECT_STREQ(text, "hello\r\nworld\r\n");
  EXPECT_EQ(PrScriptClose(h, 0), 0);
}

TEST_F(Script, SectionLines) {
  // Blanks inside the brackets are accepted around a name in capitals but not around one in lower
  // case, although lower case by itself is fine. The comment sign that may follow depends on the
  // section: # after PRINTER, but ; after JOB.
  const struct {
    const char* line;
    int section;  // -1 unknown
  } cases[] = {
      {"[ENVIRONMENT]", 0}, {"[ environment ]", -1}, {"  [ ENVIRONMENT ]  ", 0},
      {"[fax job]", 16},    {"[PRINTER] x", -1},     {"[PRINTER] # note", 1},
      {"[JOB] ; note", 9},  {"[JOB] # note", -1},    {"[PRINTER", -1},
      {"[]", -1},           {"[ENVIRONMENTS]", -1},  {"[mlf_mail]", 32},
  };
  for (const auto& c : cases) {
    PrScriptHandle h = open(std::string(c.line) + "\nkey=v\n");
    ASSERT_NE(h, PRSCRIPT_NO_HANDLE) << c.line;
    // Asking for each section number also catches a header that is taken for the wrong section. An
    // unknown header still opens, and then no section exists.
    for (int s = 0; s < PRSCRIPT_SECTION_COUNT; ++s)
      EXPECT_EQ(PrScriptIsSectionExist(h, s), s == c.section ? 1 : 0) << c.line << " " << s;
    PrScriptClose(h, 0);
  }
}

TEST_F(Script, RefusedLinesAndBadInput) {
  // MEDDIR without a value is a line format error under flags 0. With 0x8 the same line is
  // tolerated and the key after it can still be read.
  EXPECT_EQ(open("[ENVIRONMENT]\nMEDDIR\n", 0), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_LINE_FORMAT);
  PrScriptHandle h = open("[ENVIRONMENT]\nMEDDIR\nMEDNAME a\n", 0x8);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(value(h, 0, 1), "a");
  PrScriptClose(h, 0);

  // Under 0x4 this order of sections makes the file as a whole invalid, hence the file state and
  // not the line state.
  EXPECT_EQ(open("[SQL]\n[ENVIRONMENT]\n", 0x4), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_FILE_FORMAT);
  EXPECT_EQ(PrScriptOpen(path("missing").c_str(), 0), PRSCRIPT_NO_HANDLE);
  char message[128];
  EXPECT_EQ(PrScriptGetLastError(-1, message, sizeof message), SCRIPT_STATE_NO_FILE);
  EXPECT_NE(std::string(message).find(" - 4)"), std::string::npos);
  // Ten bytes leave nine for text before the NUL. A fifth two-byte character would need ten, so
  // the message stops at eight and never ends in half a character.
  char small[10];
  PrScriptGetLastError(-1, small, sizeof small);
  EXPECT_EQ(std::strlen(small), 8u);  // four whole two-byte characters, no detail
  EXPECT_EQ(PrScriptOpen("", 0), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_PARAMETER);
  EXPECT_EQ(PrScriptOpen(nullptr, 0), PRSCRIPT_NO_HANDLE);
  // A folder exists but cannot be read as a script, so the state is an access error and not a
  // missing file.
  EXPECT_EQ(PrScriptOpen(folder_.c_str(), 0), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_FILE_ACCESS);

  // Long lines and binary garbage open and survive a write-back unchanged;
  // a NUL byte inside a line makes the file no script.
  std::string garbage = "[SQL]\n" + std::string(100000, 'x') + "\n";
  // Starts at 1 to leave out NUL and swaps 0x1A for 0x1B, because either byte would get the file
  // refused. LF and CR stay in, so the run of bytes breaks into several lines.
  for (int i = 1; i < 256; ++i) garbage += char(i == 0x1A ? 0x1B : i);
  garbage += "\n[JOB]\ntitle=1\n";
  h = open(garbage, 0x8);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(read("t.zun.bak"), garbage);
  // The first write-back turned LF into CRLF, so its result cannot equal the input. The second
  // starts from that written form, and there file and backup must agree.
  h = PrScriptOpen(path("t.zun").c_str(), 0x8);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(read("t.zun"), read("t.zun.bak"));  // a second round trip changes nothing
  // The length of 10 is spelled out because the literal would otherwise end at its NUL.
  EXPECT_EQ(open(std::string("[SQL]\na\0b\n", 10), 0x8), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_FILE_FORMAT);

  // The state of a bad handle can still be asked for. Even -1, which otherwise holds the state of
  // a failed open, reports the bad handle after such a call.
  for (PrScriptHandle bad : {0, -1, 12345, 0x7FFFFFFF}) {
    EXPECT_EQ(PrScriptIsSectionExist(bad, 0), -1);
    EXPECT_EQ(PrScriptGetLastError(bad, nullptr, 0), SCRIPT_STATE_BAD_HANDLE);
  }
  h = open("[JOB]\n");
  PrScriptClose(h, 0);
  // The closed handle still answers with the 0 of its successful close; only the second close
  // turns that into a bad handle.
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), 0);
  EXPECT_EQ(PrScriptClose(h, 0), -1);
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), SCRIPT_STATE_BAD_HANDLE);
}

// Ctrl-Z ends the file as the line reader reads it; bytes behind it would be
// lost at the next write-back, so such a file is no script, as with a NUL.
TEST_F(Script, CtrlZEndsTheFileOnlyAsItsLastByte) {
  // A state of 0 means that the script opens. Its write-back then drops the Ctrl-Z and completes
  // the last line, so "a" and 0x1A become "a" and CRLF. The blank in "a\x1a b" keeps the b from
  // being read as part of the hex escape.
  const struct {
    const char* what;
    std::string file;
    int state;
    std::string writtenBack;
  } cases[] = {
      {"inside a line", "[SQL]\na\x1a b\n[JOB]\ntitle=1\n", SCRIPT_STATE_FILE_FORMAT, ""},
      {"at the start of a line", "[SQL]\na\n\x1a\r\n", SCRIPT_STATE_FILE_FORMAT, ""},
      {"last byte after a line end", "[SQL]\na\n\x1a", 0, "[SQL]\r\na\r\n"},
      {"last byte of a line", "[SQL]\na\x1a", 0, "[SQL]\r\na\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrScriptHandle h = open(c.file, 0x8);
    if (c.state) {
      EXPECT_EQ(h, PRSCRIPT_NO_HANDLE);
      EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), c.state);
      // A refused open must leave the file as it was, bytes behind the Ctrl-Z included.
      EXPECT_EQ(read("t.zun"), c.file);
      continue;
    }
    ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
    EXPECT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
    EXPECT_EQ(read("t.zun"), c.writtenBack);
  }
}

// Each error record as the operation log holds it: the module number (2 for
// the file query), and the state, result or Windows error that it carries.
TEST_F(Script, ErrorRecordsInTheOperationLog) {
  // Marks a value that is not compared. It has to differ from DWORD(-1), which two of the cases do
  // expect.
  constexpr DWORD kAny = 0xFFFFFFFE;
  enum Action { Open, OpenMissing, OpenTolerant, WriteBack, WriteBackOverOldBackup, OpenTooLarge };
  const struct {
    DWORD event;
    Action action;
    const char* call;  // the layer call that fails, or null
    // Which call of that name fails, counted from the moment of injection. Where a call is
    // injected, its error is also the value expected in the record.
    int k;
    DWORD error;
    int module;
    DWORD value;  // the record's value after the module and place numbers
  } cases[] = {
      {0xC4012CEF, OpenMissing, nullptr, 0, 0, 1, SCRIPT_STATE_NO_FILE},
      {0xC4012CEE, OpenTolerant, nullptr, 0, 0, 1, DWORD(-1)},
      {0xC4012CED, OpenMissing, nullptr, 0, 0, 1, DWORD(-1)},
      {0xC4012E1F, Open, "CreateFileA", 2, 5, 1, 5},  // after the size query's open
      {0xC4012E20, Open, "CloseHandle", 2, 6, 1, 6},
      {0xC4012E21, Open, "ReadFile", 1, 23, 1, 23},
      {0xC4012E22, WriteBack, "WriteFile", 1, 112, 1, 112},
      {0xC4012E23, OpenTooLarge, nullptr, 0, 0, 2, kAny},
      {0xC4012E24, WriteBack, "FlushFileBuffers", 1, 112, 1, 112},
      {0xC4012E25, OpenMissing, nullptr, 0, 0, 1, 2},
      {0xC4012E26, WriteBack, "MoveFileExA", 1, 5, 1, 5},
      {0xC4012E27, WriteBackOverOldBackup, "SetFileAttributesA", 1, 5, 1, 5},
      {0xC4012E28, WriteBack, "CopyFileA", 1, 5, 1, 5},
      {0xC4012E29, WriteBack, "DeleteFileA", 1, 5, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.event));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write("t.zun", "[ENVIRONMENT]\nMEDDIR\nMEDNAME a\n");
    qalg::clearOperationLog();
    // Called before the open in the open cases but after it in the write-back cases, so that k
    // counts only the calls of the step under test.
    auto inject = [&] {
      if (c.call) ZunTestFailCall(c.call, c.k, c.error);
    };
    switch (c.action) {
      case Open:
      case OpenTolerant:
      case OpenMissing:
      case OpenTooLarge: {
        // 0x80000000 bytes is 2147483648, one more than a signed 32-bit size can hold.
        if (c.action == OpenTooLarge) fs::resize_file(path("t.zun"), 0x80000000u);
        inject();
        PrScriptHandle h = PrScriptOpen(path(c.action == OpenMissing ? "missing.zun" : "t.zun").c_str(),
                                        c.action == OpenTolerant ? 0x8 : 0);
        // Whether the open succeeds is left unchecked, since the case is about the record; a
        // handle that was given still has to be closed.
        if (h != PRSCRIPT_NO_HANDLE) PrScriptClose(h, 0);
        break;
      }
      case WriteBack:
      case WriteBackOverOldBackup: {
        if (c.action == WriteBackOverOldBackup) write("t.zun.bak", "old");
        // Needs 0x8, because the MEDDIR line without a value would otherwise refuse the open and
        // no write-back would run.
        PrScriptHandle h = PrScriptOpen(path("t.zun").c_str(), 0x8);
        ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
        inject();
        // The delete flag is what makes the write-back reach DeleteFileA. The result of the close
        // is checked in WriteBackInterruptedAtEachStepLeavesACompleteScript.
        PrScriptClose(h, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP);
        break;
      }
    }
    // Cleared before the log is read, so that a failure still waiting cannot hit a later call.
    ZunTestClearFailures();
    std::vector<qalg::Record> found;
    // One failure can log several records: opening missing.zun is expected to give 0xC4012CEF,
    // 0xC4012CED and 0xC4012E25. The case picks out its own by event.
    for (const qalg::Record& r : qalg::readOperationLog())
      if (r.event == c.event) found.push_back(r);
    ASSERT_FALSE(found.empty());
    const qalg::Record& r = found.front();
    EXPECT_EQ(r.module, "ZUNS");
    EXPECT_EQ(r.level, 1u);
    ASSERT_GE(r.values.size(), 3u);
    EXPECT_EQ(r.values[0].type, "2BYT");
    EXPECT_EQ(r.values[0].number, unsigned(c.module));
    EXPECT_EQ(r.values[1].type, "2BYT");
    EXPECT_EQ(r.values[2].type, "4BYT");
    if (c.value != kAny) {
      EXPECT_EQ(r.values[2].number, c.value);
    }
    // This event has two more values than the others, the last of them a text with the path.
    if (c.event == 0xC4012CEF) {
      ASSERT_EQ(r.values.size(), 5u);
      EXPECT_NE(r.values[4].text.find("missing.zun"), std::string::npos);
    } else {
      EXPECT_EQ(r.values.size(), 3u);
    }
  }
}

TEST_F(Script, BackupNamesAndReadOnlyHandles) {
  write("s.zun", "[JOB]\ntitle=1\n");
  // Folders hold the names .bak and .bak0, so the backup moves on to .bak1. The plain file there
  // is no obstacle and is replaced.
  fs::create_directories(folder_ / "s.zun.bak");
  fs::create_directories(folder_ / "s.zun.bak0");
  write("s.zun.bak1", "old backup");
  PrScriptHandle h = PrScriptOpen(path("s.zun").c_str(), 0);
  ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(read("s.zun.bak1"), "[JOB]\ntitle=1\n");
  EXPECT_EQ(read("s.zun"), "[JOB]\r\ntitle=1\r\n");

  // A read-only script is written back; the backup keeps the old one.
  fs::permissions(path("s.zun"), fs::perms::owner_write, fs::perm_options::remove);
  // Makes sure that the layer reports the missing write permission as the read-only attribute;
  // without it the steps below would prove nothing.
  ASSERT_NE(GetFileAttributesA(path("s.zun").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  h = PrScriptOpen(path("s.zun").c_str(), 0);
  ASSERT_EQ(PrScriptSetKeyValue(h, 9, 0, "title", "2", 0), 0);
  ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(read("s.zun"), "[JOB]\r\ntitle=2\r\n");
  EXPECT_EQ(read("s.zun.bak1"), "[JOB]\r\ntitle=1\r\n");
  EXPECT_FALSE(fs::exists(path("s.zun.new")));

  // A handle opened with 0x100 cannot write: the close fails even without an edit, and the file
  // keeps its contents.
  h = PrScriptOpen(path("s.zun").c_str(), 0x100);
  EXPECT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), -1);
  EXPECT_EQ(PrScriptGetLastError(-1, nullptr, 0), SCRIPT_STATE_READ_ONLY);
  EXPECT_EQ(read("s.zun"), "[JOB]\r\ntitle=2\r\n");

  h = PrScriptOpen(path("new.zun").c_str(), PRSCRIPT_OPEN_CREATE);
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  EXPECT_TRUE(fs::exists(path("new.zun")));
  PrScriptCleanup();
  // The answer is 0 and not the -1 of a bad handle, so the handle outlives the cleanup and can
  // still be closed with a write.
  EXPECT_EQ(PrScriptIsSectionExist(h, 0), 0);
  EXPECT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(read("new.zun"), "");
}

// Each step of the write-back fails in turn; the script stays whole, old or new.
TEST_F(Script, WriteBackInterruptedAtEachStepLeavesACompleteScript) {
  const std::string old = "[JOB]\r\ntitle=old\r\n";
  const std::string fresh = "[JOB]\r\ntitle=new\r\n";
  const struct {
    const char* call;
    int k;
    DWORD error;
    // Whether the close reports success and the path holds the new script. Only a failed delete of
    // the backup counts as written, because the new file is in place by then.
    bool written;
  } steps[] = {
      {"CreateFileA", 2, 5, false},  // opening the new file (after the size query's open)
      {"WriteFile", 1, 112, false},  // writing it
      {"FlushFileBuffers", 1, 112, false}, {"CopyFileA", 1, 5, false},  // old file copied to its backup
      {"MoveFileExA", 1, 5, false},                                     // new file into place
      {"DeleteFileA", 1, 5, true},                                      // the backup, asked to go
  };
  for (const auto& step : steps) {
    // Puts back the old script, as an earlier step may have replaced it, and the next line clears
    // a backup that could not be deleted.
    write("w.zun", old);
    fs::remove(path("w.zun.bak"));
    PrScriptHandle h = PrScriptOpen(path("w.zun").c_str(), 0);
    ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
    ASSERT_EQ(PrScriptSetKeyValue(h, 9, 0, nullptr, "new", 0), 0);
    ZunTestFailCall(step.call, step.k, step.error);
    EXPECT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP), step.written ? 0 : -1)
        << step.call;
    ZunTestClearFailures();
    EXPECT_EQ(read("w.zun"), step.written ? fresh : old) << step.call;
    EXPECT_FALSE(fs::exists(path("w.zun.new"))) << step.call;
  }
}

TEST_F(Script, EditingKeysAndSections) {
  PrScriptHandle h = open("[ENVIRONMENT]\n# c\nMEDNAME a\n[JOB]\ntitle=1\ntitle=2\ntitle=3\n[DATA FORMAT]\nA 1\n");
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  // An empty value would leave MEDDIR a line without a value, which this section refuses. Quoted
  // it becomes "" and is accepted, and in section 8 the equals sign is enough, giving JOB-PRTMODE=
  // with nothing behind it.
  EXPECT_EQ(PrScriptSetKeyValue(h, 0, 2, nullptr, "", 0), -1);
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), SCRIPT_STATE_PARAMETER);
  EXPECT_EQ(PrScriptSetKeyValue(h, 0, 2, nullptr, "", PRSCRIPT_SET_QUOTE), 0);
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), 0);
  EXPECT_EQ(PrScriptSetKeyValue(h, 8, 0, nullptr, "", 0), 0);
  // Removes the three title lines at once. The next call shows that deleting a key without a line
  // is no error.
  EXPECT_EQ(PrScriptDeleteKey(h, 9, 0, nullptr), 0);
  EXPECT_EQ(PrScriptDeleteKey(h, 9, 5, nullptr), 0);
  EXPECT_EQ(PrScriptRenameKey(h, 3, "A", "B", 0), 1);
  EXPECT_EQ(PrScriptSetKeyValue(h, 3, 0, "C", "3", 0), 0);
  // C already exists, so the rename is refused with -2 and B stays as it is.
  EXPECT_EQ(PrScriptRenameKey(h, 3, "B", "C", 0), -2);
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), SCRIPT_STATE_KEY_EXISTS);

  char line[64];
  int end = 0;
  EXPECT_EQ(PrScriptGetLine(h, 0, line, sizeof line, 0, 0, &end), 3);
  EXPECT_STREQ(line, "# c");
  // An edit between two reads ends the walk through the lines: going on with 1 fails with a call
  // order state, and the reader must start again with 0.
  PrScriptSetKeyValue(h, 0, 1, nullptr, "b", 0);
  EXPECT_EQ(PrScriptGetLine(h, 0, line, sizeof line, 1, 0, &end), -1);
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), SCRIPT_STATE_CALL_ORDER);
  const char* address = PrScriptGetLineAddr(h, 3, 0, 0, &end);
  ASSERT_NE(address, nullptr);
  EXPECT_STREQ(address, "B           1");
  PrScriptGetLineAddr(h, 3, 1, 0, &end);
  // The start gave B and the first continuation C, so this one is past the end. It returns the
  // address 1, a marker that must not be dereferenced, and sets end.
  EXPECT_EQ(PrScriptGetLineAddr(h, 3, 1, 0, &end), reinterpret_cast<const char*>(1));
  EXPECT_EQ(end, 1);

  // Source and target are the same section. Its lines are appended once, giving B, C, B, C in the
  // written file.
  EXPECT_EQ(PrScriptAddSectionData(h, 3, 0, h, 3, 0), 0);
  // The second line is malformed, so nothing of the new data is taken: MEDNAME stays b and does
  // not become x.
  EXPECT_EQ(PrScriptSetSectionData(h, 0, "MEDNAME x\r\nMEDDIR\r\n", 0), -1);
  EXPECT_EQ(value(h, 0, 1), "b");
  ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  // Sections are written in the order of their numbers 0, 3, 8, 9, although JOB stood before DATA
  // FORMAT in the input.
  EXPECT_EQ(
      read("t.zun"),
      "[ENVIRONMENT]\r\n# c\r\nMEDNAME     b\r\nMEDDIR      \"\"\r\n[DATA FORMAT]\r\nB           1\r\nC           3\r\n"
      "B           1\r\nC           3\r\n[PRPRINT FLAG]\r\nJOB-PRTMODE=\r\n[JOB]\r\n");
}

TEST_F(Script, StructuredLines) {
  PrScriptHandle h = open(
      "[PRINTER]\nMAPFONT     \"a\" \"b\"\nMAPFONT     a b\nMAPINFO FORMKIND , A4 = \"x\" # c\n"
      "[FAX]\nRECEIVERS=9\n[NOTES]\n");
  ASSERT_NE(h, PRSCRIPT_NO_HANDLE);
  MapFontPair pairs[4];
  // The count includes the unquoted line until the pairs are read. That read drops it, so the
  // count falls to 1 and the line is gone from the written file.
  EXPECT_EQ(PrScriptGetMAPFONTCount(h, 1), 2);
  EXPECT_EQ(PrScriptGetMAPFONT(h, 1, pairs, 4, 0), 1);
  EXPECT_EQ(PrScriptGetMAPFONTCount(h, 1), 1);
  char name[16], text[16];
  EXPECT_EQ(PrScriptGetMAPINFO(h, 1, 10, nullptr, name, sizeof name, text, sizeof text, 0), 1);
  EXPECT_STREQ(name, "A4");
  EXPECT_EQ(PrScriptGetMAPINFO(h, 1, 11, nullptr, name, sizeof name, text, sizeof text, 0), -1);
  EXPECT_EQ(PrScriptGetLastError(h, nullptr, 0), SCRIPT_STATE_PARAMETER);
  // The blanks around tray are trimmed and the value is quoted, giving SUPLY,tray="upper".
  EXPECT_EQ(PrScriptSetMAPINFO(h, 1, 0, "MAPINFO SUPLY", " tray ", "upper", 0), 0);

  // Record 1 stays empty and is skipped, so record 2 becomes RECEIVER0002. An empty field in the
  // middle keeps its comma, as in one,,three, while empty fields at the end are dropped.
  FaxAddressRecord records[3] = {};
  std::strcpy(records[0].field1, "one");
  std::strcpy(records[0].field3, "three");
  std::strcpy(records[2].field1, "x");
  EXPECT_EQ(PrScriptSetRECEIVER(h, 15, records, 3, 0), 0);
  // Brings the RECEIVERS line from 9 to the 2 receivers present.
  EXPECT_EQ(PrScriptResetRECEIVERCount(h, 15), 0);
  FaxAddressRecord sender;
  // Filled with z to show that a missing SENDER line clears the record and does not just leave it
  // alone.
  std::memset(&sender, 'z', sizeof sender);
  EXPECT_EQ(PrScriptGetSENDER(h, 15, &sender, 0), 0);
  EXPECT_EQ(sender.field1[0], 0);
  EXPECT_EQ(PrScriptSetText(h, 17, "a\r\n\r\nb", 0), 0);
  // The blanks around the path are trimmed and the empty entry writes no line.
  const char dirs[2][PRSCRIPT_PATH_ENTRY] = {" C:\\pdf ", ""};
  EXPECT_EQ(PrScriptSetPDFDATADIR(h, 30, dirs, 2, 0), 0);
  ASSERT_EQ(PrScriptClose(h, PRSCRIPT_CLOSE_WRITE), 0);
  EXPECT_EQ(
      read("t.zun"),
      "[PRINTER]\r\nMAPFONT     \"a\" \"b\"\r\nMAPINFO FORMKIND , A4 = \"x\" # c\r\nMAPINFO SUPLY,tray=\"upper\"\r\n"
      "[FAX]\r\nRECEIVERS=2\r\nRECEIVER0001=one,,three\r\nRECEIVER0002=x\r\n"
      "[NOTES]\r\nText=\"a\"\r\nText=\"\"\r\nText=\"b\"\r\n[MF-PDF]\r\nPDF-DATADIR=C:\\pdf\r\n");
}

TEST_F(Script, ExportsByName) {
  HMODULE module = LoadLibraryA("Q9tvscr1.dll");
  ASSERT_NE(module, nullptr);
  // The address found by name must be that of the linked function, so both ways reach the same
  // code.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "PrScriptOpen")), reinterpret_cast<void*>(&PrScriptOpen));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "PrScriptSetPDFDATADIR")),
            reinterpret_cast<void*>(&PrScriptSetPDFDATADIR));
  FreeLibrary(module);
}

}  // namespace
