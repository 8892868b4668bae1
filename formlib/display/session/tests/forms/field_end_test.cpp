// The ends and resumes of an input on generated forms of a session opened
// through the display API: the selection keys of the form's key table
// (which selection ends the input, with which key and kind, directly and
// by a click end to end), the request bits of a full field that must not
// read as the view's or the caret's marks, the input suspended and
// resumed (the field brought into view, the caret shown, the first step
// posted), the range selection's and the DDE exchange's resumes, the
// field-exit edit of multi-line fields and the block windows of a resize.
#include <cstring>
#include <string>
#include <vector>

#include "api_session.h"
#include "caret_place.h"
#include "cell_operations.h"
#include "dde_exchange.h"
#include "display_api.h"
#include "edit_keys.h"
#include "event_queue.h"
#include "field_refresh.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "io_internal_requests.h"
#include "key_dispatch.h"
#include "q9tvmd10/q9tvmd10.h"
#include "range_selection.h"
#include "read_completion.h"
#include "w32user/caret.h"
#include "w32user/sound.h"
#include "w32user/testapi.h"
#include "window_events.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// A text field, a radio group of two, a check box, a push field and a
// second check box. The key table gives the first four selection groups
// their keys in order: the radio group SR01, the check box SC01 (its
// fields go back with it), the push field SP01, the second check box a
// disabled entry (no key). Selection entries take key codes no key gives.
const char kSelectionForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 52,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 6, "kind": 1, "type": 2, "name": "TEXT", "input": {"class": 2}},
  {"row": 3, "col": 1, "len": 2, "kind": 2, "type": 2, "name": "R1"},
  {"row": 3, "col": 5, "len": 2, "kind": 2, "type": 2, "name": "R2"},
  {"row": 5, "col": 1, "len": 2, "kind": 2, "type": 2, "name": "CHECK"},
  {"row": 7, "col": 1, "len": 2, "kind": 2, "type": 2, "name": "PUSH"},
  {"row": 9, "col": 1, "len": 2, "kind": 2, "type": 2, "name": "NOKEY"}],
 "selections": [{"kind": 0, "members": [1, 2]}, {"kind": 1, "members": [3]}, {"kind": 2, "members": [4]},
                {"kind": 1, "members": [5]}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"},
          {"code": 65, "flags": 0, "selection": true, "name": "SR01"},
          {"code": 66, "flags": 128, "selection": true, "name": "SC01"},
          {"code": 67, "flags": 0, "selection": true, "name": "SP01"},
          {"code": 68, "flags": 64, "selection": true, "name": "SD01"}]})";
constexpr WORD kText = 0, kRadio = 1, kCheck = 3, kPush = 4, kNoKey = 5;

// A form wider than the window: a field on the left, one far right on the
// same line, and a full-field test field of 6 cells in a group of its own.
const char kWideForm[] = R"({"layout": 2, "edition": 9, "columns": 80, "lines": 20, "record": 42,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "LEFT", "input": {"class": 2}},
  {"row": 1, "col": 60, "len": 8, "kind": 1, "type": 2, "name": "RIGHT", "input": {"class": 2}},
  {"row": 3, "col": 1, "len": 6, "kind": 1, "type": 2, "name": "SIX", "input": {"class": 2}}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})";
constexpr WORD kLeft = 0, kRight = 1, kSix = 2;

// Multi-line fields: a text field of 8 cells in lines of 3, and a text
// field of 4 double-width characters (8 cells) in lines of 4.
const char kLinesForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 28,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "linewidth": 3},
  {"row": 5, "col": 1, "len": 8, "kind": 1, "type": 2, "linewidth": 4, "fflag": 32, "marks": 32}]})";

// A form of two block areas: the main area of 10 lines and a lower area
// of 4 lines, both 60 columns wide.
const char kBlockForm[] = R"({"layout": 2, "edition": 9, "columns": 60, "lines": 14, "record": 14,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [{"row": 2, "col": 2, "len": 8, "kind": 1, "type": 2}],
 "blocks": [{"index": 0, "type": 1, "line": 1, "col": 1, "lines": 10, "cols": 60},
            {"index": 32, "type": 2, "line": 11, "col": 1, "lines": 4, "cols": 60}]})";

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string takeSounds() {
  char buffer[512];
  ZunTestTakeSoundRecord(buffer, sizeof buffer);
  return buffer;
}

class FieldEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
    ASSERT_NE(held, nullptr);
    writeForm("SELKEYS", kSelectionForm);
    writeForm("WIDEFORM", kWideForm);
    writeForm("LINEFORM", kLinesForm);
    writeForm("BLOCKFRM", kBlockForm);
  }
  void TearDown() override { close(); }
  void open(const std::string& extra = "") {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("fieldend.wdi", 1, notify_, f, "KEYDEF /ENTER/NEWLINE\r\n" + extra);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  PCT* window() { return MdfFindPartition(session_, 1); }
  MpFeedbackArea feedback(const char* form, const char* group = "@ALLF") {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form, std::strlen(form));
    std::memset(f.recordName, ' ', 8);
    std::memcpy(f.recordName, group, std::strlen(group));
    f.partitionNumber = 1;
    return f;
  }
  void pump() { pump_.pump(notify_); }
  int completions(DoldCompletion* last) { return pump_.completions(notify_, last); }
  // The form shown with a blank record, then a read of the group started
  // and the read gives the I/O window the keyboard, which the frame held
  // since its activation.
  void startRead(const char* form, size_t record, const char* group = "@ALLF") {
    record_.assign(record, ' ');
    MpFeedbackArea w = feedback(form);
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(code(w), "00");
    completions(nullptr);
    read_ = feedback(form, group);
    ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
    pump();
    ASSERT_TRUE(window()->readFlags & MD_READ_ACTIVE);
    ASSERT_EQ(GetFocus(), window()->window);
    takeSounds();
  }
  void press(UINT vk) {
    ASSERT_TRUE(ZunTestKeyDown(vk));
    ASSERT_TRUE(ZunTestKeyUp(vk));
    pump();
  }
  void click(WORD element) {
    const MdCellMetrics m = MdwCellMetricsOf(window());
    const RECT field = fieldRect(window(), element);
    POINT at{field.left + m.width / 2, field.top + m.height / 2};
    ASSERT_TRUE(ClientToScreen(window()->window, &at));
    ASSERT_TRUE(ZunTestMouse(WM_LBUTTONDOWN, at.x, at.y));
    ASSERT_TRUE(ZunTestMouse(WM_LBUTTONUP, at.x, at.y));
    pump();
  }
  // The caret in the I/O window: its rectangle, and whether it is shown.
  RECT caret(bool* shown) {
    HWND owner = nullptr;
    RECT at{};
    BOOL visible = FALSE;
    int kind = 0;
    EXPECT_TRUE(ZunTestGetCaret(&owner, &at, &visible, &kind));
    EXPECT_EQ(owner, window()->window);
    *shown = visible;
    return at;
  }
  // The view of the window moved to column origin, as a scroll by the
  // application leaves it.
  void viewFrom(WORD column) {
    PCT* io = window();
    const int columns = int(column) - int(io->originColumn);
    io->originColumn = column;
    MdwScrollClient(io, columns, 0);
  }
  void setSwitch(MdWindowInfoSwitch which, char value) { session_->windowInfo->switches[which] = value; }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::string record_;
  MpFeedbackArea read_{};
  CompletionPump pump_;
};

// Which selection ends the input by its key: radio and push fields
// always, a check box when it is checked, or unchecked only with
// SLCSTATECHG; a field entered by the keyboard waits, one entered by the
// mouse or a button (kind 32) and a key of the field's own ask; a field
// without a key (none in the table, or its entry disabled) and the input
// resumed in its field never end.
TEST_F(FieldEnd, SelectionKeysEndTheInputByKindStateAndPath) {
  open();
  startRead("SELKEYS", 52);
  PCT* io = window();
  enum Path { kByTab, kByPointer, kByKey, kResumed };
  const struct Case {
    const char* what;
    WORD field;
    bool selected;
    Path path;
    bool stateChanges;  // SLCSTATECHG
    int ends;
    BYTE kind;
    const char* key;
    WORD keyCode;
  } cases[] = {
      {"a radio field clicked", kRadio, true, kByPointer, false, 1, 9, "SR01", 65},
      {"a radio field by its key", kRadio, true, kByKey, false, 1, 9, "SR01", 65},
      {"the second radio field has its group's key", kRadio + 1, true, kByKey, false, 1, 9, "SR01", 65},
      {"a radio field tabbed into waits", kRadio, true, kByTab, false, 0, 16, "    ", 0},
      {"a checked check box clicked", kCheck, true, kByPointer, false, 1, 9, "SC01", 66},
      {"a check box unchecked by a key", kCheck, false, kByKey, false, 0, 0, "    ", 0},
      {"... with SLCSTATECHG", kCheck, false, kByKey, true, 1, 10, "SC01", 66},
      {"a checked check box tabbed into waits", kCheck, true, kByTab, false, 0, 16, "    ", 0},
      {"a push field by its key", kPush, false, kByKey, false, 1, 9, "SP01", 67},
      {"a disabled entry gives no key", kNoKey, true, kByPointer, true, 0, 32, "    ", 0},
      {"a text field has no selection key", kText, true, kByKey, true, 0, 0, "    ", 0},
      {"the input resumed in a clicked radio field", kRadio, true, kResumed, false, 0, 32, "    ", 0},
  };
  const DWORD readFlags = io->readFlags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    io->readFlags = readFlags & ~(MD_READ_STOP | MD_READ_COMPLETE | MD_READ_EVENTS);
    io->requestFlags &= ~MD_REQUEST_RESUMED;
    io->currentElement = static_cast<WORD>(c.field + 1);
    io->keyNumber = 0;
    std::memset(io->attentionKey, ' ', 4);
    MdFieldState* state = MdfFieldState(io, c.field);
    ASSERT_NE(state, nullptr);
    state->mark = static_cast<BYTE>(c.selected ? state->mark | MD_SEL_SELECTED : state->mark & ~MD_SEL_SELECTED);
    setSwitch(MD_SW_SLCSTATECHG, c.stateChanges ? 'Y' : 'N');
    io->completionKind = c.path == kByTab ? 16 : c.path == kByKey ? 0 : 32;
    if (c.path == kByKey) io->readFlags |= MD_READ_EVENTS;
    if (c.path == kResumed) io->requestFlags |= MD_REQUEST_RESUMED;
    EXPECT_EQ(MdfSelectionKeyEnd(io), c.ends);
    EXPECT_EQ(bool(io->readFlags & MD_READ_COMPLETE), c.ends == 1);
    EXPECT_EQ(io->completionKind, c.kind);
    EXPECT_EQ(std::string(io->attentionKey, 4), c.key);
    EXPECT_EQ(io->keyNumber, c.keyCode);
    EXPECT_FALSE(io->requestFlags & MD_REQUEST_RESUMED);
  }
  // The keys as the table gives them: each group its own entry.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(MdfSelectionKeyOf(io, kPush)) + 2, 4), "SP01");
  EXPECT_EQ(MdfSelectionKeyOf(io, kNoKey), nullptr);
  EXPECT_EQ(MdfSelectionKeyOf(io, kText), nullptr);
  io->readFlags = readFlags;
  io->currentElement = kText + 1;
  io->completionKind = 0;
  setSwitch(MD_SW_SLCSTATECHG, 'N');
}

// End to end: a click on the check box checks it and ends the read with
// its selection key, the fields given back ("00"); in a session with
// SLCSTATECHG a second read ends when the click unchecks it, with "G2"
// (completion kind 10); a click on the check box whose entry is disabled
// only makes it current; the space key on the check box ends a read too.
TEST_F(FieldEnd, AClickOnACheckBoxEndsTheReadWithItsSelectionKey) {
  open("SLCSTATECHG Y\r\n");
  startRead("SELKEYS", 52);
  click(kCheck);
  DoldCompletion done{};
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(done.kind, MD_COMPLETION_READ);
  EXPECT_EQ(std::string(read_.keyName, 4), "SC01");
  EXPECT_EQ(code(read_), "00");
  EXPECT_TRUE(MdfFieldState(window(), kCheck)->mark & MD_SEL_SELECTED);

  read_ = feedback("SELKEYS");
  ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
  pump();
  click(kCheck);
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "SC01");
  EXPECT_EQ(code(read_), "G2");
  EXPECT_FALSE(MdfFieldState(window(), kCheck)->mark & MD_SEL_SELECTED);

  read_ = feedback("SELKEYS");
  ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
  pump();
  click(kNoKey);
  EXPECT_EQ(completions(nullptr), 0);
  EXPECT_EQ(window()->currentElement, kNoKey + 1);
  EXPECT_TRUE(window()->readFlags & MD_READ_ACTIVE);
  press(VK_RETURN);
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "E000");

  // The keyboard: tabbing onto the check box selects it as the input
  // enters it and leaves the read running; the space key unchecks it and,
  // with SLCSTATECHG, ends the read with its key.
  read_ = feedback("SELKEYS");
  ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
  pump();
  for (int i = 0; i < 6 && window()->currentElement != kCheck + 1; ++i) press(VK_TAB);
  ASSERT_EQ(window()->currentElement, kCheck + 1);
  EXPECT_TRUE(MdfFieldState(window(), kCheck)->mark & MD_SEL_SELECTED);
  EXPECT_EQ(completions(nullptr), 0);
  ASSERT_TRUE(ZunTestTypeText(" "));
  pump();
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "SC01");
  EXPECT_EQ(code(read_), "G2");
  EXPECT_FALSE(MdfFieldState(window(), kCheck)->mark & MD_SEL_SELECTED);
}

// A field change that the loop did not make through a key (here a step
// posted after the loop has taken events, as a scroll or a resize that
// moves the input posts it) settles a checked check box without ending the
// read: only a change by the mouse or a button asks its selection.
TEST_F(FieldEnd, AFieldEnteredByAStepOfItsOwnDoesNotEndTheRead) {
  open();
  startRead("SELKEYS", 52);
  PCT* io = window();
  ASSERT_TRUE(ZunTestTypeText("A"));
  pump();
  ASSERT_TRUE(io->readFlags & MD_READ_EVENTS);
  MdfFieldState(io, kCheck)->mark |= MD_SEL_SELECTED;
  io->currentElement = kCheck + 1;
  io->completionKind = 16;
  ASSERT_EQ(MdfPostInputStep(io, MD_STEP_FIELD, 0), 0);
  pump();
  EXPECT_EQ(completions(nullptr), 0);
  EXPECT_TRUE(io->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(io->currentElement, kCheck + 1);
}

// A field filled to its end marks the request full, and a stay-at-end
// field refuses further input: neither mark reads as the view's saved
// origin (the view stays where it is) nor as the caret kept by a range
// selection (the tab key still leaves the field, without the error sound).
TEST_F(FieldEnd, AFullFieldKeepsTheViewAndTakesTheTabKey) {
  open();
  startRead("WIDEFORM", 42, "SIX");
  PCT* io = window();
  ASSERT_EQ(io->currentElement, kSix + 1);
  ASSERT_TRUE(ZunTestTypeText("ABCDEF"));
  pump();
  EXPECT_EQ(io->originColumn, 1);
  EXPECT_EQ(io->originLine, 1);
  EXPECT_EQ(io->cursorIndex, 5);
  bool shown = false;
  const RECT at = caret(&shown);
  EXPECT_TRUE(shown);
  EXPECT_NEAR(at.left, fieldRect(io, kSix).left + 5 * MdwCellMetricsOf(io).width, 1);
  close();

  open();
  startRead("WIDEFORM", 42);
  io = window();
  ASSERT_EQ(io->currentElement, kLeft + 1);
  // The field's editing flags as a stay-at-end item gives them.
  io->editingFlags = MD_EDIT_STAY_AT_END;
  ASSERT_TRUE(ZunTestTypeText("ABCDEFGH"));
  pump();
  ASSERT_TRUE(io->requestFlags & MD_REQFLAG_REFUSE_INPUT);
  press(VK_TAB);
  EXPECT_EQ(io->currentElement, kRight + 1);
  EXPECT_EQ(takeSounds(), "");
}

// The input suspended and resumed: the suspend gives the keyboard its own
// input-method state and the focus back to the active window, greys the
// form menu's key groups and stops blinking; the resume brings the current
// field (far right) into the view again (its end, then its start), shows
// its caret there and posts the first step, which enables the key groups
// again. With the keep-view flag the view stays.
TEST_F(FieldEnd, TheResumeBringsTheFieldIntoViewAndShowsItsCaret) {
  open();
  startRead("WIDEFORM", 42);
  PCT* io = window();
  press(VK_TAB);
  ASSERT_EQ(io->currentElement, kRight + 1);
  io->inputModeState = 2;
  SetFocus(notify_);
  ASSERT_EQ(MdfEndInputState(io), 0);
  EXPECT_EQ(io->inputModeState, 0);
  EXPECT_EQ(GetFocus(), io->window);
  MdfHideFieldCaret(io, io->caretKind, 3);
  viewFrom(1);
  ASSERT_EQ(MdfRestartInput(io, MD_RESTART_KEEP_VIEW), 0);
  EXPECT_EQ(io->originColumn, 1);
  pump();
  ASSERT_EQ(MdfRestartInput(io, 0), 0);
  EXPECT_EQ(io->originColumn, 28);
  bool shown = false;
  const RECT at = caret(&shown);
  EXPECT_TRUE(shown);
  EXPECT_NEAR(at.left, fieldRect(io, kRight).left, 1);
  pump();
  EXPECT_TRUE(io->readFlags & MD_READ_ACTIVE);
  EXPECT_EQ(io->currentElement, kRight + 1);
  // The input goes on in the field.
  ASSERT_TRUE(ZunTestTypeText("Z"));
  pump();
  EXPECT_EQ(io->cursorIndex, 1);
  EXPECT_EQ(completions(nullptr), 0);
}

// The DDE exchange's resume: the caret placed in the current field and
// the input restarted there (the field in view, the caret shown), the
// exchange mark cleared.
TEST_F(FieldEnd, TheExchangesResumeRestartsTheInput) {
  open();
  startRead("WIDEFORM", 42);
  PCT* io = window();
  press(VK_TAB);
  ASSERT_EQ(io->currentElement, kRight + 1);
  MdfHideFieldCaret(io, io->caretKind, 3);
  viewFrom(1);
  io->exchangeRunning = 1;
  ASSERT_EQ(MdfDdeResumeInput(io), 0);
  EXPECT_EQ(io->exchangeRunning, 0);
  EXPECT_EQ(io->originColumn, 28);
  bool shown = false;
  const RECT at = caret(&shown);
  EXPECT_TRUE(shown);
  EXPECT_NEAR(at.left, fieldRect(io, kRight).left, 1);
  pump();
  ASSERT_TRUE(ZunTestTypeText("Q"));
  pump();
  EXPECT_EQ(io->cursorIndex, 1);
}

// The range selection's end resumes the field's input: the field's caret
// is shown again at its cursor and the typing goes on there.
TEST_F(FieldEnd, TheRangeSelectionsEndResumesTheFieldsInput) {
  open("KEYDEF /SLCTMODE/ESC\r\n");
  startRead("WIDEFORM", 42);
  PCT* io = window();
  ASSERT_TRUE(ZunTestTypeText("HELLO"));
  pump();
  press(VK_ESCAPE);
  ASSERT_TRUE(io->rangeSelection.flags & MD_RS_ACTIVE);
  press(VK_ESCAPE);
  EXPECT_FALSE(io->rangeSelection.flags & MD_RS_ACTIVE);
  bool shown = false;
  const RECT at = caret(&shown);
  EXPECT_TRUE(shown);
  EXPECT_EQ(io->cursorIndex, 5);
  EXPECT_NEAR(at.left, fieldRect(io, kLeft).left + LONG(io->cursorIndex) * MdwCellMetricsOf(io).width, 1);
  ASSERT_TRUE(ZunTestTypeText("!"));
  pump();
  press(VK_RETURN);
  ASSERT_EQ(completions(nullptr), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "E000");
  const MdItt2Element* e = MdfWindowItem2(io, kLeft);
  EXPECT_EQ(record_.substr(e->dataOffset, e->dataLength), "HELLO!  ");
}

// The field-exit edit of multi-line fields: blanks squeezed out, and a
// double-byte character that a line end would split moves to the next
// line behind a padding cell; characters of double width are squeezed
// whole and keep their two cells.
TEST_F(FieldEnd, MultiLineFieldsAreEditedWithTheirLineEnds) {
  open();
  record_.assign(28, ' ');
  MpFeedbackArea w = feedback("LINEFORM");
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(code(w), "00");
  PCT* io = window();
  const MdItt2Element* lines = MdfWindowItem2(io, 0);
  ASSERT_EQ(lines->cellsPerLine, 3);
  ASSERT_EQ(lines->lines, 3);
  auto single = [](char c) { return MdDisplayCell{MD_CELL_START, 0, BYTE(c)}; };
  auto blank = [] {
    MdDisplayCell c{};
    MdfMakeFiller(&c);
    return c;
  };
  const MdDisplayCell lead{MD_CELL_LEAD, 0, 0x93}, trail{MD_CELL_DOUBLE, 0, 0xFA};
  // A, blank, B | kanji, C | blanks: the blank goes, the kanji would
  // stand across the first line's end.
  std::vector<MdDisplayCell> cells = {single('A'), blank(), single('B'), lead, trail, single('C'), blank(), blank()};
  MdfEditFieldCells(cells.data(), io, 8, 0);
  EXPECT_EQ(cells[0].code, 'A');
  EXPECT_EQ(cells[1].code, 'B');
  EXPECT_TRUE(cells[2].flags & MD_CELL_CUT);
  EXPECT_EQ(cells[3].code, 0x93);
  EXPECT_EQ(cells[3].flags & MD_CELL_LEAD, MD_CELL_LEAD);
  EXPECT_EQ(cells[4].code, 0xFA);
  EXPECT_EQ(cells[5].code, 'C');
  EXPECT_TRUE(MdfCellIsEmpty(&cells[6]));

  const MdItt2Element* wide = MdfWindowItem2(io, 1);
  ASSERT_EQ(wide->cells, 8);
  ASSERT_EQ(wide->lines, 2);
  // Blank, A, blank, B in double width: A and B move to the start whole.
  std::vector<MdDisplayCell> plain = {blank(), single('A'), blank(), single('B'), blank(), blank(), blank(), blank()};
  std::vector<MdDisplayCell> doubled(8);
  ASSERT_EQ(MdfExpandKind(plain.data(), doubled.data(), 8, 1, 1), 8);
  MdfEditFieldCells(doubled.data(), io, 8, 1);
  EXPECT_EQ(doubled[0].code, 'A');
  EXPECT_TRUE(doubled[0].flags & MD_CELL_START);
  EXPECT_TRUE(doubled[0].flags & MD_CELL_WIDE);
  EXPECT_EQ(doubled[1].code, 0);
  EXPECT_FALSE(doubled[1].flags & MD_CELL_START);
  EXPECT_EQ(doubled[2].code, 'B');
  EXPECT_TRUE(doubled[2].flags & MD_CELL_START);
  for (int i = 4; i < 8; ++i) EXPECT_TRUE(MdfCellIsEmpty(&doubled[i]) || doubled[i].code == ' ') << i;
}

// A resize of a window with block areas: every block window is cut to the
// new client area at its place in the form and shows what fits of its
// area; a block that grows from a view near its area's end moves back so
// that the end is shown; a block below the client area shows nothing; with
// the kept origin the views stay and the main block posts the view notice.
TEST_F(FieldEnd, AResizeLaysTheBlockWindowsOut) {
  open();
  record_.assign(14, ' ');
  MpFeedbackArea w = feedback("BLOCKFRM");
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(code(w), "00");
  completions(nullptr);
  PCT* io = window();
  ASSERT_EQ(io->blockCount, 2);
  PCT* main = reinterpret_cast<PCT*>(io->blocks.first);
  PCT* lower = reinterpret_cast<PCT*>(io->blocks.first->next);
  ASSERT_EQ(main->blockIndex, 0);
  ASSERT_EQ(lower->blockIndex, 32);
  const MdCellMetrics m = MdwCellMetricsOf(io);
  const int pitch = m.height + m.spacing;
  auto resize = [&](int columns, int lines) {
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.event.length = static_cast<WORD>(columns * m.width);
    node.body.event.modifiers = static_cast<WORD>(lines * pitch);
    MdfSizeEvent(io, &node);
  };
  auto clientOf = [](PCT* b) {
    RECT r{};
    GetClientRect(b->window, &r);
    return r;
  };
  resize(20, 12);
  EXPECT_EQ(main->visibleColumns, 20);
  EXPECT_EQ(main->visibleLines, 10);
  EXPECT_EQ(lower->visibleColumns, 20);
  EXPECT_EQ(lower->visibleLines, 2);
  EXPECT_EQ(clientOf(lower).right, 20 * m.width);
  EXPECT_EQ(clientOf(lower).bottom, 2 * pitch);
  // The main block scrolled to column 41 grows to 30 columns: its view
  // moves back to column 31 so that column 60 stays its last.
  main->originColumn = 41;
  resize(30, 12);
  EXPECT_EQ(main->originColumn, 31);
  EXPECT_EQ(main->visibleColumns, 30);
  EXPECT_EQ(clientOf(main).right, 30 * m.width);
  // Nine lines: the lower block lies below the client area.
  resize(30, 9);
  EXPECT_EQ(main->visibleLines, 9);
  EXPECT_EQ(lower->visibleColumns, 0);
  EXPECT_EQ(lower->visibleLines, 0);
  // The kept origin: the views stay; the main block's notice carries its
  // computed and its kept size.
  io->stateFlags |= MD_PCT_KEEP_ORIGIN;
  session_->sessionOptions |= MD_OPT_VIEW_SIZE_POST;
  resize(40, 12);
  DoldCompletion notice{};
  ASSERT_EQ(completions(&notice), 1);
  EXPECT_EQ(notice.kind, MD_COMPLETION_VIEW_SIZE);
  EXPECT_EQ(notice.dataWord(8), 40);
  EXPECT_EQ(notice.dataWord(10), 10);
  EXPECT_EQ(notice.dataWord(12), 30);
  EXPECT_EQ(notice.dataWord(14), 9);
  EXPECT_EQ(main->originColumn, 31);
  EXPECT_EQ(main->visibleColumns, 30);
  io->stateFlags &= ~MD_PCT_KEEP_ORIGIN;
  session_->sessionOptions &= ~MD_OPT_VIEW_SIZE_POST;
}

// The resume in a window with blocks: the current field's block becomes
// the current block and is scrolled to show the field, and the block
// linked with it (a special area, with ASPSCRL) follows.
TEST_F(FieldEnd, TheResumeScrollsTheFieldsBlockAndItsLinkedBlock) {
  open();
  startRead("BLOCKFRM", 14);
  setSwitch(MD_SW_ASPSCRL, 'Y');
  PCT* io = window();
  ASSERT_EQ(io->currentElement, 1);
  PCT* main = reinterpret_cast<PCT*>(io->blocks.first);
  PCT* lower = reinterpret_cast<PCT*>(io->blocks.first->next);
  const MdCellMetrics m = MdwCellMetricsOf(io);
  MdRequestNode node{};
  node.keepNode = 1;
  node.body.event.length = static_cast<WORD>(20 * m.width);
  node.body.event.modifiers = static_cast<WORD>(12 * (m.height + m.spacing));
  MdfSizeEvent(io, &node);
  ASSERT_EQ(main->visibleColumns, 20);
  main->originColumn = 30;
  lower->originColumn = 30;
  io->currentBlock = lower;
  ASSERT_EQ(MdfRestartInput(io, 0), 0);
  EXPECT_EQ(io->currentBlock, main);
  EXPECT_EQ(main->originColumn, 2);
  EXPECT_EQ(lower->originColumn, 2);
  pump();
  EXPECT_TRUE(io->readFlags & MD_READ_ACTIVE);
}

}  // namespace
// A click on the selection field that is already current (entered by
// the keyboard, so its own entry did not end the read) ends the read with
// the field's selection key; a click on a field without a key does not.
TEST_F(FieldEnd, AClickOnTheCurrentSelectionFieldEndsTheReadWithItsKey) {
  open("");
  startRead("SELKEYS", 52);
  for (int i = 0; i < 6 && window()->currentElement != kRadio + 1; ++i) press(VK_TAB);
  ASSERT_EQ(window()->currentElement, kRadio + 1);
  EXPECT_EQ(completions(nullptr), 0);
  click(kRadio);
  DoldCompletion done{};
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "SR01");
  EXPECT_EQ(code(read_), "00");

  read_ = feedback("SELKEYS");
  ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
  pump();
  for (int i = 0; i < 6 && window()->currentElement != kNoKey + 1; ++i) press(VK_TAB);
  ASSERT_EQ(window()->currentElement, kNoKey + 1);
  click(kNoKey);
  EXPECT_EQ(completions(nullptr), 0);
  EXPECT_TRUE(window()->readFlags & MD_READ_ACTIVE);
}

// A range selection begun and ended on a checked check box and the space
// key typed behind it, all taken in one pass of the loop: the space
// unchecks the box and, with SLCSTATECHG, ends the read with its key, as
// it does without the selection before it (the resume's mark is for the
// settle of the resumed field, not for the key).
TEST_F(FieldEnd, AKeyInTheSamePassAsASelectionsEndStillEndsTheRead) {
  open("SLCSTATECHG Y\r\nKEYDEF /SLCTMODE/ESC\r\n");
  startRead("SELKEYS", 52);
  for (int i = 0; i < 6 && window()->currentElement != kCheck + 1; ++i) press(VK_TAB);
  ASSERT_EQ(window()->currentElement, kCheck + 1);
  ASSERT_TRUE(MdfFieldState(window(), kCheck)->mark & MD_SEL_SELECTED);
  // The keys as the window events queue them (the selection key goes on
  // when released), the loop woken once behind them.
  PCT* io = window();
  ASSERT_TRUE(session_->inputState & MD_INPUT_WAITING);
  session_->inputState &= ~MD_INPUT_WAITING;
  auto key = [&](BYTE kind, BYTE eventClass, WORD code) {
    MdRequestNode node{};
    node.keepNode = 1;
    node.body.key.eventCode = MD_CODE_KEY;
    node.body.event.setKindAndClass(kind, eventClass);
    node.body.event.detail = static_cast<BYTE>(code);
    node.body.event.x = 1;
    MdfIoDispatch(MD_CODE_KEY, &node, session_, io);
  };
  key(MD_KEY_FUNCTION, 1, 106);
  key(MD_KEY_FUNCTION, 1, 106);
  key(MD_KEY_CHARACTER, 0, ' ');
  ASSERT_EQ(MdfWakeInput(io, 0), 0);
  pump();
  EXPECT_FALSE(window()->rangeSelection.flags & MD_RS_ACTIVE);
  DoldCompletion done{};
  ASSERT_EQ(completions(&done), 1);
  EXPECT_EQ(std::string(read_.keyName, 4), "SC01");
  EXPECT_EQ(code(read_), "G2");
  EXPECT_FALSE(MdfFieldState(window(), kCheck)->mark & MD_SEL_SELECTED);
}

}  // namespace forms_test
