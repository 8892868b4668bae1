// Character acceptance by the current field's input mode, and the
// input-mode keys' character-mode bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "caret_place.h"
#include "input_modes.h"

namespace {

// Fixture for the mode functions on bare structures: a zeroed session, a zeroed partition whose
// session pointer leads to it, and a byte buffer seen as the window-information block. No window
// is opened. A test writes the fields it needs and calls an Mdf function directly. Each test gets
// a new fixture, but the rows of one case table share the same state, so a row has to set what it
// depends on or knowingly inherit it.
class Acceptance : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&wct_, 0, sizeof wct_);
    std::memset(&pct_, 0, sizeof pct_);
    // The vector owns the block and only its first MD_WINFO_POOL_START bytes exist. Resizing it
    // after the next line would leave windowInfo pointing at freed memory.
    info_.assign(MD_WINFO_POOL_START, 0);
    wct_.windowInfo = reinterpret_cast<MdWindowInfo*>(info_.data());
    pct_.session = &wct_;
  }
  MdWindowInfo* info() { return reinterpret_cast<MdWindowInfo*>(info_.data()); }
  WCT wct_;
  PCT pct_;
  std::vector<BYTE> info_;
};

TEST_F(Acceptance, ByInputModeAndSession) {
  // In these rows kind equals the number of typed bytes, and expect is 0 for accepted or -1 for
  // refused. "00" and the pair 82 60 both arrive as kind 2, so the bytes themselves decide: a
  // numeric field takes the first and refuses the second, a double-byte field does the opposite.
  struct Case {
    const char* what;
    BYTE flags;
    BYTE places;
    char upper;     // CHGUPPER
    BYTE codeType;  // record code type
    BYTE variant;   // EBCDIC variant byte
    std::string typed;
    int kind;
    int expect;
    BYTE stored;        // the first byte after the check (0: unchanged)
    WORD settings = 0;  // the field's numeric settings
  } cases[] = {
      {"upper-case option", MD_IM_SINGLE, 0, 'Y', 0, 0, "q", 1, 0, 'Q'},
      {"lower case kept", MD_IM_SINGLE, 0, 'N', 0, 0, "q", 1, 0, 'q'},
      {"half-width kana refused", MD_IM_SINGLE | MD_IM_NO_KANA, 0, 'N', 0, 0, "\xB1", 1, -1, 0},
      {"half-width kana taken", MD_IM_SINGLE, 0, 'N', 0, 0, "\xB1", 1, 0, 0},
      {"EBCDIC variant refuses kana", 0, 0, 'N', 5, 1, "\xB1", 1, -1, 0},
      {"EBCDIC without variant: upper case", 0, 0, 'N', 5, 0, "k", 1, 0, 'K'},
      {"numeric digit", MD_IM_NUMERIC, 0, 'N', 0, 0, "7", 1, 0, 0},
      {"point without places", MD_IM_NUMERIC, 0, 'N', 0, 0, ".", 1, -1, 0},
      {"point with places", MD_IM_NUMERIC, 2, 'N', 0, 0, ".", 1, 0, 0},
      {"minus not allowed", MD_IM_NUMERIC, 0, 'N', 0, 0, "-", 1, -1, 0},
      {"minus allowed", MD_IM_NUMERIC, 0, 'N', 0, 0, "-", 1, 0, 0, MD_FIELD_MINUS},
      {"letter in numeric", MD_IM_NUMERIC, 0, 'Y', 0, 0, "q", 1, -1, 0},
      {"00 key numeric", MD_IM_NUMERIC, 0, 'N', 0, 0, "00", 2, 0, 0},
      {"000 key numeric", MD_IM_NUMERIC, 0, 'N', 0, 0, "000", 3, 0, 0},
      {"double-byte into numeric", MD_IM_NUMERIC, 0, 'N', 0, 0, "\x82\x60", 2, -1, 0},
      {"double-byte field takes a character", MD_IM_DOUBLE, 0, 'N', 0, 0, "\x82\x60", 2, 0, 0},
      {"double-byte field refuses 00", MD_IM_DOUBLE, 0, 'N', 0, 0, "00", 2, -1, 0},
      {"double-byte field refuses single", MD_IM_DOUBLE, 0, 'N', 0, 0, "a", 1, -1, 0},
      {"mixed field", 0, 0, 'N', 0, 0, "a", 1, 0, 0},
  };
  for (const Case& c : cases) {
    pct_.inputModeFlags = c.flags;
    pct_.decimalPlaces = c.places;
    pct_.numericSettings = c.settings;
    pct_.decimalPoint = '.';
    info()->switches[MD_SW_CHGUPPER] = c.upper;
    wct_.recordCodeKind = c.codeType;
    wct_.ebcdicVariant = c.variant;
    // The check may rewrite its input, as when "q" becomes "Q", so it gets a copy and the row
    // keeps the original for the comparison below.
    std::string typed = c.typed;
    EXPECT_EQ(MdfAcceptChar(&pct_, reinterpret_cast<BYTE*>(typed.data()), c.kind), c.expect) << c.what;
    EXPECT_EQ(BYTE(typed[0]), c.stored ? c.stored : BYTE(c.typed[0])) << c.what;
  }
}

// With codeKind 16 the byte E9 is refused until fieldKind is 4. That field kind stays set for the
// numeric runs, where one bad byte refuses the whole run: "12a" gives -1 although "1" and "2"
// pass.
TEST_F(Acceptance, UnicodeSessionsAndRuns) {
  wct_.codeKind = 16;
  BYTE high = 0xE9;
  EXPECT_EQ(MdfAcceptChar(&pct_, &high, MD_ACCEPT_SINGLE), -1);
  pct_.fieldKind = 4;
  EXPECT_EQ(MdfAcceptChar(&pct_, &high, MD_ACCEPT_SINGLE), 0);
  pct_.inputModeFlags = MD_IM_NUMERIC;
  BYTE digits[] = "123";
  BYTE mixed[] = "12a";
  EXPECT_EQ(MdfAcceptChars(&pct_, digits, 3), 0);
  EXPECT_EQ(MdfAcceptChars(&pct_, mixed, 3), -1);
}

// The rows build on each other, so their order matters. Key 84, for example, changes the
// full-width byte and the selector while the half-width 8 is left over from key 83. Before key 133
// the state is half 8, full 4, selector 1; afterwards it is half 4, full 4, selector 0.
TEST_F(Acceptance, InputModeKeysSetTheCharacterModeBytes) {
  struct Case {
    BYTE function;
    BYTE half, full, selector, kana, fromKey;
  } cases[] = {
      {80, 1, 0, 0, 1, 0},  {81, 2, 0, 0, 2, 0}, {82, 4, 0, 0, 2, 0},  {83, 8, 0, 0, 2, 0},
      {84, 8, 1, 1, 2, 0},  {87, 8, 8, 1, 2, 0}, {132, 8, 8, 1, 2, 0}, {232, 8, 4, 1, 2, 0},
      {133, 4, 4, 0, 2, 0},  // the selector flips and the half-width byte takes the full-width mode
      {130, 1, 4, 0, 1, 0}, {96, 1, 4, 0, 1, 1}, {101, 1, 2, 1, 1, 1}, {131, 1, 2, 1, 2, 0},
      {10, 1, 2, 1, 2, 0},  // not a mode key: nothing changes
  };
  wct_.characterModes[MD_CM_SELECTOR] = 0x10;  // the width bit stays as it is
  for (const Case& c : cases) {
    MdfInputModeKey(&pct_, c.function);
    EXPECT_EQ(wct_.characterModes[MD_CM_HALF_WIDTH], c.half) << int(c.function);
    EXPECT_EQ(wct_.characterModes[MD_CM_FULL_WIDTH], c.full) << int(c.function);
    EXPECT_EQ(wct_.characterModes[MD_CM_SELECTOR], c.selector | 0x10) << int(c.function);
    EXPECT_EQ(wct_.characterModes[MD_CM_KANA_WIDTH], c.kana) << int(c.function);
    EXPECT_EQ(wct_.characterModes[MD_CM_FROM_KEY], c.fromKey) << int(c.function);
  }
}

// Bit 0 of the selector picks which byte counts. With half 1, full 4 and selector 0x11 the
// full-width 4 gives 0x104, and the 0x20 passed in is kept, so the result is 0x124.
TEST_F(Acceptance, ModeBitsOfTheActiveByte) {
  struct Case {
    BYTE half, full, selector;
    DWORD bits;
  } cases[] = {
      {1, 8, 0, 0x01},   {2, 8, 0, 0x02}, {4, 8, 0, 0x104},    {8, 1, 0, 0x08},
      {16, 1, 0, 0x400}, {1, 2, 1, 0x02}, {1, 4, 0x11, 0x104},  // the full-width byte active
  };
  for (const Case& c : cases) {
    wct_.characterModes[MD_CM_HALF_WIDTH] = c.half;
    wct_.characterModes[MD_CM_FULL_WIDTH] = c.full;
    wct_.characterModes[MD_CM_SELECTOR] = c.selector;
    EXPECT_EQ(MdfModeBits(&wct_, 0x20), 0x20 | c.bits) << int(c.half) << " " << int(c.full) << " " << int(c.selector);
  }
}

TEST_F(Acceptance, RightToLeftFieldsKeepInsertModeOthersLeaveIt) {
  wct_.insertMode = 1;
  pct_.numericSettings = MD_FIELD_RIGHT_TO_LEFT;
  EXPECT_EQ(MdfSyncReverseEntry(&pct_), 0);
  EXPECT_EQ(wct_.insertMode, 1);
  EXPECT_EQ(wct_.forcedInsert, 1);
  // The second half starts from what the first left, insertMode and forcedInsert both 1, and shows
  // that a field without the right-to-left setting ends insert mode.
  pct_.numericSettings = 0;
  info()->switches[MD_SW_INDICATE] = 'N';  // the indicator is hidden: nothing to redraw
  EXPECT_EQ(MdfSyncReverseEntry(&pct_), 0);
  EXPECT_EQ(wct_.insertMode, 0);
}

TEST_F(Acceptance, WithoutInputMethodControlTheModeIsOnlyPending) {
  info()->inputMethodControl = 'N';
  EXPECT_EQ(MdfApplyInputMode(&pct_), 0);
  EXPECT_EQ(wct_.modePending, 1);
  // Reset so that the second function has to set the mark itself.
  wct_.modePending = 0;
  EXPECT_EQ(MdfMarkModePending(&pct_), 0);
  EXPECT_EQ(wct_.modePending, 1);
}

}  // namespace
