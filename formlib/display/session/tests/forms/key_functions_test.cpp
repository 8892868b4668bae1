// The key dispatch on a prepared window of a generated form: one table of
// key scenarios (field, content, cursor, insert mode, keys typed; the
// cells, cursor, completion kind, attention key and error sound after
// them), the trapped and user keys with their codes, the key tables'
// lookups, input-method strings cut to the work area, and the selection
// marks of a check-box field, also judged from a session window's pixels
// (ImageMagick reads them from the window's PNG).
#include <cstring>
#include <fstream>
#include <map>

#include "api_session.h"
#include "display_api.h"
#include "edit_keys.h"
#include "forms_fixture.h"
#include "io_internal_requests.h"
#include "key_dispatch.h"
#include "q9tvsmda/kanji_text.h"
#include "selection_marks.h"
#include "w32user/sound.h"
#include "window_pixels.h"

namespace forms_test {
namespace {

// The fields of the form in item order: A and B text fields of 6 cells, N
// a numeric field of 6 digits, c a check box.
struct Spec {
  char letter;
  int col, len, kind, type;
};
const Spec kFields[] = {{'A', 1, 6, 1, 2}, {'B', 8, 6, 1, 2}, {'N', 15, 6, 1, 1}, {'c', 22, 2, 2, 2}};
constexpr int kFieldCount = 4;

std::string formJson() {
  std::string entries;
  int record = 0;
  for (const Spec& f : kFields) {
    if (!entries.empty()) entries += ",";
    entries += R"({"row": 1, "col": )" + std::to_string(f.col) + R"(, "len": )" + std::to_string(f.len) +
               R"(, "kind": )" + std::to_string(f.kind) + R"(, "type": )" + std::to_string(f.type) + "}";
    record += 6 + f.len;
  }
  // The form's key table: the confirm key, PF1 as a key asking for data,
  // PF2 disabled, cursor right as the attention key "CR00".
  return R"({"layout": 2, "edition": 9, "columns": 30, "lines": 2, "record": )" + std::to_string(record) +
         R"(, "h28": 10, "fields": true, "entries": [)" + entries +
         R"(], "keys": [{"code": 125, "flags": 1, "name": "E000"}, {"code": 241, "flags": 128, "name": "PF01"},)"
         R"( {"code": 242, "flags": 64, "name": "PF02"}],)"
         R"( "selections": [{"kind": 1, "ext": 0, "members": [3]}]})";
}

// Text from one code to another by iconv.
std::string iconvText(const char* from, const char* to, const std::string& text) {
  const std::string in = formFolder() + "/keystrings.in";
  std::ofstream(in, std::ios::binary) << text;
  return run(std::string("iconv -f ") + from + " -t " + to + " <'" + in + "'");
}

std::string takeSounds() {
  char buffer[512];
  ZunTestTakeSoundRecord(buffer, sizeof buffer);
  return buffer;
}

// A key of a scenario: a character, a key function or a string.
struct Key {
  char kind;  // 'c' character, 'k' key (function or code), 's' string
  WORD code;
  const char* text;
  BYTE shift;
};
Key ch(WORD c) { return {'c', c, nullptr, 0}; }
Key key(WORD f, BYTE shift = 0) { return {'k', f, nullptr, shift}; }
Key str(const char* s) { return {'s', 0, s, 0}; }

class KeyFunctions : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&pct_, 0, sizeof pct_);
    std::memcpy(pct_.links.tag, "PCT ", 4);
    pct_.session = s_.get();
    info_.assign(MD_WINFO_POOL_START, 0);
    s_.get()->windowInfo = reinterpret_cast<MdWindowInfo*>(info_.data());
    s_.get()->doubleSpace = 0x8140;
    std::memset(&feedback_, 0, sizeof feedback_);
    writeForm("KEYFORM", formJson());
    MEDT* form = nullptr;
    ASSERT_GE(MdfLoadForm(s_.get(), &pct_, "KEYFORM", &form, nullptr), 0);
    pct_.form = form;
    MdRequestNode node{};
    node.body.request.boundObject = form;
    node.body.request.dataFlags = 1;
    ASSERT_EQ(MdfSetupWindowForm(&pct_, &node), 0);
    record_.assign(pct_.recordSize, ' ');
    pct_.recordArea = record_.data();
    pct_.feedbackArea = &feedback_;
    pct_.requestKind = 1;
    pct_.currentPage = 1;
    pct_.fieldScope = MD_SCOPE_ALL;
    ASSERT_NE(MdfFieldStatesOf(&pct_), nullptr);
    MdfMarkReadFields(&pct_);
    pct_.readFlags |= MD_READ_ACTIVE;
    takeSounds();
  }
  void TearDown() override {
    pct_.cellBuffer = nullptr;
    EXPECT_EQ(MdfReleaseWindowForm(&pct_), 0);
    s_.get()->windowInfo = nullptr;
  }
  WORD at(char letter) const {
    for (WORD k = 0; k < kFieldCount; ++k)
      if (kFields[k].letter == letter) return k;
    ADD_FAILURE() << letter;
    return 0;
  }
  // Makes a field current with its cells from text (blanks are fillers).
  void current(char letter, const std::string& text, WORD cursor, BYTE scope = MD_SCOPE_ALL) {
    const WORD k = at(letter);
    pct_.fieldScope = scope;
    pct_.currentElement = static_cast<WORD>(k + 1);
    const WORD n = static_cast<WORD>(kFields[k].len);
    cells_.assign(n, MdDisplayCell{});
    for (WORD i = 0; i < n; ++i) {
      if (i < text.size() && text[i] != ' ')
        cells_[i] = MdDisplayCell{MD_CELL_START, 0, BYTE(text[i])};
      else
        MdfMakeFiller(&cells_[i]);
    }
    pct_.cellBuffer = cells_.data();
    pct_.cellBufferSize = DWORD(n * sizeof(MdDisplayCell));
    pct_.cellCount = n;
    pct_.cursorIndex = cursor;
    pct_.fieldKind = static_cast<BYTE>(kFields[k].type);
    pct_.readFlags = MD_READ_ACTIVE;
    pct_.completionKind = 0;
    std::memset(pct_.attentionKey, ' ', 4);
  }
  std::string cellText() const {
    std::string s;
    for (const MdDisplayCell& c : cells_) s += MdfCellIsEmpty(&c) ? ' ' : char(c.code);
    return s;
  }
  LONG press(const Key& k) {
    BYTE event[MD_EVENT_SIZE] = {};
    const WORD code = MD_EVENT_KEY;
    std::memcpy(event + MD_EV_CODE, &code, 2);
    event[MD_EV_MODIFIERS] = k.shift;
    if (k.kind == 's') {
      event[MD_EV_INPUT_KIND] = MD_KEY_STRING;
      const BYTE* text = reinterpret_cast<const BYTE*>(k.text);
      const WORD length = static_cast<WORD>(std::strlen(k.text));
      std::memcpy(event + MD_EV_STRING, &text, sizeof text);
      std::memcpy(event + MD_EV_STRING_LENGTH, &length, 2);
    } else {
      event[MD_EV_INPUT_KIND] = k.kind == 'c' ? MD_KEY_CHARACTER : MD_KEY_FUNCTION;
      std::memcpy(event + MD_EV_KEY, &k.code, 2);
    }
    return MdfKeyDispatch(&pct_, event);
  }
  MdFieldState* state(char letter) { return MdfFieldState(&pct_, at(letter)); }

  CacheSession s_{4};
  PCT pct_;
  MpFeedbackArea feedback_;
  std::vector<BYTE> record_;
  std::vector<BYTE> info_;
  std::vector<MdDisplayCell> cells_;
};

MdWindowInfo* infoOf(WCT* s) { return s->windowInfo; }

// One table of scenarios over every handler of the field: what the cells,
// the cursor and the end of the input are after the keys, and whether the
// error sound played.
TEST_F(KeyFunctions, ScenarioTable) {
  struct Case {
    const char* what;
    char field;
    const char* content;
    WORD cursor;
    BYTE insert;
    BYTE scope;
    std::vector<Key> keys;
    const char* cells;
    WORD cursorAfter;
    BYTE kind;  // completion kind, 0 none
    const char* attention;
    bool sound;
    // Settings of the case: first-input-clears, auto-end, right to left,
    // field minus, switches.
    std::map<std::string, int> set = {};
  };
  const BYTE one = MD_SCOPE_ONE, all = MD_SCOPE_ALL;
  // clang-format off
  const Case cases[] = {
      {"typing fills the cells and moves the cursor", 'A', "", 0, 0, one, {ch('a'), ch('b'), ch('c')}, "abc   ", 3, 0, "    ", false},
      {"overwrite at the cursor", 'A', "abcdef", 1, 0, one, {ch('X')}, "aXcdef", 2, 0, "    ", false},
      {"insert shifts the rest right", 'A', "abcd", 1, 1, one, {ch('X')}, "aXbcd ", 2, 0, "    ", false},
      {"the 00 key enters two zeros", 'A', "", 0, 0, one, {ch(0xF0)}, "00    ", 2, 0, "    ", false},
      {"the 000 key enters three zeros", 'A', "", 0, 0, one, {ch(0xF1)}, "000   ", 3, 0, "    ", false},
      {"a string of the input method", 'A', "", 0, 0, one, {str("xyz")}, "xyz   ", 3, 0, "    ", false},
      {"first input clears the old contents", 'A', "oldtxt", 0, 0, one, {ch('n')}, "n     ", 1, 0, "    ", false,
       {{"firstclears", 1}}},
      {"a character filling an auto-end field ends the input", 'A', "abcde", 5, 0, one, {ch('f')}, "abcdef", 5,
       MD_END_AUTO, "E000", false, {{"autoend", 1}}},
      {"a full field of an all-fields read goes to the next field", 'A', "abcde", 5, 0, all, {ch('f')}, "abcdef", 5,
       MD_END_NEXT_FIELD, "    ", false},
      {"cursor left and right by whole characters", 'A', "abc", 2, 0, one, {key(78), key(78), key(79)}, "abc   ", 1, 0,
       "    ", false},
      {"cursor left at the start of a single-field read beeps", 'A', "abc", 0, 0, one, {key(78)}, "abc   ", 0, 0,
       "    ", true},
      {"cursor right on the last cell beeps", 'A', "abcdef", 5, 0, one, {key(79)}, "abcdef", 5, 0, "    ", true},
      {"cursor right at the edge as an attention key ends", 'A', "abcdef", 5, 0, one, {key(79)}, "abcdef", 5,
       MD_END_NO_DATA, "CR00", false, {{"cursorkey", 1}}},
      {"cursor right at the edge of a multi-field read moves on", 'A', "abcdef", 5, 0, all, {key(79)}, "abcdef", 5,
       MD_END_NEXT_FIELD, "    ", false},
      {"erase to end", 'A', "abcdef", 2, 0, one, {key(128)}, "ab    ", 2, 0, "    ", false},
      {"erase field", 'A', "abcdef", 3, 0, one, {key(129)}, "      ", 0, 0, "    ", false},
      {"erase field of a right-to-left field leaves the cursor on the last cell", 'N', "  1234", 5, 0, one, {key(129)},
       "      ", 5, 0, "    ", false, {{"rtl", 1}}},
      {"delete at the cursor", 'A', "abcdef", 2, 0, one, {key(136)}, "abdef ", 2, 0, "    ", false},
      {"backspace deletes the character before the cursor", 'A', "abcdef", 3, 0, one, {key(137)}, "abdef ", 2, 0,
       "    ", false},
      {"backspace at the start of a single-field read beeps", 'A', "abc", 0, 0, one, {key(137)}, "abc   ", 0, 0,
       "    ", true},
      {"confirm ends with E000", 'A', "ab", 2, 0, one, {key(125)}, "ab    ", 2, MD_END_KEY, "E000", false},
      {"PF1 is the form's attention key", 'A', "ab", 2, 0, one, {key(241)}, "ab    ", 2, MD_END_DATA_KEY, "PF01",
       false},
      {"a key whose entry is disabled is not found", 'A', "ab", 2, 0, one, {key(242)}, "ab    ", 2, 0, "    ", true},
      {"field exit on the last input field ends with E000", 'B', "ab", 2, 0, one, {key(163)}, "ab    ", 2,
       MD_END_FIELD_EXIT, "E000", false},
      {"field exit of an item read ends with E010", 'A', "ab", 2, 0, one, {key(163)}, "ab    ", 2, MD_END_FIELD_EXIT,
       "E010", false, {{"item", 1}}},
      {"field exit with a next field moves on", 'A', "ab", 2, 0, all, {key(163)}, "ab    ", 2, MD_END_NEXT_FIELD,
       "    ", false},
      {"field minus signs after the last digit", 'N', "123", 3, 0, one, {key(166)}, "123-  ", 3, MD_END_FIELD_EXIT,
       "E000", false, {{"minus", 1}}},
      {"a field ending in - is not signed twice", 'N', "123-", 4, 0, one, {key(166)}, "123-  ", 4, MD_END_FIELD_EXIT,
       "E000", false, {{"minus", 1}}},
      {"field minus in a full field moves the digits left", 'N', "123456", 5, 0, one, {key(166)}, "",
       5, 0, "    ", true, {{"minus", 1}}},
      {"insert toggle refused in a right-to-left field", 'N', "  1234", 5, 0, one, {key(135)}, "  1234", 5, 0, "    ",
       true, {{"rtl", 1}, {"owmode2", 1}}},
      {"home with its option goes to 0", 'A', "abc", 2, 0, one, {key(88)}, "abc   ", 0, 0, "    ", false,
       {{"home", 1}}},
      {"field end goes after the last character", 'A', "abc", 0, 0, one, {key(142)}, "abc   ", 3, 0, "    ", false,
       {{"end", 1}}},
      {"back tab goes to the start", 'A', "abc", 2, 0, one, {key(90)}, "abc   ", 0, 0, "    ", false},
      {"a shifted tab is a back tab", 'A', "abc", 2, 0, one, {key(89, 2)}, "abc   ", 0, 0, "    ", false},
      {"an unknown key function sounds", 'A', "abc", 2, 0, one, {key(180)}, "abc   ", 2, 0, "    ", true},
      {"a control character is ignored", 'A', "abc", 1, 0, one, {ch(8)}, "abc   ", 1, 0, "    ", false},
      {"backspace on the last cell blanks it in place", 'A', "abcdef", 5, 0, one, {key(137)}, "abcde ", 5, 0,
       "    ", false},
      {"delete in a first-input-clears field erases it", 'A', "abcdef", 2, 0, one, {key(136)}, "      ", 0, 0,
       "    ", false, {{"firstclears", 1}}},
      {"typing into a right-to-left field", 'N', "", 5, 1, one, {ch('1'), ch('2')}, "    12", 5, 0, "    ", false,
       {{"rtl", 1}}},
      {"cursor down and up by a line", 'A', "abcdef", 1, 0, one, {key(95), key(79), key(94)}, "abcdef", 2, 0,
       "    ", false, {{"ml", 1}}},
      {"new line goes to the next line's start", 'A', "abcdef", 1, 0, one, {key(93)}, "abcdef", 3, 0, "    ", false,
       {{"ml", 1}}},
      {"cursor down on the last line beeps", 'A', "abcdef", 4, 0, one, {key(95)}, "abcdef", 4, 0, "    ", true,
       {{"ml", 1}}},
      {"the clear key ends with its table entry", 'A', "ab", 2, 0, one, {key(109)}, "ab    ", 2, MD_END_KEY, "CL00",
       false, {{"clearkey", 1}}},
      {"the clear key without an entry beeps", 'A', "ab", 2, 0, one, {key(109)}, "ab    ", 2, 0, "    ", true},
      {"clear input of a single field erases it", 'A', "abc", 2, 0, one, {key(167)}, "      ", 0, 0, "    ", false},
      {"clear input of all fields moves on", 'A', "abc", 2, 0, all, {key(167)}, "      ", 0, MD_END_NEXT_FIELD,
       "    ", false},
      {"the select key on a text field beeps", 'A', "abc", 2, 0, one, {key(170)}, "abc   ", 2, 0, "    ", true},
      {"tab in a right-to-left field goes to its last cell", 'N', "  12  ", 2, 0, one, {key(89)}, "  12  ", 5, 0,
       "    ", false, {{"rtl", 1}}},
      {"field exit with EXTEDIT cuts the field at the cursor", 'A', "abcdef", 2, 0, one, {key(163)}, "ab    ", 2,
       MD_END_FIELD_EXIT, "E000", false, {{"extedit", 1}}},
      {"field exit with EXTEDIT and only another class's edit option keeps the field", 'A', "abcdef", 2, 0, one,
       {key(163)}, "abcdef", 2, MD_END_FIELD_EXIT, "E000", false, {{"extedit", 1}, {"editother", 1}}},
      {"the input option clears a field typed into at its start", 'A', "abcdef", 0, 0, one, {ch('X')}, "X     ", 1,
       0, "    ", false, {{"inputopt", 1}}},
      {"the input option leaves a field typed into in insert mode", 'A', "abc", 0, 1, one, {ch('X')}, "Xabc  ", 1, 0,
       "    ", false, {{"inputopt", 1}}},
      {"the input option leaves a field typed into behind its start", 'A', "abc", 1, 0, one, {ch('X')}, "aXc   ", 2,
       0, "    ", false, {{"inputopt", 1}}},
      {"field exit with RSHIFT right-aligns a numeric field", 'N', "12", 2, 0, one, {key(163)}, "    12", 2,
       MD_END_FIELD_EXIT, "E000", false, {{"rshift", 1}}},
      {"field minus with RSHIFT signs the right-aligned number", 'N', "12", 2, 0, one, {key(166)}, "   12-", 2,
       MD_END_FIELD_EXIT, "E000", false, {{"minus", 1}, {"rshift", 1}}},
      {"field minus of an item read ends with E011", 'N', "7", 1, 0, one, {key(166)}, "7-    ", 1,
       MD_END_FIELD_EXIT, "E011", false, {{"minus", 1}, {"item", 1}}},
      {"field minus without the session's minus key beeps", 'N', "7", 1, 0, one, {key(166)}, "7     ", 1, 0,
       "    ", true},
      {"backspace without a field in free-cursor mode moves on", 'A', "", 0, 0, all, {key(137)}, "", 0,
       MD_END_NEXT_FIELD, "    ", false, {{"nofield", 1}}},
      {"backspace without a field or the free cursor beeps", 'A', "", 0, 0, all, {key(137)}, "", 0, 0, "    ", true,
       {{"nofieldonly", 1}}},
      {"replace mode: the entry is the field and ends the input", 'A', "abcdef", 3, 0, one, {ch('z')}, "z     ", 3,
       MD_END_AUTO, "E000", false, {{"replace", 1}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    current(c.field, c.content, c.cursor, c.scope);
    WCT* s = s_.get();
    s->insertMode = c.insert;
    s->flags2 = 0;
    s->sessionKeyCount = 0;
    std::memset(info_.data(), 0, info_.size());
    pct_.numericSettings = 0;
    pct_.editingFlags = 0;
    pct_.requestFlags = 0;
    pct_.requestKind = 1;
    MdFieldState* st = state(c.field);
    st->flags = 0;
    auto has = [&](const char* name) { return c.set.count(name) != 0; };
    if (has("firstclears")) st->flags |= MD_FF_FIRST_CLEARS;
    if (has("autoend")) pct_.editingFlags = MD_EDIT_AUTO_END;
    if (has("rtl")) pct_.numericSettings |= MD_FIELD_RIGHT_TO_LEFT;
    if (has("minus")) {
      pct_.numericSettings |= MD_FIELD_MINUS;
      s->flags2 |= 0x08;
    }
    if (has("owmode2")) infoOf(s)->overwriteMode = '2';
    if (has("home")) infoOf(s)->switches[MD_SW_HOMEKEYCNTL] = 'Y';
    if (has("end")) infoOf(s)->switches[MD_SW_ENDKEYCNTL] = 'Y';
    if (has("item")) pct_.requestKind = 2;
    if (has("replace")) pct_.requestFlags |= MD_REQFLAG_REPLACE;
    if (has("extedit")) infoOf(s)->switches[MD_SW_EXTEDIT] = 'Y';
    if (has("rshift")) infoOf(s)->switches[MD_SW_RSHIFT] = 'Y';
    // The window information's option group: the input options of every
    // class, or the edit option of class 1 alone.
    if (has("inputopt")) {
      infoOf(s)->optionWords[0] = MD_WINFO_OPTION_GROUP;
      infoOf(s)->optionWords[1] = 0x00078000u;
    }
    if (has("editother")) {
      infoOf(s)->optionWords[0] = MD_WINFO_OPTION_GROUP;
      infoOf(s)->optionWords[1] = 0x00000800u;
    }
    if (has("nofield")) {
      pct_.currentElement = 0;
      pct_.requestFlags |= MD_REQFLAG_FREE_CURSOR;
    }
    // No current field, and request bits that are not the free cursor.
    if (has("nofieldonly")) {
      pct_.currentElement = 0;
      pct_.requestFlags |= MD_REQUEST_ZERO_MAXIMUM | MD_REQUEST_RESTART;
    }
    pct_.fieldLines = has("ml") ? 2 : 0;
    pct_.cellsPerLine = has("ml") ? 3 : 0;
    if (has("clearkey")) {
      s->sessionKeyCount = 1;
      const BYTE entry[6] = {109, 0, 'C', 'L', '0', '0'};
      std::memcpy(s->sessionKeys[0], entry, 6);
    }
    if (has("cursorkey")) {
      s->sessionKeyCount = 1;
      const BYTE entry[6] = {79, 0, 'C', 'R', '0', '0'};
      std::memcpy(s->sessionKeys[0], entry, 6);
    }
    for (const Key& k : c.keys) ASSERT_EQ(press(k), 0);
    if (*c.cells) {
      EXPECT_EQ(cellText(), c.cells);
    }
    EXPECT_EQ(pct_.cursorIndex, c.cursorAfter);
    EXPECT_EQ(pct_.completionKind, c.kind);
    EXPECT_EQ(std::string(pct_.attentionKey, 4), c.attention);
    if (c.kind == MD_END_NEXT_FIELD) {
      EXPECT_TRUE(pct_.readFlags & MD_READ_STOP);
      EXPECT_FALSE(pct_.readFlags & MD_READ_COMPLETE);
    } else if (c.kind) {
      EXPECT_TRUE(pct_.readFlags & MD_READ_COMPLETE);
    }
    EXPECT_EQ(takeSounds().find("beep") != std::string::npos, c.sound) << takeSounds();
  }
}

// Trapped keys: the codes "EF" for keys and "ED" for characters with two
// base-36 digits of the key number and the shift weight; user keys "EF"
// with their two bytes. Both end the input at once with the raw key kept.
TEST_F(KeyFunctions, TrappedAndUserKeys) {
  std::vector<BYTE> trapped(MD_TRAP_TABLE_SIZE, 0);
  trapped[241] = 0x80;         // PF1 in shift state 0
  trapped[125] = 0x02;         // the confirm key in shift state 2
  trapped[256 + 'A'] = 0x80;   // 'A' in shift state 0
  trapped[256 + 0xB1] = 0x01;  // 0xB1 in shift state 1
  pct_.trappedKeys = trapped.data();
  struct Case {
    Key k;
    const char* code;
  } cases[] = {{key(241), "EF00"}, {key(125, 2), "EF49"}, {ch('A'), "ED0X"}, {{'c', 0xB1, nullptr, 1}, "EDGC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    current('A', "", 0);
    ASSERT_EQ(press(c.k), 0);
    EXPECT_EQ(std::string(pct_.attentionKey, 4), c.code);
    EXPECT_EQ(pct_.completionKind, MD_END_KEY);
    EXPECT_EQ(pct_.rawKeyCode, c.k.code);
    EXPECT_EQ(pct_.rawKeyShift, c.k.shift);
    EXPECT_EQ(cellText(), "      ");
  }
  // Not trapped in another shift state: PF1 shifted is the form's PF01
  // lookup by its code, not trapped.
  current('A', "", 0);
  char code[4];
  EXPECT_EQ(MdfTrappedKey(&pct_, 241, 2, FALSE, code), 0);
  pct_.trappedKeys = nullptr;
  // A user key: "EF", the key code and the shift state.
  BYTE users[2 + 4] = {1, 0, 0x30, 4, 0, 0};
  pct_.userKeys = users;
  current('A', "", 0);
  ASSERT_EQ(press(key(0x30, 4)), 0);
  EXPECT_EQ(std::string(pct_.attentionKey, 4), std::string("EF\x30\x04", 4));
  EXPECT_EQ(pct_.completionKind, MD_END_KEY);
  EXPECT_EQ(pct_.lastKeyFunction, MD_KF_CONFIRM);
  pct_.userKeys = nullptr;
}

// The insert key flips the session's insert mode, and the next character
// is inserted.
TEST_F(KeyFunctions, InsertKeyFlipsTheInsertMode) {
  current('A', "abc", 0, MD_SCOPE_ONE);
  s_.get()->insertMode = 0;
  ASSERT_EQ(press(key(135)), 0);
  EXPECT_EQ(s_.get()->insertMode, 1);
  ASSERT_EQ(press(ch('z')), 0);
  EXPECT_EQ(cellText(), "zabc  ");
  ASSERT_EQ(press(key(135)), 0);
  EXPECT_EQ(s_.get()->insertMode, 0);
  EXPECT_EQ(takeSounds().find("beep"), std::string::npos);
}

// The window information's key table: a physical key given a logical key
// by KEYDEF is dispatched as that key function, unshifted.
TEST_F(KeyFunctions, KeyDefinitionsMapPhysicalKeys) {
  std::vector<BYTE> table(MD_KEY_TABLE_SIZE, 0);
  table[4 * 256 + 'M'] = 125;  // Ctrl+M is the confirm key
  infoOf(s_.get())->keyTable = table.data();
  current('A', "ab", 2, MD_SCOPE_ONE);
  ASSERT_EQ(press(key('M', 4)), 0);
  EXPECT_EQ(pct_.completionKind, MD_END_KEY);
  EXPECT_EQ(std::string(pct_.attentionKey, 4), "E000");
  infoOf(s_.get())->keyTable = nullptr;
}

// The lookups of the key tables: an exclusive list alone, the session's
// table before the form's, the request's list last; the request-key
// lookup of item requests takes the form's first.
TEST_F(KeyFunctions, KeyTableLookups) {
  MdKeyLookup found;
  WCT* s = s_.get();
  s->sessionKeyCount = 1;
  const BYTE sessionEntry[6] = {241, 0, 'S', 'P', '0', '1'};
  std::memcpy(s->sessionKeys[0], sessionEntry, 6);
  ASSERT_EQ(MdfLookUpKey(&pct_, 241, &found), 0);
  EXPECT_EQ(std::string(found.key, 4), "SP01");
  pct_.requestKind = 2;
  ASSERT_EQ(MdfLookUpRequestKey(&pct_, 241, &found), 0);
  EXPECT_EQ(std::string(found.key, 4), "PF01");
  pct_.requestKind = 1;
  BYTE list[2 + 8] = {1, 0, 'R', 'Q', '0', '1', 10, 0};
  pct_.requestKeys = list;
  ASSERT_EQ(MdfLookUpKey(&pct_, 10, &found), 0);
  EXPECT_EQ(std::string(found.key, 4), "RQ01");
  pct_.exclusiveKeys = list;
  EXPECT_EQ(MdfLookUpKey(&pct_, 241, &found), -1);
  pct_.exclusiveKeys = nullptr;
  pct_.requestKeys = nullptr;
  // The rest of the read sees the entry with the attention key first and
  // the flag byte at 5.
  const BYTE* entry = MdfFindKey(&pct_, 241);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), 4), "SP01");
  s->sessionKeyCount = 0;
  entry = MdfFindKey(&pct_, 241);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry[5], 0x80);
}

// Input-method strings are cut to the work area at a whole character, and
// never written past it (ASan): a long run, a lone lead byte at the end.
TEST_F(KeyFunctions, LongAndBrokenStringsAreCut) {
  std::string longText(10000, 'k');
  current('A', "", 0);
  ASSERT_EQ(press(str(longText.c_str())), 0);
  EXPECT_EQ(cellText(), "kkkkkk");
  // A double-byte character then a lone lead byte: the lone byte is
  // dropped, the character enters two cells.
  current('A', "", 0);
  const char broken[] = {char(0x82), char(0xA0), char(0x82), 0};
  ASSERT_EQ(press(str(broken)), 0);
  EXPECT_EQ(cells_[0].code, 0x82);
  EXPECT_EQ(cells_[1].code, 0xA0);
  EXPECT_TRUE(cells_[0].flags & MD_CELL_DOUBLE);
  EXPECT_TRUE(MdfCellIsEmpty(&cells_[2]));
  EXPECT_EQ(pct_.cursorIndex, 2);
  // Widening stays within its room: 5 bytes in 8 bytes of room keep 4
  // codes, the double-byte character whole.
  BYTE buffer[8] = {'a', 'b', 0x82, 0xA0, 'c', 0, 0, 0};
  EXPECT_EQ(MdfWidenBytes(buffer, sizeof buffer), 4);
  const WORD expected[4] = {'a', 'b', 0x82, 0xA0};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
}

// The window layer's keyboard and input method hand their text over in the
// display code (Shift-JIS) in every session. A session of record code kind
// 4 keeps it in its cells, marked as the record's characters, and writes
// them as EUC (iconv reads the record back); a VUD session (kind 5) holds
// the VUD pairs of its double-byte characters in its cells, which the
// form-definition reader's conversion reads back as the typed Shift-JIS.
TEST_F(KeyFunctions, RecordCodeSessionsTakeTheDisplayCodesText) {
  static HMODULE held = LoadLibraryA("Q9TVICNV.DLL");  // kept loaded, as the other record-code tests do
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(MdwLoadIconv(), 0);
  WCT* s = s_.get();
  // Two hiragana and a capital (VUD sessions take small letters as
  // capitals).
  const std::string typed = "\x82\xa0\x82\xa2X";
  for (const BYTE kind : {4, 5}) {
    SCOPED_TRACE(int(kind));
    s->recordCodeKind = kind;
    current('A', "", 0);
    ASSERT_EQ(press(str(typed.c_str())), 0);
    const WORD entered = static_cast<WORD>(typed.size());
    EXPECT_EQ(pct_.cursorIndex, entered);
    EXPECT_TRUE(cells_[0].flags & MD_CELL_DOUBLE);
    EXPECT_TRUE(cells_[0].attribute & MD_ATTR_RECORD_CODE);
    EXPECT_EQ(cells_[entered - 1].code, 'X');
    // Shift-JIS stays in the cells of kind 4; kind 5 holds other codes.
    EXPECT_EQ(cells_[0].code == BYTE(typed[0]) && cells_[1].code == BYTE(typed[1]), kind == 4);
    BYTE record[32] = {};
    const int n = MdfCellsToRecord(&pct_, nullptr, cells_.data(), entered, record, sizeof record, 2);
    ASSERT_GT(n, 0);
    const std::string text(reinterpret_cast<char*>(record), n);
    if (kind == 4) {
      EXPECT_EQ(iconvText("EUC-JP", "CP932", text), typed);
    } else {
      miconv_session session{};
      BYTE out[32] = {};
      DWORD produced = 0;
      ASSERT_GE(ebvudtosjis(record, DWORD(n), out, sizeof out, &produced, 1, 3, "?", "\x81\x48", 2, &session), 0);
      miconv_relase(&session);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), produced), typed);
    }
  }
  s->recordCodeKind = 0;
}

// A Unicode session's input-method text comes as 16-bit codes: a wide
// character takes two cells (its low and high byte), a narrow one one.
TEST_F(KeyFunctions, UnicodeStringsEnterByWidth) {
  s_.get()->codeKind = MD_CODE_KIND_UNICODE;
  s_.get()->doubleSpace = 0x3000;
  current('A', "", 0);
  const WCHAR text[] = {0x3042, u'a', 0};
  BYTE event[MD_EVENT_SIZE] = {};
  const WORD eventCode = MD_EVENT_KEY;
  std::memcpy(event + MD_EV_CODE, &eventCode, 2);
  event[MD_EV_INPUT_KIND] = MD_KEY_STRING;
  event[MD_EV_CONVERTED] = 1;
  const WCHAR* pointer = text;
  const WORD bytes = 4;
  std::memcpy(event + MD_EV_STRING, &pointer, sizeof pointer);
  std::memcpy(event + MD_EV_STRING_LENGTH, &bytes, 2);
  ASSERT_EQ(MdfKeyDispatch(&pct_, event), 0);
  s_.get()->codeKind = 0;
  s_.get()->doubleSpace = 0x8140;
  EXPECT_EQ(cells_[0].code, 0x42);
  EXPECT_EQ(cells_[1].code, 0x30);
  EXPECT_TRUE(cells_[0].flags & MD_CELL_DOUBLE);
  EXPECT_EQ(cells_[2].code, 'a');
  EXPECT_EQ(pct_.cursorIndex, 3);
}

// Selection marks: the space toggles a check box; a checked one becomes
// unselected, its own colours back; the selection colour with the option
// that keeps the foreground; MdfSetEndKey by request kind.
TEST_F(KeyFunctions, SelectionMarksAndEndKey) {
  const WORD k = at('c');
  pct_.emphasis[2] = MD_SELECTION_SHOWN;
  pct_.emphasisColours[2] = 5;
  MdFieldState* st = state('c');
  st->colours[0] = 1;
  st->colours[1] = 2;
  current('c', "", 0);
  MdCellPair* colours = MdfWindowPairs(&pct_, MD_WB_COLOURS) + MdfWindowItem(&pct_, k)->it_abaddr;
  ASSERT_EQ(press(ch(' ')), 0);
  EXPECT_TRUE(st->mark & MD_SEL_SELECTED);
  EXPECT_EQ(colours[0].flags, 5);
  EXPECT_EQ(colours[1].attribute, 2);
  EXPECT_EQ(MdfToggleSelection(&pct_, k), 1);
  EXPECT_FALSE(st->mark & MD_SEL_SELECTED);
  EXPECT_EQ(colours[0].flags, 1);
  EXPECT_EQ(colours[0].attribute, 2);
  pct_.emphasisFlags = MD_SELECTION_KEEP_COLOUR | MD_SELECTION_REVERSE;
  EXPECT_EQ(MdfToggleSelection(&pct_, k), 0);
  EXPECT_EQ(colours[0].flags, 1);
  EXPECT_TRUE(MdfWindowPairs(&pct_, MD_WB_STATES)[MdfWindowItem(&pct_, k)->it_abaddr].flags & MD_PLANE_REVERSE);
  // Any other character on a selection field is refused.
  ASSERT_EQ(press(ch('x')), 0);
  EXPECT_NE(takeSounds().find("beep"), std::string::npos);
  for (BYTE kind : {1, 2, 3}) {
    pct_.requestKind = kind;
    MdfSetEndKey(&pct_);
    EXPECT_EQ(std::string(pct_.attentionKey, 4), kind == 1 ? "E000" : "E100");
  }
}

// The cell services of the end keys: inverting a field swaps the colour
// pairs of its characters only (a blank field keeps them all); line-end
// padding cells are dropped, the rest moving down.
TEST_F(KeyFunctions, InvertAndDropPaddingCells) {
  const WORD k = at('A');
  const MdIttElement* item = MdfWindowItem(&pct_, k);
  MdCellPair* colours = MdfWindowPairs(&pct_, MD_WB_COLOURS) + item->it_abaddr;
  MdCellPair* states = MdfWindowPairs(&pct_, MD_WB_STATES) + item->it_abaddr;
  WORD* codes = MdfWindowCharacters(&pct_) + item->it_dbaddr;
  auto fill = [&](const char* text) {
    for (WORD i = 0; i < 6; ++i) {
      colours[i] = MdCellPair{1, 2};
      codes[i] = text[i] == ' ' ? 0 : BYTE(text[i]);
      states[i].attribute = text[i] == ' ' ? MD_ATTR_FILLER : 0;
    }
  };
  fill("      ");
  ASSERT_EQ(MdfInvertFieldText(&pct_, k), 0);
  for (WORD i = 0; i < 6; ++i) EXPECT_EQ(colours[i].flags, 1) << i;
  fill(" ab c ");
  ASSERT_EQ(MdfInvertFieldText(&pct_, k), 0);
  const BYTE foregrounds[6] = {1, 2, 2, 2, 2, 1};
  for (WORD i = 0; i < 6; ++i) EXPECT_EQ(colours[i].flags, foregrounds[i]) << i;

  MdDisplayCell cells[5] = {{MD_CELL_START, 0, 'a'},
                            {MD_CELL_CUT, 0, 0},
                            {MD_CELL_CUT, 0, 0},
                            {MD_CELL_START, 0, 'b'},
                            {MD_CELL_START, 0, 'c'}};
  EXPECT_TRUE(MdfDropMarkedCells(cells, 5, 0));
  EXPECT_EQ(cells[1].code, 'b');
  EXPECT_EQ(cells[2].code, 'c');
  EXPECT_TRUE(MdfCellIsEmpty(&cells[3]));
  EXPECT_FALSE(MdfDropMarkedCells(cells, 5, 0));
}

std::string returnCode(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

std::string pixelOf(const std::string& png, LONG x, LONG y) {
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  return withoutBlanks(run("convert '" + png + "' -format '%[fx:int(255*p{" + at + "}.r)],%[fx:int(255*p{" + at +
                           "}.g)],%[fx:int(255*p{" + at + "}.b)]' info:"));
}
std::string rgbOf(COLORREF c) {
  return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

// A text field and a check-box field of 4 cells, 3-byte parts before
// their data.
const char kForm[] = R"({"layout": 1, "edition": 6, "columns": 40, "lines": 4, "record": 14, "h28": 8,
 "fields": true, "entries": [
  {"row": 1, "col": 2, "len": 4, "kind": 1, "type": 2},
  {"row": 3, "col": 2, "len": 4, "kind": 2, "type": 2}],
 "selections": [{"kind": 1, "ext": 0, "members": [1]}],
 "partitions": [{"io": [0, 1], "const": []}]})";

// The space key on a check-box field of a session window shows it
// selected (reversed onto the selection colour); a second space restores
// its own colours.
TEST(SelectionPixels, SpaceTogglesACheckBoxAndItsColours) {
  writeForm("SLPIXFRM", kForm);
  HWND notify = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea f{};
  WCT* session = openFolderSession("selpixels.wdi", 1, notify, f);
  ASSERT_NE(session, reinterpret_cast<WCT*>(-1)) << returnCode(f);
  std::string record = "   ABCD   ....";
  MpFeedbackArea w{};
  std::memcpy(w.recordKind, "  ", 2);
  std::memset(w.formName, ' ', 8);
  std::memcpy(w.formName, "SLPIXFRM", 8);
  std::memset(w.recordName, ' ', 6);
  w.partitionNumber = 1;
  w.scope = 'A';
  w.fieldNumber = 9999;
  DoldWriteEx(session, &w, record.data());
  MSG msg{};
  while (PeekMessageA(&msg, notify, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
    DoldCompletion c{};
    DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c);
  }
  ASSERT_EQ(returnCode(w), "00");
  PCT* io = MdfFindPartition(session, 1);
  ASSERT_NE(io, nullptr);
  io->recordArea = record.data();
  io->requestKind = 1;
  io->fieldScope = MD_SCOPE_ALL;
  MdfMarkReadFields(io);
  const BYTE red = MdfMapColourLetter('R', 0);
  io->emphasis[2] = MD_SELECTION_SHOWN;
  io->emphasisColours[2] = red;
  io->emphasisFlags = MD_SELECTION_REVERSE;
  MdFieldState* state = MdfFieldState(io, 1);
  ASSERT_NE(state, nullptr);
  state->colours[0] = MD_INDEX_FOREGROUND;
  state->colours[1] = MD_INDEX_BACKGROUND;
  io->currentElement = 2;
  BYTE event[MD_EVENT_SIZE] = {};
  const WORD eventCode = MD_EVENT_KEY;
  std::memcpy(event + MD_EV_CODE, &eventCode, 2);
  event[MD_EV_INPUT_KIND] = MD_KEY_CHARACTER;
  event[MD_EV_KEY] = ' ';
  const RECT r = fieldRect(io, 1);
  const MdCellMetrics m = MdwCellMetricsOf(io);
  const LONG x = (r.left + r.right) / 2, y = r.top + m.height / 2;
  struct Step {
    const char* name;
    bool selected;
    COLORREF middle;
  } steps[] = {{"selected", true, MdwColour(session, red)},
               {"unselected", false, MdwColour(session, MD_INDEX_BACKGROUND)}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(MdfKeyDispatch(io, event), 0);
    EXPECT_EQ(bool(state->mark & MD_SEL_SELECTED), s.selected);
    const std::string png = snapshot(io, std::string("selection_") + s.name);
    EXPECT_EQ(pixelOf(png, x, y), rgbOf(s.middle));
  }
  // The input suspended and resumed: the resume posts the window its
  // input step, which the window takes (no read runs: it does nothing) and
  // whose node goes back to the pool.
  EXPECT_EQ(MdfEndInputState(io), 0);
  EXPECT_EQ(MdfRestartInput(io, 0), 0);
  EXPECT_EQ(session->activeIoWindow, io);
  EXPECT_LT(session->nodePool.freeCount, session->nodePool.count);
  for (int round = 0; round < 4; ++round)
    while (PeekMessageA(&msg, io->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(session->nodePool.freeCount, session->nodePool.count);
  io->recordArea = nullptr;
  io->currentElement = 0;
  MpFeedbackArea c{};
  EXPECT_EQ(DoldCloseEx(session, &c), 0) << returnCode(c);
  DestroyWindow(notify);
}

// Two text fields of a form with the confirm key in its key table.
const char kReadForm[] = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 4, "record": 26,
 "h28": 10, "h27": 6, "fields": true,
 "entries": [
  {"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2},
  {"row": 2, "col": 1, "len": 6, "kind": 1, "type": 2}],
 "keys": [{"code": 125, "flags": 1, "name": "E000"}]})";

// Keys queued for a read of a session window reach the dispatch through
// the input loop: two characters enter the current field's cells (as the
// field's attribute load will give them), the confirm key completes the
// read with "E000" and the completion reaches the caller.
TEST(KeysThroughTheLoop, CharactersAndTheConfirmKeyEndTheRead) {
  writeForm("KEYREAD", kReadForm);
  HWND notify = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  MpFeedbackArea o{};
  WCT* session = openFolderSession("keyread.wdi", 1, notify, o);
  ASSERT_NE(session, reinterpret_cast<WCT*>(-1)) << returnCode(o);
  auto pump = [&] {
    MSG msg{};
    for (int round = 0; round < 4; ++round) {
      while (PeekMessageA(&msg, session->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (PCT* io = MdfFindPartition(session, 1))
        while (PeekMessageA(&msg, io->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
  };
  auto completions = [&](DoldCompletion* last) {
    return takeCompletions(notify, last);
  };
  std::string record(26, ' ');
  MpFeedbackArea f{};
  std::memcpy(f.recordKind, "  ", 2);
  std::memset(f.formName, ' ', 8);
  std::memcpy(f.formName, "KEYREAD", 7);
  std::memset(f.recordName, ' ', 8);
  std::memcpy(f.recordName, "@ALLF", 5);
  f.partitionNumber = 1;
  ASSERT_GE(DoldReadEx(session, &f, record.data()), 0) << returnCode(f);
  pump();
  PCT* io = MdfFindPartition(session, 1);
  ASSERT_NE(io, nullptr);
  ASSERT_TRUE(io->readFlags & MD_READ_ACTIVE);
  ASSERT_EQ(io->currentElement, 1);
  std::vector<MdDisplayCell> cells(8);
  for (MdDisplayCell& c : cells) MdfMakeFiller(&c);
  io->cellBuffer = cells.data();
  io->cellBufferSize = DWORD(cells.size() * sizeof(MdDisplayCell));
  io->cellCount = 8;
  io->cursorIndex = 0;
  io->fieldKind = 2;
  auto queue = [&](BYTE kind, WORD value) {
    BYTE event[MD_EVENT_SIZE] = {};
    const WORD eventCode = MD_EVENT_KEY;
    std::memcpy(event + MD_EV_CODE, &eventCode, 2);
    event[MD_EV_INPUT_KIND] = kind;
    std::memcpy(event + MD_EV_KEY, &value, 2);
    ASSERT_EQ(MdfQueueEvent(&session->pibPools[0], event), 0);
  };
  queue(MD_KEY_CHARACTER, 'O');
  queue(MD_KEY_CHARACTER, 'K');
  ASSERT_EQ(MdfPostInputStep(io, MD_STEP_WAKE, 0), 0);
  pump();
  EXPECT_EQ(cells[0].code, 'O');
  EXPECT_EQ(cells[1].code, 'K');
  EXPECT_EQ(io->cursorIndex, 2);
  EXPECT_EQ(completions(nullptr), 0);
  EXPECT_TRUE(io->readFlags & MD_READ_ACTIVE);
  queue(MD_KEY_FUNCTION, MD_KF_CONFIRM);
  ASSERT_EQ(MdfPostInputStep(io, MD_STEP_WAKE, 0), 0);
  pump();
  DoldCompletion done{};
  EXPECT_EQ(completions(&done), 1);
  EXPECT_EQ(done.kind, MD_COMPLETION_READ);
  EXPECT_EQ(std::string(f.keyName, 4), "E000");
  EXPECT_EQ(returnCode(f), "00");
  EXPECT_FALSE(io->readFlags & MD_READ_ACTIVE);
  io->cellBuffer = nullptr;
  io->cellBufferSize = 0;
  MpFeedbackArea c{};
  EXPECT_EQ(DoldCloseEx(session, &c), 0) << returnCode(c);
  DestroyWindow(notify);
}

}  // namespace
}  // namespace forms_test
