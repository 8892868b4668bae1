// The internal requests of an I/O window on a session opened through the
// display API with a form written to its window: a read running in the
// window is cancelled (one read, with its key, or all reads) or ended by
// the session window's close, with the completions judged in the caller's
// loop; the page keys turn the window's page; a frame resize keeps or
// centres the window.
#include <cstdlib>
#include <fstream>

#include "api_session.h"
#include "display_api.h"
#include "event_queue.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "io_internal_requests.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "w32user/caret.h"
#include "w32user/testapi.h"

namespace forms_test {
namespace {

// Two text fields on page 1 and one on page 2, 6-byte control parts.
const char kForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 40,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "NAME"},
  {"row": 2, "col": 1, "len": 6, "kind": 1, "type": 2, "name": "CODE"},
  {"row": 5, "col": 1, "len": 6, "kind": 1, "type": 2, "name": "PAGE2", "page": 2}]})";

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

class InternalRequests : public testing::Test {
 protected:
  static void SetUpTestSuite() { writeForm("IRFORM", kForm); }
  void SetUp() override {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    other_ = CreateWindowExA(0, "STATIC", "other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("internal.wdi", 1, notify_, f);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    // The form shown with its data, as a read's previous write leaves it.
    MpFeedbackArea w{};
    std::memcpy(w.recordKind, "  ", 2);
    std::memset(w.formName, ' ', 8);
    std::memcpy(w.formName, "IRFORM", 6);
    std::memset(w.recordName, ' ', 8);
    std::memcpy(w.recordName, "@ALLF", 5);
    w.partitionNumber = 1;
    record_.assign(40, ' ');
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(code(w), "00");
    ASSERT_EQ(completions(notify_, nullptr), 1);
  }
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    DestroyWindow(notify_);
    DestroyWindow(other_);
  }
  PCT* window() { return MdfFindPartition(session_, 1); }

  // A read running in the window over all its fields, with text typed into
  // the first field.
  void startRead(const char* typed = "TYPED") {
    PCT* io = window();
    std::memset(&read_, 0, sizeof read_);
    read_.callerWord = 0x99;
    io->feedbackArea = &read_;
    io->recordArea = record_.data();
    io->fieldScope = MD_SCOPE_ALL;
    io->requestKind = 1;
    ASSERT_NE(MdfFieldStatesOf(io), nullptr);
    MdfMarkReadFields(io);
    io->readFlags |= MD_READ_ACTIVE;
    io->stateFlags |= MD_PCT_READ_PENDING;
    session_->pendingReads = 1;
    session_->stateFlags |= MD_WCT_READS_PENDING;
    const MdIttElement* item = MdfWindowItem(io, 0);
    WORD* codes = MdfWindowCharacters(io);
    MdCellPair* pairs = MdfWindowPairs(io, MD_WB_STATES);
    for (WORD i = 0; i < 8; ++i) {
      codes[item->it_dbaddr + i] = i < std::strlen(typed) ? BYTE(typed[i]) : ' ';
      pairs[item->it_abaddr + i].flags = MD_CELL_START;
      pairs[item->it_abaddr + i].attribute &= BYTE(~MD_ATTR_FILLER);
    }
    MdfFieldState(io, 0)->state |= MD_FS_CHANGED;
  }
  // Sends an internal request to the window as the frame side does; its reply.
  BYTE send(BYTE requestClass, BYTE operation, BYTE kind = 0, MpFeedbackArea* feedback = nullptr) {
    MdRequestNode* node = MdfGetNode(session_);
    EXPECT_NE(node, nullptr);
    if (!node) return 0xEE;
    node->kind = MD_NODE_REQUEST;
    node->keepNode = 1;
    node->body.key.requestClass = requestClass;
    node->body.key.routing = MD_INTERNAL_SENT;
    node->body.key.op.operation = operation;
    node->body.event.setKindAndClass(kind, 0);
    if (feedback) node->body.request.feedbackArea = feedback;
    MdfIoDispatch(MD_CODE_REQUEST, node, session_, window());
    const BYTE reply = node->reply;
    MdfFreeNode(session_, node);
    return reply;
  }
  // Takes the completions posted to a window, judged as the caller does.
  int completions(HWND to, DoldCompletion* last) {
    return takeCompletions(to, last);
  }
  // Starts a read of all fields through the API.
  MpFeedbackArea readAll(DWORD callerWord) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, "IRFORM", 6);
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.recordName, "@ALLF", 5);
    f.partitionNumber = 1;
    f.callerWord = callerWord;
    EXPECT_GE(DoldReadEx(session_, &f, record_.data()), 0) << code(f);
    return f;
  }
  // Runs the messages of the session's frame and I/O window.
  void pump() {
    MSG msg{};
    for (int round = 0; round < 4; ++round) {
      while (PeekMessageA(&msg, session_->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      while (PeekMessageA(&msg, window()->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }
  std::string field(WORD element, WORD length) {
    return std::string(reinterpret_cast<char*>(record_.data()) + MdfWindowItem2(window(), element)->dataOffset, length);
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  HWND other_ = nullptr;
  std::vector<BYTE> record_;
  MpFeedbackArea read_;
};

TEST_F(InternalRequests, CancelOfOneReadStoresTheFieldsAndPostsNothing) {
  startRead();
  MpFeedbackArea cancel{};
  cancel.callerWord = 0x99;
  EXPECT_EQ(send(0, MD_CANCEL_ONE, 0, &cancel), 0);
  EXPECT_EQ(completions(notify_, nullptr), 0);
  EXPECT_EQ(field(0, 8), "TYPED   ");
  EXPECT_EQ(std::string(read_.keyName, 4), "RC00");
  EXPECT_FALSE(window()->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(session_->pendingReads, 0);
  EXPECT_FALSE(session_->stateFlags & MD_WCT_READS_PENDING);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

TEST_F(InternalRequests, CancelWithAKeyNoTableHoldsRepliesOneAndTheReadGoesOn) {
  startRead();
  MpFeedbackArea cancel{};
  cancel.optionWord = 0x80;
  for (const WORD key : {0, 42}) {
    cancel.cancelKeyNumber = key;
    EXPECT_EQ(send(0, MD_CANCEL_ONE, 0, &cancel), 1) << key;
    EXPECT_TRUE(window()->readFlags & MD_READ_ACTIVE);
  }
  EXPECT_EQ(completions(notify_, nullptr), 0);
  EXPECT_EQ(field(0, 8), "        ");
}

TEST_F(InternalRequests, CancelOfAllReadsPostsTheCompletion) {
  startRead();
  EXPECT_EQ(send(0, MD_CANCEL_ALL), 0);
  DoldCompletion c{};
  EXPECT_EQ(completions(notify_, &c), 1);
  EXPECT_EQ(c.kind, MD_COMPLETION_READ);
  EXPECT_EQ(c.feedbackArea, &read_);
  EXPECT_EQ(c.callerWord, 0x99u);
  EXPECT_EQ(code(read_), "5A");
  EXPECT_EQ(std::string(read_.keyName, 4), "RC00");
  EXPECT_EQ(read_.dataStored, ' ');
}

// The close of the session window ends the read with "MC00"; the
// completion goes to the window at feedback 92 when one is named.
TEST_F(InternalRequests, CloseEndsTheReadToTheNamedWindow) {
  for (const bool named : {false, true}) {
    startRead();
    read_.notifyWindow = named ? static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(other_)) : 0;
    send(3, MD_OP_CLOSE_INPUT);
    DoldCompletion c{};
    EXPECT_EQ(completions(named ? other_ : notify_, &c), 1) << named;
    EXPECT_EQ(completions(named ? notify_ : other_, nullptr), 0) << named;
    EXPECT_EQ(std::string(read_.keyName, 4), "MC00");
    EXPECT_EQ(c.feedbackArea, &read_);
  }
}

TEST_F(InternalRequests, PageKeysTurnThePageUntilTheEnds) {
  PCT* io = window();
  ASSERT_TRUE(IsWindowVisible(io->window));
  ASSERT_EQ(io->pageCount, 2);
  ASSERT_EQ(io->currentPage, 1);
  EXPECT_EQ(send(3, MD_OP_PAGE_KEY, 1), 1);  // the first key on page 1
  EXPECT_EQ(send(3, MD_OP_PAGE_KEY, 0), 2);
  EXPECT_EQ(io->currentPage, 2);
  EXPECT_EQ(send(3, MD_OP_PAGE_KEY, 0), 1);  // the second key on the last page
  EXPECT_EQ(send(3, MD_OP_PAGE_KEY, 1), 2);
  EXPECT_EQ(io->currentPage, 1);
  // A page key that arrived while the window reads ends the read with "PG00".
  startRead();
  io->readFlags |= MD_READ_PAGE_KEY | MD_READ_PAGE_SECOND;
  EXPECT_EQ(send(3, MD_OP_PAGE_KEY, 0), 3);
  DoldCompletion c{};
  EXPECT_EQ(completions(notify_, &c), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "PG00");
  EXPECT_EQ(code(read_), "00");
  EXPECT_EQ(read_.dataStored, 'N');
  EXPECT_FALSE(io->readFlags & MD_READ_PAGE_KEY);
}

// A frame resize keeps the window's size; set to be centred it is centred
// in the frame's client area at the form's size.
TEST_F(InternalRequests, FrameResizeKeepsOrCentresTheWindow) {
  PCT* io = window();
  for (const bool centred : {false, true}) {
    session_->windowInfo->switches[MD_SW_CENTERING] = centred ? 'Y' : 'N';
    RECT before{}, after{};
    GetWindowRect(io->window, &before);
    MdRequestNode* node = MdfGetNode(session_);
    ASSERT_NE(node, nullptr);
    node->kind = MD_NODE_REQUEST;
    node->keepNode = 1;
    node->body.key.requestClass = 3;
    node->body.key.routing = MD_INTERNAL_SENT;
    node->body.key.op.operation = MD_OP_FRAME_RESIZED;
    node->body.event.eventWord = 20;
    node->body.event.detail = 6;
    MdfIoDispatch(MD_CODE_REQUEST, node, session_, io);
    EXPECT_EQ(node->reply, 0) << centred;
    MdfFreeNode(session_, node);
    GetWindowRect(io->window, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << centred;
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << centred;
    if (centred) {
      RECT client{};
      GetClientRect(session_->clientWindow, &client);
      POINT origin{after.left, after.top};
      ScreenToClient(session_->clientWindow, &origin);
      const LONG width = after.right - after.left;
      EXPECT_LE(std::abs((client.right - width) / 2 - origin.x), 1) << client.right << " " << width;
    }
  }
}

// Reads through the API: those the scope step refuses complete at once
// with its code; a read of all fields takes its first input step and runs
// until it is cancelled.
TEST_F(InternalRequests, ReadsThroughTheApi) {
  struct Case {
    const char* name;
    char scope;
    const char* code;
  } cases[] = {{"NOSUCH", 0, "24"}, {"NAME", 'R', "25"}};
  for (const Case& c : cases) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, "IRFORM", 6);
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.recordName, c.name, std::strlen(c.name));
    f.scope = c.scope;
    f.partitionNumber = 1;
    f.callerWord = 0x55;
    ASSERT_GE(DoldReadEx(session_, &f, record_.data()), 0) << code(f);
    DoldCompletion done{};
    EXPECT_EQ(completions(notify_, &done), 1) << c.name;
    EXPECT_EQ(done.kind, MD_COMPLETION_READ);
    EXPECT_EQ(code(f), c.code) << c.name;
    EXPECT_EQ(session_->pendingReads, 0);
  }
  MpFeedbackArea f{};
  std::memcpy(f.recordKind, "  ", 2);
  std::memset(f.formName, ' ', 8);
  std::memcpy(f.formName, "IRFORM", 6);
  std::memset(f.recordName, ' ', 8);
  std::memcpy(f.recordName, "@ALLF", 5);
  f.partitionNumber = 1;
  f.callerWord = 0x56;
  ASSERT_GE(DoldReadEx(session_, &f, record_.data()), 0) << code(f);
  pump();  // the first input step
  EXPECT_EQ(completions(notify_, nullptr), 0);
  PCT* io = window();
  EXPECT_TRUE(io->readFlags & MD_READ_ACCEPTED);
  EXPECT_TRUE(session_->inputState & 0x08);
  EXPECT_TRUE(io->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(io->currentElement, 1);
  EXPECT_TRUE(MdfTakesInput(io, 0));
  // The caret stands in the first input field.
  HWND owner = nullptr;
  RECT caret{};
  BOOL visible = FALSE;
  int caretKind = 0;
  ASSERT_TRUE(ZunTestGetCaret(&owner, &caret, &visible, &caretKind));
  EXPECT_EQ(owner, io->window);
  EXPECT_TRUE(visible);
  EXPECT_LT(caret.left, LONG(io->cellWidth) * 8);
  EXPECT_LT(caret.top, LONG(io->cellHeight + io->lineSpacing));
  MpFeedbackArea cancel{};
  cancel.callerWord = 0x56;
  // The cancel with the read's caller word reaches the window's cancel of
  // one read: the read ends without a completion.
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0);
  EXPECT_EQ(code(cancel), "00");
  EXPECT_FALSE(io->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(session_->pendingReads, 0);
  EXPECT_EQ(std::string(f.keyName, 4), "RC00");
  EXPECT_EQ(completions(notify_, nullptr), 0);
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
  // The end of the read hides the caret.
  visible = TRUE;
  if (ZunTestGetCaret(&owner, &caret, &visible, &caretKind)) EXPECT_FALSE(visible);
}

// The session's own ends of a running read: the close of the session
// window ("MC00") and the asynchronous cancel of every read ("RC00", "5A"),
// each with its completion.
TEST_F(InternalRequests, CloseAndAsynchronousCancelEndARunningRead) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    const char* key;
    const char* code;
  } cases[] = {{"close", WM_SYSCOMMAND, SC_CLOSE, "MC00", "00"}, {"cancel all", MD_MSG_CANCEL, 0, "RC00", "5A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpFeedbackArea f = readAll(0x57);
    ASSERT_TRUE(window()->readFlags & MD_READ_ACTIVE);
    PostMessageA(session_->frameWindow, c.message, c.wParam, 0);
    pump();
    DoldCompletion done{};
    ASSERT_EQ(completions(notify_, &done), 1);
    EXPECT_EQ(done.feedbackArea, &f);
    EXPECT_EQ(std::string(f.keyName, 4), c.key);
    EXPECT_EQ(code(f), c.code);
    EXPECT_EQ(session_->pendingReads, 0);
    EXPECT_FALSE(window()->readFlags & MD_READ_ACTIVE);
  }
}

// An item read ("RW") of a field whose caret letter is "I" ends at once:
// "DC" with key number 125, the field's item as the one read.
TEST_F(InternalRequests, CaretLetterIEndsTheReadAtOnce) {
  writeForm("IRITEMS", R"({"layout": 1, "edition": 6, "columns": 30, "lines": 8, "record": 16, "h28": 8,
    "fields": true, "entries": [{"row": 1, "col": 1, "len": 5, "kind": 1, "type": 2},
    {"row": 2, "col": 1, "len": 5, "kind": 1, "type": 2}], "partitions": [{"io": [0, 1], "const": []}]})");
  MpFeedbackArea f{};
  std::memcpy(f.recordKind, "RW", 2);
  std::memset(f.formName, ' ', 8);
  std::memcpy(f.formName, "IRITEMS", 7);
  std::memset(f.recordName, ' ', 8);
  f.partitionNumber = 1;
  f.fieldNumber = 2;
  f.callerWord = 0x58;
  std::string record = "   ALPHA I BETA ";
  ASSERT_GE(DoldReadEx(session_, &f, record.data()), 0) << code(f);
  DoldCompletion done{};
  ASSERT_EQ(completions(notify_, &done), 1) << code(f);
  EXPECT_EQ(done.kind, MD_COMPLETION_READ);
  EXPECT_EQ(code(f), "DC");
  EXPECT_EQ(f.keyBytes[1], 125);
  EXPECT_EQ(f.dataStored, 'N');
  EXPECT_EQ(record, "   ALPHA I BETA ");
  EXPECT_EQ(session_->pendingReads, 0);
}

// The caret marks of a linked window: class byte 0 clears the mark and
// repaints its rectangle, bit 0 repaints with the mark kept, other values
// leave it.
TEST_F(InternalRequests, CaretMarksAreRepaintedOrCleared) {
  PCT* io = window();
  struct Case {
    BYTE kind, how;
    WORD column, line;  // the marks after the request
  } cases[] = {{0x01, 0x01, 5, 3}, {0x01, 0x02, 5, 3}, {0x01, 0x00, 0, 3}, {0x02, 0x00, 5, 0}, {0x03, 0x00, 0, 0}};
  for (const Case& c : cases) {
    io->linkedColumn = 5;
    io->linkedLine = 3;
    MdRequestNode* node = MdfGetNode(session_);
    ASSERT_NE(node, nullptr);
    node->kind = MD_NODE_REQUEST;
    node->keepNode = 1;
    node->body.key.requestClass = 3;
    node->body.key.routing = MD_INTERNAL_SENT;
    node->body.key.op.operation = MD_OP_REPAINT_MARKS;
    node->body.event.setKindAndClass(c.kind, c.how);
    MdfIoDispatch(MD_CODE_REQUEST, node, session_, io);
    EXPECT_EQ(node->reply, 0);
    MdfFreeNode(session_, node);
    EXPECT_EQ(io->linkedColumn, c.column) << int(c.kind) << " " << int(c.how);
    EXPECT_EQ(io->linkedLine, c.line) << int(c.kind) << " " << int(c.how);
  }
}

// The input step: a cancel of every read that came while none was pending
// ends the next read at its first step ("RC00", "5A"); the events queued
// for a running read are taken out and consumed, the read going on.
TEST_F(InternalRequests, InputStepEndsARequestedEndAndConsumesEvents) {
  PostMessageA(session_->frameWindow, MD_MSG_CANCEL, 0, 0);
  pump();
  ASSERT_NE(session_->stateFlags & MD_WCT_CANCEL_REQUESTED, 0u);
  MpFeedbackArea f = readAll(0x59);
  EXPECT_EQ(completions(notify_, nullptr), 0);  // the step has not run yet
  pump();
  DoldCompletion done{};
  ASSERT_EQ(completions(notify_, &done), 1);
  EXPECT_EQ(done.feedbackArea, &f);
  EXPECT_EQ(std::string(f.keyName, 4), "RC00");
  EXPECT_EQ(code(f), "5A");
  EXPECT_EQ(session_->stateFlags & MD_WCT_CANCEL_REQUESTED, 0u);
  EXPECT_EQ(session_->pendingReads, 0);

  MpFeedbackArea g = readAll(0x5A);
  pump();
  BYTE key[MD_EVENT_SIZE] = {};
  key[MD_EV_CODE] = MD_EVENT_KEY;
  key[MD_EV_KEY] = 'Q';
  ASSERT_EQ(MdfQueueEvent(&session_->pibPools[0], key), 0);
  ASSERT_EQ(MdfPostInputStep(window(), MD_STEP_WAKE, 0), 0);
  pump();
  EXPECT_EQ(session_->pibPools[0].busyList.first, nullptr);
  EXPECT_TRUE(window()->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(completions(notify_, nullptr), 0);
  MpFeedbackArea cancel{};
  cancel.callerWord = 0x5A;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0);
  EXPECT_EQ(std::string(g.keyName, 4), "RC00");
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

TEST_F(InternalRequests, UnknownOperationsAreRefused) { EXPECT_EQ(send(3, 77), MD_REPLY_REFUSED); }

// A linked window's new origin: a shown window keeps it, shows what is
// left of the form from it and moves its scroll bar there; a window that
// is not shown only takes it; an axis the kind byte does not name stays.
TEST_F(InternalRequests, NewOriginIsKeptShownOrNot) {
  PCT* io = window();
  ASSERT_TRUE(IsWindowVisible(io->window));
  struct Case {
    bool shown;
    BYTE kind;  // bit 0 the line, bit 1 the column
    WORD line, column;
    WORD originLine, originColumn, visibleLines;
  } cases[] = {
      {true, 0x01, 3, 9, 3, 1, 10},   // the line alone: lines 3 to 12 shown
      {true, 0x03, 5, 2, 5, 2, 8},
      {true, 0x01, 40, 1, 12, 2, 1},  // past the form: its last line
      {false, 0x03, 4, 6, 4, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " " + std::to_string(c.column));
    if (!c.shown) ShowWindow(io->window, SW_HIDE);
    MdRequestNode* node = MdfGetNode(session_);
    ASSERT_NE(node, nullptr);
    node->kind = MD_NODE_REQUEST;
    node->keepNode = 1;
    node->body.key.requestClass = 3;
    node->body.key.routing = MD_INTERNAL_SENT;
    node->body.key.op.operation = MD_OP_SET_ORIGIN;
    node->body.event.setKindAndClass(c.kind, 0);
    node->body.event.modifiers = c.line;
    node->body.event.length = c.column;
    MdfIoDispatch(MD_CODE_REQUEST, node, session_, io);
    EXPECT_EQ(node->reply, 0);
    MdfFreeNode(session_, node);
    EXPECT_EQ(io->originLine, c.originLine);
    EXPECT_EQ(io->originColumn, c.originColumn);
    if (c.shown) {
      EXPECT_EQ(io->visibleLines, c.visibleLines);
      EXPECT_EQ(GetScrollPos(session_->clientWindow, SB_VERT), c.originLine);
    }
  }
  ShowWindow(io->window, SW_SHOW);
}

}  // namespace
}  // namespace forms_test
