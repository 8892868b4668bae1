// Every display control entry's request area and record, byte by byte, as
// the web display library receives them, with the registrations kept
// between calls and the field numbers.
#include <functional>

#include "display_fixture.h"

namespace {

using namespace mi_test;

// The tests work through two handles: session_, whose requests go out with the form SCREEN and
// partition number 0, and io_, whose requests carry IOFORM and partition number 1. A case that
// passes io_ must therefore expect partitionNumber 1 in its area.
class DisplayControls : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The handle comes back as a number, so the check below rejects small results, up to 2, before
    // the value is used as a pointer.
    io_ = reinterpret_cast<void*>(ps_get_iowindow(session_, 1));
    ASSERT_GT(reinterpret_cast<LONG_PTR>(io_), 2);
    ASSERT_EQ(ps_set_format(io_, "IOFORM"), 0);
  }
  // Answers the next request: an immediate control with 0, a queued one
  // with 1 and its completion.
  void answer(bool queued, const char* status = "00") {
    // Clearing first restarts the call count, which the table test needs to find exactly one call
    // for its control.
    web_.clear();
    // A queued control on a synchronous session waits for its completion, so one has to be set up
    // before the call; 0 turns this off again for an immediate control that follows a queued one.
    web_.autoComplete(queued ? MD_COMPLETION_WRITE : 0);
    web_.answer(queued ? 1 : 0, status);
  }
  void* io_ = nullptr;
};

// One row of the table: the call to make and what the web library must have received from it.
struct ControlCase {
  const char* what;
  // Selects the prepared reply and also the expected recordLength, which holds the hidden window's
  // number for queued controls and 0 for immediate ones.
  bool queued;
  std::function<int(void* session, void* io)> call;
  std::function<void(MpFeedbackArea&)> area;  // besides "CT" and the request key
  // Empty means that the first 16 record bytes must be zero, not that the record goes unchecked.
  std::vector<BYTE> record;                   // its first bytes
};

// The length is given because the records contain zero bytes: "\2\0OPENQUIT" is 10 bytes, but a
// plain string conversion would stop after the first.
std::vector<BYTE> text(const char* s, size_t n) { return std::vector<BYTE>(s, s + n); }

const char* const kMenuItems[] = {"OPEN", "QUIT"};
// One name is shorter and one longer than the four bytes a record entry has: "AB" must arrive
// padded with blanks as "AB  ", "CDEFG" cut to "CDEF".
const char* const kNames[] = {"AB", "CDEFG"};
// The first value does not fit a 16-bit word: 0x10005 must arrive as its low word, bytes 5 and 0.
const LONG kCaret[2] = {0x10005, 7};
const LONG kPosition[2] = {10, 20};
// 300 is 0x012C, so a width takes the bytes 44 and 1 in the expected window records.
const LONG kSize[2] = {300, 200};
const char kTitle[32] = "A new title";
const BYTE kData[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Copies exactly four and two bytes, so a three-letter verb needs its trailing blank, as in "MCC
// ". Without a qualifier the parameter stays binary zero, which is not the same as the two blanks
// that "#FMT" expects.
void verb(MpFeedbackArea& a, const char* name, const char* qualifier = nullptr) {
  std::memcpy(a.verb, name, 4);
  if (qualifier) std::memcpy(a.parameter, qualifier, 2);
}

// Runs the table against both handles. The rows share one session, so a row must not leave behind
// state that changes a later row's area.
TEST_F(DisplayControls, EveryEntrysAreaAndRecord) {
  const DWORD hidden = hiddenNumber();
  const ControlCase cases[] = {
      {"get caret",
       false,
       [](void* s, void*) {
         LONG p[2];
         return ps_get_caret_lc(s, p);
       },
       [](MpFeedbackArea& a) { verb(a, "#GCP"); },
       {}},
      {"set caret",
       false,
       [](void*, void* io) { return ps_set_caret_lc(io, kCaret); },
       [](MpFeedbackArea& a) { verb(a, "#SCP"), a.partitionNumber = 1; },
       {5, 0, 7, 0}},
      {"buzzer 0x8011",
       false,
       [](void* s, void*) { return ps_buzzer(s, 0x8011); },
       [](MpFeedbackArea& a) { verb(a, "BZ32"); },
       {}},
      {"buzzer 0",
       false,
       [](void* s, void*) { return ps_buzzer(s, 0); },
       [](MpFeedbackArea& a) { verb(a, "#B1 "); },
       {}},
      {"buzzer 5",
       false,
       [](void*, void* io) { return ps_buzzer(io, 5); },
       [](MpFeedbackArea& a) { verb(a, "#B2 "), a.partitionNumber = 1; },
       {}},
      {"window",
       false,
       [](void* s, void*) { return ps_get_window(s, 0) ? 1 : 0; },
       [](MpFeedbackArea& a) { verb(a, "#WID"); },
       {}},
      {"clicked field",
       false,
       [](void*, void* io) { return ps_get_clicked_field(io); },
       [](MpFeedbackArea& a) { verb(a, "GMCN"), a.partitionNumber = 1; },
       {}},
      {"preread 0",
       false,
       [](void* s, void*) { return ps_control_preread(s, 0); },
       [](MpFeedbackArea& a) { verb(a, "BSTR"); },
       {}},
      {"preread 1",
       false,
       [](void* s, void*) { return ps_control_preread(s, 1); },
       [](MpFeedbackArea& a) { verb(a, "BSTP"); },
       {}},
      {"preread 7",
       false,
       [](void* s, void*) { return ps_control_preread(s, 7); },
       [](MpFeedbackArea& a) { verb(a, "BCLR"); },
       {}},
      {"indicator", true, [](void* s, void*) { return ps_write_indicater(s, kData, 0, 0); },
       [](MpFeedbackArea& a) { verb(a, "#IDC"); }, std::vector<BYTE>(kData, kData + 16)},
      {"add attention", false, [](void* s, void*) { return ps_add_attention(s, kData); },
       [](MpFeedbackArea& a) { verb(a, "#EKY"); }, std::vector<BYTE>(kData, kData + 16)},
      {"delete attention", false, [](void* s, void*) { return ps_delete_attention(s); },
       [](MpFeedbackArea& a) { verb(a, "#EKY"); }, text("    \0", 5)},
      {"enable attention", true, [](void* s, void*) { return ps_enable_attention(s, 1, 2, kNames); },
       [](MpFeedbackArea& a) { verb(a, "MASK", "OF"), std::memcpy(a.formName, "SCREEN\0\0", 8); },
       text("\2\0\0\0AB  CDEF", 12)},
      {"disable attention", true, [](void* s, void*) { return ps_enable_attention(s, 0, 0, nullptr); },
       [](MpFeedbackArea& a) { verb(a, "MASK", "ON"), std::memcpy(a.formName, "SCREEN\0\0", 8); }, text("\0\0\0\0", 4)},
      {"menu 0", true, [](void*, void* io) { return ps_modify_menu(io, 0, 2, kMenuItems); },
       [](MpFeedbackArea& a) { verb(a, "SPM ", "MD"), a.partitionNumber = 1; }, text("\2\0OPENQUIT", 10)},
      {"menu 3", true, [](void* s, void*) { return ps_modify_menu(s, 3, 0, nullptr); },
       [](MpFeedbackArea& a) { verb(a, "MCC ", "MD"); }, text("\0\0", 2)},
      {"menu 9",
       true,
       [](void* s, void*) { return ps_modify_menu(s, 9, 0, nullptr); },
       [](MpFeedbackArea& a) { std::memcpy(a.parameter, "MD", 2); },
       {}},
      {"menu down",
       true,
       [](void* s, void*) { return ps_enable_menu(s, 1); },
       [](MpFeedbackArea& a) { verb(a, "MDN "); },
       {}},
      {"menu restore",
       true,
       [](void*, void* io) { return ps_enable_menu(io, 0); },
       [](MpFeedbackArea& a) { verb(a, "MRS "), a.partitionNumber = 1; },
       {}},
      {"move lc",
       true,
       [](void* s, void*) { return ps_move_window_lc(s, 1, kPosition, kSize); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "MV"); },
       {0, 0, 10, 0, 20, 0, 44, 1, 200, 0}},
      {"size",
       true,
       [](void* s, void*) { return ps_move_window(s, 0x12, kPosition, kSize); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "SZ"); },
       {1, 0, 0, 0, 0, 0, 44, 1, 200, 0}},
      {"move and size",
       true,
       [](void* s, void*) { return ps_move_window(s, 0, nullptr, kSize); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "MS"); },
       {1, 0, 0, 0, 0, 0, 44, 1, 200, 0}},
      {"window 0x10",
       true,
       [](void* s, void*) { return ps_handle_window(s, 0x10, 0); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "AC"); },
       {}},
      {"window 0",
       true,
       [](void* s, void*) { return ps_handle_window(s, 0, 0); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "HD"); },
       {}},
      {"window 2",
       true,
       [](void* s, void*) { return ps_handle_window(s, 0x12, 0); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "IC"); },
       {}},
      {"window 1",
       true,
       [](void* s, void*) { return ps_handle_window(s, 1, 0); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "ZM"); },
       {}},
      {"window 3",
       true,
       [](void* s, void*) { return ps_handle_window(s, 3, 0); },
       [](MpFeedbackArea& a) { verb(a, "#WIN", "UZ"); },
       {}},
      {"title", true, [](void* s, void*) { return ps_set_title(s, kTitle); },
       [](MpFeedbackArea& a) { verb(a, "#TLC"); }, text(kTitle, 12)},
      {"clear group", true, [](void* s, void*) { return ps_clear_media(s, 0, "GRP", kData, 0); },
       [](MpFeedbackArea& a) {
         // The two names are padded differently: the form name with zeros, the record name with
         // blanks. The form is the session's own, since the call names just the group.
         verb(a, "CVD ");
         std::memcpy(a.formName, "SCREEN\0\0", 8);
         std::memcpy(a.recordName, "GRP     ", 8);
         a.scope = 'V';
       },
       std::vector<BYTE>(kData, kData + 16)},
      {"clear all", true, [](void*, void* io) { return ps_clear_media(io, 1, nullptr, kData, 0); },
       [](MpFeedbackArea& a) {
         // With mode 1 and no group name, the fixed name "@ALLVD" goes out and scope stays zero,
         // unlike the group case with its 'V'.
         verb(a, "CVD ");
         std::memcpy(a.formName, "IOFORM\0\0", 8);
         std::memcpy(a.recordName, "@ALLVD  ", 8);
         a.partitionNumber = 1;
       },
       std::vector<BYTE>(kData, kData + 16)},
  };
  for (const ControlCase& c : cases) {
    answer(c.queued);
    // Success is 0 for both sorts of control, although the library answers a queued one with 1.
    // The window row turns its pointer into a number, so 0 there means that a null window came
    // back.
    EXPECT_EQ(c.call(session_, io_), 0) << c.what;
    ASSERT_EQ(web_.count(), 1) << c.what;
    const WebCall* call = web_.last();
    EXPECT_STREQ(call->entry, "DoldWriteWeb") << c.what;
    // The expected area starts zeroed, so a field that a row does not set is expected to be zero.
    MpFeedbackArea expected{};
    std::memcpy(expected.recordKind, "CT", 2);
    c.area(expected);
    // A queued request names the hidden window that its completion is to be posted to.
    if (c.queued) expected.recordLength = hidden;
    expectAreaBytes(call->area, expected, true, c.what);
    // Must hold before the loop below reads the record's bytes.
    ASSERT_GE(call->recordSize, c.record.size()) << c.what;
    for (size_t i = 0; i < c.record.size(); ++i) EXPECT_EQ(call->record[i], c.record[i]) << c.what << " record " << i;
    if (c.record.empty()) {
      for (size_t i = 0; i < 16; ++i) EXPECT_EQ(call->record[i], 0) << c.what << " zero record " << i;
    }
  }
}

// Follows the result and the status code separately, since they can disagree, and then the handles
// that the controls turn away.
TEST_F(DisplayControls, ResultsRefusalsAndTargets) {
  // An immediate control refused: its code on the target.
  answer(false);
  // Takes the place of the reply that answer() has just prepared; -1 is the library refusing the
  // request.
  web_.answer(-1, "K1");
  EXPECT_EQ(ps_buzzer(session_, 0), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "K1");
  // A refused "#EKY" leaves its code too, and its request is freed.
  answer(false);
  web_.answer(-1, "K2");
  EXPECT_EQ(ps_add_attention(session_, kData), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "K2");
  // A queued control refused at once, and one whose completion fails.
  answer(true);
  // The refusal comes at once, so the control must return without waiting for the completion that
  // answer(true) set up.
  web_.answer(-1, "K3");
  EXPECT_EQ(ps_set_title(session_, kTitle), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "K3");
  // Here the library accepts the request and the completion brings the bad code; a code other than
  // "00" makes the result 1.
  answer(true, "K4");
  EXPECT_EQ(ps_enable_menu(session_, 1), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "K4");

  // A session without a target: temporary targets give their code to the
  // session, needed ones fail with "22", the clicked field is 0.
  void* bare = open(PS_OPEN_DISPLAY);
  // The library returns 0 but leaves the code "T1". An immediate control's result follows the
  // return value, so the call below gives 0 while the code is still reported.
  answer(false, "T1");
  EXPECT_EQ(ps_buzzer(bare, 0), 0);
  EXPECT_EQ(code(ps_get_return_code(bare)), "T1");
  EXPECT_EQ(ps_set_title(bare, kTitle), 1);
  EXPECT_EQ(code(ps_get_return_code(bare)), "22");
  EXPECT_EQ(ps_get_clicked_field(bare), 0);
  EXPECT_EQ(ps_unregister_med(bare, "X"), 2);
  // The preread's status comes back with its attention code.
  answer(false, "00");
  web_.answerInput("E100", 4);
  EXPECT_EQ(ps_control_preread(bare, 0), 0);
  // Four characters of code and the terminating zero that the string comparison needs.
  char attention[5];
  ASSERT_EQ(ps_get_attention(bare, attention), 0);
  EXPECT_STREQ(attention, "E100");

  // Printer sessions and asynchronous sessions.
  WORD rc = 0;
  void* printer = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(printer, nullptr);
  // This session was not made with the fixture's open(), so it is added to the list by hand.
  opened_.push_back(printer);
  // The refusal takes the form of each entry's return type: 2 for a control, a null pointer for
  // the window, 0 for the field numbers.
  EXPECT_EQ(ps_buzzer(printer, 0), 2);
  EXPECT_EQ(ps_get_window(printer, 0), nullptr);
  EXPECT_EQ(ps_get_clicked_field(printer), 0);
  EXPECT_EQ(ps_get_field_number(printer), 0);
  void* asynchronous = open(PS_OPEN_DISPLAY | PS_OPEN_ASYNCHRONOUS);
  // Gives the session a target, so that the refusals below come from its being asynchronous and
  // not from a missing target, which would give 1 and "22".
  ASSERT_EQ(ps_set_format(asynchronous, "ASYNC"), 0);
  // An asynchronous session's completions are posted on to its application window and skipped by
  // the waits, so a control that waits for its completion cannot serve it.
  EXPECT_EQ(ps_modify_menu(asynchronous, 0, 0, nullptr), 2);
  EXPECT_EQ(ps_handle_window(asynchronous, 0, 0), 2);
  answer(false);
  EXPECT_EQ(ps_buzzer(asynchronous, 0), 0);  // immediate controls serve them
  int stranger = 0;
  EXPECT_EQ(ps_buzzer(&stranger, 0), 2);
}

// The attention record in the area's record, read back from the call.
struct Attention {
  WORD count;
  std::vector<std::string> codes;
};
// The count is a word at offset 32 and the codes start at 36, eight bytes apart with four
// characters used: the second code is at 44. The loop stops at 16 entries whatever the count says,
// while the count itself is returned unchanged for the tests to compare.
Attention attentionOf(const WebCall* call) {
  Attention a{};
  std::memcpy(&a.count, call->record + 32, 2);
  for (WORD i = 0; i < a.count && i < 16; ++i)
    a.codes.emplace_back(reinterpret_cast<const char*>(call->record + 36 + 8 * i), 4);
  return a;
}

// Masks add up on a target from call to call until a zero mask or a refusal drops them, so the
// order of the calls below matters.
TEST_F(DisplayControls, AttentionAndEndKeyRegistrations) {
  answer(false);
  ASSERT_EQ(ps_register_attention(io_, 0x8001), 0);
  EXPECT_EQ(web_.last()->area.partitionNumber, 1);
  EXPECT_EQ(std::memcmp(web_.last()->area.verb, "#ADA", 4), 0);
  Attention a = attentionOf(web_.last());
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.codes, (std::vector<std::string>{"XT00", "E100"}));
  answer(false);
  // Adds to the mask kept from the first call: 0x8001 and 0x8002 together are 0x8003, three bits
  // and so three codes. The shared bit 0x8000 is not entered twice.
  ASSERT_EQ(ps_register_attention(io_, 0x8002), 0);
  a = attentionOf(web_.last());
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.codes, (std::vector<std::string>{"XT00", "E100", "E010"}));
  answer(false);
  ASSERT_EQ(ps_register_attention(io_, 0), 0);
  EXPECT_EQ(attentionOf(web_.last()).count, 0);
  // The record was dropped: the next mask starts afresh.
  answer(false);
  ASSERT_EQ(ps_register_attention(io_, 0x10), 0);
  EXPECT_EQ(attentionOf(web_.last()).codes, (std::vector<std::string>{"XF00"}));
  // A refused registration is forgotten too.
  answer(false);
  web_.answer(-1, "R1");
  // The refusal drops the whole kept record, not just the new bit: the next call shows XB00 alone,
  // without the XF00 that was accepted before.
  EXPECT_EQ(ps_register_attention(io_, 0x20), 1);
  answer(false);
  ASSERT_EQ(ps_register_attention(io_, 0x4000), 0);
  EXPECT_EQ(attentionOf(web_.last()).codes, (std::vector<std::string>{"XB00"}));
  // All sixteen at once.
  answer(false);
  ASSERT_EQ(ps_register_attention(io_, 0xFFFF), 0);
  EXPECT_EQ(attentionOf(web_.last()).count, 16);

  answer(false);
  ASSERT_EQ(ps_register_endkey(session_, 0x80000008), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.verb, "#SKY", 4), 0);
  // A count word of 2, a zero word, then entries four bytes apart that begin with the key's
  // number: 89, and 0x064F, which is 1615.
  const BYTE endKeys[] = {2, 0, 0, 0, 89, 0, 0, 0, 0x4F, 0x06};
  EXPECT_EQ(std::memcmp(web_.last()->record, endKeys, sizeof endKeys), 0);
  answer(false);
  ASSERT_EQ(ps_register_endkey(session_, 0xFFFFFFFF), 0);
  WORD count = 0;
  std::memcpy(&count, web_.last()->record, 2);
  // All 32 bits are set but 24 entries result, so not every bit stands for a key of its own.
  EXPECT_EQ(count, 24);
  WORD last = 0;
  // The 24th entry, at offset 4 + 4 * 23 = 96.
  std::memcpy(&last, web_.last()->record + 4 + 4 * 23, 2);
  EXPECT_EQ(last, 1615);
  EXPECT_EQ(ps_register_attention(open(PS_OPEN_DISPLAY), 1), 1);  // needs a target
}

// The steps build on one another: the form name registered first is looked for in later writes,
// and io_ is unusable once its form is unregistered.
TEST_F(DisplayControls, FormRegistrationAndFieldNumbers) {
  PsMediaOptions options{};
  // The item flag is expected to become the qualifier "IT" and to be gone from optionFlags, where
  // just 0x3 remains.
  options.flags = PS_MEDIA_ITEM | 0x3;
  options.data = kData;
  options.itemValue = 0x7777;
  // These buffers are 8 bytes long while the sizes given for them are far larger, so the test
  // holds only as long as the addresses and sizes are passed on and nothing fills the buffers to
  // those sizes.
  BYTE layout[8], attributes1[8], attributes2[8];
  options.layoutBuffer = layout;
  options.layoutSize = 0x4444;
  options.attributeBuffer1 = attributes1;
  options.attributeSize1 = 0x5252;
  options.attributeBuffer2 = attributes2;
  options.attributeSize2 = 0x6060;
  answer(false);
  // The name has nine characters; the area and the target take the first eight, "MEDIA01X".
  ASSERT_EQ(ps_register_med(session_, "MEDIA01X9", 0x1234, &options), 0);
  const WebCall* call = web_.last();
  MpFeedbackArea expected{};
  std::memcpy(expected.recordKind, "CT", 2);
  verb(expected, "#MDT", "IT");
  std::memcpy(expected.formName, "MEDIA01X", 8);
  expected.check.layoutBuffer = layout;
  expected.check.layoutSize = 0x4444;
  expected.check.attributeBuffer1 = attributes1;
  expected.check.attributeSize1 = 0x5252;
  expected.check.attributeBuffer2 = attributes2;
  expected.check.attributeSize2 = 0x6060;
  expected.optionItem = 0x7777;
  expected.optionFlags = 0x3;
  // The caller's number travels in a pointer field as a plain value; it is not an address to read
  // from.
  expected.userFormData = reinterpret_cast<const void*>(ULONG_PTR(0x1234));
  expectAreaBytes(call->area, expected, true, "#MDT");
  // The library gets the caller's own data address, not that of a copy.
  EXPECT_EQ(call->recordAddress, kData);
  // The target took the form name, and its format size became 0.
  char record[16] = {};
  web_.clear();
  web_.autoComplete(MD_COMPLETION_WRITE);
  web_.answer(1, "00");
  ASSERT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.formName, "MEDIA01X", 8), 0);
  EXPECT_EQ(web_.last()->area.formatSize, 0u);

  // No options: a blank qualifier, nothing else. A refusal keeps the name.
  answer(false);
  web_.answer(-1, "M1");
  EXPECT_EQ(ps_get_user_info(session_, "INFO", nullptr), 1);
  expected = MpFeedbackArea{};
  std::memcpy(expected.recordKind, "CT", 2);
  verb(expected, "#FMT", "  ");
  // The refused name still goes out in the request, but the write below shows that the target
  // keeps its earlier one.
  std::memcpy(expected.formName, "INFO\0\0\0\0", 8);
  expectAreaBytes(web_.last()->area, expected, true, "#FMT");
  answer(false);
  ASSERT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.formName, "MEDIA01X", 8), 0);

  // A default target is made for a session without one.
  void* bare = open(PS_OPEN_DISPLAY);
  answer(false);
  EXPECT_EQ(ps_get_user_info(bare, "FRESH", nullptr), 0);
  answer(false);
  // The write names no form, so finding FRESH in its area shows that the new target stayed with
  // the session.
  EXPECT_EQ(ps_write(bare, 0, nullptr, record, 0), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.formName, "FRESH\0\0\0", 8), 0);

  // Unregistering removes the target.
  answer(false);
  ASSERT_EQ(ps_unregister_med(io_, "IOFORM"), 0);
  EXPECT_EQ(std::memcmp(web_.last()->area.verb, "#MDL", 4), 0);
  // The handle went with its target, so it now gets the result of an unknown handle.
  EXPECT_EQ(ps_get_return_code(io_), 2);

  // Field numbers: the positioning mode and field of the next request.
  EXPECT_EQ(ps_set_field_number(session_, 'X', 9), 0);
  answer(false);
  ASSERT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(web_.last()->area.scope, 'X');
  EXPECT_EQ(web_.last()->area.fieldNumber, 0);
  EXPECT_EQ(ps_get_field_number(bare), 0);
  EXPECT_EQ(ps_set_field_number(open(PS_OPEN_DISPLAY), ' ', 3), 0);
}

// Form registration is shared with printer sessions but goes to the print library's own entry, so
// the calls are recorded by a second WebLibrary instead of web_.
TEST_F(DisplayControls, PrinterSessionsRegisterForms) {
  WebLibrary print;
  ASSERT_TRUE(print.bindTo("J9MRWS00.DLL"));
  WORD rc = 0;
  void* printer = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(printer, nullptr);
  opened_.push_back(printer);
  // Drops whatever opening the session has recorded, so that the registration is the one call
  // counted.
  print.clear();
  EXPECT_EQ(ps_register_med(printer, "PFORM", 77, nullptr), 0);
  ASSERT_EQ(print.count(), 1);
  const WebCall* call = print.last();
  EXPECT_STREQ(call->entry, "DolpWriteWeb");
  EXPECT_EQ(std::memcmp(call->area.verb, "#MDT", 4), 0);
  EXPECT_EQ(std::memcmp(call->area.formName, "PFORM\0\0\0", 8), 0);
  EXPECT_EQ(call->area.userFormData, reinterpret_cast<const void*>(ULONG_PTR(77)));
  // Without options there is no caller's data to send, and the record is four zero bytes instead.
  const BYTE zero[4] = {};
  EXPECT_EQ(std::memcmp(call->record, zero, 4), 0);  // the scratch word
  print.clear();
  EXPECT_EQ(ps_unregister_med(printer, "PFORM"), 0);
  EXPECT_STREQ(print.last()->entry, "DolpWriteWeb");
  EXPECT_EQ(std::memcmp(print.last()->area.verb, "#MDL", 4), 0);
  EXPECT_EQ(ps_get_user_info(printer, "X", nullptr), 2);  // display sessions only
}

}  // namespace
