// Range selection, copy, cut, delete and paste on a written form with a
// read running in its window: events built as the window events queue
// them are handed to the selection's steps; the inverted runs are judged
// against the picture before with the runs' rectangles negated by
// ImageMagick, the copied text through iconv.
#include "range_selection.h"
#include "record_text.h"

#include <array>
#include <fstream>

#include "api_session.h"
#include "caret_place.h"
#include "clipboard_edit.h"
#include "display_api.h"
#include "event_queue.h"
#include "forms_fixture.h"
#include "navigation.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "w32base/testapi.h"
#include "w32user/testapi.h"
#include "window_events.h"
#include "window_form.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// Five text fields with 3-byte parts before their data.
const char kForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 12, "record": 65, "h28": 8,
 "fields": true, "entries": [
  {"row": 2, "col": 3, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 20, "len": 10, "kind": 1, "type": 2},
  {"row": 3, "col": 3, "len": 14, "kind": 1, "type": 2},
  {"row": 4, "col": 3, "len": 8, "kind": 1, "type": 2},
  {"row": 6, "col": 3, "len": 8, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2, 3, 4], "const": []}]})";
const size_t kLengths[] = {10, 10, 14, 8, 8};
// The same fields in two block windows: lines 1 to 4 and 5 to 12.
const char kBlockForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 65, "h28": 8,
 "fields": true, "entries": [
  {"row": 2, "col": 3, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 20, "len": 10, "kind": 1, "type": 2},
  {"row": 3, "col": 3, "len": 14, "kind": 1, "type": 2},
  {"row": 4, "col": 3, "len": 8, "kind": 1, "type": 2},
  {"row": 6, "col": 3, "len": 8, "kind": 1, "type": 2}],
 "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 4, "cols": 40},
            {"index": 1, "type": 2, "line": 5, "col": 1, "lines": 8, "cols": 40}],
 "partitions": [{"io": [0, 1, 2, 3, 4], "const": []}]})";
// Two blocks side by side on a form longer than the window: the right one
// follows the left one's vertical scroll.
const char kTallSideForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 60, "record": 65, "h28": 8,
 "fields": true, "entries": [
  {"row": 2, "col": 3, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 22, "len": 10, "kind": 1, "type": 2},
  {"row": 3, "col": 3, "len": 14, "kind": 1, "type": 2},
  {"row": 3, "col": 22, "len": 8, "kind": 1, "type": 2},
  {"row": 6, "col": 3, "len": 8, "kind": 1, "type": 2}],
 "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 60, "cols": 20},
            {"index": 1, "type": 2, "line": 1, "col": 21, "lines": 60, "cols": 20}],
 "partitions": [{"io": [0, 1, 2, 3, 4], "const": []}]})";
// Fields in two block windows side by side: columns 1 to 20 and 21 to 40.
const char kSideForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 65, "h28": 8,
 "fields": true, "entries": [
  {"row": 2, "col": 3, "len": 10, "kind": 1, "type": 2},
  {"row": 2, "col": 22, "len": 10, "kind": 1, "type": 2},
  {"row": 3, "col": 3, "len": 14, "kind": 1, "type": 2},
  {"row": 3, "col": 22, "len": 8, "kind": 1, "type": 2},
  {"row": 6, "col": 3, "len": 8, "kind": 1, "type": 2}],
 "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 12, "cols": 20},
            {"index": 1, "type": 2, "line": 1, "col": 21, "lines": 12, "cols": 20}],
 "partitions": [{"io": [0, 1, 2, 3, 4], "const": []}]})";

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Text through iconv, via a file of the form folder.
using Event = std::array<BYTE, MD_EVENT_SIZE>;
void putWord(Event& e, int at, WORD w) { std::memcpy(e.data() + at, &w, 2); }
void putLong(Event& e, int at, LONG v) { std::memcpy(e.data() + at, &v, 4); }

Event keyEvent(WORD key, BYTE shift, BYTE kind = MD_KEY_FUNCTION) {
  Event e{};
  putWord(e, MD_EV_CODE, MD_EVENT_KEY);
  e[MD_EV_INPUT_KIND] = kind;
  putWord(e, MD_EV_KEY, key);
  e[MD_EV_MODIFIERS] = shift;
  return e;
}
Event timerEvent() {
  Event e{};
  putWord(e, MD_EV_CODE, MD_EVENT_TIMER);
  putWord(e, MD_EV_COMMAND, MD_RS_TIMER_ID);
  return e;
}

struct Cell {
  WORD column, line;
};
// A run of cells: its first and last cell.
struct CellRun {
  Cell from, to;
};

class RangeSelection : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");
    ASSERT_NE(held, nullptr);
    writeForm("RSELFRM", kForm);
    writeForm("RSELBLK", kBlockForm);
    writeForm("RSELSIDE", kSideForm);
    writeForm("RSELTALL", kTallSideForm);
  }
  void TearDown() override { close(); }

  void open(BYTE codeType, const std::string& options, const std::vector<std::string>& data) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("selection.wdi", codeType, notify_, f, options);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    record_.clear();
    for (size_t i = 0; i < 5; ++i) {
      std::string d = i < data.size() ? data[i] : "";
      d.resize(kLengths[i], ' ');
      record_ += "   " + d;
    }
    MpFeedbackArea w{};
    std::memcpy(w.recordKind, "  ", 2);
    std::memset(w.formName, ' ', 8);
    std::memcpy(w.formName, form_.data(), form_.size());
    std::memset(w.recordName, ' ', 6);
    w.partitionNumber = 1;
    w.scope = 'A';
    w.fieldNumber = 9999;
    DoldWriteEx(session_, &w, record_.data());
    MSG msg{};
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c);
    }
    ASSERT_EQ(code(w), "00");
    // A read of every field runs in the window, with a free cursor.
    PCT* io = window();
    io->recordArea = record_.data();
    io->requestKind = 1;
    io->fieldScope = MD_SCOPE_ALL;
    ASSERT_NE(MdfFieldStatesOf(io), nullptr);
    MdfMarkReadFields(io);
    io->readFlags |= MD_READ_ACTIVE;
    io->currentElement = 0;
    ASSERT_GE(MdfUpdateIoWindow(io, 0, -1, nullptr, 0), 0);
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      if (PCT* w = window()) {
        if (w->rangeSelection.flags & MD_RS_ACTIVE) MdfEndSelection(w, 1);
        w->recordArea = nullptr;
        w->cellBuffer = nullptr;
        w->cellBufferSize = 0;
      }
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  PCT* window() { return MdfFindPartition(session_, 1); }

  LONG step(Event e) { return MdfSelectionKeyStep(session_, window(), e.data()); }
  // What the input loop does when its queue empties.
  void settle() {
    ASSERT_EQ(MdfRestoreSelectionCaret(window()), 0);
    ASSERT_EQ(MdfDrawSelection(window()), 0);
  }
  // A selection begun at a cell by the selection key.
  void beginAt(Cell c) {
    window()->caretColumn = c.column;
    window()->caretLine = c.line;
    ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
    ASSERT_TRUE(window()->rangeSelection.flags & MD_RS_ACTIVE);
  }
  void press(WORD key, BYTE shift, int times) {
    for (int i = 0; i < times; ++i) ASSERT_EQ(step(keyEvent(key, shift)), 1) << key;
  }
  // The middle of a cell in the window's pixels.
  POINT pixelOf(Cell c) {
    const MdCellMetrics m = MdwCellMetricsOf(window());
    POINT p = MdwCellToPixel(m, c.line - window()->originLine + 1, c.column - window()->originColumn + 1);
    return POINT{p.x + m.width / 2, p.y + m.height / 2};
  }
  Event mouse(BYTE action, Cell c, POINT at, BYTE shift = 0) {
    Event e{};
    putWord(e, MD_EV_CODE, MD_EVENT_MOUSE);
    e[MD_EV_ACTION] = action;
    e[MD_EV_DETAIL] = action == MD_RS_MOUSE_MOVE ? 0 : 1;
    putWord(e, MD_EV_LINE, c.line);
    putWord(e, MD_EV_COLUMN, c.column);
    putLong(e, MD_EV_X, at.x);
    putLong(e, MD_EV_Y, at.y);
    e[MD_EV_MODIFIERS] = shift;
    return e;
  }
  Event mouseAt(BYTE action, Cell c) { return mouse(action, c, pixelOf(c)); }

  // The picture before with each run's cells (and their line spacing)
  // negated, compared with the picture now: the differing pixels.
  std::string differenceFromNegated(const std::string& before, const std::string& now,
                                    const std::vector<CellRun>& runs) {
    const MdCellMetrics m = MdwCellMetricsOf(window());
    std::string regions;
    for (const CellRun& r : runs) {
      const int x = (r.from.column - 1) * m.width, y = (r.from.line - 1) * (m.height + m.spacing);
      const int w = (r.to.column - r.from.column + 1) * m.width;
      const int h = (r.to.line - r.from.line + 1) * (m.height + m.spacing);
      regions += " -region " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                 std::to_string(y) + " -negate +region";
    }
    const std::string expected = before + ".expected.png";
    EXPECT_EQ(std::system(("convert '" + before + "'" + regions + " '" + expected + "'").c_str()), 0);
    return withoutBlanks(run("compare -metric AE '" + expected + "' '" + now + "' null: 2>&1"));
  }

  // The clipboard's data of a format as bytes up to its terminator.
  std::string clipboard(UINT format) {
    std::string out;
    if (!OpenClipboard(session_->frameWindow)) return out;
    if (HANDLE h = GetClipboardData(format)) {
      const auto* p = static_cast<const char*>(GlobalLock(h));
      const size_t size = GlobalSize(h);
      if (format == CF_UNICODETEXT)
        for (size_t i = 0; i + 1 < size && (p[i] || p[i + 1]); i += 2) out.append(p + i, 2);
      else
        for (size_t i = 0; i < size && p[i]; ++i) out += p[i];
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }
  void putClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(session_->frameWindow));
    EmptyClipboard();
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    std::memcpy(GlobalLock(g), text.data(), text.size());
    GlobalUnlock(g);
    ASSERT_NE(SetClipboardData(CF_TEXT, g), nullptr);
    CloseClipboard();
  }
  // The field buffer's text of an element (its cells' low bytes).
  std::string fieldText(WORD element) {
    const MdIttElement* item = MdfWindowItem(window(), element);
    const WORD* codes = MdfWindowCharacters(window()) + item->it_abaddr;
    const MdCellPair* states = MdfWindowPairs(window(), MD_WB_STATES) + item->it_abaddr;
    std::string out;
    for (WORD i = 0; i < MdfWindowItem2(window(), element)->cells; ++i)
      out += (states[i].attribute & MD_ATTR_FILLER) || !codes[i] ? ' ' : char(codes[i] & 0xFF);
    return out;
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::string record_;
  std::string form_ = "RSELFRM";
};

// Keyboard selections of one, two and three runs: the window shows the
// runs inverted, and ending the selection restores the picture.
TEST_F(RangeSelection, KeyboardSelectionsShowTheirRunsInverted) {
  struct Case {
    const char* what;
    Cell start;
    int down, right;
    std::vector<CellRun> runs;
  } cases[] = {
      {"inside one line", {3, 2}, 0, 5, {{{3, 2}, {7, 2}}}},
      {"from the area's first column", {1, 2}, 4, 4, {{{1, 2}, {40, 5}}, {{1, 6}, {4, 6}}}},
      {"from inside a line", {5, 2}, 4, 0, {{{5, 2}, {40, 2}}, {{1, 3}, {40, 5}}, {{1, 6}, {4, 6}}}},
  };
  open(1, "", {"ABCDEFGHIJ", "KLMNOPQRST", "", "SECRET", ""});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = snapshot(window(), "selbefore" + std::to_string(n));
    beginAt(c.start);
    press(MD_KEY_DOWN, 2, c.down);
    press(MD_KEY_RIGHT, 2, c.right);
    settle();
    EXPECT_EQ(window()->rangeSelection.runCount, c.runs.size());
    const std::string now = snapshot(window(), "selnow" + std::to_string(n));
    EXPECT_EQ(differenceFromNegated(before, now, c.runs), "0");
    // The selection key again ends it and takes the inversion away.
    ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
    EXPECT_FALSE(window()->rangeSelection.flags & MD_RS_ACTIVE);
    const std::string after = snapshot(window(), "selafter" + std::to_string(n));
    EXPECT_EQ(differenceFromNegated(before, after, {}), "0");
    ++n;
  }
}

// Moves of the end at the area's edges, and the selection key twice.
TEST_F(RangeSelection, EndMovesStopOrWrapAtTheAreasEdges) {
  open(1, "KEYDEF /SLCTMODE/HOME+C\r\n", {"ABCDEFGHIJ"});
  PCT* io = window();
  const auto& s = io->rangeSelection;
  // Shift+Left at the first column goes to the previous line's last one.
  beginAt({1, 3});
  press(MD_KEY_LEFT, 2, 1);
  EXPECT_EQ(s.endColumn, 40);
  EXPECT_EQ(s.endLine, 2);
  EXPECT_TRUE(s.flags & MD_RS_EXTENDED);
  // Ctrl+Shift+Home to the area's top, Ctrl+Shift+End past its bottom.
  press(MD_KEY_HOME, 6, 1);
  EXPECT_EQ(s.endColumn, 1);
  EXPECT_EQ(s.endLine, 1);
  press(MD_KEY_LEFT, 2, 1);  // stops at the area's first cell
  EXPECT_EQ(s.endColumn, 1);
  press(MD_KEY_END, 6, 1);
  EXPECT_EQ(s.endColumn, 41);
  EXPECT_EQ(s.endLine, 12);
  press(MD_KEY_DOWN, 2, 1);
  EXPECT_EQ(s.endLine, 12);
  ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  // The selection key twice: begun and ended without extent.
  beginAt({5, 5});
  EXPECT_FALSE(s.flags & MD_RS_EXTENDED);
  ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  EXPECT_EQ(s.runs, nullptr);
  // Without a selection and with a current field, Shift+Right begins none.
  io->currentElement = 1;
  EXPECT_EQ(step(keyEvent(MD_KEY_RIGHT, 2)), 1);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  // Keys the selection does not use go on to the key dispatch.
  EXPECT_EQ(step(keyEvent('A', 0, MD_KEY_CHARACTER)), 0);
  EXPECT_EQ(step(keyEvent(MD_KEY_RIGHT, 0)), 0);
  // The key that the window information assigns the selection key to.
  EXPECT_EQ(step(keyEvent(MD_KEY_HOME, 4)), 1);
  EXPECT_TRUE(s.flags & MD_RS_ACTIVE);
  EXPECT_EQ(step(keyEvent(MD_KEY_HOME, 4)), 1);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
}

// A drag: a move of less than a cell begins nothing, one beyond it
// selects from the press; a click without drag ends the selection.
TEST_F(RangeSelection, DragBeyondOneCellSelectsAndAClickEndsIt) {
  open(1, "", {"ABCDEFGHIJ"});
  PCT* io = window();
  const auto& s = io->rangeSelection;
  const std::string before = snapshot(io, "dragbefore");
  const POINT p = pixelOf({3, 2});
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_DOWN, {3, 2}, p)), 0);  // the click goes on to the mouse handling
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_MOVE, {3, 2}, POINT{p.x + 2, p.y + 1})), 0);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  EXPECT_EQ(step(mouseAt(MD_RS_MOUSE_MOVE, {8, 2})), 1);
  EXPECT_TRUE(s.flags & MD_RS_ACTIVE);
  EXPECT_TRUE(s.flags & MD_RS_EXTENDED);
  EXPECT_EQ(step(mouseAt(MD_RS_MOUSE_UP, {8, 2})), 1);
  EXPECT_TRUE(s.flags & MD_RS_ACTIVE);  // an extended selection stays
  settle();
  EXPECT_EQ(differenceFromNegated(before, snapshot(io, "dragnow"), {{{3, 2}, {7, 2}}}), "0");
  // A shift-click moves the end.
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_DOWN, {5, 3}, pixelOf({5, 3}), 2)), 1);
  EXPECT_EQ(s.endColumn, 5);
  EXPECT_EQ(s.endLine, 3);
  // A click without drag: down collapses, up ends.
  EXPECT_EQ(step(mouseAt(MD_RS_MOUSE_DOWN, {10, 4})), 1);
  EXPECT_FALSE(s.flags & MD_RS_EXTENDED);
  EXPECT_EQ(step(mouseAt(MD_RS_MOUSE_UP, {10, 4})), 1);
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  EXPECT_EQ(differenceFromNegated(before, snapshot(io, "dragafter"), {}), "0");
}

// Held below the window, the drag moves the end one line per tick of the
// 500 ms timer on the test clock (the first tick arms it).
TEST_F(RangeSelection, HeldBelowTheWindowTheEndFollowsTheTimer) {
  open(1, "", {"ABCDEFGHIJ"});
  PCT* io = window();
  const auto& s = io->rangeSelection;
  ZunTestSetClock(1700000000000LL);
  RECT client{};
  GetClientRect(io->window, &client);
  const POINT p = pixelOf({3, 2});
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_DOWN, {3, 2}, p)), 0);
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_MOVE, {0, 0}, POINT{p.x, client.bottom + 5})), 1);
  EXPECT_TRUE(s.flags & MD_RS_TIMER);
  EXPECT_EQ(s.endLine, 3);  // one step at once
  auto tick = [&]() {
    MSG msg{};
    bool got = false;
    while (PeekMessageA(&msg, io->window, WM_TIMER, WM_TIMER, PM_REMOVE))
      if (msg.wParam == MD_RS_TIMER_ID) got = true;
    return got;
  };
  // The test clock runs on from where it was set: a margin for the
  // milliseconds the test itself takes.
  ZunTestAdvanceClock(400);
  EXPECT_FALSE(tick());
  ZunTestAdvanceClock(100);
  ASSERT_TRUE(tick());
  EXPECT_EQ(step(timerEvent()), 1);  // arms
  EXPECT_EQ(s.endLine, 3);
  for (WORD line = 4; line <= 6; ++line) {
    ZunTestAdvanceClock(500);
    ASSERT_TRUE(tick());
    EXPECT_EQ(step(timerEvent()), 1);
    EXPECT_EQ(s.endLine, line);
  }
  // Back inside, the timer stops.
  EXPECT_EQ(step(mouseAt(MD_RS_MOUSE_MOVE, {6, 3})), 1);
  EXPECT_FALSE(s.flags & MD_RS_TIMER);
  ZunTestRealClock();
}

// Ctrl+C: the screen's text of the selection as CF_TEXT (Shift-JIS read
// through iconv), with CR LF between its lines under the line-break
// option and without them run together; a protected field gives blanks.
TEST_F(RangeSelection, CopyPutsTheScreensTextOnTheClipboard) {
  const std::string kanji = iconvOf("UTF-8", "CP932", "日本語テキスト");
  ASSERT_EQ(kanji.size(), 14u);
  struct Case {
    const char* options;
    const char* between;
  } cases[] = {{"WINEDIT R\r\n", "\r\n"}, {"WINEDIT Y\r\n", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    open(1, c.options, {"ABCDEFGHIJ", "KLMNOPQRST", kanji, "SECRET", ""});
    PCT* io = window();
    // The fourth field protected: the second attribute byte's bit 0 of its cells.
    const MdIttElement* item = MdfWindowItem(io, 3);
    MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr;
    for (int i = 0; i < 8; ++i) states[i].attribute |= MD_AT_HIDDEN;
    MdfProjectField(io, 3);
    beginAt({3, 2});
    press(MD_KEY_DOWN, 2, 2);
    press(MD_KEY_RIGHT, 2, 8);  // to column 11 of line 4
    ASSERT_EQ(step(keyEvent('C', 4, MD_KEY_CHARACTER)), 1);
    EXPECT_FALSE(io->rangeSelection.flags & MD_RS_ACTIVE);  // copy ends it
    const std::string text = iconvOf("CP932", "UTF-8", clipboard(CF_TEXT));
    const std::string line2 = "ABCDEFGHIJ" + std::string(7, ' ') + "KLMNOPQRST" + std::string(11, ' ');
    const std::string line3 = "  日本語テキスト" + std::string(24, ' ');
    EXPECT_EQ(text, line2 + c.between + line3 + c.between + std::string(10, ' '));
    close();
  }
}

// A field that shows a placeholder copies the session's placeholder
// characters; a cut inside the current field works on its own cells.
TEST_F(RangeSelection, PlaceholdersCopyAndTheCurrentFieldCuts) {
  open(1, "", {"ABCDEFGHIJ", "", "", "", "XYZ"});
  PCT* io = window();
  session_->placeholderSingle = '*';
  MdfFieldState(io, 4)->flags = MD_FF_PLACEHOLDER | MD_FF_PLACEHOLDER_SHOWN;
  beginAt({3, 6});
  press(MD_KEY_RIGHT, 2, 4);
  ASSERT_EQ(step(keyEvent('C', 4, MD_KEY_CHARACTER)), 1);
  EXPECT_EQ(clipboard(CF_TEXT), "****");
  // The first field current, its cells the read's.
  std::vector<MdDisplayCell> cells(10);
  for (int i = 0; i < 10; ++i) cells[i] = MdDisplayCell{MD_CELL_START, 0, WORD('A' + i)};
  io->cellBuffer = cells.data();
  io->cellCount = 10;
  io->cursorIndex = 9;
  io->fieldKind = 1;
  io->currentElement = 1;
  io->fieldColumn = 3;
  io->fieldLine = 2;
  io->currentElement = 0;
  beginAt({4, 2});
  io->currentElement = 1;
  press(MD_KEY_RIGHT, 2, 2);
  ASSERT_EQ(step(keyEvent('X', 4, MD_KEY_CHARACTER)), 1);
  EXPECT_EQ(clipboard(CF_TEXT), "BC");
  std::string shown;
  for (const MdDisplayCell& cell : cells) shown += (cell.attribute & MD_ATTR_FILLER) ? ' ' : char(cell.code);
  EXPECT_EQ(shown, "ADEFGHIJ  ");
  EXPECT_EQ(io->cursorIndex, 1);
  EXPECT_TRUE(io->requestFlags & MD_REQUEST_CURSOR_MOVED);
  EXPECT_FALSE(io->readFlags & MD_READ_STOP);  // the input stays in the field
  io->cellBuffer = nullptr;
}

// Unicode sessions copy CF_UNICODETEXT.
TEST_F(RangeSelection, UnicodeSessionsCopyUtf16) {
  open(16, "", {"ABCDEFGHIJ", "", "日本語"});
  beginAt({3, 3});
  press(MD_KEY_RIGHT, 6, 1);  // past the field's text
  ASSERT_EQ(step(keyEvent(MD_KEY_COPY, 0)), 1);
  EXPECT_EQ(iconvOf("UTF-16LE", "UTF-8", clipboard(CF_UNICODETEXT)), "日本語");
}

// Ctrl+X inside one field cuts; Delete across two fields deletes nothing.
TEST_F(RangeSelection, CutInsideOneFieldAndNothingAcrossTwo) {
  open(1, "", {"ABCDEFGHIJ", "KLMNOPQRST"});
  PCT* io = window();
  beginAt({5, 2});
  press(MD_KEY_RIGHT, 2, 3);
  ASSERT_EQ(step(keyEvent('X', 4, MD_KEY_CHARACTER)), 1);
  EXPECT_EQ(clipboard(CF_TEXT), "CDE");
  EXPECT_EQ(fieldText(0), "ABFGHIJ   ");
  EXPECT_FALSE(io->rangeSelection.flags & MD_RS_ACTIVE);
  // The input moves to the field that changed.
  EXPECT_EQ(io->targetField, 0);
  EXPECT_EQ(io->completionKind, 32);
  EXPECT_TRUE(io->readFlags & MD_READ_STOP);
  EXPECT_TRUE(MdfFieldState(io, 0)->state & MD_FS_CHANGED);
  // Across two fields.
  io->readFlags &= ~MD_READ_STOP;
  beginAt({5, 2});
  press(MD_KEY_RIGHT, 2, 18);
  ASSERT_EQ(step(keyEvent(MD_KEY_DELETE, 0)), 1);
  EXPECT_EQ(fieldText(0), "ABFGHIJ   ");
  EXPECT_EQ(fieldText(1), "KLMNOPQRST");
  EXPECT_FALSE(io->readFlags & MD_READ_STOP);
}

// Paste into the current field: cut at its length, a straddling
// double-byte character dropped whole, a placeholder replaced, nothing
// during a selection.
TEST_F(RangeSelection, PasteEntersTheClipboardTextAsTyped) {
  open(1, "", {});
  PCT* io = window();
  const std::string kanji = iconvOf("UTF-8", "CP932", "日");
  struct Case {
    const char* what;
    std::string text;
    Event key;
    bool placeholder;
    std::string field;
    BYTE insert = 0;
  } cases[] = {
      {"longer than the field", "ABCDEFGHIJKL", keyEvent('V', 4, MD_KEY_CHARACTER), false, "ABCDEFGH"},
      {"straddling", "ABCDEFG" + kanji, keyEvent(MD_KEY_INSERT, 2), false, "ABCDEFG "},
      {"double-byte inside", "AB" + kanji + "C", keyEvent(MD_KEY_PASTE, 0), false, "AB" + kanji + "C   "},
      {"over a placeholder", "XY", keyEvent('V', 4, MD_KEY_CHARACTER), true, "XY      "},
      {"over a placeholder in insert mode", "XY", keyEvent('V', 4, MD_KEY_CHARACTER), true, "XY      ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MdDisplayCell> cells(8);
    for (auto& cell : cells) cell = MdDisplayCell{MD_CELL_START, 0, c.placeholder ? WORD('_') : WORD(0)};
    if (!c.placeholder)
      for (auto& cell : cells) MdfMakeFiller(&cell);
    io->cellBuffer = cells.data();
    io->cellBufferSize = DWORD(cells.size() * sizeof(MdDisplayCell));
    io->cellCount = 8;
    io->cursorIndex = 0;
    io->fieldKind = 1;
    io->currentElement = 5;
    MdFieldState* state = MdfFieldState(io, 4);
    state->flags = c.placeholder ? BYTE(MD_FF_FIRST_CLEARS | MD_FF_PLACEHOLDER) : 0;
    session_->insertMode = c.insert;
    putClipboard(c.text);
    Event key = c.key;
    ASSERT_EQ(MdfClipboardKey(io, key.data()), 1);
    std::string shown;
    for (const MdDisplayCell& cell : cells)
      shown += (cell.attribute & MD_ATTR_FILLER) || !cell.code ? ' ' : char(cell.code);
    EXPECT_EQ(shown, c.field);
    EXPECT_EQ(io->cursorIndex, c.field.find_last_not_of(' ') + 1);
    io->cellBuffer = nullptr;
  }
  // During a selection Ctrl+V is taken and does nothing.
  std::vector<MdDisplayCell> cells(8);
  for (auto& cell : cells) MdfMakeFiller(&cell);
  io->cellBuffer = cells.data();
  io->cursorIndex = 0;
  io->currentElement = 0;
  beginAt({3, 6});
  io->currentElement = 5;
  putClipboard("PASTE");
  Event key = keyEvent('V', 4, MD_KEY_CHARACTER);
  EXPECT_EQ(MdfClipboardKey(io, key.data()), 1);
  for (const MdDisplayCell& cell : cells) EXPECT_TRUE(cell.attribute & MD_ATTR_FILLER);
  io->cellBuffer = nullptr;
  // Other keys are no paste events.
  Event other = keyEvent('V', 0, MD_KEY_CHARACTER);
  EXPECT_EQ(MdfClipboardKey(io, other.data()), 0);
}

// The paste in a Unicode session takes CF_UNICODETEXT; in a VUD session
// a copied double-byte text comes back into a field as the same cells.
TEST_F(RangeSelection, PasteInUnicodeAndVudSessions) {
  struct Case {
    const char* what;
    BYTE codeType;
  } cases[] = {{"Unicode", 16}, {"VUD", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool vud = c.codeType == 3;
    const std::string text = vud ? vudOf(iconvOf("UTF-8", "CP932", "日本")) : "日本";
    ASSERT_FALSE(text.empty());
    open(c.codeType, "", {"", "", text});
    PCT* io = window();
    // The written field copied as the session's clipboard text.
    beginAt({3, 3});
    press(MD_KEY_RIGHT, 2, 2);  // a double-width character a step
    ASSERT_EQ(step(keyEvent(MD_KEY_COPY, 0)), 1);
    const std::string copied = clipboard(vud ? CF_TEXT : CF_UNICODETEXT);
    EXPECT_EQ(iconvOf(vud ? "CP932" : "UTF-16LE", "UTF-8", copied), "日本");
    // Pasted into the last field.
    std::vector<MdDisplayCell> cells(8);
    for (auto& cell : cells) MdfMakeFiller(&cell);
    io->cellBuffer = cells.data();
    io->cellBufferSize = DWORD(cells.size() * sizeof(MdDisplayCell));
    io->cellCount = 8;
    io->cursorIndex = 0;
    io->fieldKind = 1;
    io->currentElement = 5;
    MdfFieldState(io, 4)->flags = 0;
    Event key = keyEvent('V', 4, MD_KEY_CHARACTER);
    ASSERT_EQ(MdfClipboardKey(io, key.data()), 1);
    EXPECT_EQ(io->cursorIndex, 4);
    // The cells hold what the written field's cells hold.
    const MdIttElement* item = MdfWindowItem(io, 2);
    const WORD* codes = MdfWindowCharacters(io) + item->it_abaddr;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(cells[i].code, codes[i]) << i;
      EXPECT_EQ(cells[i].flags & MD_CELL_LEAD, i % 2 ? MD_CELL_DOUBLE : MD_CELL_LEAD) << i;
    }
    io->cellBuffer = nullptr;
    io->currentElement = 0;
    close();
  }
}

// The menu's copy and paste commands: copy is enabled while a selection
// has extent, copies and ends it; paste enters the text.
TEST_F(RangeSelection, MenuCommandsCopyAndPaste) {
  open(1, "", {"ABCDEFGHIJ"});
  PCT* io = window();
  MdMenuRecord menu{};
  ASSERT_EQ(MdwBuildMenu(session_, nullptr, 0, &menu, 0, 0), 0);
  io->menuRecord = &menu;
  const WORD copy = menu.specialCommands[MD_MENU_COPY_KIND - MD_MENU_SPECIAL_FIRST];
  const WORD paste = menu.specialCommands[MD_MENU_PASTE_KIND - MD_MENU_SPECIAL_FIRST];
  auto command = [](WORD id) {
    Event e{};
    putWord(e, MD_EV_CODE, MD_EVENT_MENU);
    putWord(e, MD_EV_COMMAND, id);
    return e;
  };
  auto greyed = [&](WORD id) { return (GetMenuState(menu.bar, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  EXPECT_TRUE(greyed(copy));
  beginAt({3, 2});
  press(MD_KEY_RIGHT, 2, 3);
  settle();
  EXPECT_FALSE(greyed(copy));
  EXPECT_EQ(step(command(WORD(copy + 50))), 0);  // no menu item: the menu handling's
  EXPECT_EQ(step(command(copy)), 1);
  EXPECT_EQ(clipboard(CF_TEXT), "ABC");
  EXPECT_FALSE(io->rangeSelection.flags & MD_RS_ACTIVE);
  EXPECT_TRUE(greyed(copy));
  EXPECT_FALSE(greyed(paste));
  std::vector<MdDisplayCell> cells(8);
  for (auto& cell : cells) MdfMakeFiller(&cell);
  io->cellBuffer = cells.data();
  io->cellCount = 8;
  io->cursorIndex = 0;
  io->fieldKind = 1;
  io->currentElement = 5;
  Event e = command(paste);
  ASSERT_EQ(MdfClipboardKey(io, e.data()), 1);
  EXPECT_EQ(cells[0].code, 'A');
  EXPECT_EQ(cells[2].code, 'C');
  EXPECT_EQ(io->cursorIndex, 3);
  e = command(copy);
  EXPECT_EQ(MdfClipboardKey(io, e.data()), 0);
  io->cellBuffer = nullptr;
  io->menuRecord = nullptr;
  MdwDestroyMenus(&menu);
}

// A repaint of the window, whole or of a part that crosses the runs,
// inverts a live selection again over the text it draws; once the
// selection ends, a repaint shows the picture as it was.
TEST_F(RangeSelection, ARepaintShowsALiveSelectionInverted) {
  open(1, "", {"ABCDEFGHIJ", "KLMNOPQRST", "", "SECRET", ""});
  PCT* io = window();
  const MdCellMetrics m = MdwCellMetricsOf(io);
  const int pitch = m.height + m.spacing;
  const std::string before = snapshot(io, "repaintbefore");
  beginAt({5, 2});
  press(MD_KEY_DOWN, 2, 4);
  settle();
  const std::vector<CellRect> runs = {{5, 2, 40, 2}, {1, 3, 40, 5}, {1, 6, 4, 6}};
  struct Case {
    const char* what;
    bool whole;
    RECT part;
  } cases[] = {
      {"the whole window", true, {}},
      {"a part across the runs", false, {3 * m.width + 2, pitch + 3, 10 * m.width + 5, 4 * pitch + 1}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(InvalidateRect(io->window, c.whole ? nullptr : &c.part, TRUE));
    ASSERT_TRUE(UpdateWindow(io->window));
    const std::string now = snapshot(io, "repaintnow" + std::to_string(n++));
    EXPECT_EQ(negatedDifference(io, before, now, runs), "0");
  }
  ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
  EXPECT_EQ(io->selections[1].first, nullptr);
  ASSERT_TRUE(InvalidateRect(io->window, nullptr, TRUE));
  ASSERT_TRUE(UpdateWindow(io->window));
  EXPECT_EQ(negatedDifference(io, before, snapshot(io, "repaintafter"), {}), "0");
}

// The window information's option byte (SLCTCTLSFT): with its bit 0 the
// selection leaves Ctrl+Shift with Home, End and the keys 211 and 212 to
// the key dispatch; other keys, and every key without it, stay its own.
TEST_F(RangeSelection, TheOptionByteLeavesCtrlShiftHomeAndEndToTheKeys) {
  struct Key {
    WORD code;
    BYTE shift;
    LONG withBit, without;  // taken with the option's bit 0, and without
  };
  // 211 and 212 move nothing: taken by no selection either way.
  const Key keys[] = {{MD_KEY_HOME, 6, 0, 1}, {MD_KEY_END, 6, 0, 1}, {211, 6, 0, 0},         {212, 6, 0, 0},
                      {MD_KEY_HOME, 2, 1, 1}, {MD_KEY_END, 2, 1, 1}, {MD_KEY_LEFT, 6, 1, 1}, {MD_KEY_RIGHT, 6, 1, 1}};
  struct Option {
    const char* text;
    bool bit;
  } options[] = {{"SLCTCTLSFT Y\r\n", true}, {"SLCTCTLSFT N\r\n", false}, {"", false}};
  for (const Option& o : options) {
    SCOPED_TRACE(o.text);
    open(1, o.text, {"ABCDEFGHIJ"});
    const MdWindowInfo* info = session_->windowInfo;
    EXPECT_EQ(info->optionByteInForce, o.text[0] ? 1 : 0);
    for (const Key& k : keys) {
      SCOPED_TRACE(k.code);
      beginAt({5, 3});
      EXPECT_EQ(step(keyEvent(k.code, k.shift)), o.bit ? k.withBit : k.without);
      ASSERT_EQ(MdfEndSelection(window(), 1), 0);
    }
    close();
  }
}

// In a window with block windows the selection keeps the current block's
// area (its moves stop at the block's last line) and inverts its runs in
// that block's window; a press in another block makes that block current
// and its area the selection's, and a drag there selects in it (its
// repaint shows the run again, Ctrl+C copies it).
TEST_F(RangeSelection, BlockWindowsKeepTheSelectionInTheirArea) {
  form_ = "RSELBLK";
  open(1, "", {"ABCDEFGHIJ", "KLMNOPQRST", "", "SECRET", "WXYZ"});
  PCT* io = window();
  std::vector<PCT*> blocks;
  for (MdListLinks* l = io->blocks.first; l; l = l->next) blocks.push_back(reinterpret_cast<PCT*>(l));
  ASSERT_EQ(blocks.size(), 2u);
  const auto& s = io->rangeSelection;
  const std::string upper = snapshot(blocks[0], "blockupper"), lower = snapshot(blocks[1], "blocklower");
  // The keyboard in the upper block: Shift+Down stops at its last line.
  auto caretOwner = [] {
    HWND owner = nullptr;
    RECT at{};
    BOOL visible = FALSE;
    int kind = 0;
    EXPECT_TRUE(ZunTestGetCaret(&owner, &at, &visible, &kind));
    return owner;
  };
  beginAt({3, 3});
  EXPECT_EQ(io->currentBlock, blocks[0]);
  EXPECT_EQ(s.lastLine, 4);
  EXPECT_EQ(caretOwner(), blocks[0]->window);  // the selection caret stands in the block
  press(MD_KEY_DOWN, 2, 3);
  EXPECT_EQ(s.endLine, 4);
  settle();
  EXPECT_EQ(negatedDifference(blocks[0], upper, snapshot(blocks[0], "blockupperrun"), {{3, 3, 40, 3}, {1, 4, 2, 4}}),
            "0");
  // A press in the lower block collapses the selection and takes the lower
  // block's area; the point does not move.
  const MdCellMetrics m = MdwCellMetricsOf(io);
  auto inLower = [&](BYTE action, Cell c) {
    POINT p = MdwCellToPixel(m, c.line - blocks[1]->originLine + 1, c.column - blocks[1]->originColumn + 1);
    return mouse(action, c, POINT{p.x + m.width / 2, p.y + m.height / 2});
  };
  EXPECT_EQ(step(inLower(MD_RS_MOUSE_DOWN, {4, 6})), 1);
  EXPECT_EQ(io->currentBlock, blocks[1]);
  EXPECT_EQ(caretOwner(), blocks[1]->window);
  EXPECT_EQ(s.firstLine, 5);
  EXPECT_EQ(s.lastLine, 12);
  EXPECT_FALSE(s.flags & MD_RS_EXTENDED);
  EXPECT_EQ(s.endLine, 4);
  settle();
  EXPECT_EQ(negatedDifference(blocks[0], upper, snapshot(blocks[0], "blockupperdone"), {}), "0");
  // A drag in the lower block selects there from the press.
  EXPECT_EQ(step(inLower(MD_RS_MOUSE_MOVE, {6, 6})), 1);
  EXPECT_TRUE(s.flags & MD_RS_EXTENDED);
  EXPECT_EQ(step(inLower(MD_RS_MOUSE_UP, {6, 6})), 1);
  settle();
  EXPECT_EQ(negatedDifference(blocks[1], lower, snapshot(blocks[1], "blocklowerrun"), {{4, 6, 5, 6}}), "0");
  // The block's repaint inverts the run again.
  ASSERT_TRUE(InvalidateRect(blocks[1]->window, nullptr, TRUE));
  ASSERT_TRUE(UpdateWindow(blocks[1]->window));
  EXPECT_EQ(negatedDifference(blocks[1], lower, snapshot(blocks[1], "blocklowerpaint"), {{4, 6, 5, 6}}), "0");
  ASSERT_TRUE(InvalidateRect(io->window, nullptr, TRUE));
  ASSERT_TRUE(UpdateWindow(io->window));
  EXPECT_EQ(negatedDifference(blocks[1], lower, snapshot(blocks[1], "blockiopaint"), {{4, 6, 5, 6}}), "0");
  EXPECT_EQ(step(keyEvent('C', 4, MD_KEY_CHARACTER)), 1);
  EXPECT_EQ(clipboard(CF_TEXT), "XY");
  // A drag begun in the upper block takes its area again; held below the
  // block (inside the I/O window) it runs the auto-scroll timer.
  EXPECT_FALSE(s.flags & MD_RS_ACTIVE);
  ASSERT_EQ(step(mouse(MD_RS_MOUSE_DOWN, {3, 2}, pixelOf({3, 2}))), 0);
  ASSERT_EQ(step(mouseAt(MD_RS_MOUSE_MOVE, {6, 2})), 1);
  EXPECT_EQ(io->currentBlock, blocks[0]);
  EXPECT_EQ(s.lastLine, 4);
  RECT upperClient{};
  ASSERT_TRUE(GetClientRect(blocks[0]->window, &upperClient));
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_MOVE, {0, 0}, POINT{pixelOf({3, 2}).x, upperClient.bottom + 5})), 1);
  EXPECT_TRUE(s.flags & MD_RS_TIMER);
  EXPECT_EQ(s.endLine, 3);
}

// A block narrower than the form: the runs end at the block's last column
// and the next line's run begins at its first, and the copied text holds
// the block's columns only, with a line break between its lines.
TEST_F(RangeSelection, ANarrowBlockSelectsAndCopiesItsColumnsOnly) {
  form_ = "RSELSIDE";
  open(1, "WINEDIT R\r\n", {"ABCDEFGHIJ", "KLMNOPQRST", "MNOPQRSTUVWXYZ", "SECRET", "WXYZ"});
  PCT* io = window();
  PCT* left = reinterpret_cast<PCT*>(io->blocks.first);
  ASSERT_NE(left, nullptr);
  const std::string before = snapshot(left, "sidebefore");
  beginAt({5, 2});
  EXPECT_EQ(io->currentBlock, left);
  EXPECT_EQ(io->rangeSelection.lastColumn, 20);
  press(MD_KEY_DOWN, 2, 1);
  settle();
  EXPECT_EQ(negatedDifference(left, before, snapshot(left, "sidenow"), {{5, 2, 20, 2}, {1, 3, 4, 3}}), "0");
  EXPECT_EQ(step(keyEvent('C', 4, MD_KEY_CHARACTER)), 1);
  EXPECT_EQ(clipboard(CF_TEXT), "CDEFGHIJ        \r\n  MN");
}

// In a block, the end below its last visible line scrolls the block and
// the block linked beside it; a press in the other block leaves the views
// as they are, and the end of the selection scrolls both back.
// (The layout gives block windows their whole areas, so the views are cut
// to five lines here.)
TEST_F(RangeSelection, ABlocksViewFollowsTheEndWithItsLinkedBlock) {
  form_ = "RSELTALL";
  open(1, "", {"ABCDEFGHIJ"});
  PCT* io = window();
  PCT* left = reinterpret_cast<PCT*>(io->blocks.first);
  ASSERT_NE(left, nullptr);
  PCT* right = reinterpret_cast<PCT*>(left->links.next);
  ASSERT_NE(right, nullptr);
  // The blocks' windows hold their whole areas: their views are made to
  // show five lines, as a window smaller than its blocks shows them.
  const WORD visible = 5;
  left->visibleLines = right->visibleLines = visible;
  ASSERT_EQ(left->originLine, 1);
  ASSERT_EQ(right->originLine, 1);
  beginAt({3, 2});
  EXPECT_EQ(io->currentBlock, left);
  press(MD_KEY_DOWN, 2, visible);
  EXPECT_EQ(io->rangeSelection.endLine, visible + 2);
  EXPECT_GT(left->originLine, 1);
  EXPECT_LT(io->rangeSelection.endLine, left->originLine + visible);
  const WORD scrolled = left->originLine;
  EXPECT_EQ(right->originLine, scrolled);
  // A press in the right block takes its area; the views stay as they are
  // until the selection ends, then each block goes back to its start.
  EXPECT_EQ(step(mouse(MD_RS_MOUSE_DOWN, {25, scrolled}, POINT{4, 4})), 1);
  EXPECT_EQ(io->currentBlock, right);
  EXPECT_EQ(left->originLine, scrolled);
  ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
  EXPECT_EQ(left->originLine, 1);
  EXPECT_EQ(right->originLine, 1);
}

// The focus of a window with a live selection: lost, the selection caret
// is destroyed at the end; while another window of the thread owns a caret
// the selection's moves leave that caret alone; gained, the narrow caret
// is made again at the end, right-aligned in the last column when the end
// lies past it.
TEST_F(RangeSelection, TheSelectionCaretGoesAndComesBackWithTheFocus) {
  struct Case {
    const char* what;
    WORD key;
    int times;
    WORD endColumn;
    bool rightAligned;
  } cases[] = {
      {"inside a line", MD_KEY_RIGHT, 3, 6, false},
      {"past the last column", MD_KEY_END, 1, 41, true},
  };
  open(1, "", {"ABCDEFGHIJ"});
  PCT* io = window();
  session_->activeIoWindow = io;
  const MdCellMetrics m = MdwCellMetricsOf(io);
  auto focus = [&](BYTE kind) {
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.event.setKindAndClass(kind, 0);
    MdfFocusEvent(io, &node);
  };
  HWND owner = nullptr;
  RECT at{};
  BOOL visible = FALSE;
  int shape = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beginAt({3, 2});
    press(c.key, 2, c.times);
    settle();
    ASSERT_EQ(io->rangeSelection.endColumn, c.endColumn);
    ASSERT_TRUE(ZunTestGetCaret(&owner, &at, &visible, &shape));
    EXPECT_EQ(owner, io->window);
    focus(2);
    EXPECT_FALSE(ZunTestGetCaret(&owner, &at, &visible, &shape));
    // Another window takes the thread's caret; the end moves meanwhile.
    ASSERT_TRUE(CreateCaret(notify_, nullptr, 2, 5));
    ASSERT_TRUE(SetCaretPos(7, 7));
    press(MD_KEY_LEFT, 2, 1);
    press(c.key == MD_KEY_END ? MD_KEY_END : MD_KEY_RIGHT, 2, 1);
    settle();
    ASSERT_TRUE(ZunTestGetCaret(&owner, &at, &visible, &shape));
    EXPECT_EQ(owner, notify_);
    EXPECT_EQ(at.left, 7);
    EXPECT_EQ(at.top, 7);
    focus(1);
    ASSERT_TRUE(ZunTestGetCaret(&owner, &at, &visible, &shape));
    EXPECT_EQ(owner, io->window);
    EXPECT_TRUE(visible);
    EXPECT_EQ(io->draw.caretKind, c.rightAligned ? 131 : 3);
    const WORD column = std::min<WORD>(c.endColumn, 40);
    const POINT cell = MdwCellToPixel(m, 2 - io->originLine + 1, column - io->originColumn + 1);
    const LONG caretWidth = session_->windowInfo ? session_->windowInfo->horizontalCaret : 1;
    const LONG shift = c.rightAligned ? m.width - caretWidth : 0;
    EXPECT_EQ(at.left, cell.x + shift + 1);
    EXPECT_EQ(at.top, cell.y);
    // The selection key ends it with its own caret.
    ASSERT_EQ(step(keyEvent(MD_KEY_SELECTION_MODE, 0)), 1);
    EXPECT_FALSE(io->rangeSelection.flags & MD_RS_ACTIVE);
  }
}

}  // namespace
}  // namespace forms_test
