// The events of a running read that are not keys, on a session opened
// through the display API with a generated form: the events are queued as
// the window events queue them and the input step takes them: clicks that
// move the caret or ask for another field, click-completes mode, mouse
// keys, menu commands, button controls, scroll bars (judged by the
// window's pictures), card and barcode data; the help key with a help
// file, as a URL opened by the shell or posted as a hyperlink notice, and
// the URLs that the shell is not given.
#include "non_key_events.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "api_session.h"
#include "caret_place.h"
#include "display_api.h"
#include "event_queue.h"
#include "field_refresh.h"
#include "forms_fixture.h"
#include "io_internal_requests.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "w32user/caret.h"
#include "w32user/sound.h"
#include "w32user/testapi.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// NAME and CODE text fields, a radio group of two button fields, a
// check-box button field, FAR, a field beyond the 40 x 12 cells that the
// window shows of the 80 x 30 form, and S1 and S2, a radio group of fields
// drawn without controls. 6-byte control parts.
struct Entry {
  const char* name;
  int row, col, len, kind;
  bool button;
};
const Entry kEntries[] = {{"NAME", 1, 1, 8, 1, false}, {"CODE", 2, 1, 6, 1, false}, {"R1", 3, 1, 2, 2, true},
                          {"R2", 3, 5, 2, 2, true},    {"CHK", 4, 1, 2, 2, true},   {"FAR", 20, 60, 6, 1, false},
                          {"S1", 6, 1, 2, 2, false},   {"S2", 6, 5, 2, 2, false}};
constexpr WORD kName = 0, kCode = 1, kR1 = 2, kR2 = 3, kCheck = 4, kS1 = 6, kS2 = 7;

std::string formJson(const std::string& helpFile, const std::string& helpKey) {
  std::string entries;
  int record = 0;
  for (const Entry& e : kEntries) {
    if (!entries.empty()) entries += ",";
    entries += std::string(R"({"row": )") + std::to_string(e.row) + R"(, "col": )" + std::to_string(e.col) +
               R"(, "len": )" + std::to_string(e.len) + R"(, "kind": )" + std::to_string(e.kind) +
               R"(, "type": 2, "name": ")" + e.name + "\"" + (e.button ? R"(, "button": true)" : "") + "}";
    record += e.len + 6;
  }
  std::string help;
  if (!helpFile.empty()) help = R"(, "helpfile": ")" + helpFile + R"(", "helpkey": ")" + helpKey + "\"";
  return R"({"layout": 2, "edition": 11, "columns": 80, "lines": 30, "record": )" + std::to_string(record) +
         R"(, "h28": 10, "h27": 6, "fields": true, "entries": [)" + entries +
         R"(], "selections": [{"kind": 0, "ext": 2, "members": [2, 3]}, {"kind": 1, "ext": 2, "members": [4]}, {"kind": 0, "ext": 0, "members": [6, 7]}])" +
         help + "}";
}

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }
std::string takeSounds() {
  char buffer[4096] = {};
  ZunTestTakeSoundRecord(buffer, sizeof buffer);
  return buffer;
}

class NonKeyEvents : public testing::Test {
 protected:
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      if (PCT* io = window()) io->menuRecord = nullptr;
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0) << code(f);
    }
    if (notify_) DestroyWindow(notify_);
  }
  // A session whose window information adds extra, showing a form with
  // the given help settings.
  void open(const std::string& extra = "", const std::string& helpFile = "", const std::string& helpKey = "",
            const std::string& json = "") {
    form_ = "EV" + std::to_string(++forms_);
    writeForm(form_, json.empty() ? formJson(helpFile, helpKey) : json);
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("events" + std::to_string(forms_) + ".wdi", 1, notify_, f, extra);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << code(f);
    // A form of the first layout kind is written and read by field number.
    byNumber_ = !json.empty();
    if (byNumber_) return;
    MpFeedbackArea w = request();
    record_.assign(256, ' ');
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(code(w), "00");
    ASSERT_EQ(completions(nullptr), 1);
    // CODE shows text, so that the window's picture follows its scrolls.
    const MdItt2Element* e = MdfWindowItem2(window(), kCode);
    std::memcpy(record_.data() + e->dataOffset, "123456", 6);
    w = request();
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(completions(nullptr), 1);
    takeSounds();
  }
  // Writes the record given over the whole form.
  void write(const std::string& record) {
    record_.assign(record.begin(), record.end());
    record_.resize(256, ' ');
    MpFeedbackArea w = request();
    ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
    ASSERT_EQ(code(w), "00");
    ASSERT_EQ(completions(nullptr), 1);
  }
  MpFeedbackArea request() {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, form_.data(), form_.size());
    std::memset(f.recordName, ' ', 8);
    if (byNumber_)
      f.fieldNumber = 1;
    else
      std::memcpy(f.recordName, "@ALLF", 5);
    f.partitionNumber = 1;
    return f;
  }
  PCT* window() { return MdfFindPartition(session_, 1); }
  // A read of all fields running, its first step taken.
  void startRead() {
    read_ = request();
    read_.callerWord = 0x77;
    ASSERT_GE(DoldReadEx(session_, &read_, record_.data()), 0) << code(read_);
    pump();
    ASSERT_TRUE(window()->readFlags & MD_READ_ACTIVE);
    ASSERT_EQ(window()->currentElement, kName + 1);
    takeSounds();
  }
  void pump() {
    MSG msg{};
    for (int round = 0; round < 4; ++round) {
      while (PeekMessageA(&msg, session_->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      while (PeekMessageA(&msg, window()->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  }
  // Events queued as the window events queue them, then the loop woken.
  void give(std::initializer_list<std::vector<BYTE>> events) {
    for (const auto& e : events) ASSERT_EQ(MdfQueueEvent(&session_->pibPools[0], e.data()), 0);
    ASSERT_EQ(MdfPostInputStep(window(), MD_STEP_WAKE, 0), 0);
    pump();
  }
  static std::vector<BYTE> event(WORD code) {
    std::vector<BYTE> e(MD_EVENT_SIZE, 0);
    std::memcpy(e.data() + MD_EV_CODE, &code, 2);
    return e;
  }
  static void put(std::vector<BYTE>& e, int at, WORD value) { std::memcpy(e.data() + at, &value, 2); }
  // A mouse event on a field's character (button 1 left, 4 right).
  std::vector<BYTE> mouse(BYTE action, WORD element, WORD position, BYTE button = MD_MOUSE_LEFT) {
    std::vector<BYTE> e = event(MD_EVENT_MOUSE);
    const MdItt2Element* f = MdfWindowItem2(window(), element);
    e[MD_EV_ACTION] = action;
    e[MD_EV_DETAIL] = button;
    put(e, MD_EV_LINE, f->row);
    put(e, MD_EV_COLUMN, WORD(f->column + position));
    put(e, MD_EV_FIELD, element);
    put(e, MD_EV_FIELD_POSITION, position);
    return e;
  }
  // Device data in a block of the engine's heap, which the loop gives back.
  std::vector<BYTE> device(BYTE kind, const char* data) {
    std::vector<BYTE> e = event(MD_EVENT_DEVICE);
    e[MD_EV_INPUT_KIND] = kind;
    char* p = static_cast<char*>(MdwHeapAlloc(std::strlen(data) + 1));
    std::memcpy(p, data, std::strlen(data) + 1);
    std::memcpy(e.data() + MD_EV_STRING, &p, sizeof p);
    put(e, MD_EV_STRING_LENGTH, WORD(std::strlen(data)));
    return e;
  }
  // The completions posted to the notification window, judged.
  int completions(DoldCompletion* last) {
    return takeCompletions(notify_, last);
  }
  std::string data(WORD element) {
    const MdItt2Element* e = MdfWindowItem2(window(), element);
    return std::string(reinterpret_cast<char*>(record_.data()) + e->dataOffset, e->dataLength);
  }
  std::string shown(WORD element) {
    const MdIttElement* item = MdfWindowItem(window(), element);
    const WORD* codes = MdfWindowCharacters(window());
    std::string s;
    for (WORD i = 0; i < MdfWindowItem2(window(), element)->cells; ++i) s += char(codes[item->it_dbaddr + i]);
    return s;
  }
  bool marked(WORD element) { return MdfFieldState(window(), element)->mark & MD_SEL_SELECTED; }
  // The read ended: its one completion, the key and the return code.
  void expectEnd(const char* key, const char* rc = "00") {
    DoldCompletion done{};
    ASSERT_EQ(completions(&done), 1) << key;
    EXPECT_EQ(done.feedbackArea, &read_);
    EXPECT_EQ(std::string(read_.keyName, 4), std::string(key, 4));
    EXPECT_EQ(code(read_), rc);
    EXPECT_FALSE(window()->readFlags & MD_READ_ACTIVE);
  }
  void expectRunning() {
    EXPECT_EQ(completions(nullptr), 0);
    EXPECT_TRUE(window()->readFlags & MD_READ_ACTIVE);
  }

  static inline int forms_ = 0;
  bool byNumber_ = false;
  std::string form_;
  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
  std::vector<BYTE> record_;
  MpFeedbackArea read_{};
};

// A left click on the current field moves the caret to the clicked
// character; a click on another input field asks for it (kind 32, the
// clicked field and character kept) and the read goes on; a click on a
// constant or outside fields does nothing.
TEST_F(NonKeyEvents, ClicksMoveTheCaretOrAskForAnotherField) {
  open();
  startRead();
  PCT* io = window();
  HWND owner = nullptr;
  RECT before{}, after{};
  BOOL visible = FALSE;
  int kind = 0;
  ASSERT_TRUE(ZunTestGetCaret(&owner, &before, &visible, &kind));
  give({mouse(MD_MOUSE_DOWN, kName, 5), mouse(MD_MOUSE_UP, kName, 5)});
  ASSERT_TRUE(ZunTestGetCaret(&owner, &after, &visible, &kind));
  EXPECT_EQ(owner, io->window);
  EXPECT_TRUE(visible);
  EXPECT_EQ(after.left - before.left, 5 * LONG(io->cellWidth));
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(io->cursorIndex, 5);
  expectRunning();

  // The loop's next-field step makes the clicked field current with the
  // caret on the clicked character, and clears the stop flag.
  give({mouse(MD_MOUSE_DOWN, kCode, 3)});
  EXPECT_EQ(io->completionKind, MD_END_OTHER_FIELD);
  EXPECT_EQ(io->currentElement, kCode + 1);
  EXPECT_EQ(io->cursorIndex, 3);
  EXPECT_EQ(io->targetField, 0xFFFF);
  EXPECT_FALSE(io->requestFlags & MD_REQUEST_STOP);
  expectRunning();
  EXPECT_EQ(takeSounds(), "");
}

// Click-completes mode (CLICKLF E) in an item request: a press and a
// release on another input field end the read with "MLC0" and the
// field's number in the feedback area; a press on one field and a release
// on another end nothing.
TEST_F(NonKeyEvents, ClickCompletesModeEndsWithMlc0OnTheSameField) {
  open("CLICKLF E\r\n");
  startRead();
  PCT* io = window();
  io->requestKind |= 0x02;
  give({mouse(MD_MOUSE_DOWN, kCode, 1), mouse(MD_MOUSE_UP, kName, 1)});
  expectRunning();
  give({mouse(MD_MOUSE_DOWN, kCode, 1), mouse(MD_MOUSE_UP, kCode, 2)});
  expectEnd("MLC0");
  EXPECT_EQ(read_.clickedItem, io->form->fitElements[kCode].fie_fldtnum);
}

// Mouse keys: a button with a key of its own (LMOUSE, RMOUSE) released on
// the field it was pressed on makes the field current, puts the cursor on
// the clicked character and ends the read with the key (kind 14); a
// release elsewhere does nothing.
TEST_F(NonKeyEvents, MouseKeysEndTheReadWithTheirKey) {
  open("LMOUSE ML01\r\nRMOUSE MR01\r\n");
  startRead();
  PCT* io = window();
  give({mouse(MD_MOUSE_DOWN, kCode, 2, MD_MOUSE_RIGHT), mouse(MD_MOUSE_UP, kName, 2, MD_MOUSE_RIGHT)});
  expectRunning();
  // Typed into NAME and the key clicked on CODE in one run of events: the
  // field left keeps what was typed into it and CODE keeps its own text.
  std::vector<BYTE> typed = event(MD_EVENT_KEY);
  typed[MD_EV_INPUT_KIND] = MD_KEY_CHARACTER;
  put(typed, MD_EV_KEY, 'Q');
  io->fieldKind = 2;  // a text field's input class, which the form's records do not give
  give({typed, mouse(MD_MOUSE_DOWN, kCode, 2, MD_MOUSE_RIGHT), mouse(MD_MOUSE_UP, kCode, 2, MD_MOUSE_RIGHT)});
  expectEnd("MR01");
  EXPECT_EQ(io->currentElement, kCode + 1);
  EXPECT_EQ(io->cursorIndex, 2);
  EXPECT_EQ(read_.returnCode[0], '0');
  EXPECT_EQ(data(kName).substr(0, 1), "Q");
  EXPECT_EQ(data(kCode), "123456");
  EXPECT_EQ(io->caretColumn, MdfWindowItem2(io, kCode)->column + 2);
  EXPECT_EQ(io->caretLine, MdfWindowItem2(io, kCode)->row);
}

// The same through the window layer's mouse: the right button with RMOUSE
// pressed and released on CODE's third character ends the read with its
// key, CODE current and the caret on that character.
TEST_F(NonKeyEvents, MouseKeysThroughTheLayersMouse) {
  open("RMOUSE MR01\r\n");
  startRead();
  PCT* io = window();
  const MdCellMetrics m = MdwCellMetricsOf(io);
  const RECT field = fieldRect(io, kCode);
  POINT at{field.left + 2 * LONG(m.width) + LONG(m.width) / 2, field.top + LONG(m.height) / 2};
  ASSERT_TRUE(ClientToScreen(io->window, &at));
  ASSERT_TRUE(ZunTestMouse(WM_RBUTTONDOWN, at.x, at.y));
  pump();
  expectRunning();
  ASSERT_TRUE(ZunTestMouse(WM_RBUTTONUP, at.x, at.y));
  pump();
  expectEnd("MR01");
  EXPECT_EQ(io->completionKind, MD_END_MOUSE_KEY);
  EXPECT_EQ(io->currentElement, kCode + 1);
  EXPECT_EQ(io->cursorIndex, 2);
}

// Menu commands: without a form menu command 0x0102 ends the read with
// "MN" and the command's bytes, low byte first; a form-menu command whose
// key is four blanks does nothing, another ends the read with its key.
TEST_F(NonKeyEvents, MenuCommandsEndWithTheirKeys) {
  open();
  startRead();
  PCT* io = window();
  // A form menu: group 1 with items 2 (a key of four blanks) and 3.
  std::vector<BYTE> definition;
  auto item = [&](BYTE number, const char* key) {
    std::vector<BYTE> r(14, 0);
    r[0] = 14;
    r[1] = 0x88;
    r[2] = 1;
    r[3] = number;
    std::memcpy(r.data() + 8, key, 4);
    r[12] = 1;
    r[13] = 'x';
    definition.insert(definition.end(), r.begin(), r.end());
  };
  item(2, "    ");
  item(3, "PF05");
  definition.push_back(0);
  MdMenuRecord menu{};
  menu.definition = definition.data();
  menu.definitionSize = DWORD(definition.size());
  menu.itemCount = 2;
  menu.groupCount = 1;
  menu.hasDefinition = 1;
  io->menuRecord = &menu;
  std::vector<BYTE> blank = event(MD_EVENT_MENU);
  put(blank, MD_EV_VALUE, 102);
  give({blank});
  expectRunning();
  std::vector<BYTE> keyed = event(MD_EVENT_MENU);
  put(keyed, MD_EV_VALUE, 103);
  give({keyed});
  expectEnd("PF05");
  EXPECT_EQ(io->completionKind, MD_END_DATA_KEY);
  io->menuRecord = nullptr;

  startRead();
  std::vector<BYTE> plain = event(MD_EVENT_MENU);
  put(plain, MD_EV_VALUE, 0x0102);
  give({plain});
  expectEnd("MN\x02\x01");
  EXPECT_EQ(io->completionKind, MD_END_DATA_KEY);
}

// Button controls: a radio button clicked takes the group's mark from the
// other member and asks for its field; a check box toggles only in the
// direction its notification allows.
TEST_F(NonKeyEvents, ButtonControlsSetTheirMarks) {
  open();
  startRead();
  PCT* io = window();
  MdWindowForm* wf = MdfWindowFormOf(io);
  auto index = [&](WORD element) {
    for (WORD i = 0; i < wf->controls.count; ++i)
      if (wf->controls.entries[i].item == element) return i;
    ADD_FAILURE() << element;
    return WORD(0);
  };
  auto button = [&](WORD element, BYTE bits) {
    std::vector<BYTE> e = event(MD_EVENT_BUTTON);
    put(e, MD_EV_VALUE, index(element));
    e[MD_EV_DETAIL] = bits;
    return e;
  };
  give({button(kR1, MD_BUTTON_CHECKED)});
  EXPECT_TRUE(marked(kR1));
  EXPECT_EQ(io->completionKind, MD_END_OTHER_FIELD);
  EXPECT_EQ(io->currentElement, kR1 + 1);
  give({button(kR2, MD_BUTTON_CHECKED)});
  EXPECT_TRUE(marked(kR2));
  EXPECT_FALSE(marked(kR1));
  EXPECT_FALSE(wf->controls.entries[index(kR1)].mark & MD_CONTROL_CHECKED);
  // The check box: unchecking needs the unchecked notification.
  give({button(kCheck, MD_BUTTON_CHECKED)});
  EXPECT_TRUE(marked(kCheck));
  give({button(kCheck, MD_BUTTON_CHECKED)});
  EXPECT_TRUE(marked(kCheck));
  give({button(kCheck, MD_BUTTON_UNCHECKED)});
  EXPECT_FALSE(marked(kCheck));
  expectRunning();
}

// Selection fields without controls are pressed and released: a release
// on the pressed field takes the group's mark and asks for the field
// (kind 32), a release away from it leaves the marks as they were.
TEST_F(NonKeyEvents, SelectionFieldsArePressedAndReleased) {
  open();
  startRead();
  PCT* io = window();
  // No member of the group chosen yet.
  MdfFieldState(io, kS1)->mark &= BYTE(~MD_SEL_SELECTED);
  MdfFieldState(io, kS2)->mark &= BYTE(~MD_SEL_SELECTED);
  give({mouse(MD_MOUSE_DOWN, kS1, 0)});
  EXPECT_TRUE(io->mouseState & MD_MOUSE_SELECTION_PRESSED);
  EXPECT_FALSE(marked(kS1));
  std::vector<BYTE> off = mouse(MD_MOUSE_MOVE, kS1, 0);
  put(off, MD_EV_FIELD, 0xFFFF);
  give({off});
  EXPECT_FALSE(marked(kS1));
  give({mouse(MD_MOUSE_MOVE, kS1, 1), mouse(MD_MOUSE_UP, kS1, 1)});
  EXPECT_TRUE(marked(kS1));
  EXPECT_FALSE(io->mouseState & MD_MOUSE_SELECTION_PRESSED);
  EXPECT_EQ(io->completionKind, MD_END_OTHER_FIELD);
  EXPECT_EQ(io->currentElement, kS1 + 1);
  io->completionKind = 0;
  give({mouse(MD_MOUSE_DOWN, kS2, 0), mouse(MD_MOUSE_UP, kName, 0)});
  EXPECT_FALSE(marked(kS2));
  EXPECT_TRUE(marked(kS1));
  EXPECT_EQ(io->completionKind, 0);
  give({mouse(MD_MOUSE_DOWN, kS2, 0), mouse(MD_MOUSE_UP, kS2, 0)});
  EXPECT_TRUE(marked(kS2));
  EXPECT_FALSE(marked(kS1));
  expectRunning();
}

// Scroll bars: a line up at the form's top edge only sounds; one line
// down and one page right move the origin, and the window's picture moves
// by the same cells (ImageMagick compares the
// crops that must agree); a thumb to the present position neither
// scrolls nor sounds; a thumb elsewhere moves there.
TEST_F(NonKeyEvents, ScrollBarsMoveTheViewByWholeCells) {
  open();
  startRead();
  PCT* io = window();
  ASSERT_EQ(io->originLine, 1);
  ASSERT_EQ(io->originColumn, 1);
  const MdCellMetrics m = MdwCellMetricsOf(io);
  RECT client{};
  GetClientRect(io->window, &client);
  // Nothing above the first line: the scroll key finds no key and sounds,
  // in an item request too.
  std::vector<BYTE> up = event(MD_EVENT_SCROLL_LINE);
  up[MD_EV_INPUT_KIND] = MD_SCROLL_UP;
  for (BYTE kind : {BYTE(1), BYTE(2)}) {
    io->requestKind = kind;
    give({up});
    EXPECT_EQ(io->originLine, 1);
    EXPECT_NE(takeSounds(), "");
  }
  io->requestKind = 1;
  const std::string before = snapshot(io, "scroll_before");
  std::vector<BYTE> line = event(MD_EVENT_SCROLL_LINE);
  line[MD_EV_INPUT_KIND] = MD_SCROLL_DOWN;
  give({line});
  EXPECT_EQ(io->originLine, 2);
  EXPECT_EQ(io->lastScrollLetter, 'B');
  const std::string after = snapshot(io, "scroll_after");
  // Rows 2 to 12 before are rows 1 to 11 after.
  const int pitch = m.height + m.spacing, width = m.width * io->visibleColumns, rows = pitch * (io->visibleLines - 1);
  auto crop = [&](const std::string& png, int top, const std::string& name) {
    const std::string out = formFolder() + "/" + name + ".png";
    EXPECT_EQ(std::system(("convert '" + png + "' -crop " + std::to_string(width) + "x" + std::to_string(rows) + "+0+" +
                           std::to_string(top) + " +repage '" + out + "'")
                              .c_str()),
              0);
    return out;
  };
  const std::string a = crop(before, pitch, "scroll_a"), b = crop(after, 0, "scroll_b");
  EXPECT_EQ(run("compare -metric AE '" + a + "' '" + b + "' null: 2>&1"), "0");
  EXPECT_NE(run("compare -metric AE '" + before + "' '" + after + "' null: 2>&1"), "0");

  std::vector<BYTE> page = event(MD_EVENT_SCROLL_PAGE);
  page[MD_EV_INPUT_KIND] = MD_SCROLL_RIGHT;
  give({page});
  EXPECT_EQ(io->originColumn, 1 + io->visibleColumns - 4);
  takeSounds();

  std::vector<BYTE> thumb = event(MD_EVENT_THUMB);
  thumb[MD_EV_INPUT_KIND] = MD_THUMB_VERTICAL;
  put(thumb, MD_EV_STRING_LENGTH, WORD(io->originLine + io->firstVisibleLine - 1));
  const std::string still = snapshot(io, "scroll_still");
  give({thumb});
  EXPECT_EQ(io->originLine, 2);
  EXPECT_EQ(takeSounds(), "");
  EXPECT_EQ(run("compare -metric AE '" + still + "' '" + snapshot(io, "scroll_still2") + "' null: 2>&1"), "0");
  put(thumb, MD_EV_STRING_LENGTH, WORD(5 + io->firstVisibleLine - 1));
  give({thumb});
  EXPECT_EQ(io->originLine, 5);
  EXPECT_EQ(io->lastThumbLine, 5 + io->firstVisibleLine - 1);
  expectRunning();
}

// A window with blocks scrolls its first block that is not a special area,
// and the blocks that follow it move with it.
TEST(NonKeyEventBlocks, ScrollMovesTheFirstBlockAndItsFollowers) {
  CacheSession s;
  // The node that the linked windows' notice takes.
  std::vector<MdRequestNode> nodes(2);
  MdfPoolInit(&s.get()->nodePool, nodes.data(), 2, sizeof(MdRequestNode), "RPB ");
  PCT io{};
  std::memcpy(io.links.tag, "PCT ", 4);
  io.session = s.get();
  io.requestKind = 1;
  io.formLines = io.formColumns = 10;
  PCT blocks[3] = {};
  const BYTE indexes[3] = {33, 0, 1};  // a special area first
  for (int i = 0; i < 3; ++i) {
    PCT& b = blocks[i];
    std::memcpy(b.links.tag, "SPCT", 4);
    b.kind = MD_PCT_BLOCK_WINDOW;
    b.owner = &io;
    b.session = s.get();
    b.blockIndex = indexes[i];
    b.homeLine = b.homeColumn = b.originLine = b.originColumn = 1;
    b.formLines = 10;
    b.formColumns = 10;
    b.visibleLines = 5;
    b.visibleColumns = 10;
    MdfListAppend(&io.blocks, &b.links);
  }
  blocks[0].blockLinks = 0x40;  // does not follow vertical scrolling
  BYTE e[MD_EVENT_SIZE] = {};
  const WORD code = MD_EVENT_SCROLL_PAGE;
  std::memcpy(e + MD_EV_CODE, &code, 2);
  e[MD_EV_INPUT_KIND] = MD_SCROLL_DOWN;
  EXPECT_EQ(MdfScrollEvent(&io, e), 0);
  // A page is the visible lines less one.
  EXPECT_EQ(blocks[1].originLine, 5);
  EXPECT_EQ(blocks[2].originLine, 5);
  EXPECT_EQ(blocks[0].originLine, 1);
  EXPECT_EQ(io.lastScrollLetter, 'V');
  // The next page stops at the form's last line.
  EXPECT_EQ(MdfScrollEvent(&io, e), 0);
  EXPECT_EQ(blocks[1].originLine, 6);
}

// Card and barcode data: a card into a non-display field ends the read
// with "I000" and the data in the record; card data into a shown field is
// refused; barcode data ends with "BCR0" under BCRINEND, moves the input
// on (kind 16) without it, and data longer than the field leaves the
// field as it was and sounds.
TEST_F(NonKeyEvents, DeviceDataEntersTheCurrentField) {
  struct Case {
    const char* what;
    const char* extra;
    BYTE device;
    bool hidden;
    BYTE scope;  // 0: all fields
    const char* data;
    const char* key;  // null: the read goes on
    const char* field;
    BYTE kind;
  } cases[] = {
      {"card", "", MD_DEVICE_INPUT_CARD, true, 0, "1234", "I000", "1234    ", MD_END_CARD},
      {"card into a shown field", "", MD_DEVICE_INPUT_CARD, false, 0, "1234", nullptr, "        ", 0},
      {"barcode ends", "BCRINEND Y\r\n", MD_DEVICE_INPUT_BARCODE, false, 0, "49123", "BCR0", "49123   ",
       MD_END_BARCODE},
      {"barcode moves on", "", MD_DEVICE_INPUT_BARCODE, false, 0, "49123", nullptr, "49123   ", MD_END_NEXT_FIELD},
      {"barcode in a one-field scope", "", MD_DEVICE_INPUT_BARCODE, false, MD_SCOPE_ONE, "49123", "E000", "49123   ",
       MD_END_FULL_FIELD},
      {"too long", "", MD_DEVICE_INPUT_BARCODE, false, 0, "123456789", nullptr, "        ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    session_ = nullptr;
    notify_ = nullptr;
    open(c.extra);
    startRead();
    PCT* io = window();
    if (c.hidden) MdfWindowPairs(io, MD_WB_STATES)[MdfWindowItem(io, kName)->it_abaddr].attribute |= 0x01;
    if (c.scope) io->fieldScope = c.scope;
    give({device(c.device, c.data)});
    if (c.key) {
      expectEnd(c.key);
      EXPECT_EQ(io->completionKind, c.kind);
      EXPECT_EQ(data(kName), c.field);
    } else {
      expectRunning();
      EXPECT_EQ(shown(kName), c.field);
      if (c.kind) {
        // The loop moved the input on to the next field.
        EXPECT_EQ(io->completionKind, c.kind);
        EXPECT_EQ(io->currentElement, kCode + 1);
        EXPECT_EQ(takeSounds(), "");
      } else {
        EXPECT_NE(takeSounds(), "");
      }
    }
  }
}

// The help key with a help file: the window layer's help is asked for
// the file and the keyword; without any help the key is not taken.
TEST_F(NonKeyEvents, HelpKeyShowsTheHelpFile) {
  open("", "FORM.HLP", "GENERAL");
  startRead();
  EXPECT_EQ(MdfIsUrlHelp(window()), 1);
  EXPECT_EQ(MdfHelpKey(window()), 1);
  const std::string sounds = takeSounds();
  EXPECT_NE(sounds.find("help FORM.HLP 257 GENERAL"), std::string::npos) << sounds;
  TearDown();
  session_ = nullptr;
  notify_ = nullptr;
  open();
  startRead();
  EXPECT_EQ(MdfIsUrlHelp(window()), 0);
  EXPECT_EQ(MdfHelpKey(window()), 0);
}

// The layer's shell open command set to a script that records what it
// opens; cleared again at the end.
class RecordingShell {
 public:
  RecordingShell() {
    const std::string work = formFolder() + "/shell_" + std::to_string(getpid());
    mkdir(work.c_str(), 0755);
    const std::string script = work + "/record.sh";
    out_ = work + "/opened.txt";
    std::ofstream(script) << "printf '%s\\n' \"$1\" >> '" << out_ << "'\n";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zun\\Layer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                              nullptr),
              ERROR_SUCCESS);
    const std::string command = "/bin/sh " + script;
    RegSetValueExA(key_, "ShellOpenCommand", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>(command.size() + 1));
  }
  ~RecordingShell() {
    RegDeleteValueA(key_, "ShellOpenCommand");
    RegCloseKey(key_);
  }
  void forget() { unlink(out_.c_str()); }
  // The first URL opened, waiting for it when one is expected.
  std::string opened(bool expected) {
    std::string line;
    for (int i = 0; i < (expected ? 100 : 10) && line.empty(); ++i, Sleep(50)) {
      std::ifstream in(out_);
      std::getline(in, line);
    }
    return line;
  }

 private:
  std::string out_;
  HKEY key_ = nullptr;
};

// "*URL*" is compared in the session's code: ASCII, the EBCDIC bytes in
// sessions of record code type 5, UTF-16 in Unicode sessions.
TEST_F(NonKeyEvents, UrlHelpFileNameInTheSessionsCode) {
  open("", "*URL*_____", "k");
  startRead();
  PCT* io = window();
  MdFitHeader* fit = io->form->fit;
  auto* file = static_cast<BYTE*>(fit->helpTables[MD_HELP_FILE]);
  const BYTE ebcdic[] = {0x5C, 0xE4, 0xD9, 0xD3, 0x5C};
  const BYTE wide[] = {'*', 0, 'U', 0, 'R', 0, 'L', 0, '*', 0};
  const BYTE codeKind = session_->codeKind, recordCode = session_->recordCodeKind;
  struct Case {
    const BYTE* name;
    WORD length;
    BYTE codeKind, recordCode;
    int expected;
  } cases[] = {
      {reinterpret_cast<const BYTE*>("*URL*"), 5, codeKind, 0, 2},
      {ebcdic, 5, codeKind, 0, 1},
      {ebcdic, 5, codeKind, 5, 2},
      {reinterpret_cast<const BYTE*>("*URL*"), 5, codeKind, 5, 1},
      {wide, 10, MD_CODE_KIND_UNICODE, 0, 2},
      {reinterpret_cast<const BYTE*>("*URL*"), 5, MD_CODE_KIND_UNICODE, 0, 1},
      {reinterpret_cast<const BYTE*>("*url*"), 5, codeKind, 0, 1},
  };
  for (const Case& c : cases) {
    std::memcpy(file, c.name, c.length);
    fit->helpCounts[MD_HELP_FILE] = c.length;
    session_->codeKind = c.codeKind;
    session_->recordCodeKind = c.recordCode;
    EXPECT_EQ(MdfIsUrlHelp(io), c.expected) << int(c.codeKind) << " " << int(c.recordCode) << " " << c.length;
  }
  session_->codeKind = codeKind;
  session_->recordCodeKind = recordCode;
  std::memcpy(file, "*URL*_____", 10);
  fit->helpCounts[MD_HELP_FILE] = 10;
}

// "*URL*" help: the shell (the layer's open command, a recording script
// here) opens base and keyword; a keyword that is no http or https URL
// without a base, or one that leaves the base, reaches no shell and fails
// as a URL that could not be made.
TEST_F(NonKeyEvents, UrlHelpOpensOnlyUrlsUnderTheBaseOrTheWeb) {
  RecordingShell shell;
  struct Case {
    const char* base;
    const char* keyword;
    LONG result;
    const char* opened;  // null: nothing
  } cases[] = {
      {"http://127.0.0.1/help/", "page1.html", 1, "http://127.0.0.1/help/page1.html"},
      {"", "HTTPS://127.0.0.1/x.html", 1, "HTTPS://127.0.0.1/x.html"},
      {"", "file:///etc/passwd", -1, nullptr},
      {"", "calc.exe", -1, nullptr},
      {"http://127.0.0.1/help/", "file:///etc/passwd", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    shell.forget();
    TearDown();
    session_ = nullptr;
    notify_ = nullptr;
    open(c.base[0] ? std::string("HPLNKBASE ") + c.base + "\r\n" : "", "*URL*", c.keyword);
    startRead();
    EXPECT_EQ(MdfIsUrlHelp(window()), 2);
    EXPECT_EQ(MdfHelpKey(window()), c.result);
    EXPECT_EQ(shell.opened(c.opened != nullptr), c.opened ? c.opened : "");
  }
}

// URL notification: the help key posts a hyperlink notice to the session's
// notification window (message 0x504); its bytes are the record's layout;
// a notice given back is used again.
TEST_F(NonKeyEvents, UrlNotificationPostsTheHyperlinkNotice) {
  open("URLPOST!!! Y\r\nHPLNKBASE http://127.0.0.1/b/\r\n", "*URL*", "k.html");
  startRead();
  ASSERT_EQ(MdfHelpKey(window()), 1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, notify_, MD_MSG_NOTIFY, MD_MSG_NOTIFY, PM_REMOVE));
  const BYTE* got = reinterpret_cast<const BYTE*>(msg.lParam);
  const std::string base = "http://127.0.0.1/b/", text = "k.html";
  std::vector<BYTE> expected(36 + base.size() + 1 + text.size(), 0);
  expected[0] = 1;
  std::memcpy(expected.data() + 4, "NAME  ", 6);
  expected[18] = BYTE(base.size());
  expected[20] = BYTE(base.size() + 1);
  expected[22] = BYTE(text.size());
  std::memcpy(expected.data() + 36, base.data(), base.size());
  std::memcpy(expected.data() + 36 + base.size() + 1, text.data(), text.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "byte " << i;
  // In use: a second notice is another block; given back, it is reused.
  ASSERT_EQ(MdfHelpKey(window()), 1);
  ASSERT_TRUE(PeekMessageA(&msg, notify_, MD_MSG_NOTIFY, MD_MSG_NOTIFY, PM_REMOVE));
  EXPECT_NE(reinterpret_cast<const BYTE*>(msg.lParam), got);
  const_cast<BYTE*>(got)[0] = 0;
  ASSERT_EQ(MdfHelpKey(window()), 1);
  ASSERT_TRUE(PeekMessageA(&msg, notify_, MD_MSG_NOTIFY, MD_MSG_NOTIFY, PM_REMOVE));
  EXPECT_EQ(reinterpret_cast<const BYTE*>(msg.lParam), got);
  EXPECT_EQ(listLength(session_->hyperlinkNotices), 2);
}

// A link text in UTF-16 (Unicode flag 2) is narrowed before the shell
// opens it; a notice of a link without a field has a zero item name.
TEST_F(NonKeyEvents, UnicodeLinksAreNarrowedAndNoticesWithoutFieldHaveNoName) {
  RecordingShell shell;
  shell.forget();
  open();
  startRead();
  const std::string url = "http://127.0.0.1/u";
  std::vector<BYTE> wide;
  for (char ch : url) wide.insert(wide.end(), {BYTE(ch), 0});
  EXPECT_EQ(MdfOpenLink(window(), wide.data(), WORD(wide.size()), -1, 2), 0);
  EXPECT_EQ(shell.opened(true), url);
  TearDown();
  session_ = nullptr;
  notify_ = nullptr;
  open("URLPOST!!! Y\r\n");
  startRead();
  EXPECT_EQ(MdfOpenLink(window(), reinterpret_cast<const BYTE*>("x.html"), 6, -1, 0), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, notify_, MD_MSG_NOTIFY, MD_MSG_NOTIFY, PM_REMOVE));
  const auto* notice = reinterpret_cast<const DoldHyperlinkNotice*>(msg.lParam);
  EXPECT_EQ(std::string(notice->itemName, 6), std::string(6, '\0'));
  EXPECT_EQ(notice->baseLength, 0);
  EXPECT_EQ(notice->textOffset, 1);
  EXPECT_EQ(std::string(notice->strings + notice->textOffset, notice->textLength), "x.html");
}

// Drag mode (HYPERLINK): pressing a link field's text shows it inverted,
// moving off and on toggles that, and the release on it shows it as it
// was and opens its URL (pixel probes of the window's pictures).
TEST_F(NonKeyEvents, DragModeHighlightsTheLinkAndOpensItOnRelease) {
  RecordingShell shell;
  shell.forget();
  open("HYPERLINK Y\r\n", "", "",
       R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 30, "fields": true,
      "entries": [{"row": 1, "col": 1, "len": 30, "kind": 1, "type": 2}], "partitions": [{"io": [0], "const": []}]})");
  write("WORD http://127.0.0.1/linked");
  ASSERT_TRUE(MdfWindowItem(window(), 0)->it_stflg & MD_IT_HYPERLINK);
  startRead();
  PCT* io = window();
  const RECT r = fieldRect(io, 0);
  auto probe = [&](const std::string& name) {
    return run("convert '" + snapshot(io, name) + "' -format '%[pixel:p{" + std::to_string(r.left + 1) + "," +
               std::to_string(r.top + 1) + "}]' info:");
  };
  const std::string plain = probe("drag_plain");
  give({mouse(MD_MOUSE_DOWN, 0, 1)});
  const std::string pressed = probe("drag_pressed");
  EXPECT_NE(pressed, plain);
  std::vector<BYTE> off = mouse(MD_MOUSE_MOVE, 0, 0);
  put(off, MD_EV_FIELD, 0xFFFF);
  give({off});
  EXPECT_EQ(probe("drag_off"), plain);
  give({mouse(MD_MOUSE_MOVE, 0, 2)});
  EXPECT_EQ(probe("drag_on"), pressed);
  EXPECT_EQ(shell.opened(false), "");
  give({mouse(MD_MOUSE_UP, 0, 2)});
  EXPECT_EQ(probe("drag_released"), plain);
  EXPECT_EQ(shell.opened(true), "http://127.0.0.1/linked");
  expectRunning();
}

// Drag mode through the window layer's mouse: a press on the text of an
// output field's link reaches the read and its release opens the link
// (the field takes no input, so only its text press queues the click); a
// press on the field's blanks after the text opens nothing. A constant's
// link is the form's text in the display code: it reaches the shell as
// it stands in a session whose records are EUC (a record-code conversion
// would read its kana byte as the lead byte of another character), and
// in a session whose records are VUD (its blanks and letters are the
// display code's, not EBCDIC).
TEST_F(NonKeyEvents, LinkTextPressesReachTheReadThroughTheLayersMouse) {
  RecordingShell shell;
  open("HYPERLINK Y\r\n", "", "",
       R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 40, "fields": true,
      "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2},
                  {"row": 2, "col": 1, "len": 30, "kind": 2, "type": 2}],
      "partitions": [{"io": [0, 1], "const": []}]})");
  std::string record(40, ' ');
  write(record);
  const MdItt2Element* out = MdfWindowItem2(window(), 1);
  ASSERT_LE(out->dataOffset + 24u, record.size());
  record.replace(out->dataOffset, 24, "WORD http://127.0.0.1/out");
  // The output field written by its number.
  record_.assign(record.begin(), record.end());
  MpFeedbackArea w = request();
  w.fieldNumber = 2;
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(code(w), "00");
  ASSERT_EQ(completions(nullptr), 1);
  ASSERT_TRUE(MdfWindowItem(window(), 1)->it_stflg & MD_IT_HYPERLINK);
  startRead();
  PCT* io = window();
  const MdCellMetrics m = MdwCellMetricsOf(io);
  auto click = [&](WORD element, WORD position) {
    const RECT field = fieldRect(io, element);
    POINT at{field.left + LONG(position) * m.width + m.width / 2, field.top + m.height / 2};
    ASSERT_TRUE(ClientToScreen(io->window, &at));
    ASSERT_TRUE(ZunTestMouse(WM_LBUTTONDOWN, at.x, at.y));
    pump();
    ASSERT_TRUE(ZunTestMouse(WM_LBUTTONUP, at.x, at.y));
    pump();
  };
  struct Case {
    WORD position;
    const char* opened;
  } cases[] = {{2, "http://127.0.0.1/out"}, {28, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    shell.forget();
    click(1, c.position);
    EXPECT_EQ(shell.opened(c.opened[0] != 0), c.opened);
    EXPECT_FALSE(io->mouseState & MD_MOUSE_DRAG_MODE);
    expectRunning();
  }
  // The constant's link: a form text with a half-width kana byte, found
  // and taken in the display code whatever the records' code (EUC, VUD).
  MdItt2Element* e = MdfWindowItem2(io, 1);
  const BYTE saved = e->outputKind;
  std::string text = std::string("\x1e") + "WORD http://127.0.0.1/k\xB1" + std::string(6, ' ');
  auto& constant = const_cast<MdFitElement&>(io->form->fitElements[1]).fie_exttbl;
  const BYTE* kept = constant;
  constant = reinterpret_cast<const BYTE*>(text.data());
  e->outputKind = MD_OUT_FIXED;
  for (const BYTE recordCode : {1, 5}) {
    SCOPED_TRACE(int(recordCode));
    shell.forget();
    session_->recordCodeKind = recordCode;
    click(1, 2);
    // The layer hands the shell the system code's text as UTF-8.
    EXPECT_EQ(shell.opened(true), "http://127.0.0.1/k\xEF\xBD\xB1");
  }
  session_->recordCodeKind = 0;
  e->outputKind = saved;
  constant = kept;
  expectRunning();
}

// A scroll that takes the caret's field out of view: with the free
// cursor the input moves to the nearest field towards the view (CODE, the
// line below NAME), which becomes current while the read goes on (the loop stops without a field
// change of its own); without it the caret's field stays current.
TEST_F(NonKeyEvents, AScrollKeepsTheCaretInView) {
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free);
    TearDown();
    session_ = nullptr;
    notify_ = nullptr;
    open();
    startRead();
    PCT* io = window();
    if (free) io->requestFlags |= MD_REQUEST_FREE_CURSOR;
    std::vector<BYTE> line = event(MD_EVENT_SCROLL_LINE);
    line[MD_EV_INPUT_KIND] = MD_SCROLL_DOWN;
    give({line});
    EXPECT_EQ(io->originLine, 2);
    EXPECT_EQ(io->currentElement, free ? kCode + 1 : kName + 1);
    EXPECT_FALSE(io->requestFlags & MD_REQUEST_RESTART);
    EXPECT_FALSE(io->readFlags & MD_READ_STOP);
    expectRunning();
  }
}

// An object item (an image item holding an embedded object whose record
// names an activation verb, "#3") double-clicked through the window
// layer's mouse: the read activates the object with that verb (the
// simulated object library records it) and goes on; a single click
// activates nothing.
TEST_F(NonKeyEvents, DoubleClickedObjectItemsOpenTheirObject) {
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/ole", 1);
  const std::string doc = formFolder() + "/EVDOC.XLS";
  ASSERT_EQ(std::system(("convert -size 30x10 gradient:red-blue -type TrueColor 'BMP3:" + doc + "'").c_str()), 0);
  open("MEDIADIR " + formFolder() + "\r\nMEDCNT 4\r\n", "", "",
       R"({"layout": 1, "edition": 6, "columns": 40, "lines": 8, "record": 56, "h28": 8, "fields": true, "entries": [
          {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2},
          {"row": 2, "col": 2, "len": 40, "kind": 4, "type": 2, "fflag": 2, "linewidth": 8,
           "image": {"type": 1, "kind": 32}}], "partitions": [{"io": [0, 1], "const": []}]})");
  std::string record = "   " + std::string("HELLO     ") + "O  " + "EVDOC.XLS #3";
  record.resize(56, ' ');
  MpFeedbackArea w = request();
  std::memcpy(w.recordName, "        ", 8);
  w.scope = 'V';
  w.fieldNumber = 9998;
  record_.assign(record.begin(), record.end());
  ASSERT_GE(DoldWriteEx(session_, &w, record_.data()), 0) << code(w);
  ASSERT_EQ(code(w), "00");
  ASSERT_EQ(completions(nullptr), 1);
  ASSERT_NE(window()->images.first, nullptr);
  startRead();
  using Last = void (*)(char*, char*, int, UINT*, int*);
  const auto last = reinterpret_cast<Last>(GetProcAddress(GetModuleHandleA("olecli32"), "ZunSimOleLast"));
  ASSERT_NE(last, nullptr);
  char name[64] = {}, className[64] = {};
  UINT verb = 0;
  int render = 0;
  last(name, className, sizeof name, &verb, &render);
  const UINT before = verb;
  // Through the layer's mouse: the first press and release, then the
  // second press that makes them a double click.
  const RECT item = fieldRect(window(), 1);
  POINT at{item.left + 4, item.top + 4};
  ASSERT_TRUE(ClientToScreen(window()->window, &at));
  ASSERT_TRUE(ZunTestMouse(WM_LBUTTONDOWN, at.x, at.y));
  ASSERT_TRUE(ZunTestMouse(WM_LBUTTONUP, at.x, at.y));
  pump();
  last(name, className, sizeof name, &verb, &render);
  EXPECT_EQ(verb, before);
  ASSERT_TRUE(ZunTestMouse(WM_LBUTTONDOWN, at.x, at.y));
  ASSERT_TRUE(ZunTestMouse(WM_LBUTTONUP, at.x, at.y));
  pump();
  last(name, className, sizeof name, &verb, &render);
  EXPECT_EQ(verb, 3u);
  expectRunning();
  setenv("ZUN_MODULE_PATH", MD10_TEST_MODULES "/menus", 1);
}

// The window information's edit and input options: only in force with the
// option group on; an edit test without any edit option set answers 1.
TEST(WindowInfoOptions, EditAndInputOptionsFollowTheOptionGroup) {
  constexpr DWORD kGroup = 0x4000;
  struct Case {
    DWORD first, second;
    int kind, edit, input;
  } cases[] = {
      {0, 0xFFFFFFFF, 1, 1, 0},     // the group off
      {0, 0, 9, 1, 0},              // the group off, any kind
      {kGroup, 0, 2, 1, 0},         // no edit option given
      {kGroup, 1u << 12, 2, 1, 0},  // kind 2: bit 12
      {kGroup, 1u << 12, 1, 0, 0},  // kind 1: bit 11
      {kGroup, (1u << 14) | (1u << 18), 4, 1, 1},
      {kGroup, 1u << 15, 1, 1, 1},  // input kind 1: bit 15, no edit option
      {kGroup, 1u << 11, 0, 0, 0},  // a kind outside 1 to 4
      {kGroup, 1u << 11, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " " << c.second << " " << std::dec << c.kind);
    MdWindowInfo info{};
    info.optionWords[0] = c.first;
    info.optionWords[1] = c.second;
    EXPECT_EQ(MdfTestEditOption(&info, c.kind), c.edit);
    EXPECT_EQ(MdfTestInputOption(&info, c.kind), c.input);
  }
  EXPECT_EQ(MdfTestEditOption(nullptr, 1), 1);
  EXPECT_EQ(MdfTestInputOption(nullptr, 1), 0);
}

}  // namespace
}  // namespace forms_test
