// Reads and writes through the display API on a two-partition session with
// the session half's own dispatchers: the form bound and handed to the I/O
// window of the feedback's partition, every refusal of the frame side with
// its completion, the output mode letters, and the frame's notices.
#include <fstream>

#include "display_api.h"
#include "forms_fixture.h"
#include "block_layout.h"
#include "frame_dispatch.h"
#include "q9tvmd10/q9tvmd10.h"
#include "w32user/sound.h"

namespace forms_test {
namespace {

// returnCode is taken as exactly two characters, so the length is given and no terminating zero is
// needed.
std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// The record is 30 bytes long, which the refusal table undercuts with an area of 10. Layout 2
// makes this the family-2 form of these tests.
const char kWriteForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 30,
 "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1}, {"row": 2, "col": 1, "text": "NAME"}]})";
// The record is 10 bytes long, so the area of 5 in the refusal table is too small for it.
const char kFirstForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 12, "record": 10,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}], "partitions": [{"io": [0], "const": []}]})";

class FrameRequests : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    writeForm("FW", kWriteForm);
    writeForm("FIRST", kFirstForm);
    // size() - 1 is the position of the closing brace, so the extra property lands inside the
    // outermost object and the text stays valid JSON.
    writeForm("FDAMAGE", std::string(kWriteForm).insert(std::string(kWriteForm).size() - 1,
                                                        R"(, "damage": "attribute_outside")"));
    // 300 columns by 300 lines make 90000 cells, above the 65535 that a WORD can hold. No record
    // length is given, so nothing smaller stands in the way of that refusal.
    writeForm("FBIG", R"({"layout": 2, "edition": 9, "columns": 300, "lines": 300,
      "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1}]})");
  }
  void SetUp() override { open(""); }
  void TearDown() override { close(); }

  // Opens a session with its own notification window. A test that wants other options must call
  // close() first, because session_ and notify_ are simply overwritten. Each line in extra has to
  // bring its own line end. A failed assertion leaves only this helper: googletest then skips the
  // test body after SetUp, but a test that calls open() itself runs on.
  void open(const std::string& extra, const char* ownForm = nullptr) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const std::string file = formFolder() + "/session.wdi";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before DoldOpenEx is given its path.
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n" << extra;
    DoldPartitionTable table{};
    table.count = 2;
    table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 20, 10, 0, 0, 0, 0, {}, {}};
    table.partitions[1] = {0x00, 0, 0, 0, 1, 12, 20, 10, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = 1;
    area.partitionTable = &table;
    // The area has only a DWORD for the handle. Window handles carry no more than 32 significant
    // bits, so nothing is lost by the cast.
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify_));
    MpFeedbackArea f{};
    // The rest of formName stays zero here, while request() pads with blanks. The name may have at
    // most eight characters.
    if (ownForm) std::memcpy(f.formName, ownForm, std::strlen(ownForm));
    session_ = DoldOpenEx(&area, &f, file.c_str(), nullptr);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
  }
  // Ends the session before its notification window is destroyed, so that whatever the closing
  // posts still has a target. The test against -1 covers an open that failed, whose result must
  // not be closed.
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    // Keeps a later close() from handing the same session to DoldCloseEx again.
    session_ = nullptr;
    DestroyWindow(notify_);
  }
  // Builds a feedback area for a whole window. mode must have two characters; tests that need a
  // group, an option or another caller word change the result afterwards.
  static MpFeedbackArea request(const char* mode, const char* form, WORD partition = 2) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, mode, 2);
    std::memcpy(f.formName, form, std::strlen(form));
    // "FW" is followed by six blanks. A name longer than eight characters would make the unsigned
    // length wrap round, so callers must stay within eight.
    std::memset(f.formName + std::strlen(form), ' ', 8 - std::strlen(form));
    std::memset(f.recordName, ' ', 6);
    f.partitionNumber = partition;
    f.callerWord = 0x55;
    return f;
  }
  // The completions that reached the notification window.
  std::vector<DoldCompletion> completions() {
    // Takes only what is already queued and does not wait. Because the messages are removed, tests
    // also call this just to drop earlier completions before they count new ones. Messages that
    // DoldJudgeEx answers with a negative value are left out.
    std::vector<DoldCompletion> out;
    MSG msg{};
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion done{};
      if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &done) >= 0) out.push_back(done);
    }
    return out;
  }
  // Uses EXPECT because googletest's fatal assertions need a void function. With no completion it
  // returns a zeroed one, so the caller's checks fail instead of reading past an empty vector.
  DoldCompletion one() {
    const auto all = completions();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? DoldCompletion{} : all[0];
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

TEST_F(FrameRequests, WriteAndReadReachTheIoWindowWithTheFormBound) {
  // The completion names this area by its address and the result code is written into it, so it
  // has to live until the completion has been taken.
  MpFeedbackArea w = request("  ", "FW");
  std::memcpy(w.recordName, "@ALLF ", 6);
  // The 1 says only that the request was taken on: the refused requests of the next test return 1
  // as well. The outcome is in the completion and the return code.
  ASSERT_EQ(DoldWriteEx(session_, &w, nullptr), 1) << code(w);
  DoldCompletion done = one();
  EXPECT_EQ(done.kind, MD_COMPLETION_WRITE);
  EXPECT_EQ(done.feedbackArea, &w);
  EXPECT_EQ(done.callerWord, 0x55u);
  EXPECT_EQ(code(w), "00");
  // The form was read, cached, and is held by the I/O window that shows it.
  ASSERT_NE(session_->formsInUse.first, nullptr);
  // The cast relies on the list links standing at the start of MEDT, so that the address of the
  // list entry is the address of the form.
  const auto* form = reinterpret_cast<const MEDT*>(session_->formsInUse.first);
  EXPECT_TRUE(MdfFormKeyMatches(form, "FW", nullptr));
  EXPECT_NE(form->fit, nullptr);
  EXPECT_EQ(MdfFindPartition(session_, 2)->form, form);
  EXPECT_EQ(MdfFindPartition(session_, 2)->stateFlags & MD_PCT_WRITE_PENDING, 0u);

  MpFeedbackArea r = request("  ", "FW");
  std::memcpy(r.recordName, "@ALLF ", 6);
  ASSERT_EQ(DoldReadEx(session_, &r, nullptr), 1) << code(r);
  // The read runs in the window (its first input step served) until its
  // cancel ends it.
  MSG step{};
  while (PeekMessageA(&step, MdfFindPartition(session_, 2)->window, 0, 0, PM_REMOVE)) DispatchMessageA(&step);
  EXPECT_EQ(session_->pendingReads, 1);
  EXPECT_NE(MdfFindPartition(session_, 2)->stateFlags & MD_PCT_READ_PENDING, 0u);
  MpFeedbackArea cancel{};
  // The caller word alone selects the read. The write used the same 0x55 but has already
  // completed, so only r can match.
  cancel.callerWord = r.callerWord;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0) << code(cancel);
  // The cancelled read gets its result in its own area, not in the one passed to the cancel.
  EXPECT_EQ(std::string(r.keyName, 4), "RC00");
  EXPECT_EQ(session_->pendingReads, 0);
  EXPECT_EQ(session_->stateFlags & MD_WCT_READS_PENDING, 0u);
  // Still one entry: the read used the cached form, and the window goes on showing it after the
  // cancel.
  EXPECT_EQ(listLength(session_->formsInUse), 1);
  // A free count equal to the total shows that every node taken for a request or a completion went
  // back to the pool.
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// Each row goes through the API against window 2, which shows "FW" from the warm-up write. A
// refusal must complete exactly once, with its code, and leave the counts of reads, nodes and
// forms as they were. That makes the rows independent of each other.
TEST_F(FrameRequests, EveryRefusalOfTheFrameSideWithItsCompletion) {
  struct Case {
    const char* what;
    bool read;
    const char* mode;
    const char* form;
    WORD partition;
    char scope;
    WORD item;
    // Goes into formatSize. Rows that are not about the size leave it 0, and those rows are
    // refused for other reasons.
    DWORD areaSize;
    const char* group;
    const char* expected;
  } cases[] = {
      {"no such form", false, "  ", "NOFORM", 2, 0, 0, 0, "      ", "22"},
      {"damaged form", false, "  ", "FDAMAGE", 2, 0, 0, 0, "      ", "22"},
      {"sizes past 16 bits", false, "  ", "FBIG", 2, 0, 0, 0, "      ", "38"},
      {"record area too small, read now", false, "  ", "FIRST", 2, 0, 0, 5, "      ", "08"},
      {"record area too small, cached", false, "  ", "FW", 2, 0, 0, 10, "      ", "08"},
      {"RW on a family-2 form", true, "RW", "FW", 2, 0, 0, 0, "      ", "25"},
      {"SN on a family-2 form", true, "SN", "FW", 2, 'R', 0, 0, "      ", "25"},
      {"write with the R option", false, "  ", "FW", 2, 'R', 0, 0, "      ", "A8"},
      {"SN with item 9000", true, "SN", "FIRST", 2, 0, 9000, 0, "      ", "27"},
      {"family 2 without a group name", false, "  ", "FW", 2, 0, 0, 0, "      ", "24"},
  };
  // (A window number that names no window is refused by the API already,
  // with "CF".) The cached case needs the form in the cache first.
  MpFeedbackArea warm = request("  ", "FW");
  std::memcpy(warm.recordName, "@ALLF ", 6);
  ASSERT_EQ(DoldWriteEx(session_, &warm, nullptr), 1);
  // Drops the completion of the warm-up write, otherwise one() would find two in the first case.
  completions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpFeedbackArea f = request(c.mode, c.form, c.partition);
    f.scope = c.scope;
    f.fieldNumber = c.item;
    f.formatSize = c.areaSize;
    std::memcpy(f.recordName, c.group, 6);
    const LONG r = c.read ? DoldReadEx(session_, &f, nullptr) : DoldWriteEx(session_, &f, nullptr);
    EXPECT_EQ(r, 1) << code(f);
    const DoldCompletion done = one();
    EXPECT_EQ(done.kind, c.read ? MD_COMPLETION_READ : MD_COMPLETION_WRITE);
    EXPECT_EQ(done.feedbackArea, &f);
    EXPECT_EQ(code(f), c.expected);
    // A refused read must not stay counted, or the session would seem to have a read that nothing
    // can end.
    EXPECT_EQ(session_->pendingReads, 0);
    EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
    // Only the form that the window shows stays in use.
    EXPECT_EQ(listLength(session_->formsInUse), 1);
    EXPECT_EQ(reinterpret_cast<MEDT*>(session_->formsInUse.first), MdfFindPartition(session_, 2)->form);
  }
  // A named menu that does not load: "F5", the form of the request released
  // again (the form that the window shows stays in use).
  {
    MpFeedbackArea m = request("  ", "FIRST");
    // Eight characters are copied without a terminating zero.
    std::memcpy(m.menuName, "NOSUCHLB", 8);
    m.menuResources[0] = 7;
    EXPECT_EQ(DoldWriteEx(session_, &m, nullptr), 1);
    const DoldCompletion done = one();
    EXPECT_EQ(done.kind, MD_COMPLETION_WRITE);
    EXPECT_EQ(code(m), "F5");
    EXPECT_EQ(listLength(session_->formsInUse), 1);
    EXPECT_EQ(reinterpret_cast<MEDT*>(session_->formsInUse.first), MdfFindPartition(session_, 2)->form);
    EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
  }
  // No node for the I/O window: "G3".
  MpFeedbackArea f = request("  ", "FW");
  std::memcpy(f.recordName, "@ALLF ", 6);
  std::vector<MdListLinks*> taken;
  while (session_->nodePool.freeCount > 1) taken.push_back(MdfPoolTake(&session_->nodePool));
  // The API's own node is the last one; its completion needs one more.
  EXPECT_EQ(DoldWriteEx(session_, &f, nullptr), 1);
  // The nodes go back before the check and before TearDown, which needs a working pool to close
  // the session. The code is read straight from f, without asking for a completion.
  for (MdListLinks* l : taken) MdfPoolGive(&session_->nodePool, l);
  EXPECT_EQ(code(f), "G3");
}

// Needs no session: the result depends on the feedback area, the request class and the form family
// alone. A letter is the chosen mode. In the rows, 1 answers an option that does not fit the
// direction or is unknown, 2 an item number that does not fit, 3 a family-2 request without a
// group name, and 0 an ordinary group name.
TEST(OutputMode, LettersAndErrorsByModeOptionItemAndFamily) {
  struct Case {
    const char* mode;
    bool read;
    char option;
    WORD item;
    const char* group;
    int family;
    int expected;
  } cases[] = {
      {"RC", true, 0, 0, "      ", 1, 'R'},     {"AC", true, 0, 0, "      ", 2, 'R'},
      {"SN", true, 'R', 0, "      ", 1, 'R'},   {"SN", true, 0, 5, "      ", 1, ' '},
      {"SN", true, 0, 9000, "      ", 1, 2},    {"  ", true, 'R', 0, "      ", 1, 'R'},
      {"  ", false, 'R', 0, "      ", 1, 1},    {"  ", false, 'V', 0, "      ", 1, 'V'},
      {"  ", true, 'V', 0, "      ", 1, 1},     {"  ", true, 0, 0, "      ", 1, 'N'},
      {"  ", false, 0, 0, "      ", 1, 2},      {"  ", false, ' ', 12, "      ", 1, ' '},
      {"  ", true, 0, 9000, "      ", 1, 'X'},  {"  ", false, 0, 9998, "      ", 1, 'V'},
      {"  ", true, 0, 9998, "      ", 1, 2},    {"  ", false, 0, 9999, "      ", 1, 'A'},
      {"  ", true, 0, 9999, "      ", 1, 2},    {"  ", false, 0, 9001, "      ", 1, 2},
      {"  ", false, 'A', 0, "      ", 1, 'A'},  {"  ", true, 'A', 0, "      ", 1, 1},
      {"  ", true, 'L', 3, "      ", 1, 'L'},   {"  ", true, 'L', 0, "      ", 1, 2},
      {"  ", true, 'N', 0, "      ", 1, 'N'},   {"  ", false, 'N', 0, "      ", 1, 1},
      {"  ", false, 'X', 0, "      ", 1, 'X'},  {"  ", false, 'Q', 0, "      ", 1, 1},
      {"  ", false, 'A', 0, "      ", 2, 'A'},  {"  ", false, 'N', 0, "      ", 2, 1},
      {"  ", false, 0, 0, "      ", 2, 3},      {"  ", false, 0, 0, "\0     ", 2, 3},
      {"  ", false, 0, 0, "@ALLF ", 2, 'A'},    {"  ", false, 0, 0, "@ALLVD", 2, 'V'},
      {"  ", false, 0, 0, "GROUP1", 2, 0},
  };
  for (const Case& c : cases) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, c.mode, 2);
    f.scope = c.option;
    f.fieldNumber = c.item;
    // Copies six bytes whatever they are, so the group that begins with a zero byte arrives whole,
    // where a string copy would stop at once.
    std::memcpy(f.recordName, c.group, 6);
    MdRequestKey key{};
    key.requestClass = c.read ? MD_CLASS_READ : MD_CLASS_WRITE;
    EXPECT_EQ(MdfSelectOutputMode(&f, key, c.family), c.expected)
        << c.mode << " read " << c.read << " option " << int(c.option) << " item " << c.item << " group " << c.group
        << " family " << c.family;
  }
}

// The area is 100 by 50 and its far edges are exclusive: (99, 49) is still inside with 0, while
// (100, 50) lies beyond both edges with 5. Classes 1 to 3 are above the area, 4 to 6 below it, 7
// left and 8 right.
TEST(MouseArea, NineClasses) {
  struct Case {
    int x, y, expected;
  } cases[] = {{5, 5, 0},   {-1, -1, 1}, {100, -1, 2}, {5, -1, 3},  {-1, 50, 4},
               {100, 50, 5}, {5, 50, 6},  {-1, 5, 7},   {100, 5, 8}, {99, 49, 0}};
  for (const Case& c : cases) EXPECT_EQ(MdfMouseArea(100, 50, c.x, c.y), c.expected) << c.x << ',' << c.y;
}

TEST_F(FrameRequests, FrameNoticesOfSizeActivationAndClose) {
  close();
  open("SIZEPOST Y\r\nACTPOST Y\r\nINAPOST Y\r\nCLSPOST Y\r\n");
  // Set after the open, and expected back as the caller word of the activation notice, which
  // belongs to no request.
  session_->userWord = 0x77;
  // Drops what the opening itself posted, so that only the notices of the resize are looked at.
  completions();
  // Resizing the frame: kind 5 with the new client size in cells.
  MoveWindow(session_->frameWindow, 0, 0, 500, 400, TRUE);
  std::vector<DoldCompletion> all = completions();
  ASSERT_FALSE(all.empty());
  // One resize may post several notices; the last one has the final size. The reference points
  // into all, so it must not be used once all is assigned again below.
  const DoldCompletion& size = all.back();
  EXPECT_EQ(size.kind, MD_COMPLETION_SIZE);
  RECT client{};
  GetClientRect(session_->clientWindow, &client);
  // The integer division drops a column that is only partly visible. The line count below divides
  // by the cell height plus the line spacing in the same way.
  EXPECT_EQ(size.dataWord(8), client.right / session_->cellWidth);
  EXPECT_EQ(size.dataWord(10), client.bottom / (session_->cellHeight + session_->lineSpacing));
  // Activation (once: an active session posts nothing), deactivation.
  MdRequestNode event{};
  // The session may already be active after the open, and then the first request would post
  // nothing.
  session_->stateFlags &= ~MD_WCT_ACTIVE;
  event.body.event.setKindAndClass(1, 0);
  MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
  MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
  event.body.event.setKindAndClass(2, 0);
  MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
  all = completions();
  // Two notices for three requests: the repeated activation adds none.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, MD_COMPLETION_ACTIVATED);
  EXPECT_EQ(all[0].callerWord, 0x77u);
  EXPECT_EQ(all[1].kind, MD_COMPLETION_DEACTIVATED);
  // SC_CLOSE: kind 4.
  SendMessageA(session_->frameWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  all = completions();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].kind, MD_COMPLETION_CLOSE_BY_MENU);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// The barcode reader that the session asked for opens while the session is
// active and closes when it is not; a poll timer that cannot start closes
// it again.
TEST_F(FrameRequests, ActivationOpensTheRequestedReaderAndDeactivationClosesIt) {
  // Must be set before open() creates the session that looks for the reader, and stays set until
  // the last of these sessions is closed.
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/barcode_full", 1);
  struct Case {
    const char* text;
    bool failTimer;
    bool open;
  } cases[] = {{"BCRPORT COM1\r\n", false, true},
               {"BCRPORT COM1\r\nBCRNOTIME Y\r\n", true, true},  // not polled: no timer needed
               {"BCRPORT COM1\r\n", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    close();
    open(c.text);
    // devicesRequested holds what the session asked for, deviceFlags what is open at the moment.
    // Only the second one changes with activation.
    ASSERT_TRUE(session_->devicesRequested & MD_DEVICE_BARCODE_OPEN);
    MdRequestNode event{};
    session_->stateFlags &= ~MD_WCT_ACTIVE;
    // A frame whose word 0 holds no session block gets no timer.
    if (c.failTimer) SetWindowLongPtrA(session_->frameWindow, 0, 0);
    event.body.event.setKindAndClass(1, 0);
    MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
    // Put back before the deactivation and the close, which need the frame to find its session
    // again.
    SetWindowLongPtrA(session_->frameWindow, 0, reinterpret_cast<LONG_PTR>(session_));
    EXPECT_EQ((session_->deviceFlags & MD_DEVICE_BARCODE_OPEN) != 0, c.open);
    event.body.event.setKindAndClass(2, 0);
    MdwRouteRequest(MD_CODE_ACTIVATION, &event, session_, nullptr);
    EXPECT_FALSE(session_->deviceFlags & MD_DEVICE_BARCODE_OPEN);
    completions();
  }
  close();
  unsetenv("ZUN_MODULE_PATH");
  open("");
}

// Only the flags differ in a way that matters: 8 is bit 3 alone, 0 has neither bit, and 136 is 128
// + 8, so bits 7 and 3 together.
const char kKeyForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}],
 "keys": [{"code": 114, "flags": 8, "name": "PF03"}, {"code": 115, "flags": 0, "name": "PF04"},
          {"code": 116, "flags": 136, "name": "PF05"}]})";

// Reading the record also empties it, so a call whose result is ignored clears older sounds before
// a check.
std::string takeSounds() {
  char text[512] = {};
  ZunTestTakeSoundRecord(text, sizeof text);
  return text;
}

// A caller's key list: a count and 8-byte entries.
struct KeyList {
  // The char array needs no alignment, so the entries follow directly at offset 2. Names shorter
  // than eight characters are filled up with zeros.
  WORD count;
  char entries[3][8];
};

// The session's own form at open: not found "22" (2210), found but not
// shown by the engine "A3" (2211); nothing of the session stays.
TEST_F(FrameRequests, TheOwnFormOfTheOpenIsFoundAndShownOrTheOpenFails) {
  std::string unshown = kKeyForm;
  unshown.insert(unshown.size() - 1, R"(, "h36": 4)");
  writeForm("FUNSHOWN", unshown);
  // The fixture's session has to go first, because the check in the loop expects the list of
  // sessions to be empty.
  close();
  const struct {
    const char* form;
    const char* code;
  } cases[] = {{"FNOTHERE", "22"}, {"FUNSHOWN", "A3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string file = formFolder() + "/own.wdi";
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\nATTENENT Y\r\n";
    // There is no notification window here: a failed open reports through its return value and f
    // alone.
    DoldOpenArea area{};
    area.codeType = 1;
    MpFeedbackArea f{};
    std::memcpy(f.formName, c.form, std::strlen(c.form));
    EXPECT_EQ(DoldOpenEx(&area, &f, file.c_str(), nullptr), reinterpret_cast<WCT*>(-1));
    EXPECT_EQ(code(f), c.code);
    EXPECT_EQ(MdwState().sessions.first, nullptr);
  }
  // Gives TearDown an open session and a live notification window again.
  open("");
}

TEST_F(FrameRequests, FunctionKeyReadsCompleteFromTheFormsKeyTable) {
  writeForm("FKEYS", kKeyForm);
  close();
  open("WINPFK Y\r\nATTENENT Y\r\n", "FKEYS");
  ASSERT_NE(session_->ownFormWork, nullptr);
  // Static, because the feedback area holds only a pointer to the list and the read goes on
  // waiting after DoldReadEx has returned.
  static const KeyList keys{3, {"PF03", "PF04", "PF05"}};
  MpFeedbackArea f = request("FK", "FKEYS");
  f.keyList = &keys;
  ASSERT_EQ(DoldReadEx(session_, &f, nullptr), 1) << code(f);
  EXPECT_TRUE(completions().empty());
  takeSounds();
  MdRequestNode key{};
  // PF04 lacks flag bit 3, PF05 has bit 7, 0x99 is not in the table: the
  // error tone each time, and nothing completes.
  for (WORD code : {115, 116, 0x99}) {
    key.body.event.x = code;
    MdwRouteRequest(MD_CODE_KEY, &key, session_, nullptr);
    EXPECT_TRUE(completions().empty()) << code;
    EXPECT_FALSE(takeSounds().empty()) << code;
  }
  // 114 has bit 3 without bit 7 and its name is in the caller's list, so this key completes the
  // read. The modifiers, the code and y come back in keyBytes[0], keyBytes[1] and keyValue.
  key.body.event.x = 114;
  key.body.event.modifiers = 0x02;
  key.body.event.y = 0x1234;
  MdwRouteRequest(MD_CODE_KEY, &key, session_, nullptr);
  const DoldCompletion done = one();
  EXPECT_EQ(done.kind, MD_COMPLETION_READ);
  EXPECT_EQ(done.feedbackArea, &f);
  EXPECT_EQ(std::string(f.keyName, 4), "PF03");
  EXPECT_EQ(f.keyBytes[0], 0x02);
  EXPECT_EQ(f.keyBytes[1], 114);
  EXPECT_EQ(f.keyValue, 0x1234);
  EXPECT_EQ(session_->pendingKeyReads, 0);
  EXPECT_EQ(session_->stateFlags & MD_WCT_KEY_READS_PENDING, 0u);
  // A read that waits is cancelled by its caller word with "RC00"; a
  // cancel that matches nothing gives "E2".
  MpFeedbackArea g = request("FK", "FKEYS");
  g.keyList = &keys;
  // Differs from the 0x55 of request(), so the cancel below can only mean this read.
  g.callerWord = 0x99;
  ASSERT_EQ(DoldReadEx(session_, &g, nullptr), 1);
  MpFeedbackArea cancel{};
  cancel.callerWord = 0x99;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0) << code(cancel);
  EXPECT_EQ(std::string(g.keyName, 4), "RC00");
  EXPECT_EQ(session_->pendingKeyReads, 0);
  // The same cancel a second time: the read is gone, so nothing matches any more.
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), -1);
  EXPECT_EQ(code(cancel), "E2");
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

// The default session of SetUp has no WINPFK line. The read is still taken on with 1, and its
// refusal arrives as a completion.
TEST_F(FrameRequests, WithoutWinpfkAFunctionKeyReadCompletesWithCD) {
  static const KeyList keys{1, {"PF03"}};
  MpFeedbackArea f = request("FK", "FW");
  f.keyList = &keys;
  ASSERT_EQ(DoldReadEx(session_, &f, nullptr), 1);
  EXPECT_EQ(one().kind, MD_COMPLETION_READ);
  EXPECT_EQ(code(f), "CD");
  EXPECT_EQ(session_->pendingKeyReads, 0);
}

TEST_F(FrameRequests, MouseEventReadsNeedMouseevtAndWaitUntilCancelled) {
  MpFeedbackArea f = request("ME", "FW");
  ASSERT_EQ(DoldReadEx(session_, &f, nullptr), 1) << code(f);
  EXPECT_EQ(one().kind, MD_COMPLETION_READ);
  EXPECT_EQ(code(f), "F6");
  EXPECT_EQ(session_->stateFlags & MD_WCT_MOUSE_READ_PENDING, 0u);
  close();
  // Opens a second session with the option on, so that the same request now waits instead of being
  // refused.
  open("MOUSEEVT Y\r\n");
  MpFeedbackArea g = request("ME", "FW");
  g.callerWord = 0x42;
  ASSERT_EQ(DoldReadEx(session_, &g, nullptr), 1) << code(g);
  // The start of the read reaches the session window as a posted notice.
  MSG msg{};
  while (PeekMessageA(&msg, session_->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_TRUE(completions().empty());
  EXPECT_EQ(session_->mouseReadWaiting, 1);
  // The session keeps the address of g while the read waits, so g must outlive it.
  EXPECT_EQ(session_->mouseReadFeedback, &g);
  MpFeedbackArea cancel{};
  cancel.callerWord = 0x42;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0) << code(cancel);
  EXPECT_EQ(std::string(g.keyName, 4), "RC00");
  EXPECT_EQ(session_->stateFlags & MD_WCT_MOUSE_READ_PENDING, 0u);
  EXPECT_EQ(session_->mouseReadWaiting, 0);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

TEST_F(FrameRequests, CancelAllMarksTheSessionOrAsksEveryReadingWindow) {
  // The cancel is a posted message and takes effect only when the frame's queue is emptied here.
  auto pump = [&] {
    MSG msg{};
    while (PeekMessageA(&msg, session_->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  };
  PostMessageA(session_->frameWindow, MD_MSG_CANCEL, 0, 0);
  pump();
  EXPECT_NE(session_->stateFlags & MD_WCT_CANCEL_REQUESTED, 0u);
  // Cleared so that the later check can tell that the second cancel did not mark the session.
  session_->stateFlags &= ~MD_WCT_CANCEL_REQUESTED;
  // A window with a pending read gets the cancel: its handler answers
  // (no input runs in it here), and no failure is noted.
  PCT* second = MdfFindPartition(session_, 2);
  // The pending read is only pretended: the window's bit and the session's bit are set by hand,
  // and both are taken back at the end so that closing does not meet a read that does not exist.
  second->stateFlags |= MD_PCT_READ_PENDING;
  session_->stateFlags |= MD_WCT_READS_PENDING;
  MdwSetFailCode(0);
  PostMessageA(session_->frameWindow, MD_MSG_CANCEL, 0, 0);
  pump();
  EXPECT_EQ(MdwGetFailCode(), 0);
  EXPECT_EQ(session_->stateFlags & MD_WCT_CANCEL_REQUESTED, 0u);
  // A window busy with a modal step takes the cancel when the step ends.
  second->busy = 0x01;
  PostMessageA(session_->frameWindow, MD_MSG_CANCEL, 0, 0);
  pump();
  // The cancel is noted as 0x10 beside the 0x01 of the running step, which stays set.
  EXPECT_EQ(second->busy, 0x11);
  second->busy = 0;
  second->stateFlags &= ~MD_PCT_READ_PENDING;
  session_->stateFlags &= ~MD_WCT_READS_PENDING;
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

struct LinkNotice {
  WORD window;
  BYTE links;
  WORD column, line;
};
// The dispatcher is a plain function without a context argument, so the recorder needs a store
// that it can reach by itself.
std::vector<LinkNotice>& notices() {
  static std::vector<LinkNotice> all;
  return all;
}
// Takes the place of the I/O dispatcher and writes down the notices without moving a window. The
// zero reply and return value report success, so the pass goes on to the next window.
LONG recordLinks(WORD, MdRequestNode* node, WCT*, PCT* block) {
  notices().push_back({block->number, node->body.event.detail, node->body.event.length, node->body.event.modifiers});
  node->reply = 0;
  return 0;
}

TEST_F(FrameRequests, LinkedScrollNoticesInMaskOrder) {
  PCT* first = MdfFindPartition(session_, 1);
  first->originColumn = 7;
  first->originLine = 3;
  // Starts at a value other than 0, so the check proves that the call sets it even with no links.
  WORD failed = 9;
  // No links: nothing is sent.
  EXPECT_EQ(MdfNotifyLinkedScroll(first, &failed), 0);
  EXPECT_EQ(failed, 0);
  // Window 2 in the first mask, windows 1 and 2 in the second.
  first->horizontalLinks = 0x40000000;
  // The top bit stands for window 1 and the next for window 2, so 0xC0000000 names both.
  first->verticalLinks = 0xC0000001;  // bit 0: window 32, which does not exist
  const auto io = MdwState().ioDispatch;
  MdwState().ioDispatch = recordLinks;
  notices().clear();
  EXPECT_EQ(MdfNotifyLinkedScroll(first, &failed), 0);
  // Restored before the assertion below, which could leave the test early and keep the recorder
  // installed for later tests.
  MdwState().ioDispatch = io;
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[0].window, 1);
  // 2 marks the vertical mask and 1 the horizontal one. Window 1 is only in the vertical mask;
  // window 2 is in both and gets a single notice with 1 + 2 = 3.
  EXPECT_EQ(notices()[0].links, 2);
  EXPECT_EQ(notices()[1].window, 2);
  EXPECT_EQ(notices()[1].links, 3);
  EXPECT_EQ(notices()[1].column, 7);
  EXPECT_EQ(notices()[1].line, 3);
  // The I/O windows' own dispatcher takes the new origins: the pass
  // reaches every linked window.
  EXPECT_EQ(MdfNotifyLinkedScroll(first, &failed), 0);
  // Window 32 is passed over and does not count as a failure.
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

}  // namespace
}  // namespace forms_test
