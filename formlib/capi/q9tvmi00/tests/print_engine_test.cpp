// The printer road end to end: ps_open ... ps_close through the print API
// wrapper on the real print engine, whose outputs go to a recording
// back-end of this test.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "interface_fixture.h"

namespace {

using namespace mi_test;
namespace fs = std::filesystem;

// Records the device calls and the text runs of the outputs.
class Recorder {
 public:
  // The routines capture nothing, so those that log reach this object through the static current
  // pointer. The table stores the addresses of commands_ and text_, and the engine is given the
  // address of table_, so the recorder has to stay in place until its destructor has run.
  Recorder() {
    // The comma expression makes the assignment first and then returns 0, the form used throughout
    // this table.
    commands_.carriageReturn = [](MpStatusContext*, DITBL*, MpDeviceHead* b) { return b->currentX = b->originX, 0; };
    commands_.horizontalPosition = [](MpStatusContext*, DITBL*, MpDeviceHead* b, LONG v) {
      return b->currentX = v + b->originX, 0;
    };
    commands_.ruledLine = [](MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE*) { return 0; };
    commands_.box = [](MpStatusContext*, DITBL*, MpDeviceHead*, const BYTE*) { return 0; };
    // The run is cut out by start and lineCount, not by a terminator, because the buffer may hold
    // more text around it.
    text_.runWrite = [](MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable* t) {
      current->add("text " + std::string(reinterpret_cast<const char*>(t->text) + t->start, t->lineCount));
      return 0;
    };
    table_.chooseKind = [](MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
      d->printer->modelKind = MP_PRINTER_PDF;
      d->printer->resolutionX = d->printer->resolutionY = 600;
      return 0;
    };
    // The head allocated here is handed to the engine and comes back to the close routine below,
    // which deletes it.
    table_.open = [](MpStatusContext*, DITBL*) -> MpDeviceHead* { return current->add("open"), new MpDeviceHead(); };
    table_.control = [](MpStatusContext*, DITBL*, MpDeviceHead*, int control) {
      return current->add("control " + std::to_string(control)), 0;
    };
    table_.pageStart = [](MpStatusContext*, DITBL* d, MpDeviceHead*) { return d->pageOutputKind = 1, 0; };
    table_.close = [](MpStatusContext*, DITBL*, MpDeviceHead* block) {
      delete block;
      return current->add("close"), 0;
    };
    table_.localTime = [](SYSTEMTIME* now) { return GetLocalTime(now), 0; };
    table_.commands = &commands_;
    table_.text = &text_;
    // Set before the table is registered, since a routine that logs dereferences it.
    current = this;
    MpSetBackend(MP_BACKEND_FILE, &table_);
  }
  // Takes the steps of the constructor in reverse: the engine loses the table first, and only then
  // does current become null.
  ~Recorder() {
    MpSetBackend(MP_BACKEND_FILE, nullptr);
    current = nullptr;
  }
  // Returns a copy made under the lock, so the caller can walk the list without holding the mutex.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  static inline Recorder* current = nullptr;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  MpBackendTable table_{};
  MpCommandRoutines commands_{};
  MpTextRoutines text_{};
};

// GoogleTest builds a new fixture for each test, so the recorder is registered before SetUp and
// its list starts empty.
class PrintEngine : public testing::Test {
 protected:
  // ZUN_HOME must be set, because its value goes straight into a path. Files placed under drive_c
  // are the ones the tests name with C:\, so drive_c/env/pdf.env is opened as C:\env\pdf.env.
  void SetUp() override {
    const fs::path c = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
    fs::create_directories(c / "forms");
    fs::create_directories(c / "env");
    // SetUp runs again for the next test and finds the earlier copy; without the overwrite option
    // copy_file would throw.
    fs::copy_file(fs::path(MI00_SAMPLE_FORMS) / "invoice.pmd", c / "forms" / "INVOICE.pmd",
                  fs::copy_options::overwrite_existing);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test opens it. Binary mode keeps the written line ends as they are.
    std::ofstream(c / "env" / "pdf.env", std::ios::binary)
        << "PRTNAME     Test\r\nSTREAM      2\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n";
  }
  Recorder recorder_;
  // Eight digits followed by 92 zero bytes; the tests pass the full 100 as the record size.
  char data_[100] = "12345678";
};

TEST_F(PrintEngine, ASessionOpensWritesControlsAndCloses) {
  WORD rc = 0;
  void* s = ps_open("C:\\env\\pdf.env", 0, &rc, nullptr);
  ASSERT_NE(s, nullptr) << code(rc);
  ASSERT_EQ(ps_set_formatsize(s, "INVOICE", sizeof data_), 0);
  EXPECT_EQ(ps_write(s, 0, "CUSTNO", data_, 0), 0) << code(ps_get_return_code(s));
  EXPECT_EQ(ps_get_return_code(s), PsReturnCode('0', '0'));
  // Whether this write succeeds is left open. The next check demands only that the result and the
  // return code agree: 0 together with "00", or nonzero together with another code.
  const int partition = ps_write_partition(s, "CUSTNO", 0, 1, data_);
  EXPECT_EQ(ps_get_return_code(s) == PsReturnCode('0', '0'), partition == 0) << code(ps_get_return_code(s));
  EXPECT_EQ(ps_control_printer(s, 0, 0, nullptr), 0) << code(ps_get_return_code(s));
  const char* overlays[] = {"C:\\forms\\none.ovl"};
  // The fixture creates no such overlay file, so again just the agreement of result and code is
  // tested.
  const int overlay = ps_set_overlay(s, 1, overlays);
  EXPECT_EQ(ps_get_return_code(s) == PsReturnCode('0', '0'), overlay == 0) << code(ps_get_return_code(s));
  EXPECT_EQ(ps_close(s, &rc), 0) << code(rc);
  const std::vector<std::string> calls = recorder_.calls();
  // An assertion, because front() and back() below must not be called on an empty list; open, one
  // text run and close make three.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "open");
  EXPECT_EQ(calls.back(), "close");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text 12345678"), calls.end());
}

// A check request ("CHKP") measures its group without printing it; the
// measured height comes back in the check data's position. The group is
// the detail line of the sample frame report's form.
TEST_F(PrintEngine, ACheckRequestAnswersTheGroupsHeight) {
  const fs::path forms = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "forms";
  const std::string make = "/usr/bin/python3 " ZUN_FORM_GENERATOR " --described " MI00_REPORT_SAMPLES
                           "/frame/frame.json " + (forms / "FRAME.pmd").string() + " > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  WORD rc = 0;
  void* s = ps_open("C:\\env\\pdf.env", 0, &rc, nullptr);
  ASSERT_NE(s, nullptr) << code(rc);
  char record[128];
  // The record is filled with blanks and has no terminator; its length is known from the size set
  // next.
  std::memset(record, ' ', sizeof record);
  ASSERT_EQ(ps_set_formatsize(s, "FRAME", sizeof record), 0);
  MpCheckPointRecord check{};
  std::memcpy(check.groupName, "DE      ", 8);
  check.lineCount = 1;
  check.data = record;
  // A start value that must be replaced: if the request left it alone the upper check below would
  // fail, and if it were zeroed the lower one would.
  check.position = 100000;
  ASSERT_EQ(ps_control_printer(s, 20, 2, &check), 0) << code(ps_get_return_code(s));
  EXPECT_GT(check.position, 0u) << check.position;
  EXPECT_LT(check.position, 100000u);
  EXPECT_EQ(ps_close(s, &rc), 0) << code(rc);
}

TEST_F(PrintEngine, RefusalsComeBackAsReturnCodes) {
  WORD rc = 0;
  EXPECT_EQ(ps_open("C:\\env\\missing.env", 0, &rc, nullptr), nullptr);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, PsReturnCode('0', '0'));
  EXPECT_EQ(FindWindowA("Q9TVMI00", "Dolm-I"), nullptr);  // nothing left behind

  void* s = ps_open("C:\\env\\pdf.env", 0, &rc, nullptr);
  ASSERT_NE(s, nullptr);
  // Naming a form that does not exist is accepted here; the refusal comes with the write.
  ASSERT_EQ(ps_set_formatsize(s, "NOFORM", sizeof data_), 0);
  EXPECT_EQ(ps_write(s, 0, "CUSTNO", data_, 0), 1);
  EXPECT_EQ(ps_get_return_code(s), PsReturnCode('2', '2'));  // the engine's "no such form"
  EXPECT_EQ(ps_close(s, &rc), 0);
}

// The wrapper returns what the engine returned and leaves the area as the
// engine wrote it.
TEST_F(PrintEngine, TheWrapperPassesTheEnginesAnswerThrough) {
  MpOpenArea open{};
  MpFeedbackArea feedback{};
  void* h = DolpOpen(&open, &feedback, "C:\\env\\pdf.env", nullptr);
  // DolpOpen reports failure as a pointer of -1, not as null like ps_open.
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << code(feedback.returnCode);
  struct Case {
    const char* group;
    const char* form;
  };
  for (const Case& c : {Case{"CUSTNO  ", "INVOICE "}, Case{"        ", "        "}, Case{"CUSTNO  ", "NOFORM  "}}) {
    MpFeedbackArea viaWrapper;
    std::memset(&viaWrapper, ' ', sizeof viaWrapper);
    std::memcpy(viaWrapper.recordName, c.group, 8);
    std::memcpy(viaWrapper.formName, c.form, 8);
    viaWrapper.recordLength = sizeof data_;
    // The blank fill would leave these pointers with a nonzero garbage address, so they are
    // cleared one by one.
    viaWrapper.longFormName = nullptr;
    viaWrapper.userFormData = nullptr;
    viaWrapper.dateRecord = nullptr;
    // Copied before either call, so both writes start from the same input and differences in the
    // result come from the calls.
    MpFeedbackArea direct = viaWrapper;
    const int expected = DolpWriteEx(h, &direct, data_);
    EXPECT_EQ(DolpWrite(h, &viaWrapper, data_), expected) << c.group << c.form;
    viaWrapper.pageNumber = direct.pageNumber;  // the page count moves on with each write
    viaWrapper.pageNumber32 = direct.pageNumber32;
    EXPECT_EQ(std::memcmp(&viaWrapper, &direct, sizeof direct), 0) << code(direct.returnCode);
  }
  EXPECT_EQ(DolpClose(h, &feedback), 0);
}

}  // namespace
