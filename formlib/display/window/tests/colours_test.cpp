// The session colour table: colour texts, colour indexes and the default
// colours chosen by letters, with and without custom colours.
#include <cstring>

#include "engine_fixture.h"

namespace {

// An empty part counts as 0, so ",5" has green 5 and "7,8," has blue 0. A part above 255, a fourth
// part, a letter or a space makes the whole text 0, which the caller cannot tell from a real
// black.
TEST(Colours, ColourTextsAsRgbOrBlack) {
  const struct {
    const char* text;
    COLORREF colour;
  } cases[] = {{"255,128,0", RGB(255, 128, 0)},
               {"255", RGB(255, 0, 0)},
               {"256,0,0", 0},
               {"25a", 0},
               {",5", RGB(0, 5, 0)},
               {"1,2,3,4", 0},
               {"1,,3", RGB(1, 0, 3)},
               {"", 0},
               {"7,8,", RGB(7, 8, 0)},
               {"0009", RGB(9, 0, 0)},
               {"0256", 0},
               {"1 ,2", 0}};
  for (const auto& c : cases) EXPECT_EQ(MdwParseRgb(c.text), c.colour) << c.text;
}

TEST(Colours, TheIndexRulePicksTheSlot) {
  COLORREF table[MD_COLOUR_SLOTS];
  // The value is 1000 plus the slot number, so the colour returned tells which slot was read.
  for (int i = 0; i < MD_COLOUR_SLOTS; ++i) table[i] = static_cast<COLORREF>(1000 + i);
  // Bit 0x40 picks slot 16 and wins over bit 0x80, which picks 17: 0xC3 has both and gives 16.
  // Without them the low four bits are the slot, so 0x13 gives 3.
  const struct {
    BYTE index;
    int slot;
  } cases[] = {{0xC3, 16}, {0x83, 17}, {0x13, 3}, {0x40, 16}, {0x8F, 17}, {0x0F, 15}, {0x20, 0}};
  for (const auto& c : cases) EXPECT_EQ(MdwLookupColour(table, c.index), 1000u + c.slot) << int(c.index);
}

// A window-information block with colour texts in its pool.
class ColourSettings : public testing::Test {
 protected:
  ColourSettings() {
    // The block starts zeroed and must keep its size from here on, because info_ points into it.
    block_.resize(MD_WINFO_BLOCK_STEP);
    info_ = reinterpret_cast<MdWindowInfo*>(block_.data());
  }
  // RGB_ text i (in the block's order) set to text.
  void setText(int i, const char* text) {
    info_->colourTexts[i] = static_cast<WORD>(pool_);
    std::strcpy(block_.data() + pool_, text);
    pool_ += std::strlen(text) + 1;
  }
  std::vector<char> block_;
  MdWindowInfo* info_;
  size_t pool_ = MD_WINFO_POOL_START;
  MdSessionDrawing drawing_{};
};

// The result is the slot of the background letter, or 17 where the letter names none, as with 'Z'.
// Slot 16 then falls back to black and slot 17 to white.
TEST_F(ColourSettings, LettersChooseTheDefaultColours) {
  const struct {
    char foreground, background;
    COLORREF fg, bg;
    int slot;
  } cases[] = {{'A', 'K', RGB(0, 0, 0), RGB(0, 0, 128), 12},
               {'Z', 'Z', RGB(0, 0, 0), RGB(255, 255, 255), 17},
               {'K', 'A', RGB(0, 0, 128), RGB(0, 0, 0), 7},
               {0, 'S', RGB(0, 0, 0), RGB(255, 255, 255), 17},
               {'R', 'W', RGB(255, 0, 0), RGB(255, 255, 255), 0}};
  for (const auto& c : cases) {
    info_->characterColour = c.foreground;
    info_->windowBackColour = c.background;
    EXPECT_EQ(MdwInitColours(info_, &drawing_), c.slot) << c.foreground << c.background;
    EXPECT_EQ(drawing_.colours[16], c.fg) << c.foreground;
    EXPECT_EQ(drawing_.colours[17], c.bg) << c.background;
  }
}

// Texts are numbered in the block's order, not by slot: text 6 belongs to slot 0. An unreadable
// text still replaces its colour, so "bad" turns white into black.
TEST_F(ColourSettings, CustomColoursReplaceTheirSlotsUnlessCompatibleColoursAreAsked) {
  setText(0, "1,2,3");      // RGB_BLUE: slot 4
  setText(15, "10,20,30");  // RGB_GRAY: slot 15
  setText(6, "bad");        // RGB_WHITE: slot 0
  info_->windowBackColour = 'B';
  EXPECT_EQ(MdwInitColours(info_, &drawing_), 4);
  EXPECT_EQ(drawing_.colours[4], RGB(1, 2, 3));
  EXPECT_EQ(drawing_.colours[15], RGB(10, 20, 30));
  EXPECT_EQ(drawing_.colours[0], 0u);
  EXPECT_EQ(drawing_.colours[17], RGB(1, 2, 3));
  EXPECT_EQ(drawing_.colours[1], RGB(255, 0, 0));
  // The texts stay in the pool, so this second call shows that the table is filled anew from the
  // built-in colours.
  info_->switches[MD_SW_COMPATCOLOR] = 'Y';
  EXPECT_EQ(MdwInitColours(info_, &drawing_), 4);
  EXPECT_EQ(drawing_.colours[4], RGB(0, 0, 255));
  EXPECT_EQ(drawing_.colours[15], RGB(128, 128, 128));
  EXPECT_EQ(drawing_.colours[0], RGB(255, 255, 255));
}

}  // namespace
