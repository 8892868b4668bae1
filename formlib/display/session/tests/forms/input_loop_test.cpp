// The input loop of a read on a session opened through the display API,
// a form wider and longer than its window of 40 x 12 cells: the refresh
// of the current field draws only the cells that changed (pixels painted
// into the rest of the window survive it), the caret's visibility and the
// scroll that follows it, the window scrolled by whole cells when the
// caret passes its right edge (the scroll bar's position and the picture
// shifted by the same cells), the tab key's field change on the last
// field, and the window events: repeat counts, scroll keys, clicks, sizes
// and the notices they post.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "api_session.h"
#include "caret_place.h"
#include "cell_operations.h"
#include "display_api.h"
#include "event_queue.h"
#include "field_refresh.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "io_internal_requests.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "w32user/sound.h"
#include "w32user/testapi.h"
#include "window_events.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// A long field on the first line, two short ones below it; 6-byte control
// parts.
const char kForm[] = R"({"layout": 2, "edition": 9, "columns": 80, "lines": 20, "record": 110,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 70, "kind": 1, "type": 2, "name": "LONG"},
  {"row": 3, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "NAME"},
  {"row": 5, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "CODE"}]})";

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string pixelOf(const std::string& png, LONG x, LONG y) {
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  return withoutBlanks(run("convert '" + png + "' -format '%[fx:int(255*p{" + at + "}.r)],%[fx:int(255*p{" + at +
                           "}.g)],%[fx:int(255*p{" + at + "}.b)]' info:"));
}

class InputLoop : public testing::Test {
 protected:
  static void SetUpTestSuite() { writeForm("LOOPFORM", kForm); }
  void SetUp() override {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("inputloop.wdi", 1, notify_, f, extra());
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    MpFeedbackArea w = feedback();
    record_.assign(110, ' ');
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(code(w), "00");
    ASSERT_EQ(completions(nullptr), 1);
  }
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    DestroyWindow(notify_);
  }
  // More window-information lines of the session.
  virtual std::string extra() { return ""; }
  PCT* window() { return MdfFindPartition(session_, 1); }
  MpFeedbackArea feedback(DWORD callerWord = 0) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, "LOOPFORM", 8);
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.recordName, "@ALLF", 5);
    f.partitionNumber = 1;
    f.callerWord = callerWord;
    return f;
  }
  // A read of every field through the API, its first step run.
  void read(DWORD options = 0) {
    read_ = feedback(0x77);
    read_.optionWord = options;
    ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
    pump();
    ASSERT_TRUE(window()->readFlags & MD_READ_ACCEPTED);
    ASSERT_EQ(window()->currentElement, 1);
  }
  void pump() {
    MSG msg{};
    for (int round = 0; round < 4; ++round) {
      while (PeekMessageA(&msg, session_->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      while (PeekMessageA(&msg, window()->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }
  int completions(DoldCompletion* last) {
    return takeCompletions(notify_, last);
  }
  // Characters typed into the current field's work cells at the cursor,
  // as the key handlers put them, the cursor after them.
  void type(const std::string& text) {
    PCT* io = window();
    std::vector<WORD> codes(text.begin(), text.end());
    CharOpRequest r{};
    r.block = io;
    r.cells = static_cast<MdDisplayCell*>(io->cellBuffer);
    r.fieldCells = io->cellCount;
    r.position = io->cursorIndex;
    r.characters = codes.data();
    r.count = static_cast<WORD>(codes.size());
    r.widthClass = 1;
    CharOpResult result{};
    ASSERT_EQ(MdfPutChars(&r, &result), codes.size());
    io->cursorIndex = static_cast<WORD>(io->cursorIndex + codes.size());
    io->requestFlags |= MD_REQUEST_FIELD_CHANGED | MD_REQUEST_CURSOR_MOVED;
  }
  // An event of the layer through the I/O window's dispatcher.
  void event(WORD eventCode, BYTE kind, BYTE eventClass, WORD key, LONG_PTR x = 1, WORD modifiers = 0) {
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.key.eventCode = eventCode;
    node.body.event.setKindAndClass(kind, eventClass);
    node.body.event.detail = static_cast<BYTE>(key & 0xFF);
    node.body.event.held = static_cast<BYTE>(key >> 8);
    node.body.event.modifiers = modifiers;
    node.body.event.x = x;
    MdfIoDispatch(eventCode, &node, session_, window());
  }
  int queued() { return listLength(session_->pibPools[0].busyList); }
  RECT cellRect(WORD column, WORD line, WORD columns = 1) {
    const MdCellMetrics m = MdwCellMetricsOf(window());
    const POINT p = MdwCellToPixel(m, line - window()->originLine + 1, column - window()->originColumn + 1);
    return RECT{p.x, p.y, p.x + m.width * columns, p.y + m.height};
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::vector<BYTE> record_;
  MpFeedbackArea read_{};
};

TEST_F(InputLoop, TheRefreshDrawsOnlyTheChangedCells) {
  read();
  PCT* io = window();
  ASSERT_NE(io->cellBuffer, nullptr);
  type("HELLO");
  ASSERT_EQ(MdfRefreshField(io), 0);
  EXPECT_EQ(io->requestFlags & (MD_REQUEST_FIELD_CHANGED | MD_REQUEST_CURSOR_MOVED), 0u);
  std::string png = snapshot(io, "loophello");
  EXPECT_EQ(ocrField(io, png, 0, "eng").substr(0, 5), "HELLO");
  // Red painted over the typed cells and over blank cells further on.
  HDC dc = GetDC(io->window);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT typed = cellRect(1, 1, 5), blank = cellRect(21, 1, 5);
  FillRect(dc, &typed, red);
  FillRect(dc, &blank, red);
  DeleteObject(red);
  ReleaseDC(io->window, dc);
  type(" WORLD");
  ASSERT_EQ(MdfRefreshField(io), 0);
  png = snapshot(io, "loopworld");
  const RECT world = cellRect(7, 1, 5);
  const LONG middle = (typed.top + typed.bottom) / 2;
  EXPECT_EQ(pixelOf(png, (typed.left + typed.right) / 2, middle), "255,0,0");
  EXPECT_EQ(pixelOf(png, (blank.left + blank.right) / 2, middle), "255,0,0");
  // The changed cells were filled and drawn again: no red left there, and
  // their text reads back.
  const std::string geometry = std::to_string(world.right - world.left + 8) + "x" +
                               std::to_string(world.bottom - world.top + 8) + "+" + std::to_string(world.left - 4) +
                               "+" + std::to_string(world.top - 4);
  EXPECT_EQ(withoutBlanks(run("convert '" + png + "' -crop " + geometry +
                              " +repage -fill black -opaque black -format '%[fx:maxima.r-maxima.g]' info:")),
            "0");
  const std::string crop = png + ".world.png";
  ASSERT_EQ(std::system(("convert '" + png + "' -crop " + geometry + " +repage -scale 400% -bordercolor white " +
                         "-border 20 '" + crop + "'")
                            .c_str()),
            0);
  EXPECT_EQ(withoutBlanks(run("tesseract '" + crop + "' - --psm 7 -l eng 2>/dev/null")), "WORLD");
  // Nothing changed: nothing drawn, the red stays where the text was.
  io->requestFlags |= MD_REQUEST_FIELD_CHANGED;
  ASSERT_EQ(MdfRefreshField(io), 0);
  EXPECT_EQ(pixelOf(snapshot(io, "loopsame"), (typed.left + typed.right) / 2, middle), "255,0,0");
}

// With option bit 22 the typed run takes the caller's colours of feedback
// bytes 148 to 150, the blank run the field's own.
TEST_F(InputLoop, TypedCharactersTakeTheCallersColours) {
  read(0x00400000);
  PCT* io = window();
  read_.reserved147[1] = 3;     // foreground: colour 3 of the table
  read_.reserved147[2] = 0x03;  // reverse and underline
  read_.reserved147[3] = 0;     // background: the field's own
  const MdIttElement* item = MdfWindowItem(io, 0);
  const MdCellPair* colours = MdfWindowPairs(io, MD_WB_COLOURS) + item->it_abaddr;
  const MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr;
  // The field's own colours (no emphasis saved them).
  ASSERT_FALSE(MdfFieldState(io, 0)->state & MD_FS_COLOURS_SAVED);
  struct {
    BYTE colours[2];
  } own{{colours[0].flags, colours[0].attribute}};
  type("AB");
  ASSERT_EQ(MdfRefreshField(io), 0);
  for (WORD i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(colours[i].flags, 2);
    EXPECT_EQ(colours[i].attribute, own.colours[1]);
    EXPECT_TRUE(states[i].flags & MD_AT_REVERSE);
    EXPECT_TRUE(states[i].attribute & 0x02);
  }
  EXPECT_EQ(colours[2].flags, own.colours[0]);
  EXPECT_EQ(colours[2].attribute, own.colours[1]);
  EXPECT_FALSE(states[2].flags & MD_AT_REVERSE);
  EXPECT_TRUE(MdfWindowItem2(io, 0)->flags & MD_IT2_RECOLOURED);
  // On the screen the typed cells show the colour reversed: its colour
  // fills their background.
  const std::string png = snapshot(io, "looptyped");
  const RECT r = cellRect(1, 1, 2), rest = cellRect(5, 1, 2);
  const COLORREF typed = MdwColour(session_, 2);
  const std::string rgb = std::to_string(GetRValue(typed)) + "," + std::to_string(GetGValue(typed)) + "," +
                          std::to_string(GetBValue(typed));
  EXPECT_EQ(pixelOf(png, r.left + 1, r.top + 1), rgb);
  EXPECT_NE(pixelOf(png, rest.left + 1, rest.top + 1), rgb);
}

TEST_F(InputLoop, CompareCellsFindsTheChangedRunByWholeCharacters) {
  struct Case {
    const char* what;
    const char* before;
    const char* after;
    int doubleAt;  // a double-byte character's first cell in the new cells, -1 none
    BYTE flags;
    int result, first, last;
  } cases[] = {
      {"same", "ABCD", "ABCD", -1, 0, 0, 0, 0},
      {"one cell", "ABCD", "ABXD", -1, 0, 1, 2, 2},
      {"a run", "ABCD", "XBCY", -1, 0, 1, 0, 3},
      {"second half of a double-byte character", "ABCD", "ABCX", 2, 0, 1, 2, 3},
      {"every cell by the field's flag", "ABCD", "ABCD", -1, 0x40, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WORD oldCodes[4], newCodes[4];
    MdCellPair colours[4] = {}, oldStates[4] = {}, newStates[4] = {};
    for (int i = 0; i < 4; ++i) {
      oldCodes[i] = BYTE(c.before[i]);
      newCodes[i] = BYTE(c.after[i]);
      oldStates[i].flags = newStates[i].flags = MD_CELL_START;
    }
    if (c.doubleAt >= 0) {
      oldStates[c.doubleAt].flags = newStates[c.doubleAt].flags = MD_CELL_LEAD;
      oldStates[c.doubleAt + 1].flags = newStates[c.doubleAt + 1].flags = MD_CELL_DOUBLE;
    }
    WORD first = 99, last = 99;
    EXPECT_EQ(MdfCompareCells(oldCodes, colours, oldStates, newCodes, colours, newStates, 4, &first, &last, c.flags),
              c.result);
    if (c.result) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(last, c.last);
    }
  }
}

TEST_F(InputLoop, CaretVisibilityAndTheScrollThatFollowsIt) {
  PCT* io = window();
  ASSERT_EQ(io->visibleColumns, 40);
  struct Case {
    const char* what;
    MdCellPoint origin, position;
    BYTE sessionStep;  // 0: the default steps
    int direction;
    MdCellPoint wanted, scrolled;
  } cases[] = {
      {"inside", {1, 1}, {40, 12}, 0, 0, {1, 1}, {1, 1}},
      {"one past the right edge: a step of 4", {1, 1}, {41, 1}, 0, MD_CARET_OUT_RIGHT, {2, 1}, {5, 1}},
      {"the session's own step", {1, 1}, {41, 1}, 6, MD_CARET_OUT_RIGHT, {2, 1}, {7, 1}},
      {"far right: what it needs", {1, 1}, {78, 1}, 0, MD_CARET_OUT_RIGHT, {39, 1}, {39, 1}},
      {"beyond what the form has", {1, 1}, {80, 1}, 0, MD_CARET_OUT_RIGHT, {41, 1}, {41, 1}},
      {"left of the view, limited by column 1", {3, 1}, {1, 1}, 0, MD_CARET_OUT_LEFT, {1, 1}, {1, 1}},
      {"below: a line", {1, 1}, {5, 13}, 0, MD_CARET_OUT_BELOW, {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session_->scrollStepsEnabled = c.sessionStep != 0;
    session_->horizontalLineStep = c.sessionStep;
    io->originColumn = c.origin.column;
    io->originLine = c.origin.line;
    MdCellPoint wanted{};
    const MdCellSize visible{io->visibleColumns, io->visibleLines};
    EXPECT_EQ(MdfCaretVisibility(io, c.origin, visible, c.position, &wanted, 1), c.direction);
    EXPECT_EQ(wanted.column, c.wanted.column);
    EXPECT_EQ(wanted.line, c.wanted.line);
    if (!c.direction) continue;
    MdfScrollToCaret(io, MdfSessionScrollSteps(session_), c.origin, visible, c.direction, &wanted, 0);
    EXPECT_EQ(wanted.column, c.scrolled.column);
    EXPECT_EQ(wanted.line, c.scrolled.line);
  }
  io->originColumn = io->originLine = 1;
}

// Typing past the right edge: the loop scrolls the window by 4 columns
// after the event, the scroll bar follows, and the picture moves by
// whole cells.
TEST_F(InputLoop, TypingPastTheRightEdgeScrollsByAStep) {
  read();
  PCT* io = window();
  type(std::string(39, 'A'));
  ASSERT_EQ(MdfRefreshField(io), 0);
  const std::string before = snapshot(io, "loopbefore");
  type("B");
  ASSERT_EQ(io->cursorIndex, 40);
  // A key event: the key dispatch enters the character; the loop keeps the
  // caret's character in view.
  event(MD_CODE_KEY, 1, 0, 'B');
  ASSERT_EQ(queued(), 1);
  pump();
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(io->originColumn, 5);
  EXPECT_EQ(io->caretColumn, 41);
  // The bar stands at the view's first column, the new origin.
  EXPECT_EQ(io->firstVisibleColumn, 1);
  EXPECT_EQ(GetScrollPos(session_->clientWindow, SB_HORZ), 5);
  const std::string after = snapshot(io, "loopafter");
  // Columns 5 to 36 before stand at columns 1 to 32 after.
  const MdCellMetrics m = MdwCellMetricsOf(io);
  const std::string size = std::to_string(32 * m.width) + "x" + std::to_string(m.height);
  run("convert '" + before + "' -crop " + size + "+" + std::to_string(4 * m.width) + "+0 +repage '" + before +
      ".crop.png'");
  run("convert '" + after + "' -crop " + size + "+0+0 +repage '" + after + ".crop.png'");
  EXPECT_EQ(run("compare -metric AE '" + before + ".crop.png' '" + after + ".crop.png' null: 2>&1"), "0");
  EXPECT_EQ(completions(nullptr), 0);
}

TEST_F(InputLoop, TabOnTheLastFieldMovesByItemNavigation) {
  read();
  PCT* io = window();
  // The tab key's field change on the last field (its handler sets these).
  io->currentElement = 3;
  io->completionKind = 16;
  io->lastKeyFunction = 89;
  io->readFlags |= MD_READ_STOP;
  ASSERT_EQ(MdfNextField(io), 0);
  io->readFlags &= ~MD_READ_STOP;
  // Navigation kind 3 wraps to the first field; the step after the
  // change is posted and runs.
  EXPECT_EQ(io->currentElement, 1);
  EXPECT_EQ(io->fieldColumn, 1);
  EXPECT_EQ(io->fieldLine, 1);
  pump();
  EXPECT_TRUE(io->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(completions(nullptr), 0);
  // A key that names no field change sounds and stays.
  char sounds[256];
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  io->currentElement = 2;
  io->lastKeyFunction = 1;
  ASSERT_EQ(MdfNextField(io), 0);
  EXPECT_EQ(io->currentElement, 2);
  EXPECT_GT(ZunTestTakeSoundRecord(sounds, sizeof sounds), 0u);
  pump();
}

TEST_F(InputLoop, KeyEventsQueueByTheirRepeatCountAndScrollKeysBecomeScrolls) {
  read();
  struct Case {
    const char* what;
    LONG_PTR repeat;
    int queued;
  } cases[] = {{"three", 3, 3}, {"none", 0, 0}, {"one", 1, 1}};
  // The loop does not wait while the cases count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session_->inputState &= ~MD_INPUT_WAITING;
    event(MD_CODE_KEY, 1, 0, 'X', c.repeat);
    EXPECT_EQ(queued(), c.queued);
    MdfFlushEvents(&session_->pibPools[0], 0);
  }
  // The session's page-up scroll key: a page scroll upwards.
  session_->inputState &= ~MD_INPUT_WAITING;
  session_->scrollKeys[4][0] = 0x21;
  session_->scrollKeys[4][1] = 0;
  event(MD_CODE_KEY, 0, 0, 0x21);
  ASSERT_EQ(queued(), 1);
  MdEventNode taken{};
  ASSERT_EQ(MdfNextEvent(&session_->pibPools[0], &taken), 0);
  WORD eventCode = 0;
  std::memcpy(&eventCode, taken.event + MD_EV_CODE, 2);
  EXPECT_EQ(eventCode, MD_EVENT_SCROLL_PAGE);
  EXPECT_EQ(taken.event[MD_EV_INPUT_KIND], 1);
  // A key-up of another key is dropped; a key code 0 too.
  event(MD_CODE_KEY, 0, 1, 0x41);
  event(MD_CODE_KEY, 0, 0, 0);
  EXPECT_EQ(queued(), 0);
  // With the loop waiting, the key wakes it: the step runs and takes it.
  session_->inputState |= MD_INPUT_WAITING;
  event(MD_CODE_KEY, 1, 0, 'Y');
  EXPECT_EQ(session_->inputState & MD_INPUT_WAITING, 0u);
  pump();
  EXPECT_EQ(queued(), 0);
  EXPECT_TRUE(session_->inputState & MD_INPUT_WAITING);
}

TEST_F(InputLoop, KeysWithoutARunningInputAPageKeyPendingOrDuringAnExchangeAreNotQueued) {
  event(MD_CODE_KEY, 1, 0, 'X', 2);
  EXPECT_EQ(queued(), 0);
  read();
  window()->readFlags |= MD_READ_PAGE_KEY;
  event(MD_CODE_KEY, 1, 0, 'X');
  EXPECT_EQ(queued(), 0);
  window()->readFlags &= ~MD_READ_PAGE_KEY;
  // While a DDE exchange runs in the window keys and clicks sound and are
  // dropped.
  char sounds[256];
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  session_->inputState &= ~MD_INPUT_WAITING;
  session_->dragSelection = 1;
  window()->exchangeRunning = 1;
  event(MD_CODE_KEY, 1, 0, 'X');
  MdRequestNode press{};
  press.keepNode = 1;
  press.body.event.eventWord = MD_MOUSE_DOWN;
  press.body.event.detail = MD_MOUSE_LEFT;
  press.body.event.x = press.body.event.y = 2;
  MdfIoDispatch(MD_CODE_MOUSE, &press, session_, window());
  EXPECT_EQ(queued(), 0);
  EXPECT_GT(ZunTestTakeSoundRecord(sounds, sizeof sounds), 0u);
  window()->exchangeRunning = 0;
  event(MD_CODE_KEY, 1, 0, 'X');
  EXPECT_EQ(queued(), 1);
}

// A double-byte character or an input-method string carries its text in
// a heap block: refused without a running input, the block is freed at
// once; queued, the loop that takes the event frees it.
TEST_F(InputLoop, TextEventsGiveTheirBlocksBack) {
  auto text = [&]() {
    auto* block = static_cast<char*>(MdwHeapAlloc(8));
    std::memcpy(block, "ABC", 4);
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.event.setKindAndClass(MD_KEY_STRING, 2);
    node.body.event.length = 3;
    node.body.event.x = reinterpret_cast<LONG_PTR>(block);
    MdfIoDispatch(MD_CODE_KEY, &node, session_, window());
    return static_cast<void*>(block);
  };
  counters().freed.clear();
  void* refused = text();
  EXPECT_EQ(queued(), 0);
  EXPECT_NE(std::find(counters().freed.begin(), counters().freed.end(), refused), counters().freed.end());
  read();
  session_->inputState |= MD_INPUT_WAITING;
  void* taken = text();
  pump();
  EXPECT_EQ(queued(), 0);
  EXPECT_NE(std::find(counters().freed.begin(), counters().freed.end(), taken), counters().freed.end());
}

// Menus, buttons, scroll bars and timers: queued while the read takes
// input, else refused with the sound; a scroll without input ends silently
// when the second flag word lets scroll bars work without one.
TEST_F(InputLoop, CommandEventsQueueOnlyWhileTheReadTakesInput) {
  char sounds[256];
  struct Case {
    const char* what;
    bool reading;
    WORD code;
    WORD flags2;
    int queued;
    bool sounds;
  } cases[] = {
      {"a menu command without a read", false, MD_CODE_MENU, 0, 0, true},
      {"a scroll without a read", false, MD_CODE_SCROLL_LINE, 0, 0, true},
      {"a scroll without a read, bars free", false, MD_CODE_SCROLL_LINE, MD_FLAGS2_SCROLL_WITHOUT_INPUT, 0, false},
      {"a menu command while reading", true, MD_CODE_MENU, 0, 1, false},
      {"a page scroll while reading", true, MD_CODE_SCROLL_PAGE, 0, 1, false},
  };
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reading && !started) {
      read();
      started = true;
    }
    session_->inputState &= ~MD_INPUT_WAITING;
    const WORD kept = session_->flags2;
    session_->flags2 = static_cast<WORD>(kept | c.flags2);
    ZunTestTakeSoundRecord(sounds, sizeof sounds);
    event(c.code, 1, 0, 0);
    EXPECT_EQ(queued(), c.queued);
    EXPECT_EQ(ZunTestTakeSoundRecord(sounds, sizeof sounds) > 0, c.sounds);
    session_->flags2 = kept;
    MdfFlushEvents(&session_->pibPools[0], 0);
  }
}

// The focus of a read whose caret follows the cursor, in a session that
// keeps the focus on its active window: lost, the field's caret leaves
// with it; gained, the waiting loop is woken at once and brings the caret
// back.
TEST_F(InputLoop, TheCaretFollowsTheFocus) {
  read();
  PCT* io = window();
  io->requestFlags |= MD_REQUEST_FREE_CURSOR;
  session_->inputState |= MD_INPUT_KEEP_FOCUS;
  ASSERT_TRUE(io->caretOn);
  event(MD_CODE_FOCUS, 2, 0, 0);
  EXPECT_FALSE(io->caretOn);
  HWND owner = nullptr;
  RECT caret{};
  BOOL visible = TRUE;
  int kind = 0;
  if (ZunTestGetCaret(&owner, &caret, &visible, &kind)) {
    EXPECT_FALSE(visible);
  }
  BYTE key[MD_EVENT_SIZE] = {};
  key[MD_EV_CODE] = MD_EVENT_KEY;
  ASSERT_EQ(MdfQueueEvent(&session_->pibPools[0], key), 0);
  session_->inputState |= MD_INPUT_WAITING;
  event(MD_CODE_FOCUS, 1, 0, 0);
  EXPECT_TRUE(io->caretOn);
  ASSERT_TRUE(ZunTestGetCaret(&owner, &caret, &visible, &kind));
  EXPECT_EQ(owner, io->window);
  EXPECT_TRUE(visible);
  // The synchronous wake-up ran the loop: the queued key is taken.
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(session_->activeIoWindow, io);
}

TEST_F(InputLoop, MouseCellsAndClicksThatStartInTheWindow) {
  read();
  PCT* io = window();
  const MdCellMetrics m = MdwCellMetricsOf(io);
  auto mouse = [&](BYTE action, LONG x, LONG y, BYTE* record) {
    std::memset(record, 0, MD_EVENT_SIZE);
    record[MD_EV_ACTION] = action;
    record[MD_EV_DETAIL] = MD_MOUSE_LEFT;
    std::memcpy(record + MD_EV_X, &x, 4);
    std::memcpy(record + MD_EV_Y, &y, 4);
    return MdfMouseCell(io, record);
  };
  BYTE r[MD_EVENT_SIZE];
  // A press and release in the window complete a click; the cell and the
  // field under it are filled.
  EXPECT_EQ(mouse(MD_MOUSE_DOWN, 3 * m.width + 1, 2 * (m.height + m.spacing) + 1, r), 0);
  EXPECT_EQ(mouse(MD_MOUSE_UP, 3 * m.width + 1, 2 * (m.height + m.spacing) + 1, r), 1);
  WORD column, line, field, position;
  std::memcpy(&column, r + MD_EV_COLUMN, 2);
  std::memcpy(&line, r + MD_EV_LINE, 2);
  std::memcpy(&field, r + MD_EV_FIELD, 2);
  std::memcpy(&position, r + MD_EV_FIELD_POSITION, 2);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(field, 1);
  EXPECT_EQ(position, 3);
  // Outside the visible cells: column 0, no field.
  mouse(MD_MOUSE_MOVE, 41 * m.width, 1, r);
  std::memcpy(&column, r + MD_EV_COLUMN, 2);
  std::memcpy(&field, r + MD_EV_FIELD, 2);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(field, 0xFFFF);
  // A release without the press in this window completes no click.
  EXPECT_EQ(mouse(MD_MOUSE_UP, 5, 5, r), 0);
}

TEST_F(InputLoop, ResizesSettleTheOriginAndPostTheViewNotice) {
  PCT* io = window();
  const MdCellMetrics m = MdwCellMetricsOf(io);
  auto resize = [&](int columns, int lines) {
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.event.length = static_cast<WORD>(columns * m.width);
    node.body.event.modifiers = static_cast<WORD>(lines * (m.height + m.spacing));
    MdfSizeEvent(io, &node);
  };
  // Wider than the form: the origin goes back to column 1, and a caret
  // noted outside the view counts as shown again.
  io->originColumn = 30;
  io->caretColumn = 5;
  io->caretLine = 1;
  io->readFlags |= MD_READ_CARET_HIDDEN;
  resize(90, 12);
  EXPECT_EQ(io->originColumn, 1);
  EXPECT_EQ(io->visibleColumns, 80);
  EXPECT_FALSE(io->readFlags & MD_READ_CARET_HIDDEN);
  // Narrower again from column 50: the form's end stays shown.
  io->originColumn = 50;
  resize(40, 12);
  EXPECT_EQ(io->originColumn, 41);
  EXPECT_EQ(io->visibleColumns, 40);
  // Kept origin with the notice option: kind 6 with the sizes.
  completions(nullptr);
  io->stateFlags |= MD_PCT_KEEP_ORIGIN;
  session_->sessionOptions |= MD_OPT_VIEW_SIZE_POST;
  resize(60, 12);
  DoldCompletion notice{};
  ASSERT_EQ(completions(&notice), 1);
  EXPECT_EQ(notice.kind, MD_COMPLETION_VIEW_SIZE);
  EXPECT_EQ(notice.dataDword(0), DWORD(reinterpret_cast<ULONG_PTR>(session_->frameWindow)));
  EXPECT_EQ(notice.dataWord(4), 1);
  EXPECT_EQ(notice.dataWord(8), 60);
  EXPECT_EQ(notice.dataWord(10), 12);
  EXPECT_EQ(notice.dataWord(12), 40);
  EXPECT_EQ(notice.dataWord(14), 12);
  EXPECT_EQ(io->originColumn, 41);
  EXPECT_EQ(io->visibleColumns, 40);
  io->stateFlags &= ~MD_PCT_KEEP_ORIGIN;
}

// A mouse-event read ("ME") takes the next button event of the session's
// windows: its 40-byte record with the cell, the window's area, the
// pixels and the position class, inside the window (0) and left of it (7).
class MouseEventRead : public InputLoop {
 protected:
  std::string extra() override { return "MOUSEEVT Y\r\n"; }
};

TEST_F(MouseEventRead, TheRecordOfAClickInsideAndOutsideTheWindow) {
  PCT* io = window();
  const MdCellMetrics m = MdwCellMetricsOf(io);
  const int pitch = m.height + m.spacing;
  struct Case {
    const char* what;
    BYTE action;
    LONG x, y;
    WORD kind, column, row;
    BYTE positionClass;
  } cases[] = {
      {"a press in cell 3 of line 2", MD_MOUSE_DOWN, 2 * m.width + 1, pitch + 1, 1, 3, 2, 0},
      {"a release left of the window", MD_MOUSE_UP, -1, 5, 2, 0, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "ME", 2);
    std::memset(f.formName, ' ', 8);
    std::memset(f.recordName, ' ', 8);
    f.partitionNumber = 1;
    f.callerWord = 0x31;
    BYTE record[40];
    std::memset(record, 0xEE, sizeof record);
    ASSERT_GE(DoldReadEx(session_, &f, record), 0) << code(f);
    pump();
    ASSERT_EQ(session_->mouseReadWaiting, 1);
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.event.eventWord = c.action;
    node.body.event.detail = node.body.event.held = MD_MOUSE_LEFT;
    node.body.event.modifiers = 2;
    node.body.event.x = c.x;
    node.body.event.y = c.y;
    MdfIoDispatch(MD_CODE_MOUSE, &node, session_, io);
    pump();
    DoldCompletion done{};
    ASSERT_EQ(completions(&done), 1);
    EXPECT_EQ(done.kind, MD_COMPLETION_READ);
    EXPECT_EQ(done.feedbackArea, &f);
    MdMouseEventRecord r{};
    std::memcpy(&r, record, sizeof r);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.window, 1);
    EXPECT_EQ(r.column, c.column);
    EXPECT_EQ(r.row, c.row);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 12);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.flags, c.action);
    EXPECT_EQ(r.modifiers, 2);
    EXPECT_EQ(r.modified, 1);
    EXPECT_EQ(r.cellWidth, m.width);
    EXPECT_EQ(r.linePitch, pitch);
    EXPECT_EQ(r.positionClass, c.positionClass);
    EXPECT_EQ(session_->stateFlags & MD_WCT_MOUSE_READ_PENDING, 0u);
    EXPECT_EQ(session_->mouseReadWaiting, 0);
  }
  EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
}

}  // namespace
}  // namespace forms_test

namespace forms_test {
namespace {

// The field-exit edits at the end of a read with the session's edit
// option (EDTSPACE): the blanks squeezed out, a right-justified item
// aligned right; the current field's state put back.
class FieldExitEdits : public InputLoop {
 protected:
  std::string extra() override { return "EDTSPACE Y\r\n"; }
};

TEST_F(FieldExitEdits, AReeditSqueezesAndAlignsTheScopesFields) {
  read();
  PCT* io = window();
  ASSERT_TRUE(session_->flags2 & 0x04);
  MdfWindowItem2(io, 1)->attributes.justify = 0x01;
  const MdIttElement* item = MdfWindowItem(io, 1);
  WORD* codes = MdfWindowCharacters(io) + item->it_abaddr;
  MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr;
  MdDisplayCell cells[8];
  for (MdDisplayCell& c : cells) MdfMakeFiller(&c);
  for (int at : {0, 3}) {
    cells[at].code = at ? 'B' : 'A';
    cells[at].flags = MD_CELL_START;
    cells[at].attribute = 0;
  }
  MdwSplitCells(cells, codes, states, 8);
  const WORD cursor = io->cursorIndex;
  MdfReeditFields(io);
  EXPECT_EQ(io->currentElement, 1);
  EXPECT_EQ(io->cursorIndex, cursor);
  EXPECT_EQ(io->cellCount, 70);
  MdDisplayCell after[8];
  MdwMakeCells(codes, states, after, 8);
  std::string text;
  for (const MdDisplayCell& c : after) text += MdfCellIsEmpty(&c) ? '.' : char(c.code);
  EXPECT_EQ(text, "......AB");
}

// Two I/O windows of one session, the form written to both, a read
// running in each.
class TwoWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() { writeForm("LOOPFORM", kForm); }
  void SetUp() override {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const std::string file = formFolder() + "/twowindows.wdi";
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n";
    DoldPartitionTable table{};
    table.count = 2;
    for (int i = 0; i < 2; ++i) table.partitions[i] = {0x00, 0, 0, 0, 1, WORD(1 + 13 * i), 40, 12, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = 1;
    area.partitionTable = &table;
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify_));
    MpFeedbackArea f{};
    session_ = DoldOpenEx(&area, &f, file.c_str(), nullptr);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    record_.assign(110, ' ');
    for (WORD p = 1; p <= 2; ++p) {
      MpFeedbackArea w = feedback(p, 0);
      ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
      ASSERT_EQ(code(w), "00");
    }
    ASSERT_EQ(completions(nullptr), 2);
    for (WORD p = 1; p <= 2; ++p) {
      reads_[p - 1] = feedback(p, 0x80 + p);
      ASSERT_GE(DoldReadEx(session_, &reads_[p - 1], record_.data()), 0) << code(reads_[p - 1]);
      pump();
      ASSERT_TRUE(window(p)->readFlags & MD_READ_ACCEPTED);
    }
    ASSERT_EQ(session_->activeIoWindow, window(2));
  }
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    DestroyWindow(notify_);
  }
  PCT* window(WORD number) { return MdfFindPartition(session_, number); }
  MpFeedbackArea feedback(WORD partition, DWORD callerWord) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, "LOOPFORM", 8);
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.recordName, "@ALLF", 5);
    f.partitionNumber = partition;
    f.callerWord = callerWord;
    return f;
  }
  void pump() {
    MSG msg{};
    for (int round = 0; round < 4; ++round) {
      while (PeekMessageA(&msg, session_->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      for (WORD p = 1; p <= 2; ++p)
        while (PeekMessageA(&msg, window(p)->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }
  int completions(DoldCompletion* last) {
    return takeCompletions(notify_, last);
  }
  void mouse(WORD number, BYTE action, LONG x, LONG y) {
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.key.eventCode = MD_CODE_MOUSE;
    node.body.event.eventWord = action;
    node.body.event.detail = node.body.event.held = MD_MOUSE_LEFT;
    node.body.event.x = x;
    node.body.event.y = y;
    MdfIoDispatch(MD_CODE_MOUSE, &node, session_, window(number));
  }
  int queued() { return listLength(session_->pibPools[0].busyList); }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::vector<BYTE> record_;
  MpFeedbackArea reads_[2]{};
};

// An event for a window that is not the active one waits in the queue
// until the window becomes active.
TEST_F(TwoWindows, EventsOfAnInactiveWindowWaitForIt) {
  BYTE key[MD_EVENT_SIZE] = {};
  key[MD_EV_CODE] = MD_EVENT_KEY;
  key[MD_EV_KEY] = 'Q';
  ASSERT_EQ(MdfQueueEvent(&session_->pibPools[0], key), 0);
  ASSERT_EQ(MdfPostInputStep(window(1), MD_STEP_WAKE, 0), 0);
  pump();
  EXPECT_EQ(queued(), 1);
  session_->activeIoWindow = window(1);
  ASSERT_EQ(MdfPostInputStep(window(1), MD_STEP_WAKE, 0), 0);
  pump();
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(completions(nullptr), 0);
}

// A click in the window that is not the active one activates it (the
// focus notice of kind 9 names the window that had the input), and the
// click still reaches the input loop, which consumes it.
TEST_F(TwoWindows, AClickActivatesAnInactiveWindowAndReachesTheLoop) {
  session_->inputState |= MD_INPUT_KEEP_FOCUS;
  session_->sessionOptions |= MD_OPT_FOCUS_POST;
  session_->dragSelection = 1;
  session_->dragOff = 0;
  char sounds[512];
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  const MdCellMetrics m = MdwCellMetricsOf(window(1));
  mouse(1, MD_MOUSE_DOWN, 2 * m.width + 1, 1);
  mouse(1, MD_MOUSE_UP, 2 * m.width + 1, 1);
  pump();
  EXPECT_EQ(session_->activeIoWindow, window(1));
  DoldCompletion notice{};
  ASSERT_GE(completions(&notice), 1);
  EXPECT_EQ(notice.kind, MD_COMPLETION_FOCUS_MOVED);
  EXPECT_EQ(notice.dataWord(4), 2);
  // The loop of the window took the click: the caret went to the clicked
  // character of its current field.
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(window(1)->currentElement, 1);
  EXPECT_EQ(window(1)->cursorIndex, 2);
}

// A press in one window and the release in the other complete no click.
TEST_F(TwoWindows, PressInOneWindowAndReleaseInTheOtherIsNoClick) {
  BYTE record[MD_EVENT_SIZE] = {};
  record[MD_EV_DETAIL] = MD_MOUSE_LEFT;
  record[MD_EV_ACTION] = MD_MOUSE_DOWN;
  EXPECT_EQ(MdfMouseCell(window(1), record), 0);
  record[MD_EV_ACTION] = MD_MOUSE_UP;
  EXPECT_EQ(MdfMouseCell(window(2), record), 0);
  record[MD_EV_ACTION] = MD_MOUSE_DOWN;
  EXPECT_EQ(MdfMouseCell(window(2), record), 0);
  record[MD_EV_ACTION] = MD_MOUSE_UP;
  EXPECT_EQ(MdfMouseCell(window(2), record), 1);
}

}  // namespace
}  // namespace forms_test
