// The request areas of every printer entry, byte by byte, as the web print
// library receives them through the print API wrapper.
#include <array>
#include <vector>

#include "interface_fixture.h"

namespace {

using namespace mi_test;

// The suite runs with the web libraries on and puts them back off at its end. Each test gets a
// session on the form INVOICE with record size 1234.
class PrinterRequests : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(true); }
  static void TearDownTestSuite() { switchWeb(false); }

  void SetUp() override {
    ASSERT_TRUE(web_.bindTo("J9MRWS00.DLL"));
    WORD rc = 0;
    session_ = ps_open("C:\\env\\web.env", 0, &rc, nullptr);
    ASSERT_NE(session_, nullptr) << code(rc);
    ASSERT_EQ(ps_set_formatsize(session_, "INVOICE", 1234), 0);
    // Drops the open from the recording, so that a test's first request is call number one, as
    // expectArea requires.
    web_.clear();
  }
  void TearDown() override {
    // The session is null when SetUp failed or when a test has closed it itself.
    if (session_) {
      EXPECT_EQ(ps_close(session_, nullptr), 0);
    }
  }

  // A zero area with the fields every printer request of the target has.
  static MpFeedbackArea expectedArea(const char* mode) {
    // Bytes a test does not set stay zero and are compared too, so a stray value in an unused
    // field is noticed.
    MpFeedbackArea a{};
    std::memcpy(a.recordKind, mode, 2);
    return a;
  }
  static void withTarget(MpFeedbackArea& a) {
    // The form name is padded with zeros to eight bytes, while group names are padded with blanks.
    std::memcpy(a.formName, "INVOICE\0", 8);
    a.recordLength = 1234;
  }
  // Expects exactly one recorded call, so a test that sends several requests clears the recording
  // in between. A failed assertion leaves this helper but not the calling test.
  void expectArea(const MpFeedbackArea& expected, const char* entry = "DolpWriteWeb") {
    ASSERT_EQ(web_.count(), 1);
    const WebCall* c = web_.last();
    EXPECT_STREQ(c->entry, entry);
    for (size_t i = 0; i < sizeof expected; ++i) {
      ASSERT_EQ(bytes(&c->area)[i], bytes(&expected)[i]) << "byte " << i;
    }
  }

  WebLibrary web_;
  void* session_ = nullptr;
};

TEST_F(PrinterRequests, OpenGivesTheEngineTheHiddenWindowAndCodeType) {
  // The code type is not tied to a session: it is set before the open and shows up in the open
  // area of sessions opened later.
  ps_set_codetype(16, 1);
  WORD rc = 0;
  void* s = ps_open("C:\\env\\other.env", 0, &rc, nullptr);
  ASSERT_NE(s, nullptr);
  const WebCall* c = web_.last();
  EXPECT_STREQ(c->entry, "DolpOpenWeb");
  EXPECT_STREQ(c->name, "C:\\env\\other.env");
  EXPECT_EQ(c->openInformation, nullptr);
  MpOpenArea open;
  // The recorded area is kept as raw bytes, so it is copied into a typed structure before its
  // fields are read.
  std::memcpy(&open, c->openArea, sizeof open);
  EXPECT_EQ(open.codeType, 16);
  EXPECT_EQ(open.codeOption, 1);
  EXPECT_EQ(open.tableFlags, 0);
  EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(open.ownerWindow))));
  ps_set_codetype(8, 0);  // refused: nothing changes
  ps_set_codetype(1, 2);
  web_.clear();
  // Opened after the two refused settings to show that 16 is still in force.
  void* third = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(third, nullptr);
  std::memcpy(&open, web_.last()->openArea, sizeof open);
  EXPECT_EQ(open.codeType, 16);
  // The setting outlives the sessions, so it is put back to zero for the tests that follow.
  ps_set_codetype(0, 0);
  EXPECT_EQ(ps_close(third, nullptr), 0);
  EXPECT_EQ(ps_close(s, nullptr), 0);
}

TEST_F(PrinterRequests, DataRecordsAndReads) {
  char record[16] = "12345";
  MpFeedbackArea a = expectedArea("  ");
  withTarget(a);
  std::memcpy(a.recordName, "CUST    ", 8);
  // The size 77 appears nowhere in the expected area: the record length stays 1234, the size set
  // for the form.
  ASSERT_EQ(ps_write(session_, 0, "CUST", record, 77), 0);
  expectArea(a);
  EXPECT_EQ(web_.last()->recordAddress, record);

  web_.clear();
  // A null group name is sent as "@ALLF", padded with blanks to eight.
  std::memcpy(a.recordName, "@ALLF   ", 8);
  ASSERT_EQ(ps_read(session_, 0, nullptr, record, 0), 0);
  expectArea(a, "DolpReadWeb");

  web_.clear();
  std::memcpy(a.recordName, "ABCDEF  ", 8);  // a group keeps 6 characters
  ASSERT_EQ(ps_write(session_, 0, "ABCDEFGH", record, 0), 0);
  expectArea(a);
}

TEST_F(PrinterRequests, FormNamesAreCutToEightAndZeroPadded) {
  char record[16] = {};
  // Twelve characters are cut to "LONGFORM", which fills the field and leaves no room for a
  // terminator.
  ASSERT_EQ(ps_set_formatsize(session_, "LONGFORMNAME", 9), 0);
  ASSERT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.formName, "LONGFORM", 8), 0);
  EXPECT_EQ(web_.last()->area.recordLength, 9u);
  ASSERT_EQ(ps_set_format(session_, "ABC"), 0);
  ASSERT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.formName, "ABC\0\0\0\0\0", 8), 0);
  EXPECT_EQ(web_.last()->area.recordLength, 0u);  // ps_set_format sets no size
}

TEST_F(PrinterRequests, AsynchronousSessionsTakeNoRecords) {
  WORD rc = 0;
  void* s = ps_open(nullptr, PS_OPEN_ASYNCHRONOUS, &rc, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(ps_set_format(s, "F"), 0);
  char record[16] = {};
  // A real area is passed so that the result 2 comes from the kind of session; a null area gives 1
  // on an ordinary one.
  MpFeedbackArea area{};
  EXPECT_EQ(ps_write(s, 0, nullptr, record, 0), 2);
  EXPECT_EQ(ps_read(s, 0, nullptr, record, 0), 2);
  EXPECT_EQ(ps_write_through(s, &area, record), 2);
  EXPECT_EQ(ps_control_printer(s, 0, 0, nullptr), 0);  // printer requests of its own
  EXPECT_EQ(ps_close(s, nullptr), 0);
}

TEST_F(PrinterRequests, ARequestBeforeAnyFormGives22) {
  WORD rc = 0;
  void* fresh = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(fresh, nullptr);
  // Removes the open from the recording, so the count of zero at the end proves that none of the
  // refused requests reached the library.
  web_.clear();
  char record[16] = {};
  EXPECT_EQ(ps_write(fresh, 0, nullptr, record, 0), 1);
  EXPECT_EQ(ps_get_return_code(fresh), PsReturnCode('2', '2'));
  EXPECT_EQ(ps_control_printer(fresh, 0, 0, nullptr), 1);
  EXPECT_EQ(ps_write_partition(fresh, "G", 0, 1, record), 1);
  EXPECT_EQ(ps_set_overlay(fresh, 0, nullptr), 1);
  EXPECT_EQ(web_.count(), 0);
  EXPECT_EQ(ps_close(fresh, nullptr), 0);
}

// An answer set here serves one call: the last write sets none and gets 0 and "00" again.
TEST_F(PrinterRequests, TheEnginesStatusGoesToTheTarget) {
  char record[16] = {};
  web_.answer(-1, "K5");
  EXPECT_EQ(ps_write(session_, 0, nullptr, record, 0), 1);
  EXPECT_EQ(ps_get_return_code(session_), PsReturnCode('K', '5'));
  web_.answer(3, "Z1");  // any nonzero result fails a control record
  EXPECT_EQ(ps_control_printer(session_, 0, 0, nullptr), 1);
  EXPECT_EQ(ps_get_return_code(session_), PsReturnCode('Z', '1'));
  web_.answer(3, "Z2");  // but only a negative one fails an overlay change
  // The request counts as done, yet the code that came with the answer is still stored in the
  // target.
  EXPECT_EQ(ps_set_overlay(session_, 0, nullptr), 0);
  EXPECT_EQ(ps_get_return_code(session_), PsReturnCode('Z', '2'));
  EXPECT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(ps_get_return_code(session_), PsReturnCode('0', '0'));
}

// The number in a word has three digits and keeps the lowest ones, so 7 gives "A007" and 1234
// gives "A234". Words such as "APAG" ignore the value. A kind without a word is not refused: the
// request goes out with the verb left zero.
TEST_F(PrinterRequests, PositioningWords) {
  struct Case {
    bool partition;
    int kind;
    int value;
    const char* word;  // 4 bytes, "" for none
  };
  const Case cases[] = {
      {true, 0, 7, "A007"},    {true, 1, 12, "B012"}, {true, 2, 5, "P005"},  {true, 3, 99, "APAG"},
      {true, 4, 0, "BPAG"},    {true, 5, 0, "ABLK"},  {true, 6, 0, "BBLK"},  {true, 9, 7, ""},
      {true, 0, 1234, "A234"}, {false, 0, 7, "A007"}, {false, 1, 3, "S003"}, {false, 2, 5, ""},
      {false, 3, 5, ""},
  };
  char record[16] = "x";
  for (const Case& c : cases) {
    web_.clear();
    const int result = c.partition ? ps_write_partition(session_, "HEAD", c.kind, c.value, record)
                                   : ps_write_lineshift(session_, "HEAD", c.kind, c.value, record);
    ASSERT_EQ(result, 0);
    MpFeedbackArea a = expectedArea(c.partition ? "PW" : "FW");
    withTarget(a);
    std::memcpy(a.recordName, "HEAD    ", 8);
    // Copies the word without its terminator; an empty word copies nothing and the field stays
    // zero.
    std::memcpy(a.verb, c.word, std::strlen(c.word));
    SCOPED_TRACE(testing::Message() << c.partition << " kind " << c.kind);
    expectArea(a);
    EXPECT_EQ(web_.last()->recordAddress, record);
  }
}

// Tells which record a control request must carry: 16 zero bytes, the caller's own data, or 16
// bytes with the number of copies in the first.
enum Record { kZero, kData, kCopies };

// Two digits are kept of a number, so kind 1 turns 123 into "23" and kind 10 turns 3 into "03";
// 900 to 904 have letter codes instead, and 905 falls back to "05". An unknown qualifier leaves
// the field zero, which differs from the two blanks that some kinds send for qualifier 0.
TEST_F(PrinterRequests, EveryControlKindAndQualifier) {
  struct Case {
    int kind;
    int q;
    const char* verb;       // "" none
    const char* qualifier;  // "" none
    Record record;
  };
  const Case cases[] = {
      {0, 5, "PAGE", "", kZero},      {1, 7, "LVP ", "07", kZero},    {1, 123, "LVP ", "23", kZero},
      {2, 0, "RST ", "", kZero},      {2, 1, "AIN ", "", kZero},      {2, 2, "BIN ", "", kZero},
      {2, 3, "INS ", "", kZero},      {2, 4, "", "", kZero},          {3, 0, "LMS ", "", kZero},
      {3, 1, "LHP ", "", kZero},      {3, 2, "", "", kZero},          {4, 0, "UMS ", "", kZero},
      {4, 1, "US1 ", "", kZero},      {4, 2, "US2 ", "", kZero},      {4, 3, "", "", kZero},
      {5, 0, "PRCT", "", kData},      {6, 0, "CAN ", "", kZero},      {7, 0, "BLCK", "", kZero},
      {8, 0, "PAPR", "  ", kData},    {8, 3, "PAPR", "A4", kData},    {8, 10, "PAPR", "PS", kData},
      {8, 15, "PAPR", "SY", kData},   {8, 16, "PAPR", "", kData},     {9, 0, "FTYP", "  ", kData},
      {9, 1, "FTYP", "PO", kData},    {9, 2, "FTYP", "LA", kData},    {9, 3, "FTYP", "SY", kData},
      {9, 4, "FTYP", "", kData},      {10, 0, "SPLY", "  ", kData},   {10, 3, "SPLY", "03", kData},
      {10, 900, "SPLY", "CF", kData}, {10, 901, "SPLY", "MA", kData}, {10, 902, "SPLY", "AT", kData},
      {10, 903, "SPLY", "NA", kData}, {10, 904, "SPLY", "SY", kData}, {10, 905, "SPLY", "05", kData},
      {11, 2, "COPY", "", kCopies},   {12, ' ', "BOTH", "  ", kData}, {12, 'B', "BOTH", "B ", kData},
      {12, 'F', "BOTH", "F ", kData}, {12, 'N', "BOTH", "N ", kData}, {12, 'Y', "BOTH", "", kData},
      {13, ' ', "SCAL", "  ", kData}, {13, 'N', "SCAL", "N ", kData}, {13, 'Y', "SCAL", "Y ", kData},
      {13, 'B', "SCAL", "", kData},   {14, 'Y', "ORGN", "Y ", kData}, {14, 'N', "ORGN", "", kData},
      {15, ' ', "BDIR", "  ", kData}, {15, 'Y', "BDIR", "Y ", kData}, {16, 'Y', "BWID", "Y ", kData},
      {17, 0, "XFIL", "", kData},     {18, 0, "XMEM", "", kData},     {19, 0, "XINF", "", kData},
      {20, 0, "CHKP", "  ", kData},   {20, 1, "CHKP", "PT", kData},   {20, 2, "CHKP", "PG", kData},
      {20, 3, "CHKP", "FR", kData},   {20, 4, "CHKP", "", kData},     {21, 0, "BKMK", "", kData},
      {22, 0, "", "", kZero},         {99, 3, "", "", kZero},
  };
  char data[32] = "C:\\out\\x.pdf";
  for (const Case& c : cases) {
    web_.clear();
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " q " << c.q);
    // The unknown kinds 22 and 99 also return 0 and are sent with an empty verb.
    ASSERT_EQ(ps_control_printer(session_, c.kind, c.q, data), 0);
    MpFeedbackArea a = expectedArea("CT");
    // The form name is copied without withTarget, because control requests do not carry the record
    // size of 1234.
    std::memcpy(a.formName, "INVOICE\0", 8);
    std::memcpy(a.verb, c.verb, std::strlen(c.verb));
    std::memcpy(a.parameter, c.qualifier, std::strlen(c.qualifier));
    // Kind 17 sends the length of the string in data, 12 characters here, without the terminator.
    if (c.kind == 17) a.recordLength = DWORD(std::strlen(data));
    expectArea(a);
    const WebCall* call = web_.last();
    if (c.record == kData) {
      EXPECT_EQ(call->recordAddress, data);
    } else {
      // The caller passed data in these cases as well, so this shows that it is ignored and
      // another buffer is sent in its place.
      EXPECT_NE(call->recordAddress, data);
      BYTE expected[16] = {};
      if (c.record == kCopies) expected[0] = BYTE(c.q);
      EXPECT_EQ(std::memcmp(call->record, expected, 16), 0);
    }
  }
}

// Tests both limits from each side: 16 names pass and 17 are refused, 519 characters pass and 520
// are refused, since a slot of 520 bytes must also hold the terminator.
TEST_F(PrinterRequests, OverlayChanges) {
  const std::string longest(519, 'o');
  const std::string tooLong(520, 'o');
  std::vector<std::string> names;
  for (int i = 0; i < 17; ++i) names.push_back("OVL" + std::to_string(i));
  // The longest name sits in the last permitted slot, so only the round with 16 names sends it.
  names[15] = longest;
  std::vector<const char*> pointers;
  // The pointers are taken once the list is final, because growing the vector or changing a string
  // could leave them dangling.
  for (const std::string& n : names) pointers.push_back(n.c_str());

  for (int count : {0, 1, 16}) {
    web_.clear();
    SCOPED_TRACE(count);
    ASSERT_EQ(ps_set_overlay(session_, count, pointers.data()), 0);
    MpFeedbackArea a = expectedArea("CT");
    std::memcpy(a.verb, "COVL  ", 6);
    expectArea(a);
    const WebCall* c = web_.last();
    // The slots begin at byte 8 and four more bytes follow the last one, so no names give 12 bytes
    // and 16 names give 12 + 8320 = 8332.
    ASSERT_EQ(c->recordSize, 12 + 520 * size_t(count));
    WORD head[2];
    std::memcpy(head, c->record, sizeof head);
    EXPECT_EQ(head[0], count);
    EXPECT_EQ(head[1], 520);
    EXPECT_EQ(std::memcmp(c->record + 4, "\0\0\0\0", 4), 0);
    for (int i = 0; i < count; ++i) {
      // Slot 0 starts at byte 8, slot 1 at byte 528.
      const char* slot = reinterpret_cast<const char*>(c->record + 8 + 520 * i);
      EXPECT_EQ(std::string(slot), names[size_t(i)]);
      EXPECT_EQ(slot[519], '\0');
    }
  }

  web_.clear();
  EXPECT_EQ(ps_set_overlay(session_, 17, pointers.data()), 1);
  EXPECT_EQ(ps_get_return_code(session_), PsReturnCode('2', '6'));
  pointers[0] = tooLong.c_str();
  // A successful write sets the code back to "00", so the "26" checked below can only come from
  // the second refusal.
  EXPECT_EQ(ps_write(session_, 0, nullptr, "0123456789abcdef", 0), 0);
  web_.clear();
  EXPECT_EQ(ps_set_overlay(session_, 1, pointers.data()), 1);
  EXPECT_EQ(ps_get_return_code(session_), PsReturnCode('2', '6'));
  EXPECT_EQ(web_.count(), 0);
}

TEST_F(PrinterRequests, ThroughRequestsSendTheCallersArea) {
  MpFeedbackArea area;
  // A filler that shows whether the area is sent as it stands: the recorded copy must still be 80
  // times 'q', while the caller's area has received the code "00".
  std::memset(&area, 'q', sizeof area);
  char record[16] = {};
  ASSERT_EQ(ps_write_through(session_, &area, record), 0);
  ASSERT_EQ(web_.count(), 1);
  EXPECT_EQ(std::memcmp(&web_.last()->area, std::string(80, 'q').data(), 80), 0);
  EXPECT_EQ(code(area.returnCode), "00");
  // A null area or a null record is refused with 1.
  EXPECT_EQ(ps_read_through(session_, nullptr, record), 1);
  EXPECT_EQ(ps_read_through(session_, &area, nullptr), 1);

  // A session without a target lends a temporary one whose code stays.
  WORD rc = 0;
  void* fresh = ps_open(nullptr, 0, &rc, nullptr);
  web_.answer(-1, "Q7");
  EXPECT_EQ(ps_read_through(fresh, &area, record), 1);
  EXPECT_EQ(ps_get_return_code(fresh), PsReturnCode('Q', '7'));
  EXPECT_EQ(ps_get_iowindow(fresh, 1), 2);  // a printer session has no I/O windows
  EXPECT_EQ(ps_close(fresh, nullptr), 0);
}

TEST_F(PrinterRequests, OwnerWindowAndClose) {
  // An arbitrary number serves as the window, as the test just compares the value that arrives.
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234));
  EXPECT_EQ(ps_set_hwnd(session_, window), 0);
  EXPECT_STREQ(web_.last()->entry, "DolpHwndWeb");
  EXPECT_EQ(web_.last()->recordAddress, window);
  web_.answer(-1, "  ");
  EXPECT_EQ(ps_set_hwnd(session_, window), 1);

  web_.answer(-1, "C9");
  WORD rc = 0;
  EXPECT_EQ(ps_close(session_, &rc), 1);  // freed all the same
  // The session is gone although its close returned 1; without this TearDown would close it a
  // second time.
  session_ = nullptr;
  EXPECT_EQ(rc, PsReturnCode('C', '9'));
  EXPECT_STREQ(web_.last()->entry, "DolpCloseWeb");
  EXPECT_EQ(web_.last()->area.recordLength, 1234u);  // the session's feedback area carries it
}

// The display web library accepts opens, so that a display session exists.
class DisplaySessions : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(true); }
  static void TearDownTestSuite() { switchWeb(false); }
};

TEST_F(DisplaySessions, PrinterEntriesRefuseThemAndTheOpenAreaIsFilled) {
  WebLibrary display;
  ASSERT_TRUE(display.bindTo("Q9TVWS00.DLL"));
  const LONG_PTR id = ps_create_displayID(2);
  // The create call returns either an ID or a small error number in the same type, so an ID is
  // recognised by being greater than 2.
  ASSERT_GT(id, 2);
  HWND post = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x4321));
  ASSERT_EQ(ps_setID_post_window(reinterpret_cast<void*>(id), post), 0);
  ASSERT_EQ(ps_setID_message(reinterpret_cast<void*>(id), 0x100 | 0x10000000), 0);
  ps_set_codetype(3, 0);
  WORD rc = 0;
  display.clear();
  void* s = ps_open("window.wdf", PS_OPEN_DISPLAY, &rc, reinterpret_cast<void*>(id));
  // Reset before the first assertion after the open, so that a failure there cannot leak the code
  // type into other tests.
  ps_set_codetype(0, 0);
  ASSERT_NE(s, nullptr) << code(rc);
  const WebCall* c = display.last();
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->entry, "DoldOpenWeb");
  DoldOpenArea open;
  std::memcpy(&open, c->openArea, sizeof open);
  EXPECT_EQ(open.flags, DOLD_OPEN_INFORMATION_GIVEN);
  EXPECT_EQ(open.codeType, 3);
  // The message bits are translated, not copied: 0x10000100 set above arrives as 0x20040000.
  EXPECT_EQ(open.optionWord, 0x20000000u | 0x40000u);
  EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(open.notifyWindow))));
  // The library is given the address inside the ID block, not a copy, and the block is released
  // only after the session is closed.
  EXPECT_EQ(c->openInformation, reinterpret_cast<PsDisplayIdBlock*>(id)->openInformation);

  ASSERT_EQ(ps_set_formatsize(s, "SCREEN", 77), 0);
  EXPECT_EQ(ps_control_printer(s, 0, 0, nullptr), 2);
  EXPECT_EQ(ps_write_partition(s, "G", 0, 1, "0123456789abcdef"), 2);
  EXPECT_EQ(ps_set_overlay(s, 0, nullptr), 2);
  EXPECT_EQ(ps_set_hwnd(s, nullptr), 2);
  // The code is a plain 0 and not "00", which shows that the refusals did not write to the target.
  EXPECT_EQ(ps_get_return_code(s), 0);  // untouched

  const LONG_PTR io = ps_get_iowindow(s, 2);
  EXPECT_GT(io, 2);
  // The block was made for two partitions, so number 3 is out of range.
  EXPECT_EQ(ps_get_iowindow(s, 3), 1);
  EXPECT_EQ(ps_get_return_code(reinterpret_cast<void*>(io)), 0);
  EXPECT_EQ(ps_close(s, nullptr), 0);
  EXPECT_STREQ(display.last()->entry, "DoldCloseWeb");
  EXPECT_EQ(display.last()->area.formatSize, 77u);  // the session's feedback area carries it
  EXPECT_EQ(ps_release_idata(reinterpret_cast<void*>(id)), 0);
}

}  // namespace
