// The print API over one and several outputs on the recording back-end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "recording_backend.h"

namespace {

namespace fs = std::filesystem;

// Calls the print API as a program would, with a back-end that records its calls, so a test can
// check what reached the outputs as well as what the caller was told. Setting files go under
// drive_c of ZUN_HOME, which must be set, and are named to the API by their C: paths. An open
// answers a session handle, or -1 when it fails, and a test closes the session it opened. The
// feedback area carries the request in and the code and status word out. A DISTRIBUTE line makes
// one session serve several outputs.
fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }

// Replaces a file of the same name. Binary mode keeps the CR LF line ends as they are written in
// the texts.
void writeFile(const std::string& name, const std::string& text) {
  fs::create_directories(driveC() / "env");
  std::ofstream(driveC() / "env" / name, std::ios::binary) << text;
}

// The file that writeFile() makes, named as the API sees it: C:\env\a.env is drive_c/env/a.env.
std::string envPath(const std::string& name) { return "C:\\env\\" + name; }

// Records name a field of the invoice form, found in the forms folder.
const char kPdf[] = "PRTNAME     Test\r\nSTREAM      2\r\nLFCODE      6\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n";

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Copies the two forms under the upper-case names that the records carry, and starts from a zeroed
// open area and a blank feedback area. GoogleTest builds a new fixture for each test, so what one
// test sets in these members does not reach the next.
class PrintApi : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(driveC() / "forms");
    for (const char* form : {"invoice", "repeated"})
      fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / (std::string(form) + ".pmd"),
                    driveC() / "forms" / (std::string(form == std::string("invoice") ? "INVOICE" : "REPEATED") + ".pmd"),
                    fs::copy_options::overwrite_existing);
    writeFile("pdf.env", kPdf);
    open_ = MpOpenArea{};
    std::memset(&feedback_, ' ', sizeof feedback_);
  }

  // The feedback area is blanked again so that the code of an earlier call cannot pass for the
  // answer of this one.
  void* openSession(const std::string& env, DWORD flags = 0) {
    open_.flags = flags;
    std::memset(&feedback_, ' ', sizeof feedback_);
    return DolpOpenEx(&open_, &feedback_, envPath(env).c_str(), nullptr);
  }

  // A session distributing to `outputs` copies of one PDF output.
  void* openCopies(const char* env, int outputs) {
    // The same file is named several times and still makes an output for each mention: two give
    // C:\env\a.env,C:\env\a.env.
    writeFile("a.env", kPdf);
    std::string list = "DISTRIBUTE  ";
    for (int i = 0; i < outputs; ++i) list += i ? ",C:\\env\\a.env" : "C:\\env\\a.env";
    writeFile(env, list + "\r\n");
    return openSession(env);
  }

  // The copies have fixed lengths, so callers pad with blanks: kind 2, name 8, verb 4. A blank
  // name leaves the form name blank too, for calls that name no record.
  MpFeedbackArea record(const char* kind, const char* name, const char* verb = "    ") {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, kind, 2);
    std::memcpy(f.recordName, name, 8);
    std::memcpy(f.verb, verb, 4);
    if (std::memcmp(name, "        ", 8) != 0) std::memcpy(f.formName, "INVOICE ", 8);
    f.recordLength = sizeof data_;
    // The blanks written by memset would otherwise be taken for addresses, as bytes of 0x20 are
    // not null.
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    return f;
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  char data_[100] = "12345678";
};

TEST_F(PrintApi, OneOutputOpensWritesAndCloses) {
  void* h = openSession("pdf.env");
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  EXPECT_EQ(code(feedback_), "00");
  // -1 stands for a session without a DISTRIBUTE line; with three outputs the next test finds 2,
  // the index of the last.
  EXPECT_EQ(open_.outputIndex, -1);
  EXPECT_EQ(open_.handleIndex, 0u);

  MpFeedbackArea f = record("  ", "CUSTNO  ");
  ASSERT_EQ(DolpWriteEx(h, &f, data_), 0);
  EXPECT_EQ(code(f), "00");
  EXPECT_EQ(f.status, MP_STATUS_OK);
  EXPECT_EQ(f.pageNumber, 1);

  ASSERT_EQ(DolpCloseEx(h, &f), 0);
  EXPECT_EQ(code(f), "00");
  EXPECT_EQ(f.pageNumber, 1);  // after close: pages output
  // The order matters as much as the calls: the page is ended, with control 2, before the output
  // is closed.
  EXPECT_EQ(backend_.calls(), (std::vector<std::string>{"file", "open", "control 1", "control 2", "close"}));
}

TEST_F(PrintApi, ThreeDistributedOutputsOpenAndCloseTogether) {
  writeFile("a.env", kPdf);
  writeFile("b.env", kPdf);
  writeFile("c.env", kPdf);
  writeFile("three.env", "DISTRIBUTE  C:\\env\\a.env,C:\\env\\b.env,C:\\env\\c.env\r\n");
  void* h = openSession("three.env");
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  EXPECT_EQ(open_.outputIndex, 2);
  EXPECT_EQ(backend_.count("open"), 3u);
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  EXPECT_EQ(DolpWriteEx(h, &f, data_), 0);
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
  EXPECT_EQ(backend_.count("close"), 3u);
  EXPECT_EQ(backend_.count("control 1"), 3u);
}

TEST_F(PrintApi, AFailingOutputClosesTheOnesAlreadyOpen) {
  writeFile("a.env", kPdf);
  writeFile("two.env", "DISTRIBUTE  C:\\env\\a.env,C:\\env\\missing.env,C:\\env\\a.env\r\n");
  EXPECT_EQ(openSession("two.env"), reinterpret_cast<void*>(-1));
  // The second of three files is missing: the first output is opened and closed again, and the
  // third is never opened.
  EXPECT_EQ(code(feedback_), "C3");
  EXPECT_EQ(feedback_.status, MpStatusWord('C', '3', 0x10, 0x30));
  EXPECT_EQ(backend_.count("open"), 1u);
  EXPECT_EQ(backend_.count("close"), 1u);
}

TEST_F(PrintApi, ARecordNotOutputAnswersI0) {
  void* h = openSession("pdf.env");
  MpFeedbackArea f = record("  ", "        ");
  EXPECT_EQ(DolpWriteEx(h, &f, data_), -1);
  EXPECT_EQ(code(f), "I0");
  // The low half spells the code: 0x49 0x30 is I0 in ASCII.
  EXPECT_EQ(f.status, 0x30904930u);
  EXPECT_EQ(f.detail, 0);
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
}

// An XML output takes the record that a PDF output does not print: the
// "I0" answer follows the last output only.
TEST_F(PrintApi, OnlyTheLastOutputsNotOutputGivesI0) {
  // Both lists name the same two outputs, so only their order can make the answers differ.
  writeFile("xml.env", "PRTNAME     Test\r\nSTREAM      3\r\n");
  writeFile("pdf-xml.env", "DISTRIBUTE  C:\\env\\pdf.env,C:\\env\\xml.env\r\n");
  writeFile("xml-pdf.env", "DISTRIBUTE  C:\\env\\xml.env,C:\\env\\pdf.env\r\n");
  struct Case {
    const char* env;
    int result;
    const char* code;
  } cases[] = {{"pdf-xml.env", 0, "00"}, {"xml-pdf.env", -1, "I0"}};
  for (const Case& c : cases) {
    void* h = openSession(c.env);
    ASSERT_NE(h, reinterpret_cast<void*>(-1)) << c.env << " " << code(feedback_);
    MpFeedbackArea f = record("  ", "        ");
    EXPECT_EQ(DolpWriteEx(h, &f, data_), c.result) << c.env;
    EXPECT_EQ(code(f), c.code) << c.env;
    EXPECT_EQ(DolpCloseEx(h, &f), 0) << c.env;
  }
}

TEST_F(PrintApi, ACancelledOutputAnswers92AndClosesWith00) {
  void* h = openCopies("two.env", 2);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  // One cancel covers both outputs; the session itself stays valid and still has to be closed.
  ASSERT_EQ(DolpCancelEx(h, &f), 0);
  EXPECT_EQ(DolpWriteEx(h, &f, data_), -1);
  EXPECT_EQ(code(f), "92");
  EXPECT_EQ(f.status, 0x10003932u);
  backend_.closeResult = -1;  // a back-end error on a cancelled output does not count
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
  EXPECT_EQ(code(f), "00");
}

// A call re-entered from inside another call on the same session (as a
// window procedure run by the first call's message loop would) finds the
// output busy: its close answers "CC", closes the outputs that are not busy
// and leaves the session and the busy output valid for a later close.
TEST_F(PrintApi, ACloseReenteredDuringACallAnswersCCAndFreesNothingInUse) {
  void* h = openCopies("three.env", 3);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  // Puts content on the page, so that the overlay change below has a page to end and reaches the
  // hook.
  ASSERT_EQ(DolpWriteEx(h, &f, data_), 0);

  int innerResult = 0;
  std::string innerCode;
  backend_.onControl = [&](MpStatusContext*, int) {
    // Only the first control call re-enters; after it innerCode is filled and later calls pass
    // straight through.
    if (innerCode.empty()) {
      MpFeedbackArea inner = record("  ", "        ");
      innerResult = DolpCloseEx(h, &inner);
      innerCode = code(inner);
    }
    return 0;
  };
  MpFeedbackArea list = record("  ", "        ");
  BYTE overlays[136] = {};  // no overlay: the page with content is skipped
  EXPECT_EQ(DolpChgovlEx(h, &list, overlays), 0) << code(list);
  EXPECT_EQ(innerResult, -1);
  EXPECT_EQ(innerCode, "CC");
  EXPECT_EQ(backend_.count("close"), 2u);  // the two outputs that were not busy

  backend_.onControl = nullptr;
  // The same handle is used again; this close has just the one output left, which makes 2 + 1 = 3.
  EXPECT_EQ(DolpCloseEx(h, &f), 0) << code(f);
  EXPECT_EQ(backend_.count("close"), 3u);
}

// The first output fails with "21", the second with "92": every output is
// cancelled and the caller sees the "92".
TEST_F(PrintApi, A92FromAnyOutputCancelsThemAll) {
  void* h = openCopies("two.env", 2);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  ASSERT_EQ(DolpWriteEx(h, &f, data_), 0);
  int calls = 0;
  backend_.onControl = [&](MpStatusContext* s, int) {
    // The first output gets 21 and the next 92. The 92 wins although it comes second.
    s->status = calls++ == 0 ? MpStatusWord('2', '1', 0xb2, 0) : MpStatusWord('9', '2', 0x02, 0x10);
    return -1;
  };
  BYTE overlays[136] = {};
  EXPECT_EQ(DolpChgovlEx(h, &f, overlays), -1);
  EXPECT_EQ(code(f), "92");
  backend_.onControl = nullptr;
  f = record("  ", "CUSTNO  ");
  EXPECT_EQ(DolpWriteEx(h, &f, data_), -1);
  EXPECT_EQ(f.status, 0x10003932u);  // already cancelled
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
}

TEST_F(PrintApi, ReadsAnswer00WhenTheEnvironmentDisablesThem) {
  writeFile("noread.env", std::string(kPdf) + "PRTITEMCTL  1\r\n");
  // Both sessions read the same unknown field, so the added PRTITEMCTL line alone makes the
  // difference.
  for (const char* env : {"noread.env", "pdf.env"}) {
    void* h = openSession(env);
    ASSERT_NE(h, reinterpret_cast<void*>(-1));
    MpFeedbackArea f = record("  ", "IDFIELD ");
    // Filled beforehand to show that a disabled read leaves the caller's buffer untouched.
    char buffer[100] = "0000";
    const int result = DolpReadEx(h, &f, buffer);
    if (std::string(env) == "noread.env") {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(f.status, MP_STATUS_OK);
      EXPECT_STREQ(buffer, "0000");
    } else {
      EXPECT_EQ(result, -1);  // no form holds the field
      EXPECT_EQ(f.status, MpStatusWord('2', '4', 0x40, 0x20));
    }
    EXPECT_EQ(DolpCloseEx(h, &f), 0);
  }
}

TEST_F(PrintApi, BadHandlesAndAreasGiveTheirStatusWords) {
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  struct Case {
    const char* call;
    int (*run)(void*, MpFeedbackArea*);
    BYTE site;
  };
  // Readable memory that is no session: the API can look at it and must refuse it by its content.
  char notASession[64] = "NotASess";
  const Case cases[] = {
      {"read", [](void* h, MpFeedbackArea* f) { char b[8]; return DolpReadEx(h, f, b); }, 0x32},
      {"write", [](void* h, MpFeedbackArea* f) { return DolpWriteEx(h, f, "x"); }, 0x33},
      {"line", [](void* h, MpFeedbackArea* f) { return DolpLWriteEx(h, f, "\0\0"); }, 0x33},
      {"close", [](void* h, MpFeedbackArea* f) { return DolpCloseEx(h, f); }, 0x34},
      {"cancel", [](void* h, MpFeedbackArea* f) { return DolpCancelEx(h, f); }, 0x35},
  };
  for (const Case& c : cases) {
    // A null handle and the -1 of a failed open get one common status, whichever call it is. The
    // foreign area gets the site byte of the call, such as 0x34 for close.
    EXPECT_EQ(c.run(nullptr, &f), -1) << c.call;
    EXPECT_EQ(f.status, 0x30313033u) << c.call;
    EXPECT_EQ(c.run(reinterpret_cast<void*>(-1), &f), -1) << c.call;
    EXPECT_EQ(f.status, 0x30313033u) << c.call;
    EXPECT_EQ(c.run(notASession, &f), -1) << c.call;
    EXPECT_EQ(f.status, MpStatusWord('0', '3', c.site, 0x30)) << c.call;
    // Without a feedback area the result is the only answer.
    EXPECT_EQ(c.run(notASession, nullptr), -1) << c.call;
  }
  EXPECT_EQ(DolpHwndEx(nullptr, reinterpret_cast<HWND>(1)), -1);
  EXPECT_EQ(DolpHwndEx(notASession, reinterpret_cast<HWND>(1)), 0);
}

TEST_F(PrintApi, TheGuardedOpenNeedsTheGuardValue) {
  open_.guard = 0;
  // The setting file is good, so the guard alone stops the open.
  EXPECT_EQ(DolpOpenPPEx(&open_, &feedback_, envPath("pdf.env").c_str(), nullptr), reinterpret_cast<void*>(-1));
  EXPECT_EQ(code(feedback_), "F1");
  EXPECT_EQ(feedback_.status, MpStatusWord('F', '1', 0x10, 0x30));
  open_.guard = MP_OPEN_GUARD;
  void* h = DolpOpenPPEx(&open_, &feedback_, envPath("pdf.env").c_str(), nullptr);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  EXPECT_EQ(DolpCloseEx(h, &feedback_), 0);
}

TEST_F(PrintApi, AnOpenFromATaggedTableUsesItUnconvertedAndLeavesItOpen) {
  DWORD detail = 0;
  DolpEnvRecord* env = DolpEnvOpenEx(nullptr, nullptr, envPath("pdf.env").c_str(), nullptr, nullptr, 1, &detail,
                                     nullptr);
  ASSERT_NE(env, nullptr);
  open_.tableFlags = 0x80;
  // With the file name left empty, the settings can come only from the table.
  void* h = DolpOpenEx(&open_, &feedback_, "", env);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  EXPECT_EQ(DolpCloseEx(h, &feedback_), 0);
  // The session's close must leave the table alone; the caller closes it afterwards.
  EXPECT_STREQ(env->tag, DOLPENV_TAG);  // still the caller's
  EXPECT_EQ(DolpEnvClose(env, nullptr, &detail), 0);
}

TEST_F(PrintApi, PositioningWordsAreCheckedAsTheyArrive) {
  void* h = openSession("pdf.env");
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  struct Case {
    const char* kind;
    const char* word;
    DWORD status;
  };
  // One session takes all the rows, so a refused word must not harm the next. The site byte tells
  // the reasons apart: a wrong digit in A0X1 gives 0x41, a wrong letter in B001 0x42, and the
  // count 0 of P000 0x43.
  const Case cases[] = {
      {"FW", "A010", MP_STATUS_OK},
      {"FW", "S999", MP_STATUS_OK},
      {"FW", "A0X1", MpStatusWord('2', '6', 0x41, 0x30)},
      {"FW", "B001", MpStatusWord('2', '6', 0x42, 0x30)},
      {"PW", "P001", MP_STATUS_OK},
      {"PW", "P000", MpStatusWord('2', '6', 0x43, 0x30)},
      {"PW", "D\x01\x02\x03", MP_STATUS_OK},
      {"PW", "X123", MpStatusWord('2', '6', 0x44, 0x30)},
      {"PW", "APAG", MP_STATUS_OK},
      {"PW", "BBLK", MP_STATUS_OK},
      {"PW", "NONE", MpStatusWord('2', '6', 0x45, 0x30)},
      {"ZZ", "    ", MpStatusWord('2', '5', 0x40, 0x30)},
      // Control verbs pass the same request check.
      {"CT", "ABCD", MpStatusWord('2', '6', 0x40, 0x30)},
      {"CT", "LVP ", MpStatusWord('2', '6', 0x47, 0x30)},  // its qualifier holds no digits
      {"CT", "PAPR", MP_STATUS_OK},
  };
  for (const Case& c : cases) {
    MpFeedbackArea f = record(c.kind, "CUSTNO  ", c.word);
    DolpWriteEx(h, &f, data_);
    EXPECT_EQ(f.status, c.status) << c.kind << " " << c.word;
  }
  MpFeedbackArea f = record("  ", "        ");
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
}

TEST_F(PrintApi, PageAndOverlayCallsCheckTheirLimits) {
  void* h = openSession("pdf.env");
  BYTE block[128] = {};
  MpFeedbackArea f = record("  ", "        ");
  // Page control has to be asked for when the session is opened; without the flag the call is
  // refused.
  EXPECT_EQ(DolpPgctlEx(h, &f, block), -1);
  EXPECT_EQ(f.status, MpStatusWord('9', '0', 0x61, 0x30));
  BYTE list[136] = {};
  // 17 in the first byte is too many, while 0, no overlay at all, is accepted.
  list[0] = 17;
  EXPECT_EQ(DolpChgovlEx(h, &f, list), -1);
  EXPECT_EQ(f.status, MpStatusWord('9', '0', 0x65, 0x30));
  list[0] = 0;
  EXPECT_EQ(DolpChgovlEx(h, &f, list), 0);
  EXPECT_EQ(DolpPgctlEx(h, &f, nullptr), -1);
  EXPECT_EQ(f.status, MpStatusWord('0', '3', 0x30, 0x30));
  EXPECT_EQ(DolpCloseEx(h, &f), 0);

  // In page-control mode the page write runs.
  h = openSession("pdf.env", MP_OPEN_PAGE_CONTROL);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  EXPECT_EQ(DolpPgctlEx(h, &f, block), 0) << code(f);
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
}

TEST_F(PrintApi, DolmtimeWritesOneTimingLinePerCall) {
  // The timing files (MPT*) of the home, in the temporary folder.
  const auto timingFiles = [] {
    // Searches the whole home, since the temporary folder lies somewhere below it; rfind with
    // position 0 tests the start of the name.
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(std::getenv("ZUN_HOME")))) {
      if (e.is_regular_file() && e.path().filename().string().rfind("MPT", 0) == 0) found.push_back(e.path());
    }
    return found;
  };
  for (const fs::path& earlier : timingFiles()) fs::remove(earlier);  // an earlier run's in this process
  SetEnvironmentVariableA("DOLMTIME", "yes");
  char folder[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  void* h = openSession("pdf.env");
  // Removed straight after the open, yet the write and the close are still timed: the session
  // keeps what it read when it was opened.
  SetEnvironmentVariableA("DOLMTIME", nullptr);
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  ASSERT_EQ(DolpWriteEx(h, &f, data_), 0);
  ASSERT_EQ(DolpCloseEx(h, &f), 0);

  const std::vector<fs::path> files = timingFiles();
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string timing = s.str();
  // regex_match must cover the whole text, so a fourth line or another order fails.
  EXPECT_TRUE(std::regex_match(timing, std::regex("DolpOpenLib\t[0-9]+\\.[0-9]{3}\t\n"
                                                  "DolpWriteLib\t[0-9]+\\.[0-9]{3}\t\n"
                                                  "DolpCloseLib\t[0-9]+\\.[0-9]{3}\t\n")))
      << timing;
}

// A page write that names another form ends the page once: the form
// change ends it before the new form is loaded.
TEST_F(PrintApi, APageWriteChangingTheFormEndsThePageOnce) {
  void* h = openSession("pdf.env", MP_OPEN_PAGE_CONTROL);
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback_);
  MpFeedbackArea f = record("  ", "CUSTNO  ");
  ASSERT_EQ(DolpWriteEx(h, &f, data_), 0) << code(f);
  const size_t pages = backend_.count("control 2");
  BYTE block[128] = {};
  f = record("  ", "CUSTNO  ");
  std::memcpy(f.formName, "REPEATED", 8);
  ASSERT_EQ(DolpPgctlEx(h, &f, block), 0) << code(f);
  // One more, not two: the page write must not end the page again after the form change has.
  EXPECT_EQ(backend_.count("control 2"), pages + 1);
  EXPECT_EQ(DolpCloseEx(h, &f), 0);
}

}  // namespace
