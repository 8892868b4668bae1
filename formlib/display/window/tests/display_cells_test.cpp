// Display cells: record text of each record code into cells and back, the
// doubled layout, clipboard text and the split form.
#include <vector>

#include "conversion_fixture.h"

namespace {

using md10_test::ConversionSession;
using md10_test::iconvTool;

// Mirrors the three compared fields of a display cell and adds equality, so that whole vectors can
// be compared at once. The member order is the order of the braces in the expected lists: flags,
// attribute, code.
struct Cell {
  BYTE flags, attribute;
  WORD code;
  bool operator==(const Cell&) const = default;
};
// Lets a failed comparison print its cells in hex. Without the int casts the two BYTE fields would
// be written as characters.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << std::hex << "{" << int(c.flags) << "," << int(c.attribute) << "," << c.code << "}";
}

// Copies the first n cells, but no more than the vector holds. Tests often ask for one cell beyond
// the text to see how the rest was filled.
std::vector<Cell> used(const std::vector<MdDisplayCell>& cells, int n) {
  std::vector<Cell> out;
  for (int i = 0; i < n && i < static_cast<int>(cells.size()); ++i)
    out.push_back({cells[i].flags, cells[i].attribute, cells[i].code});
  return out;
}

// The pointer is good only while the string lives. A literal passed straight into a call becomes a
// temporary that lasts until that full expression ends, which is long enough for these calls.
const BYTE* bytesOf(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
WORD lengthOf(const std::string& s) { return static_cast<WORD>(s.size()); }

// Turns the failure result -1 into a visible text, so that it cannot be mistaken for an empty
// conversion or be used as a string length.
std::string text(const std::vector<BYTE>& out, int n) {
  return n < 0 ? "<-1>" : std::string(reinterpret_cast<const char*>(out.data()), n);
}

TEST(SjisCells, CharactersLeadBytesAndTheDoubledLayout) {
  std::vector<MdDisplayCell> cells(8);
  // The lone lead byte 0x82 has no second half, so it is shown as two blanks flagged 0x06 and the
  // count is 3. In whole characters, 0x02 marks a single-byte one, and 0x03 and 0x01 mark the
  // first and second half of a pair.
  EXPECT_EQ(MdwSjisToCells(bytesOf("A\x82"), 2, cells.data(), 8, 0), 3);
  EXPECT_EQ(used(cells, 4), (std::vector<Cell>{{0x02, 0, 'A'}, {0x06, 0, ' '}, {0x06, 0, ' '}, {0, 0, 0}}));
  // Mode 0x10 doubles the cells: the pair takes four and 'B' two, so three bytes return 6. The
  // seventh cell lies behind the text and still carries the mode flag. "B" is a literal of its own
  // because the escape \xA0 would otherwise swallow it as another hex digit.
  EXPECT_EQ(MdwSjisToCells(bytesOf("\x82\xA0"
                                   "B"),
                           3, cells.data(), 8, 0x10),
            6);
  EXPECT_EQ(
      used(cells, 7),
      (std::vector<Cell>{
          {0x13, 0, 0x82}, {0x11, 0, 0xA0}, {0x11, 0, 0}, {0x11, 0, 0}, {0x12, 0, 'B'}, {0x10, 0, 0}, {0x10, 0, 0}}));
  EXPECT_EQ(MdwCountChars(cells.data(), 6), 3);
  EXPECT_EQ(MdwSjisToCells(bytesOf("AB"), 2, cells.data(), 2, 0x60), 2);  // half width wins
  EXPECT_EQ(cells[1].flags, 0x42);
  // Three single-width characters in two cells are an error. The doubled call below behaves
  // differently: "A" takes two of the four cells, the pair would need four more, and so the call
  // returns 2.
  EXPECT_EQ(MdwSjisToCells(bytesOf("ABC"), 3, cells.data(), 2, 0), -1);
  // Text that does not fit is dropped; the cells back to Shift-JIS.
  EXPECT_EQ(MdwSjisToCells(bytesOf("A\x82\xA0"
                                   "B"),
                           4, cells.data(), 4, 0x10),
            2);
  std::vector<BYTE> out(8);
  EXPECT_EQ(MdwSjisToCells(bytesOf("A\x82\xA0"
                                   "B"),
                           4, cells.data(), 8, 0),
            4);
  EXPECT_EQ(text(out, MdwCellsToSjis(cells.data(), 8, out.data(), 8)),
            "A\x82\xA0"
            "B");
  // After "A" one byte of room is left and the pair needs two, so the output ends before it
  // instead of splitting it.
  EXPECT_EQ(text(out, MdwCellsToSjis(cells.data(), 8, out.data(), 2)), "A");  // no half character
}

// The record conversions run through iconv, so each test first requires that library to load. The
// buffers are reused from case to case within a test.
class RecordCells : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MdwLoadIconv(), 0); }
  std::vector<MdDisplayCell> cells_ = std::vector<MdDisplayCell>(16);
  std::vector<BYTE> out_ = std::vector<BYTE>(32);
  const BYTE substitute_[2] = {0x81, 0xA0};
};

// Each row goes from EUC to cells and back. B0 A1 becomes 88 9F with attribute 0x80, while the
// space A1 A1 keeps attribute 0. The three-byte 8F FE A1 and the cut B0 both become the substitute
// 81 A0, which returns as A2 A2. Half-width kana B1 regains its 8E prefix only with back mode
// 0x04, and input mode 0x01 reads it without a prefix.
TEST_F(RecordCells, EucIntoCellsAndBack) {
  ConversionSession in(MD_CODE_EUC, MD_CODE_SJIS);
  ConversionSession out(MD_CODE_SJIS, MD_CODE_EUC);
  struct Case {
    std::string euc;
    BYTE mode;
    std::vector<Cell> cells;
    std::string back;
    BYTE backMode;
  } cases[] = {
      {"\xA1\xA1", 0, {{0x03, 0, 0x81}, {0x01, 0, 0x40}}, "\xA1\xA1", 0},
      {"\xB0\xA1"
       "A",
       0,
       {{0x03, 0x80, 0x88}, {0x01, 0x80, 0x9F}, {0x02, 0, 'A'}},
       "\xB0\xA1"
       "A",
       0},
      {"\x8E\xB1", 0, {{0x02, 0, 0xB1}}, "\x8E\xB1", 0x04},
      {"\x8E\xB1", 0, {{0x02, 0, 0xB1}}, "\xB1", 0},
      {"\xB1", 0x01, {{0x02, 0, 0xB1}}, "\xB1", 0},
      {"\x8F\xFE\xA1", 0, {{0x03, 0x80, 0x81}, {0x01, 0x80, 0xA0}}, "\xA2\xA2", 0},
      {"A\xB0", 0, {{0x02, 0, 'A'}, {0x03, 0x80, 0x81}, {0x01, 0x80, 0xA0}}, "A\xA2\xA2", 0},  // cut
      {"A", 0x20, {{0x22, 0, 'A'}, {0x20, 0, 0}}, "A", 0},
      {"A", 0x50, {{0x02, 0, 'A'}, {0x00, 0, 0}}, "A", 0},  // not one size mode: no mode flags
  };
  for (const Case& c : cases) {
    const int n = MdwEucToCells(in.handle(), bytesOf(c.euc), lengthOf(c.euc), cells_.data(), 16, c.mode, substitute_);
    // As many cells are compared as the row lists, not as many as were converted, so a row can
    // also check the filler behind its text. A conversion that returns 0 is compared as empty and
    // fails.
    EXPECT_EQ(used(cells_, n == 0 ? 0 : static_cast<int>(c.cells.size())), c.cells) << c.back;
    EXPECT_EQ(text(out_, MdwCellsToEuc(out.handle(), cells_.data(), static_cast<WORD>(n), out_.data(), 32, c.backMode)),
              c.back);
  }
  EXPECT_EQ(MdwCellsToEuc(out.handle(), cells_.data(), 1, out_.data(), 0, 0), -1);  // no room
}

// Pairs stand between parentheses in this code, unless mode 0x02 says that the text consists of
// pairs alone. The cells keep the pair's own bytes, B0 A1, but the space 40 40 is stored as 81 40
// and turned back on output.
TEST_F(RecordCells, VudIntoCellsAndBack) {
  ConversionSession in(MD_CODE_VUD, MD_CODE_SJIS);
  ConversionSession out(MD_CODE_SJIS, MD_CODE_VUD);
  // The single-byte form of "A" is taken from the converter instead of being written as a literal.
  // The rows below assume that it is one byte long.
  const std::string a = md10_test::run(out.handle(), "A");
  ASSERT_EQ(a.size(), 1u);
  struct Case {
    std::string vud;
    BYTE mode;
    std::vector<Cell> cells;
    std::string back;
    BYTE backMode;
  } cases[] = {
      {"(\x40\x40)", 0, {{0x03, 0, 0x81}, {0x01, 0, 0x40}}, "(\x40\x40)", 0},
      {"(\xB0\xA1)" + a, 0, {{0x03, 0x80, 0xB0}, {0x01, 0x80, 0xA1}, {0x02, 0, 'A'}}, "(\xB0\xA1)" + a, 0},
      {"\xB0\xA1\x40\x40", 0x02, {{0x03, 0x80, 0xB0}, {0x01, 0x80, 0xA1}, {0x03, 0, 0x81}}, "\xB0\xA1\x40\x40", 0x02},
      {"(\xB0", 0, {{0x03, 0, 0x81}, {0x01, 0, 0x40}}, "(\x40\x40)", 0},  // a cut pair shows as a space
  };
  for (const Case& c : cases) {
    const int n = MdwVudToCells(in.handle(), bytesOf(c.vud), lengthOf(c.vud), cells_.data(), 16, c.mode);
    EXPECT_EQ(used(cells_, static_cast<int>(c.cells.size())), c.cells) << c.back;
    EXPECT_EQ(text(out_, MdwCellsToVud(out.handle(), cells_.data(), static_cast<WORD>(n), out_.data(), 32, c.backMode)),
              c.back);
  }
  const int n = MdwVudToCells(in.handle(), bytesOf("(\x40\x40)"), 4, cells_.data(), 16, 0);
  // The bracketed space needs four bytes, so room for three fails as a whole instead of leaving an
  // unclosed bracket.
  EXPECT_EQ(MdwCellsToVud(out.handle(), cells_.data(), static_cast<WORD>(n), out_.data(), 3, 0), -1);
}

// A wide character is stored with its low byte in the first cell and its high byte in the second,
// whatever the input order: U+3042 becomes 0x42, 0x30. The invalid byte and the emoji, which lies
// beyond two-byte codes, each become one '_'. Success is 0 here, not a cell count.
TEST(Utf8Cells, Utf8AndUcs2InBothByteOrders) {
  std::vector<MdDisplayCell> cells(8);
  std::vector<BYTE> out(16);
  const std::string utf8 = "A\xFF\xE3\x81\x82\xF0\x9F\x98\x80";  // "A", an invalid byte, "あ", an emoji
  EXPECT_EQ(MdwUtf8ToCells(nullptr, bytesOf(utf8), lengthOf(utf8), cells.data(), 8, 0, 0), 0);
  EXPECT_EQ(used(cells, 5),
            (std::vector<Cell>{{0x02, 0, 'A'}, {0x02, 0, '_'}, {0x03, 0, 0x42}, {0x01, 0, 0x30}, {0x02, 0, '_'}}));
  EXPECT_EQ(text(out, MdwCellsToUtf8(cells.data(), 5, out.data(), 16, 0, 0)), "A_\xE3\x81\x82_");
  // The text needs six bytes, 1 + 1 + 3 + 1, so room for four fails.
  EXPECT_EQ(text(out, MdwCellsToUtf8(cells.data(), 5, out.data(), 4, 0, 0)), "<-1>");
  // Mode 2 writes two bytes per character, and the last argument picks the order: 0 puts the high
  // byte first, 2 the low byte. The expected strings are given a length because they contain zero
  // bytes.
  EXPECT_EQ(text(out, MdwCellsToUtf8(cells.data(), 5, out.data(), 16, 2, 0)), std::string("\0A\0_\x30\x42\0_", 8));
  EXPECT_EQ(text(out, MdwCellsToUtf8(cells.data(), 5, out.data(), 16, 2, 2)), std::string("A\0_\0\x42\x30_\0", 8));
  const std::string big("\x30\x42\0B", 4), little(
                                               "\x42\x30"
                                               "B\0",
                                               4);
  // Both byte orders must give the same cells. The 0x20 in mode 0x22 is passed on to the flags,
  // which turns 0x03, 0x01 and 0x02 into 0x23, 0x21 and 0x22.
  for (const auto& [ucs2, order] : {std::pair{big, 0}, std::pair{little, 2}}) {
    EXPECT_EQ(MdwUtf8ToCells(nullptr, bytesOf(ucs2), 4, cells.data(), 8, 0x22, order), 0);
    EXPECT_EQ(used(cells, 3), (std::vector<Cell>{{0x23, 0, 0x42}, {0x21, 0, 0x30}, {0x22, 0, 'B'}})) << order;
  }
  EXPECT_EQ(MdwUtf8ToCells(nullptr, bytesOf("A\x80"), 2, cells.data(), 8, 0x01, 0), 0);
  EXPECT_EQ(used(cells, 2), (std::vector<Cell>{{0x02, 0, 'A'}, {0x02, 0, '_'}}));
  // The UTF-8 conversion agrees with iconv's reading of the same text.
  const std::string kana = "かなカナ";
  EXPECT_EQ(MdwUtf8ToCells(nullptr, bytesOf(kana), lengthOf(kana), cells.data(), 8, 0, 0), 0);
  // Four kana fill the eight cells and the sixteen output bytes exactly.
  EXPECT_EQ(text(out, MdwCellsToUtf8(cells.data(), 8, out.data(), 16, 2, 2)), iconvTool(kana, "UTF-8", "UCS-2LE"));
}

// Attribute bits 0x80 and 0x10 come from the cell and the others stay in the pair: 0x0F with cell
// 0xFF gives 0x9F, 0xFF with 0x10 gives 0x7F, and 0x90 with 0x00 gives 0x00. The pair's flag 0x80
// survives the split, so 0x03 becomes 0x83. Making cells again drops that mark and everything but
// the two attribute bits.
TEST(SplitForm, PairsKeepTheChangedMarkAndCarryTwoAttributeBits) {
  const MdDisplayCell cells[3] = {{0x03, 0xFF, 0x82}, {0x01, 0x10, 0xA0}, {0x02, 0x00, 'A'}};
  WORD codes[3] = {};
  MdCellPair pairs[3] = {{0x80, 0x0F}, {0x00, 0xFF}, {0x80, 0x90}};
  EXPECT_EQ(MdwSplitCells(cells, codes, pairs, 3), 0);
  EXPECT_EQ(codes[0], 0x82);
  EXPECT_EQ(codes[2], 'A');
  EXPECT_EQ(pairs[0].flags, 0x83);
  EXPECT_EQ(pairs[0].attribute, 0x9F);
  EXPECT_EQ(pairs[1].flags, 0x01);
  EXPECT_EQ(pairs[1].attribute, 0x7F);
  EXPECT_EQ(pairs[2].flags, 0x82);
  EXPECT_EQ(pairs[2].attribute, 0x00);
  MdDisplayCell made[3] = {};
  EXPECT_EQ(MdwMakeCells(codes, pairs, made, 3), 0);
  EXPECT_EQ(made[0].flags, 0x03);
  EXPECT_EQ(made[0].attribute, 0x90);
  EXPECT_EQ(made[1].attribute, 0x10);
  BYTE clip[8] = {};
  EXPECT_EQ(MdwCellsToClipText(codes, pairs, 3, clip, sizeof clip), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(clip),
               "\x82\xA0"
               "A");
  BYTE codeBytes[8] = {};
  EXPECT_EQ(MdwCellsToCodes(codes, pairs, 3, codeBytes, sizeof codeBytes), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(codeBytes), 4), std::string("\x82\xA0"
                                                                            "A\0",
                                                                            4));
}

// The second state shows the clearing side: its old 0x92 loses 0x80 and 0x10 because the cell has
// neither, which leaves 0x02. The colour and block arrays start with distinct values so that a
// stray write would be noticed.
TEST(SplitForm, FillCellsKeepsTheReverseBitAndLeavesColoursAndBlocks) {
  const MdDisplayCell cells[2] = {{0x02, 0x91, 'A'}, {0x02, 0x00, 'B'}};
  WORD characters[2] = {};
  MdCellPair colours[2] = {{4, 5}, {6, 7}};
  MdCellPair states[2] = {{0x80, 0x03}, {0x00, 0x92}};
  MdCellPair blocks[2] = {{8, 9}, {10, 11}};
  EXPECT_EQ(MdwFillCells(cells, 2, characters, colours, states, blocks), 0);
  EXPECT_EQ(characters[1], 'B');
  EXPECT_EQ(states[0].flags, 0x82);      // reverse kept
  EXPECT_EQ(states[0].attribute, 0x93);  // 0x80 and 0x10 from the cell, the rest kept
  EXPECT_EQ(states[1].flags, 0x02);
  EXPECT_EQ(states[1].attribute, 0x02);
  EXPECT_EQ(colours[1].attribute, 7);
  EXPECT_EQ(blocks[0].flags, 8);
}

}  // namespace
