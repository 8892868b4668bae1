// The keys that the frame claims from an I/O window and the hand-over of
// the active I/O window, on a session opened through the API with its own
// form's key table and two partitions.
#include <fstream>

#include "api_session.h"
#include "display_api.h"
#include "event_queue.h"
#include "field_checks.h"
#include "forms_fixture.h"
#include "input_modes.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"
#include "read_scope.h"
#include "session_helpers.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

const char kKeyForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12,
 "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 1}],
 "keys": [{"code": 114, "flags": 8, "name": "PF03"}, {"code": 115, "flags": 0, "name": "PF04"},
          {"code": 116, "flags": 136, "name": "PF05"}, {"code": 117, "flags": 8, "name": "PF06"}]})";

constexpr DWORD kShown = 0x0002;

class FrameKeys : public testing::Test {
 protected:
  static void SetUpTestSuite() { writeForm("FMKEYS", kKeyForm); }
  void TearDown() override { close(); }
  void open(const std::string& extra) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const std::string file = formFolder() + "/framekeys.wdi";
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n" << extra;
    DoldPartitionTable table{};
    table.count = 2;
    table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 20, 10, 0, 0, 0, 0, {}, {}};
    table.partitions[1] = {0x00, 0, 0, 0, 1, 12, 20, 10, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = 1;
    area.partitionTable = &table;
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify_));
    MpFeedbackArea f{};
    std::memcpy(f.formName, "FMKEYS", 6);
    session_ = DoldOpenEx(&area, &f, file.c_str(), nullptr);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << std::string(f.returnCode, 2);
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  PCT* window(WORD n) { return MdfFindPartition(session_, n); }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

// Keys of the session's form key table with flag bit 3 and without bit 7
// go to the frame, when the session takes function-key reads.
TEST_F(FrameKeys, TheFrameClaimsTheKeysItsTableGivesIt) {
  const struct {
    const char* winfo;
    WORD function;
    int claimed;
  } cases[] = {
      {"WINPFK Y\r\nATTENENT Y\r\n", 114, 1},   // PF03: bit 3
      {"WINPFK Y\r\nATTENENT Y\r\n", 115, 0},   // PF04: no bit 3
      {"WINPFK Y\r\nATTENENT Y\r\n", 116, 0},   // PF05: bit 7, the fields go back with it
      {"WINPFK Y\r\nATTENENT Y\r\n", 0x99, 0},  // no entry
      {"ATTENENT Y\r\n", 114, 0},               // no function-key reads
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.winfo) + std::to_string(c.function));
    open(c.winfo);
    ASSERT_NE(session_->ownFormWork, nullptr);
    EXPECT_EQ(MdfFrameKey(window(1), c.function), c.claimed);
    EXPECT_EQ(window(1)->readFlags & MD_READ_PAGE_KEY, 0u);
    close();
  }
}

// A page key claimed while the page-key target reads marks the read to end
// with it (the second key marked as such); another window's read, or no
// read, keeps no mark.
TEST_F(FrameKeys, APageKeyMarksTheTargetWindowsRead) {
  open("WINPFK Y\r\nATTENENT Y\r\n");
  session_->pageKeyOn = 1;
  session_->pageKeyCodes[0] = 114;
  session_->pageKeyCodes[1] = 117;
  const struct {
    PCT* pageWindow;
    WORD reading;  // the window that reads
    WORD function;
    DWORD marks;  // of window 1
  } cases[] = {
      {nullptr, 1, 114, MD_READ_PAGE_KEY},
      {nullptr, 1, 117, MD_READ_PAGE_KEY | MD_READ_PAGE_SECOND},
      {window(2), 1, 114, 0},
      {window(1), 1, 117, MD_READ_PAGE_KEY | MD_READ_PAGE_SECOND},
      {nullptr, 2, 114, 0},
  };
  for (const auto& c : cases) {
    session_->pageKeyWindow = c.pageWindow;
    session_->activeIoWindow = window(1);
    for (WORD n : {1, 2}) window(n)->readFlags = n == c.reading ? MD_READ_ACTIVE : 0;
    EXPECT_EQ(MdfFrameKey(window(1), c.function), 1);
    EXPECT_EQ(window(1)->readFlags & (MD_READ_PAGE_KEY | MD_READ_PAGE_SECOND), c.marks) << c.function;
  }
  for (WORD n : {1, 2}) window(n)->readFlags = 0;
}

// The hand-over of the active window: the window that gives up while it
// reads only loses its activation mark; one that does not read takes the
// form menu off the session window; a window that reads gets the mark and
// its menu request posted to it.
TEST_F(FrameKeys, ActivationHandsTheWindowOverWithItsMenu) {
  open("");
  PCT* first = window(1);
  PCT* second = window(2);
  session_->activeIoWindow = first;
  EXPECT_EQ(MdfActivateIoWindow(first), 0);  // already active: nothing
  EXPECT_EQ(session_->activeIoWindow, first);

  // The first window shows a form menu and does not read.
  MdMenuRecord menu{};
  first->menuRecord = &menu;
  HMENU bar = CreateMenu();
  ASSERT_TRUE(SetMenu(session_->frameWindow, bar));
  second->stateFlags |= kShown;
  second->readFlags |= MD_READ_ACTIVE;
  EXPECT_EQ(MdfActivateIoWindow(second), 0);
  EXPECT_EQ(session_->activeIoWindow, second);
  EXPECT_EQ(GetMenu(session_->frameWindow), nullptr);
  EXPECT_TRUE(second->stateFlags & MD_PCT_ACTIVATION_PENDING);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, second->window, MD_MSG_REQUEST, MD_MSG_REQUEST, PM_REMOVE));
  auto* node = reinterpret_cast<MdRequestNode*>(msg.lParam);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->body.key.requestClass, MD_CLASS_NOTICE);
  EXPECT_EQ(node->body.key.op.operation, 9);
  MdfFreeNode(session_, node);
  first->menuRecord = nullptr;
  DestroyMenu(bar);

  // Back to the first window, which does not read: the second, reading,
  // loses its mark; the first gets none and no request.
  bar = CreateMenu();
  ASSERT_TRUE(SetMenu(session_->frameWindow, bar));
  EXPECT_EQ(MdfActivateIoWindow(first), 0);
  EXPECT_EQ(session_->activeIoWindow, first);
  EXPECT_FALSE(second->stateFlags & MD_PCT_ACTIVATION_PENDING);
  EXPECT_FALSE(first->stateFlags & MD_PCT_ACTIVATION_PENDING);
  EXPECT_EQ(GetMenu(session_->frameWindow), bar);  // the reading window kept the bar
  EXPECT_FALSE(PeekMessageA(&msg, first->window, MD_MSG_REQUEST, MD_MSG_REQUEST, PM_REMOVE));
  SetMenu(session_->frameWindow, nullptr);
  DestroyMenu(bar);
  second->stateFlags &= ~kShown;
  second->readFlags = 0;
}

// A form of one input field (its 3-byte part before its data) with the
// emphasis settings given.
std::string emphasisForm(const std::string& emphasis) {
  return std::string(R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 13, "h28": 8,
 "fields": true, "entries": [{"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2}],
 "partitions": [{"io": [0], "const": []}])") +
         (emphasis.empty() ? "" : ", \"emphasis\": " + emphasis) + "}";
}

class WrittenForms : public testing::Test {
 protected:
  void TearDown() override {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    }
    if (notify_) DestroyWindow(notify_);
  }
  // Opens a session and writes the form to its window.
  PCT* shown(const char* name, size_t recordLength = 13) {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea open{};
    session_ = openFolderSession("emphasis.wdi", 1, notify_, open);
    EXPECT_NE(session_, reinterpret_cast<WCT*>(-1));
    std::string record(recordLength, ' ');
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    std::memset(f.formName, ' ', 8);
    std::memcpy(f.formName, name, std::strlen(name));
    std::memset(f.recordName, ' ', 6);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    DoldWriteEx(session_, &f, record.data());
    MSG msg{};
    while (PeekMessageA(&msg, notify_, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
      DoldCompletion c{};
      DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c);
    }
    EXPECT_EQ(std::string(f.returnCode, 2), "00");
    return MdfFindPartition(session_, 1);
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

// The three sets: on or off by their bits, colour codes from the byte after
// each (or the extended layout's own bytes) mapped to the colour table, the
// reverse bits into the option byte; a form without the settings has none.
TEST_F(WrittenForms, TheFormsSettingsComeIntoTheWindow) {
  const struct {
    const char* name;
    const char* emphasis;
    BYTE bytes[3];
    COLORREF colours[3];
    BYTE reverse;
  } cases[] = {
      {"EMPLAIN",
       R"({"input": [128, 20], "error": [128, 8], "selection": [192, 23]})",
       {128, 128, 192},
       {0, 1, 3},
       0x05},
      {"EMPOFF", R"({"input": [64, 4], "error": [0, 8], "selection": [128, 7]})", {64, 0, 128}, {0, 0, 0}, 0},
      {"EMPEXT",
       R"({"extended": true, "input": [128, 4], "error": [128, 4], "selection": [192, 20],
                    "colours": [16, 15, 11]})",
       {128, 128, 192},
       {2, 4, 5},
       0x04},
      {"EMPNONE", "", {0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeForm(c.name, emphasisForm(c.emphasis));
    PCT* w = shown(c.name);
    ASSERT_NE(w, nullptr);
    w->emphasisOption = 0x10;  // a bit of its own stays
    w->emphasis[1] = 0x55;
    MdfLoadEmphasisSettings(w);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(w->emphasis[i], c.bytes[i]) << i;
      EXPECT_EQ(w->emphasisColours[i], c.colours[i]) << i;
    }
    EXPECT_EQ(w->emphasisOption, BYTE(0x10 | c.reverse));
    TearDown();
    session_ = nullptr;
    notify_ = nullptr;
  }
}

// The current field's attributes by its kind: an input field takes its
// place, its input attributes (kind byte, editing flags, field options,
// input-mode flags, fill character, decimals) and the character-size mode
// of its display record; a selection field only its kind byte and editing
// flags; an item without input attributes none.
TEST_F(WrittenForms, TheCurrentFieldTakesItsInputAttributes) {
  writeForm("ATTRFORM", R"({"layout": 1, "edition": 6, "columns": 40, "lines": 6, "record": 39, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 10, "kind": 1, "type": 2, "fflag": 32, "marks": 48, "marks2": 48,
   "input": {"class": 3, "charkind": 16, "edit": 4, "options": 1, "modes": 2, "fill": "*", "decimals": 2}},
  {"row": 3, "col": 5, "len": 10, "kind": 2, "type": 2,
   "input": {"class": 2, "edit": 3, "options": 255, "modes": 1, "fill": "#", "decimals": 1}},
  {"row": 5, "col": 2, "len": 10, "kind": 1, "type": 2}],
 "partitions": [{"io": [0, 1, 2], "const": []}]})");
  PCT* w = shown("ATTRFORM", 39);
  ASSERT_NE(w, nullptr);
  const struct {
    WORD element;
    BYTE fieldKind, editing;
    DWORD options;
    BYTE modes, decimals;
    char fill;
    BYTE sizeMode;
    WORD line, column;
  } cases[] = {
      {0, 0x13, 4, 1, 2, 2, '*', 3, 1, 2},
      {1, 0x02, 3, 0, 0, 0, 0, 0, 3, 5},
      {2, 0, 0, 0, 0, 0, 0, 0, 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    w->currentElement = WORD(c.element + 1);
    w->cursorIndex = 7;
    w->numericSettings = 0x80;
    ASSERT_EQ(MdfLoadFieldAttributes(w), 0);
    EXPECT_EQ(w->fieldKind, c.fieldKind);
    EXPECT_EQ(w->editingFlags, c.editing);
    EXPECT_EQ(w->numericSettings, c.options);
    EXPECT_EQ(w->inputModeFlags, c.modes);
    EXPECT_EQ(w->decimalPlaces, c.decimals);
    EXPECT_EQ(w->fillCharacter, c.fill);
    EXPECT_EQ(w->sizeMode, c.sizeMode);
    EXPECT_EQ(w->fieldLine, c.line);
    EXPECT_EQ(w->fieldColumn, c.column);
    EXPECT_EQ(w->cursorIndex, 0);
  }
  // No current field: nothing to load; an element past the form: -1.
  w->currentElement = 0;
  EXPECT_EQ(MdfLoadFieldAttributes(w), 0);
  w->currentElement = 40;
  EXPECT_EQ(MdfLoadFieldAttributes(w), -1);
  w->currentElement = 0;
}

class InputModes : public testing::Test {
 protected:
  void TearDown() override { close(); }
  void open(const std::string& extra = "") {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MpFeedbackArea f{};
    session_ = openFolderSession("modes.wdi", 1, notify_, f, extra);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1));
  }
  void close() {
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    }
    session_ = nullptr;
    if (notify_) DestroyWindow(notify_);
    notify_ = nullptr;
  }
  HWND keyboard() const { return session_->clientWindow ? session_->clientWindow : session_->frameWindow; }
  DWORD conversion() const {
    HIMC context = ImmGetContext(keyboard());
    DWORD mode = 0, sentence = 0;
    ImmGetConversionStatus(context, &mode, &sentence);
    ImmReleaseContext(keyboard(), context);
    return mode;
  }

  WCT* session_ = nullptr;
  HWND notify_ = nullptr;
};

// Each class rule over the session's mode bytes: the modes afterwards, the
// request the keyboard gets (judged by the layer's own mode word and its
// input context) and the insert mode of right-to-left fields. The input
// method is closed: without a width option the width stays as it is.
TEST_F(InputModes, TheClassRulesSetTheModesAndTheKeyboard) {
  constexpr DWORD kClosed = 0x2040;
  const struct {
    const char* what;
    BYTE fieldKind, editing;
    DWORD settings;
    BYTE entry;
    BYTE modes[4];  // half width, full width, selector, kana width
    int changed;
    DWORD request;  // 0: none sent
    BYTE after[4];
    BYTE insert, state;
  } cases[] = {
      {"class 1 from full width", 1, 0, 0, 0, {2, 4, 1, 1}, 1, 0x20 | 0x02 | kClosed, {2, 4, 0, 1}, 0, 1},
      {"class 1 kept", 1, 0, 0, 0, {2, 4, 0, 1}, 0, 0, {2, 4, 0, 1}, 0, 1},
      {"class 1 right to left", 1, 0, MD_FIELD_RIGHT_TO_LEFT, 0, {2, 4, 0, 1}, 0, 0, {2, 4, 0, 1}, 1, 1},
      {"class 2 kana, entry option 0",
       2,
       MD_EDITING_KANA,
       0,
       0x01,
       {1, 4, 1, 1},
       1,
       0x20 | 0x02 | kClosed,
       {2, 4, 0, 2},
       0,
       2},
      {"class 2 mode 8", 2, MD_EDITING_MODE_8, 0, 0, {2, 4, 0, 1}, 1, 0x20 | 0x08 | kClosed, {8, 4, 0, 1}, 0, 2},
      {"class 4 to full width", 4, 0, 0, 0, {2, 4, 0x10, 1}, 0, 0, {2, 4, 0x10, 1}, 0, 0},
      {"class 4 mode 8", 4, MD_EDITING_MODE_8, 0, 0, {2, 4, 0x10, 1}, 1, 0x10 | 0x104 | kClosed, {2, 4, 0x11, 1}, 0, 0},
      {"class 4 kana from full",
       4,
       MD_EDITING_KANA,
       0,
       0,
       {2, 4, 0x01, 1},
       1,
       0x20 | 0x02 | kClosed,
       {2, 4, 0, 1},
       0,
       0},
      {"no mode: the default entry mode 1", 1, 0, 0, 0x02, {16, 4, 0, 1}, 1, 0x20 | 0x01 | kClosed, {1, 4, 0, 1}, 0, 1},
      {"no mode, no default", 1, 0, 0, 0, {16, 4, 0, 1}, 1, 0x20 | 0x400 | kClosed, {16, 4, 0, 1}, 0, 1},
  };
  open();
  PCT* w = MdfFindPartition(session_, 1);
  ASSERT_NE(w, nullptr);
  MdWindowInfo* info = session_->windowInfo;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 4; ++i) session_->characterModes[i] = c.modes[i];
    session_->insertMode = 0;
    session_->forcedInsert = 0;
    info->entryOptions = c.entry;
    w->fieldKind = c.fieldKind;
    w->editingFlags = c.editing;
    w->numericSettings = c.settings;
    w->requestFlags = 0;
    const DWORD before = MdwGetInputMode(keyboard());
    const DWORD word = session_->inputModeWord;
    EXPECT_EQ(MdfSetFieldInputMode(w), c.changed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(session_->characterModes[i], c.after[i]) << i;
    EXPECT_EQ(session_->insertMode, c.insert);
    EXPECT_EQ(w->inputModeState, c.state);
    EXPECT_EQ(session_->modeApplied, 1);
    if (c.request) {
      EXPECT_EQ(session_->inputModeWord, MdwFieldInputMode(before, c.request));
    } else {
      EXPECT_EQ(session_->inputModeWord, word);
    }
  }
  // With the input method open the selector's width bit gives the width;
  // half-width alphanumeric entry leaves the input context without its
  // native and full-shape modes.
  HIMC context = ImmGetContext(keyboard());
  ImmSetOpenStatus(context, TRUE);
  ImmReleaseContext(keyboard(), context);
  w->fieldKind = 1;
  w->editingFlags = 0;
  w->numericSettings = 0;
  session_->characterModes[MD_CM_SELECTOR] = 0x11;
  session_->characterModes[MD_CM_HALF_WIDTH] = 2;
  const DWORD before = MdwGetInputMode(keyboard());
  EXPECT_EQ(MdfSetFieldInputMode(w), 1);
  EXPECT_EQ(session_->inputModeWord, MdwFieldInputMode(before, 0x20 | 0x02 | 0x80));
  EXPECT_EQ(conversion() & (IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE), 0u);
  info->entryOptions = 0;
}

// Without control of the input method the mode is only kept pending; a
// field of no input class leaves the keyboard alone.
TEST_F(InputModes, ASessionWithoutInputMethodControlKeepsTheModePending) {
  open("CTLFEP N\r\n");
  PCT* w = MdfFindPartition(session_, 1);
  ASSERT_NE(w, nullptr);
  session_->characterModes[MD_CM_HALF_WIDTH] = 2;
  session_->characterModes[MD_CM_SELECTOR] = 1;
  const DWORD word = session_->inputModeWord;
  w->fieldKind = 1;
  EXPECT_EQ(MdfSetFieldInputMode(w), 1);
  EXPECT_EQ(session_->modePending, 1);
  EXPECT_EQ(session_->inputModeWord, word);
  session_->modePending = 0;
  session_->modeApplied = 0;
  w->fieldKind = 0;
  EXPECT_EQ(MdfSetFieldInputMode(w), 0);
  EXPECT_EQ(session_->modeApplied, 0);
}

// With mode memory on, the modes that were active when a class 1 field was
// entered come back (and are sent) when a field of another class is
// entered; without it the other field keeps the modes it finds.
TEST_F(InputModes, ModeMemoryBringsBackTheModesOfTheClassOneField) {
  open();
  PCT* w = MdfFindPartition(session_, 1);
  ASSERT_NE(w, nullptr);
  MdWindowInfo* info = session_->windowInfo;
  for (WORD options : {WORD{MD_MODEOPT_MEMORY}, WORD{0}}) {
    SCOPED_TRACE(options);
    info->modeOptions = options;
    const BYTE start[4] = {2, 4, 0, 1};
    std::memcpy(session_->characterModes, start, 4);
    w->fieldKind = 1;
    w->editingFlags = 0;
    w->numericSettings = 0;
    EXPECT_EQ(MdfSetFieldInputMode(w), 0);
    // The user switches to katakana in the field.
    session_->characterModes[MD_CM_HALF_WIDTH] = 8;
    w->fieldKind = 2;
    const DWORD before = MdwGetInputMode(keyboard());
    const DWORD word = session_->inputModeWord;
    EXPECT_EQ(MdfSetFieldInputMode(w), options ? 1 : 0);
    EXPECT_EQ(session_->characterModes[MD_CM_HALF_WIDTH], options ? 2 : 8);
    if (options) {
      EXPECT_EQ(session_->inputModeWord, MdwFieldInputMode(before, 0x20 | 0x02 | 0x2040));
    } else {
      EXPECT_EQ(session_->inputModeWord, word);
    }
    EXPECT_EQ(session_->modeMemoryKept, 0);
  }
  info->modeOptions = 0;
}

// Class 3 fields by what their cells hold: an empty field is entered in
// replace mode (with half width, or with the input method held closed by
// the rule, or as it is when its first cell is not displayed); a field with
// text leaves replace mode, full width for a hidden first character; a
// replace field of the request asks for full width and stays in replace
// mode only when empty.
TEST_F(WrittenForms, ClassThreeFieldsFollowTheirCells) {
  writeForm("MIXFORM", emphasisForm(""));
  PCT* w = shown("MIXFORM");
  ASSERT_NE(w, nullptr);
  w->currentElement = 1;
  ASSERT_EQ(MdfLoadFieldAttributes(w), 0);
  w->fieldKind = 3;
  const MdIttElement* item = MdfWindowItem(w, 0);
  WORD* codes = MdfWindowCharacters(w) + item->it_abaddr;
  MdCellPair* pairs = MdfWindowPairs(w, MD_WB_STATES) + item->it_abaddr;
  MdWindowInfo* info = session_->windowInfo;
  const struct {
    const char* what;
    const char* text;
    bool hidden, replaceRequest, rule, fullBefore;
    DWORD modeBits;  // the request's active-byte bit, 0 none
    bool replace, held;
    BYTE state;
  } cases[] = {
      {"empty, full width", "", false, false, false, true, MD_MODE_REQ_HALF, true, false, 0},
      {"empty, half width", "", false, false, false, false, 0, true, false, 0},
      {"empty, hidden first cell", "", true, false, false, true, 0, true, false, 0},
      {"empty, the rule", "", false, false, true, true, 0, true, true, 0},
      {"text, full width", "AB", false, false, false, true, MD_MODE_REQ_HALF, false, false, 2},
      {"text, hidden", "AB", true, false, false, false, MD_MODE_REQ_FULL, false, false, 4},
      {"text, the rule's value 1", "AB", false, false, true, false, 0, false, true, 2},
      {"replace field with text", "AB", false, true, false, false, MD_MODE_REQ_FULL, false, false, 4},
      {"replace field, empty", "", false, true, false, false, MD_MODE_REQ_FULL, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (WORD i = 0; i < 10; ++i) {
      codes[i] = i < std::strlen(c.text) ? BYTE(c.text[i]) : ' ';
      pairs[i] = MdCellPair{MD_CELL_START, BYTE(c.hidden && i == 0 ? MD_AT_HIDDEN : 0)};
    }
    info->modeOptions = c.rule ? MD_MODEOPT_IME_RULE : 0;
    info->imeRuleValue = 1;
    session_->characterModes[MD_CM_HALF_WIDTH] = 2;
    session_->characterModes[MD_CM_FULL_WIDTH] = 4;
    session_->characterModes[MD_CM_SELECTOR] = c.fullBefore ? 1 : 0;
    w->requestFlags = c.replaceRequest ? MD_REQFLAG_REPLACE : 0;
    HWND keyboard = session_->clientWindow ? session_->clientWindow : session_->frameWindow;
    // Each case starts with the input method closed.
    HIMC context = ImmGetContext(keyboard);
    ImmSetOpenStatus(context, FALSE);
    ImmReleaseContext(keyboard, context);
    const DWORD before = MdwGetInputMode(keyboard);
    const DWORD word = session_->inputModeWord;
    EXPECT_EQ(MdfSetFieldInputMode(w), c.modeBits ? 1 : 0);
    EXPECT_EQ((w->requestFlags & MD_REQFLAG_REPLACE) != 0, c.replace);
    EXPECT_EQ(session_->imeHeldClosed != 0, c.held);
    EXPECT_EQ(w->inputModeState, c.state);
    if (c.modeBits) {
      const DWORD bits = c.modeBits == MD_MODE_REQ_FULL ? 0x104 : 0x02;
      EXPECT_EQ(session_->inputModeWord, MdwFieldInputMode(before, c.modeBits | bits | 0x2040));
    } else {
      EXPECT_EQ(session_->inputModeWord, word);
    }
  }
  info->modeOptions = 0;
  w->currentElement = 0;
}

}  // namespace
}  // namespace forms_test
