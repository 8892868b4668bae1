// The option scanner and the readers of the entry's and the run's options:
// every option's value into its field or refused with its message.
#include <functional>

#include "entry_fixture.h"

using zun1test::EntryTest;
using zun1test::Words;

namespace {

// One return of the scanner, copied out because zun_optarg and optarg2 are globals that the next
// call may change. A null pointer is kept as an empty string, so an absent value and an empty one
// look alike here.
struct Scanned {
  int letter;
  std::string arg;
  std::string arg2;
};

// Runs the scanner to its end (-1) or to the first '?', which is kept as the last element so that
// callers can test s.back(). reportIndex receives zun_optind as the scan left it.
std::vector<Scanned> scanAll(Words& w, const char* options, int* reportIndex, bool takeLongValues = false) {
  // The scan position lives in globals, so without the reset a second scan in the same process
  // would not start at the first word.
  ZunResetGetopt();
  std::vector<Scanned> out;
  for (int c; (c = ZUNgetopt(w.argc(), w.argv(), options)) != -1;) {
    out.push_back({c, zun_optarg ? zun_optarg : "", optarg2 ? optarg2 : ""});
    if (c == '?') break;
    // Setting optflg tells the scanner that the word after a long option was used as its value.
    // The length test picks the long options: "-ATMETHOD" gives "TMETHOD", while "-e5" gives "5"
    // and leaves its next word alone.
    if (takeLongValues && optarg2 && std::strlen(zun_optarg) > 1) optflg = 1;
  }
  *reportIndex = zun_optind;
  return out;
}

TEST(OptionScanner, LettersValuesAndTheReportWord) {
  {
    // Words puts one entry ahead of the given words, as in a real argv, so "rep", the third word,
    // has index 3. The letter comes back in lower case, but the rest of the option word keeps its
    // case.
    Words w({"-ATMETHOD", "PRINT,FAX", "rep"});
    int report = 0;
    const auto s = scanAll(w, ZUN_ENTRY_OPTIONS, &report, true);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].letter, 'a');
    EXPECT_EQ(s[0].arg, "TMETHOD");
    EXPECT_EQ(s[0].arg2, "PRINT,FAX");
    EXPECT_EQ(report, 3);
  }
  {
    // An attached value leaves the next word to the scan.
    Words w({"-e5", "rep", "-c", "2"});
    // "rep" has index 2 and the scan goes on past it to "-c", so a plain word does not end the
    // options. optarg2 only offers the next word; here "rep" is seen as arg2 and is still the
    // report word.
    int report = 0;
    const auto s = scanAll(w, ZUN_ENTRY_OPTIONS, &report);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].arg, "5");
    EXPECT_EQ(s[0].arg2, "rep");
    EXPECT_EQ(s[1].letter, 'c');
    EXPECT_EQ(s[1].arg, "2");
    EXPECT_EQ(report, 2);
  }
  {
    // A long word's value not taken counts as a plain word.
    Words w({"-title", "T", "-c", "1"});
    // Nothing sets optflg here, so "T" at index 2 is reported as the first plain word, ahead of
    // "-c" at index 3.
    int report = 0;
    scanAll(w, ZUN_ENTRY_OPTIONS, &report);
    EXPECT_EQ(report, 2);
  }
  {
    // No plain word: optind is the count.
    Words w({"-c", "1"});
    int report = 0;
    scanAll(w, ZUN_ENTRY_OPTIONS, &report);
    EXPECT_EQ(report, 3);
  }
  // A letter that is not in the option string, the colon that is only syntax in that string, and
  // an option whose value is missing at the end of the words.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"-x", "1"}, {"-:", "1"}, {"rep", "-c"}}) {
    Words w(bad);
    int report = 0;
    const auto s = scanAll(w, ZUN_ENTRY_OPTIONS, &report);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back().letter, '?') << bad[0];
  }
}

// A table of the entry's own state as the entry makes it.
class EntryOptions : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    resetTable();
  }
  // A new table and a new mark of the events, the files kept.
  void resetTable() {
    // Names the base class on purpose: an unqualified SetUp() would reach the override above,
    // which calls resetTable again without end.
    EngineTest::SetUp();
    std::memset(&env_, 0, sizeof env_);
    // Starting values that differ from what the cases expect, so a match shows that the reader
    // stored something: "-atnodata yes" turns 3 into 2, and "-indatacode UCS2LE" turns 255 into 1.
    env_.cEnvFlags = 3;
    env_.cInCode = 255;
    env_.pReportName = reportName_;
    gpPvEnvTbl = &env_;
    iCommandFlag = 20;
    // These are globals that clearing env_ does not reach; a page number from one case would
    // otherwise still be there in the next.
    iPageRet = iEndPage = -1;
  }
  // Some tests have already called PvFree on env_ when they get here, so PvFree has to accept a
  // table it has released before.
  void TearDown() override {
    PvFree(&env_);
    EntryTest::TearDown();
  }
  // Reads and checks the words; the error messages reported.
  std::vector<int> read(std::vector<std::string> words) {
    // The words go out of scope on return while callers read env_ afterwards, so the fields they
    // check must not depend on this argv.
    Words w(std::move(words));
    found_ = ZunEntryOptions{};
    // A start value that is neither 0 nor the -2 that some refused options leave, so the cases can
    // tell that the reader set it.
    found_.iResult = -1;
    // The check runs only after a successful read. A word refused while reading therefore adds no
    // second message, and the cases expect exactly one.
    if (PvReadEntryOptions(w.argc(), w.argv(), &env_, &found_) == 0) PvCheckEntryOptions(&env_, &found_);
    return messages();
  }
  // Cleared by each read, unlike env_, which keeps what earlier reads stored until resetTable.
  ZunEntryOptions found_{};
};

// Makes an unset field show up as a failed comparison; building a std::string from a null pointer
// is undefined.
std::string text(const char* field) { return field ? field : "(null)"; }

TEST_F(EntryOptions, EveryOptionAndItsBadValue) {
  const std::string existing = write("info.txt", "x");
  // Only a name: no file is created, so the options that must open it report it as not found.
  const std::string missing = path("nothing.txt");
  const std::string locked = write("locked.txt", "x");
  const std::string assets = dir_.string();
  struct Case {
    std::vector<std::string> words;
    int message;  // 0: accepted
    // Also called for refused cases, where it looks at iResult; null when the message alone
    // decides.
    std::function<void(const PvEnvTbl&, const ZunEntryOptions&)> check;
  };
  // Words in a list are joined as bits: "p" gives 0x01 and "f" gives 0x04, so "PRINT,FAX" gives
  // 0x05. An empty element ends the list, which is why "print,,fax" stays at 0x01. A word has to
  // match in full or by an accepted short form, so "printer" is refused.
  const std::vector<Case> cases = {
      {{"-ATMETHOD", "PRINT,FAX"}, 0, [](auto&, auto& f) { EXPECT_EQ(f.cMethodSet, 0x05); }},
      {{"-atmethod", "p"}, 0, [](auto&, auto& f) { EXPECT_EQ(f.cMethodSet, 0x01); }},
      {{"-atmethod", "f"}, 0, [](auto&, auto& f) { EXPECT_EQ(f.cMethodSet, 0x04); }},
      {{"-atmethod", "fi"}, 0, [](auto&, auto& f) { EXPECT_EQ(f.cMethodSet, 0x20); }},
      {{"-atmethod", "print,,fax"}, 0, [](auto&, auto& f) { EXPECT_EQ(f.cMethodSet, 0x01); }},
      {{"-atmethod", "printer"}, 243, nullptr},
      {{"-atmethod", ""}, 243, nullptr},
      {{"-atdirect", "stream,apl"}, 0, [](auto&, auto& f) { EXPECT_EQ(f.cDirectSet, 0x82); }},
      {{"-atdirect", "x"}, 435, nullptr},
      {{"-e5", "rep"}, 0, [](auto&, auto&) { EXPECT_EQ(iEndPage, 5); }},
      {{"-e", "0"}, 119, nullptr},
      {{"-r", "0"}, 113, nullptr},
      {{"-r", "\"3\""},
       0,
       [](auto& e, auto&) {
         // The first page is stored as one less than given, 3 becoming 2, with the quotes removed;
         // the end page of "-e5" is stored as it stands.
         EXPECT_EQ(iPageRet, 2);
         (void)e;
       }},
      {{"-r", "3a"}, 113, nullptr},
      {{"-c", "2"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pCopies), "2"); }},
      {{"-c", "1000"}, 169, nullptr},
      {{"-f", "\"data.txt\""}, 0, [](auto& e, auto&) { EXPECT_STREQ(e.pDataFile, "data.txt"); }},
      {{"-f", std::string(260, 'd')}, 290, nullptr},
      {{"-l", "\"m\""},
       0,
       [](auto& e, auto& f) {
         // Both the value and the fact that it was given are recorded. The environment file test
         // below shows the value outlasting an ERRMSG line.
         EXPECT_EQ(e.iMsgBox, 1);
         EXPECT_TRUE(f.bMsgBoxGiven);
       }},
      {{"-l", "x"}, 1, nullptr},
      {{"-n", std::string(221, 'p')}, 291, nullptr},
      {{"-n", "PDF"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pPrinterName), "PDF"); }},
      {{"-p", existing}, 0, [&](auto& e, auto&) { EXPECT_EQ(text(e.pPrtInfoFile), existing); }},
      {{"-p", missing}, 284, nullptr},
      {{"-p", locked}, 283, nullptr},
      {{"-in0", missing}, 268, nullptr},
      {{"-in0", locked}, 267, nullptr},
      {{"-inovdfile", missing}, 282, nullptr},
      {{"-inovdfile", existing}, 0, [&](auto& e, auto&) { EXPECT_EQ(text(e.pOvdFile), existing); }},
      {{"-in1", missing}, 270, nullptr},
      {{"-in2", "x"}, 1, [](auto&, auto& f) { EXPECT_EQ(f.iResult, -2); }},
      {{"-inform", "x"}, 1, nullptr},
      {{"-astream", "x"}, 1, nullptr},
      {{"-itemformsize", "x"}, 1, nullptr},
      {{"-jobwait", "x"}, 1, [](auto&, auto& f) { EXPECT_EQ(f.iResult, -2); }},
      {{"-jobpapercode", "A4"}, 1, nullptr},
      {{"-x", "1"}, 1, nullptr},
      {{"-indatacode", "UCS2LE"}, 0, [](auto& e, auto&) { EXPECT_EQ(e.cInCode, 1); }},
      {{"-indatacode", "jis"}, 226, nullptr},
      {{"-grpdelimit", ";"},
       0,
       [](auto& e, auto&) {
         // A single character is stored as itself and also switches on multi-form input with its
         // state; two characters, as in ";;", are refused.
         EXPECT_EQ(e.cGrpDelimit, ';');
         EXPECT_EQ(e.cMultiForm, 1);
         EXPECT_NE(e.pMfState, nullptr);
       }},
      {{"-grpdelimit", "xml"},
       0,
       [](auto& e, auto&) {
         // "xml" is a keyword and not a delimiter, so the delimiter character stays 0.
         EXPECT_EQ(e.cXmlInput, 1);
         EXPECT_EQ(e.cGrpDelimit, 0);
       }},
      {{"-grpdelimit", ";;"}, 351, nullptr},
      {{"-grpdelimit", "FIXED"}, 353, nullptr},
      {{"-grpdelimit", "FIXED", "-grpbytes", "8"}, 0, [](auto& e, auto&) { EXPECT_EQ(e.iGrpBytes, 8); }},
      {{"-grpbytes", "8x"}, 352, nullptr},
      {{"-gbardata", "base64"}, 0, [](auto& e, auto&) { EXPECT_EQ(e.iBarBase64, 1); }},
      {{"-gbardata", "hex"}, 436, nullptr},
      {{"-gxmlroot", "-root/data/"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pXmlRoot), "/root/data"); }},
      {{"-gxmlroot", "root"}, 437, nullptr},
      {{"-atprtmode", "OUTPUT"}, 0, [](auto& e, auto&) { EXPECT_EQ(e.iPrtMode, 1); }},
      {{"-atprtmode", "print"}, 242, nullptr},
      {{"-atprintside", "bothfollow"},
       0,
       [](auto& e, auto&) {
         // One word fills two fields, the duplex setting and the side change.
         EXPECT_EQ(text(e.pDuplex), "Y");
         EXPECT_EQ(text(e.pSideChange), "0");
       }},
      {{"-atprintside", "TOP"}, 415, nullptr},
      {{"-atlfcode", "do"}, 0, [](auto& e, auto&) { EXPECT_EQ(e.cLfCode, 1); }},
      {{"-atlfcode", "x"}, 459, nullptr},
      {{"-atffcode", "skip"}, 0, [](auto& e, auto&) { EXPECT_EQ(e.cFfCode, 2); }},
      {{"-atffcode", "x"}, 460, nullptr},
      {{"-atnodata", "yes"},
       0,
       [](auto& e, auto&) {
         EXPECT_EQ(e.iNoData, 1);
         // Only the lowest bit is cleared: 3 from resetTable becomes 2.
         EXPECT_EQ(e.cEnvFlags, 2);
       }},
      {{"-atnodata", "x"}, 491, nullptr},
      {{"-atpapercode", std::string(65, 'A')}, 519, nullptr},
      {{"-atpapercode", "A4"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pPaperCode), "A4"); }},
      {{"-atpapercode", "A4", "-atoutputscale", "A3"}, 521, nullptr},
      {{"-atoutputscale", "OT"}, 522, nullptr},
      {{"-atprintbin", "XX"}, 365, nullptr},
      {{"-atprintbin", "H1"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pPrintBin), "H1"); }},
      {{"-atpos", ","}, 424, nullptr},
      {{"-title", std::string(65, 't')}, 191, nullptr},
      {{"rep", "-title", "T"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pTitle), "T"); }},
      {{"-title", "A", "-title", "B"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pTitle), "B"); }},
      {{"-ttlinfo", path("title.txt")}, 0, [](auto& e, auto&) { EXPECT_NE(e.hTitleInfo, nullptr); }},
      {{"-ttlinfo", path("missing-folder/title.txt")}, 257, nullptr},
      {{"-ttlinfo", path("bad|name.txt")}, 255, nullptr},
      {{"-ttlcomment", "c"}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pTtlComment), "c"); }},
      {{"-visualdir", "\"v\""}, 0, [](auto& e, auto&) { EXPECT_EQ(text(e.pVisualDir), "v"); }},
      {{"-b", "x", "-w", "y", "-q", "z"}, 0, nullptr},
  };
  // A file another handle holds without sharing cannot be read.
  HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Without the exclusive handle the locked file could be read, and its cases would fail for a
  // misleading reason.
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  for (const Case& c : cases) {
    resetTable();
    std::vector<std::string> words = c.words;
    // Put in front so that the folder is known before the case's own option is read. The label
    // below uses c.words and still names the option under test.
    words.insert(words.begin(), {"-assetsdir", assets});
    const std::vector<int> got = read(words);
    const std::string label = c.words[0] + " " + (c.words.size() > 1 ? c.words[1].substr(0, 40) : "");
    if (c.message == 0) {
      EXPECT_TRUE(got.empty()) << label << " gave " << (got.empty() ? 0 : got[0]);
    } else {
      // Compares the whole list, so a further message fails the case as much as a wrong one.
      EXPECT_EQ(got, std::vector<int>{c.message}) << label;
    }
    // Has to come before PvFree, since the checks follow pointers held in env_.
    if (c.check) c.check(env_, found_);
    // Releases the strings and handles before resetTable zeroes the pointers to them.
    PvFree(&env_);
  }
  // Opened without sharing, the file could not be deleted while this handle is open.
  CloseHandle(hold);
}

TEST_F(EntryOptions, FormStorageFolderFromTheEnvironmentFile) {
  // The quotes keep the blank inside the folder name, and the text after # is not part of the
  // value.
  const std::string withFolder = write("with.zun", "RESOURCEDIR \"C:\\forms here\" # the forms\nERRMSG N\n");
  EXPECT_TRUE(read({"-l", "m", "-in0", withFolder}).empty());
  EXPECT_EQ(text(env_.pResDir), "C:\\forms here");
  EXPECT_EQ(env_.iMsgBox, 1);  // -l came first
  PvFree(&env_);
  resetTable();
  EXPECT_TRUE(read({"-in0", withFolder}).empty());
  EXPECT_EQ(env_.iMsgBox, 0);
  PvFree(&env_);
  resetTable();
  const std::string without = write("without.zun", "ERRMSG N\n");
  // A file that can be read but has no RESOURCEDIR line is refused, with a different message from
  // a missing or locked one.
  EXPECT_EQ(read({"-in0", without}), std::vector<int>{254});
}

TEST_F(EntryOptions, RunOptionsFillTheRunGlobalsAndTheDatabaseTable) {
  ZunDbTbl* db = InitDbTbl();
  ASSERT_NE(db, nullptr);
  // Cleared so that the 1s expected below must come from this call.
  cMedf = cPrtf = 0;
  Words w({"-title", "T",       "-m", "\"C:\\forms\\sales.fmt\"",
           "-n",     "PDF",     "-b", "db",
           "-u",     "scott",   "-w", "tiger",
           "-q",     "\"1;2\"", "-s", "\"a\"",
           "-o",     "\"5\"",   "-y", "oracle",
           "-c",     "1",       "rep"});
  EXPECT_EQ(PvReadRunOptions(w.argc(), w.argv(), db), 0);
  EXPECT_STREQ(caMedFname, "C:\\forms\\sales.fmt");
  // The form's name is its file name without folder and extension.
  EXPECT_STREQ(caMedName, "sales");
  EXPECT_EQ(cMedf, 1);
  EXPECT_EQ(cPrtf, 1);
  EXPECT_STREQ(db->pConnect->startup.database, "db");
  EXPECT_STREQ(db->pConnect->startup.user, "scott");
  EXPECT_STREQ(db->pConnect->startup.password, "tiger");
  // The replacement texts of -q and -s keep their quotes, whereas -m and -o lose theirs: "5" in
  // quotes becomes the number 5.
  EXPECT_STREQ(db->pSqlRepText, "\"1;2\"");
  EXPECT_STREQ(db->pSetRepText, "\"a\"");
  EXPECT_EQ(db->wTmout, 5);
  EXPECT_EQ(db->pConnect->dbType, ZUN_DBTYPE_ORACLE);
  // The scan stops with the index of "rep", the last word, so the values of all the options before
  // it were taken.
  EXPECT_EQ(zun_optind, w.argc() - 1);
  PvDbTblFree(&db);
  EXPECT_TRUE(messages().empty());

  // A bad value returns -1 with a message of its own; an option that is not accepted here returns
  // -2 with message 1.
  const struct {
    std::vector<std::string> words;
    int result;
    int message;
  } bad[] = {{{"-y", "ODBC"}, -1, 135}, {{"-o", "1000"}, -1, 144},
             {{"-o", "x"}, -1, 144},    {{"-m", std::string(260, 'm')}, -1, 289},
             {{"-x", "1"}, -2, 1},      {{"-jobwait", "1"}, -2, 1}};
  for (const auto& c : bad) {
    // Marks the events anew, so messages() returns only what this case reported.
    resetTable();
    db = InitDbTbl();
    Words words(c.words);
    EXPECT_EQ(PvReadRunOptions(words.argc(), words.argv(), db), c.result) << c.words[0];
    EXPECT_EQ(messages(), std::vector<int>{c.message}) << c.words[0];
    PvDbTblFree(&db);
  }
}

}  // namespace
