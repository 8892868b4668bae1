// The operations on a field's display cells: spans, blank runs, overwrite
// and insert in both directions, deletes, justification, blank fills, the
// character-size modes and the numeric re-edit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cell_operations.h"
#include "window_layer.h"

namespace {

using Cells = std::vector<MdDisplayCell>;

// A row of n cells holding Shift-JIS text, the rest blank fillers; "."
// stands for a filler, so that entered spaces can be told apart.
Cells row(const std::string& text, WORD n) {
  // Cells start zeroed. A dot in the text becomes a NUL byte, which MdfBlankEmptyCells later turns
  // into a filler, while a real space stays an entered blank. Replacing byte by byte cannot split
  // a Shift-JIS character, because second bytes start at 0x40, above the dot's 0x2E.
  Cells cells(n);
  std::string plain = text;
  for (char& c : plain)
    if (c == '.') c = '\0';
  MdwSjisToCells(reinterpret_cast<const BYTE*>(plain.data()), static_cast<WORD>(plain.size()), cells.data(), n, 0);
  MdfBlankEmptyCells(cells.data(), n);
  return cells;
}

// The row as text: "." a filler, "~" a cell nothing was put into; the
// cells of a wider character after its codes show nothing.
std::string show(const Cells& cells) {
  // A cell that starts no character adds its code if it has one, so 0x82 and 0xA0 come out as two
  // bytes. The 0x10 cell behind a double-width "A" has code 0 and adds nothing, which makes the
  // string shorter than the row. A real decimal point also prints as ".", exactly like a filler.
  std::string s;
  for (const MdDisplayCell& c : cells) {
    if (!(c.flags & MD_CELL_START)) {
      if (c.code) s += static_cast<char>(c.code);
      else if (!(c.flags & 0x77)) s += '~';
      continue;
    }
    s += (c.attribute & MD_ATTR_FILLER) && c.code == ' ' ? '.' : static_cast<char>(c.code);
  }
  return s;
}

// The session holds 0x8140 as its double-byte blank, the value the blank tests compare against.
// The block keeps a raw pointer to the session, so session_ is declared first and is destroyed
// after block_.
class CellOperations : public testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<WCT>();
    session_->doubleSpace = 0x8140;
    block_ = std::make_unique<PCT>();
    block_->session = session_.get();
  }
  // The request points into cells and codes_ and copies neither. The next call refills codes_, so
  // a request has to be used before another one is built.
  CharOpRequest request(Cells& cells, WORD position, const std::string& text, BYTE width = 1, BYTE size = 0) {
    codes_.assign(text.begin(), text.end());
    // Where char is signed, 0x82 would widen to 0xFF82; the mask brings it back to 0x82.
    for (WORD& c : codes_) c &= 0xFF;
    // The count is in characters, not codes: two codes with width 2 make a count of 1.
    const WORD perChar = width == 2 ? 2 : 1;
    return CharOpRequest{block_.get(), cells.data(), static_cast<WORD>(cells.size()), position, codes_.data(),
                         static_cast<WORD>(codes_.size() / perChar), width, size};
  }
  std::unique_ptr<WCT> session_;
  std::unique_ptr<PCT> block_;
  std::vector<WORD> codes_;
};

TEST_F(CellOperations, SpansOfEveryCellKind) {
  struct Case {
    // Two cells are enough even where the expected span is 4, since that span has to follow from
    // the flags and not from counting neighbours.
    MdDisplayCell cells[2];
    int index, query;
    WORD expected;
  } cases[] = {
      {{{0x02, 0, 'A'}, {0x02, 0, 'B'}}, 0, MD_SPAN_CELLS, 1},
      {{{0x12, 0, 'A'}, {0x10, 0, 0}}, 0, MD_SPAN_CELLS, 2},    // double width
      {{{0x32, 0, 'A'}, {0x30, 0, 0}}, 0, MD_SPAN_CELLS, 2},    // double width and height
      {{{0x22, 0, 'A'}, {0x02, 0, 'B'}}, 0, MD_SPAN_CELLS, 1},  // double height
      {{{0x03, 0, 0x82}, {0x01, 0, 0xA0}}, 0, MD_SPAN_CELLS, 2},
      {{{0x13, 0, 0x82}, {0x11, 0, 0xA0}}, 0, MD_SPAN_CELLS, 4},
      {{{0x33, 0, 0x82}, {0x31, 0, 0xA0}}, 0, MD_SPAN_CELLS, 4},
      {{{0x23, 0, 0x82}, {0x21, 0, 0xA0}}, 0, MD_SPAN_CELLS, 2},
      {{{0x43, 0, 0x82}, {0x41, 0, 0xA0}}, 0, MD_SPAN_CELLS, 1},  // half width
      {{{0x02, 0x10, ' '}, {0, 0, 0}}, 0, MD_SPAN_CELLS, 1},      // a filler
      {{{0x03, 0, 0x82}, {0x01, 0, 0xA0}}, 1, MD_SPAN_BACK, 2},
      {{{0x03, 0, 0x82}, {0x01, 0, 0xA0}}, 0, MD_SPAN_BACK, 1},
      {{{0x03, 0, 0x82}, {0x01, 0, 0xA0}}, 0, MD_SPAN_AFTER, 1},
      {{{0x03, 0, 0x82}, {0x01, 0, 0xA0}}, 1, MD_SPAN_AFTER, 0},
      {{{0x12, 0, 'A'}, {0x10, 0, 0}}, 1, MD_SPAN_AFTER, 0},
  };
  // MD_SPAN_CELLS gives the cells a character takes, MD_SPAN_BACK the cells from its start up to
  // and including this one, and MD_SPAN_AFTER those still to come. For a two-cell character, the
  // second cell gives 2 back and 0 after, the first 1 back and 1 after.
  for (const Case& c : cases)
    EXPECT_EQ(MdfCellSpan(&c.cells[c.index], c.query), c.expected)
        << std::hex << int(c.cells[0].flags) << " at " << c.index << " query " << c.query;
}

TEST_F(CellOperations, BlankRunsByClass) {
  // A double-byte blank (entered), then "A"; "A" then the blank; another
  // double-byte character in place of the blank.
  const Cells blankFirst{{0x03, 0, 0x81}, {0x01, 0, 0x40}, {0x02, 0, 'A'}};
  const Cells blankLast{{0x02, 0, 'A'}, {0x03, 0, 0x81}, {0x01, 0, 0x40}};
  const Cells otherFirst{{0x03, 0, 0x82}, {0x01, 0, 0xA0}, {0x02, 0, 'A'}};
  const WCT* s = session_.get();
  struct Case {
    int blankClass;
    // Runs are counted in cells, so one double-byte blank gives 2. MD_BLANK_EMPTY gives 0 because
    // these blanks lack the filler attribute, and the last column stays 0 because 0x82A0 is not
    // the session's blank.
    WORD leading, trailing, other;
  } cases[] = {{MD_BLANK_EMPTY, 0, 0, 0}, {MD_BLANK_ENTERED, 2, 2, 0}, {MD_BLANK_ANY, 2, 2, 0}, {MD_BLANK_DOUBLE, 2, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(MdfCountLeadingBlanks(s, blankFirst.data(), 3, c.blankClass), c.leading) << c.blankClass;
    EXPECT_EQ(MdfCountTrailingBlanks(s, blankLast.data(), 3, c.blankClass), c.trailing) << c.blankClass;
    EXPECT_EQ(MdfCountLeadingBlanks(s, otherFirst.data(), 3, c.blankClass), c.other) << c.blankClass;
  }
  // Fillers and entered spaces.
  const Cells mixed = row(". A..", 5);
  // The row is a filler, an entered space, "A" and two fillers. The empty class stops at the
  // entered space after 1 cell, the any class goes on to 2, and the entered class stops at once on
  // the filler. Counted over the whole row, there are 4 blanks, 3 of them fillers.
  EXPECT_EQ(MdfCountLeadingBlanks(s, mixed.data(), 5, MD_BLANK_EMPTY), 1);
  EXPECT_EQ(MdfCountLeadingBlanks(s, mixed.data(), 5, MD_BLANK_ANY), 2);
  EXPECT_EQ(MdfCountLeadingBlanks(s, mixed.data(), 5, MD_BLANK_ENTERED), 0);
  EXPECT_EQ(MdfCountTrailingBlanks(s, mixed.data(), 5, MD_BLANK_EMPTY), 2);
  EXPECT_EQ(MdfCountBlankCells(s, mixed.data(), 5, MD_BLANKS_EVERY), 4);
  EXPECT_EQ(MdfCountBlankCells(s, mixed.data(), 5, MD_BLANK_EMPTY), 3);
}

TEST_F(CellOperations, Overwrite) {
  struct Case {
    std::string field;
    WORD position;
    std::string text;
    BYTE width;
    std::string expected;
    // Placed counts characters and written counts changed cells. They differ when a double-byte
    // character fills two cells, or when "x" cuts one and the leftover half has to be blanked as
    // well.
    WORD placed, written;
    // MD_CHAROP_FIELD_FULL is expected where two of three characters fit. The refusals that place
    // nothing leave the flags at 0, so a caller has to look at the placed count too.
    BYTE flags;
  } cases[] = {
      {"ABCDE", 1, "xy", 1, "AxyDE", 2, 2, 0},
      {"ABCDE", 3, "xyz", 1, "ABCxy", 2, 2, MD_CHAROP_FIELD_FULL},
      {"ABCD.", 4, "\x82\xA0", 2, "ABCD.", 0, 0, 0},  // one cell left for a double-byte character
      {"ABCDE", 5, "x", 1, "ABCDE", 0, 0, 0},         // the end of the field
      {"A\x82\xA0"
       "D",
       2, "x", 1,
       "A\x82\xA0"
       "D",
       0, 0, 0},  // inside a character
      {"A\x82\xA0"
       "D",
       1, "x", 1, "Ax.D", 1, 2, 0},  // the rest of the cut character becomes a filler
      {"A...", 1, "\x82\xA0", 2,
       "A\x82\xA0"
       ".",
       1, 2, 0},
  };
  for (const Case& c : cases) {
    // The expected text also sets the row length, so it needs one byte for each cell, with fillers
    // written as dots.
    Cells cells = row(c.field, static_cast<WORD>(c.expected.size()));
    CharOpRequest r = request(cells, c.position, c.text, c.width);
    CharOpResult result{};
    EXPECT_EQ(MdfPutChars(&r, &result), c.placed) << c.field << " at " << c.position;
    EXPECT_EQ(show(cells), c.expected) << c.field << " at " << c.position;
    EXPECT_EQ(result.written, c.written) << c.field;
    EXPECT_EQ(result.flags, c.flags) << c.field;
  }
}

TEST_F(CellOperations, OverwritingTheFirstHalfOfADoubleWidthCharacter) {
  Cells cells(6);
  // Size mode 1 prepares the row as double-width blanks, so the "A" that follows takes cells 0 and
  // 1 as one character.
  MdfFillKindBlanks(session_.get(), cells.data(), 6, 1, 0);
  CharOpRequest wide = request(cells, 0, "A", 1, 1);
  CharOpResult result{};
  ASSERT_EQ(MdfPutChars(&wide, &result), 1);
  EXPECT_EQ(cells[0].flags, 0x12);
  EXPECT_EQ(cells[1].flags, 0x10);
  // The normal "x" needs just cell 0. Cell 1 would be left as a continuation without a start, so
  // it becomes a normal-size filler, and that second changed cell brings written to 2.
  CharOpRequest normal = request(cells, 0, "x", 1, 0);
  ASSERT_EQ(MdfPutChars(&normal, &result), 1);
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(cells[0].code, 'x');
  EXPECT_EQ(cells[1].code, ' ');
  EXPECT_EQ(cells[1].flags, MD_CELL_START);
  EXPECT_TRUE(cells[1].attribute & MD_ATTR_FILLER);
}

TEST_F(CellOperations, Insert) {
  struct Case {
    std::string field;
    WORD position;
    std::string text;
    std::string expected;
    // The insert writes the count back into the request: 3 becomes 2 when two characters fit. On
    // an outright refusal it stays 1, so the return value, not the count, tells whether anything
    // was placed.
    WORD placed, countAfter;
  } cases[] = {
      {"AB...", 0, "xyz", "xyzAB", 3, 3},
      {"ABC..", 1, "xyz", "AxyBC", 2, 2},  // room for two of three, written back
      {"ABCDE", 1, "x", "ABCDE", 0, 1},    // no trailing room
      {"A B..", 1, "x", "Ax B.", 1, 1},    // an entered blank is data that moves
      {"AB...", 4, "x", "AB..x", 1, 1},
  };
  for (const Case& c : cases) {
    Cells cells = row(c.field, static_cast<WORD>(c.expected.size()));
    CharOpRequest r = request(cells, c.position, c.text);
    CharOpResult result{};
    EXPECT_EQ(MdfInsertChars(session_.get(), &r, &result), c.placed) << c.field;
    EXPECT_EQ(show(cells), c.expected) << c.field;
    EXPECT_EQ(r.count, c.countAfter) << c.field;
  }
}

TEST_F(CellOperations, InsertWhenEnteredBlanksAreData) {
  session_->flags2 = 0x04;  // entered blanks are data
  struct Case {
    std::string field;
    WORD position;
    std::string text;
    std::string expected;
    WORD placed;
  } cases[] = {
      {"A B..", 0, "x", "xA B.", 1},
      {"A B..", 0, "xyz", "xyA B", 2},  // only fillers make room
      {"A B C", 0, "x", "A B C", 0},    // entered blanks are no room
      {"A.B.C", 0, "xy", "xyABC", 2},   // fillers between the text are absorbed
  };
  for (const Case& c : cases) {
    // In "A.B.C" the two fillers lie between letters. Using both makes room for "xy" and closes
    // the text up to "xyABC", whereas the entered blanks of "A B C" leave no room.
    Cells cells = row(c.field, static_cast<WORD>(c.expected.size()));
    CharOpRequest r = request(cells, c.position, c.text);
    CharOpResult result{};
    EXPECT_EQ(MdfInsertChars(session_.get(), &r, &result), c.placed) << c.field;
    EXPECT_EQ(show(cells), c.expected) << c.field;
  }
}

TEST_F(CellOperations, RightToLeftTypingFillsFromTheRightEnd) {
  Cells cells = row(".....", 5);
  const char* steps[] = {"....1", "...12", "..123", ".1234", "12345"};
  for (int k = 0; k < 5; ++k) {
    // The position stays at the last cell for each key, because the text already typed moves left
    // to make room.
    CharOpRequest r = request(cells, 4, std::string(1, static_cast<char>('1' + k)));
    CharOpResult result{};
    EXPECT_EQ(MdfInsertCharsRtl(session_.get(), &r, &result), 1) << k;
    EXPECT_EQ(show(cells), steps[k]);
    // The flag comes with the fifth key, when "1" reaches the leftmost cell. The next insert finds
    // no blank to use up and is refused.
    EXPECT_EQ(result.flags, k == 4 ? MD_CHAROP_FIRST_FILLED : 0) << k;
  }
  CharOpRequest sixth = request(cells, 4, "6");
  CharOpResult result{};
  EXPECT_EQ(MdfInsertCharsRtl(session_.get(), &sixth, &result), 0);
  EXPECT_EQ(show(cells), "12345");
  // Overwrite at the cursor; the cursor must end a character.
  CharOpRequest over = request(cells, 4, "9");
  EXPECT_EQ(MdfOverwriteRtl(session_.get(), &over, &result), 1);
  EXPECT_EQ(show(cells), "12349");
  Cells wide = row(".\x82\xA0", 3);
  // The character occupies cells 1 and 2, so position 1 is its first half and the overwrite
  // answers 0.
  CharOpRequest inside = request(wide, 1, "9");
  EXPECT_EQ(MdfOverwriteRtl(session_.get(), &inside, &result), 0);
  // A double-byte character typed right to left.
  Cells db = row("...A", 4);
  // Two fillers are used up: "A" moves from cell 3 to cell 1, and the new character takes cells 2
  // and 3.
  CharOpRequest kanji = request(db, 3, "\x82\xA0", 2);
  EXPECT_EQ(MdfInsertDbRtl(session_.get(), &kanji, &result), 1);
  EXPECT_EQ(show(db),
            ".A\x82\xA0");
}

TEST_F(CellOperations, RightToLeftInsertWhenEnteredBlanksAreData) {
  session_->flags2 = 0x04;
  // Cells 0 and 2 are fillers and cell 1 is an entered space. The filler nearer the digits goes
  // first and the one at the left edge with the next key; after that the entered space is no room
  // and "5" is refused.
  Cells cells = row(". .12", 5);
  CharOpRequest r = request(cells, 4, "3");
  CharOpResult result{};
  EXPECT_EQ(MdfInsertCharsRtl(session_.get(), &r, &result), 1);
  EXPECT_EQ(show(cells), ". 123");  // the filler was dropped, the entered blank kept
  CharOpRequest more = request(cells, 4, "4");
  EXPECT_EQ(MdfInsertCharsRtl(session_.get(), &more, &result), 1);
  EXPECT_EQ(show(cells), " 1234");
  EXPECT_EQ(result.flags, 0);  // an entered blank is no character
  CharOpRequest full = request(cells, 4, "5");
  EXPECT_EQ(MdfInsertCharsRtl(session_.get(), &full, &result), 0);
  EXPECT_EQ(show(cells), " 1234");
}

// With the re-edit on, a key does more than shift cells: the number is laid out anew, so "123"
// followed by "4" reads "1,234". Tests add their own setting bits to those set here.
class NumericReedit : public CellOperations {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since it creates the block that the next lines fill in.
    CellOperations::SetUp();
    block_->numericSettings = MD_FIELD_RIGHT_TO_LEFT | MD_FIELD_REEDIT;
    block_->decimalPoint = '.';
    block_->thousandsSeparator = ',';
    block_->decimalPlaces = 2;
  }
  // Types the keys into an empty field of n cells; each step's text.
  std::vector<std::string> type(const std::string& keys, WORD n) {
    // Each call starts from an empty row, so cases do not affect one another. The row stays in
    // cells_ afterwards, which lets a test go on editing what was typed. The length n must be at
    // least 1, as keys go to cell n - 1.
    cells_ = row(std::string(n, '.'), n);
    block_->cellCount = n;
    std::vector<std::string> out;
    for (char k : keys) {
      CharOpRequest r = request(cells_, static_cast<WORD>(n - 1), std::string(1, k));
      CharOpResult result{};
      // The answer is ignored on purpose: a refused key shows up as a step whose text equals the
      // one before.
      MdfInsertCharsRtl(session_.get(), &r, &result);
      out.push_back(show(cells_));
    }
    return out;
  }
  Cells cells_;
};

TEST_F(NumericReedit, SeparatorsAfterEveryThirdDigit) {
  block_->numericSettings |= MD_FIELD_SEPARATORS;
  EXPECT_EQ(type("1234", 7), (std::vector<std::string>{"......1", ".....12", "....123", "..1,234"}));
  // Seven digits and two separators fill the nine cells exactly.
  EXPECT_EQ(type("1234567", 9).back(), "1,234,567");
  // The first dot is a filler and the second the typed decimal point; "1,234.5" takes seven of the
  // eight cells.
  EXPECT_EQ(type("1234.5", 8).back(), ".1,234.5");
  // A second decimal point is refused and the field keeps its content.
  EXPECT_EQ(type("12..", 6), (std::vector<std::string>{".....1", "....12", "...12.", "...12."}));
}

TEST_F(NumericReedit, MinusSignsAndLeadingZeros) {
  block_->numericSettings |= MD_FIELD_MINUS;
  // The minus is typed last but is placed before the digits; with MD_FIELD_MINUS_TRAILING it stays
  // behind them.
  EXPECT_EQ(type("12-", 5).back(), "..-12");
  EXPECT_EQ(type("12--", 5).back(), "..-12");  // the second minus is refused
  EXPECT_EQ(type("-", 5).back(), ".....");     // a minus without digits
  block_->numericSettings |= MD_FIELD_MINUS_TRAILING;
  EXPECT_EQ(type("12-", 5).back(), "..12-");
  // Leading zeros are dropped, but the zero directly before a decimal point stays, as the next
  // case shows.
  EXPECT_EQ(type("0012", 5).back(), "...12");
  EXPECT_EQ(type("0.5", 5).back(), "..0.5");
  // The decimal point first: a zero goes before it.
  EXPECT_EQ(type(".5", 5), (std::vector<std::string>{"...0.", "..0.5"}));
  // Characters a number cannot hold are refused.
  EXPECT_EQ(type("1x", 5).back(), "....1");
  // Without MD_FIELD_MINUS the minus is refused, even though the trailing setting was added
  // earlier and is not cleared here.
  block_->numericSettings &= ~MD_FIELD_MINUS;
  EXPECT_EQ(type("1-", 5).back(), "....1");
}

TEST_F(NumericReedit, DeletingRightToLeft) {
  block_->numericSettings |= MD_FIELD_SEPARATORS;
  type("1234", 7);
  ASSERT_EQ(show(cells_), "..1,234");
  // Deleting the "4" leaves three digits, which need no separator, so the comma goes too and two
  // cells become fillers.
  EXPECT_EQ(MdfDeleteCharRtl(block_.get(), cells_.data(), 7, 6), 0);
  EXPECT_EQ(show(cells_), "....123");
  // Without the re-edit the character simply goes.
  block_->numericSettings = 0;
  Cells plain = row("..123", 5);
  // The part left of the deleted "2" moves right, so the freed cell appears at the left end.
  EXPECT_EQ(MdfDeleteCharRtl(block_.get(), plain.data(), 5, 3), 0);
  EXPECT_EQ(show(plain), "...13");
  Cells wide = row(".\x82\xA0", 3);
  // Right to left, the position must be the last cell of a character: cell 1, the first half, is
  // refused, while cell 2 removes both cells.
  EXPECT_EQ(MdfDeleteCharRtl(block_.get(), wide.data(), 3, 1), -1);
  EXPECT_EQ(MdfDeleteCharRtl(block_.get(), wide.data(), 3, 2), 0);
  EXPECT_EQ(show(wide), "...");
}

// Left to right, the position must be the first cell of a character, the reverse of the
// right-to-left delete. Both its cells go and the freed ones become fillers at the right end. A
// position equal to the length answers -1.
TEST_F(CellOperations, DeleteAndShift) {
  struct Case {
    std::string field;
    WORD position;
    int answer;
    std::string expected;
  } cases[] = {
      {"ABCDE", 1, 0, "ACDE."},
      {"ABCDE", 4, 0, "ABCD."},
      {"ABCDE", 5, -1, "ABCDE"},
      {"A\x82\xA0"
       "D",
       1, 0, "AD.."},
      {"A\x82\xA0"
       "D",
       2, -1,
       "A\x82\xA0"
       "D"},
  };
  for (const Case& c : cases) {
    Cells cells = row(c.field, static_cast<WORD>(c.expected.size()));
    EXPECT_EQ(MdfDeleteChar(cells.data(), static_cast<WORD>(cells.size()), c.position), c.answer) << c.field;
    EXPECT_EQ(show(cells), c.expected) << c.field;
  }
  Cells padded = row("AB", 3);
  // The cut mark alone makes the delete refuse a character that could otherwise go.
  padded[0].flags |= MD_CELL_CUT;
  EXPECT_EQ(MdfDeleteChar(padded.data(), 3, 0), -1);
}

TEST_F(CellOperations, JustifyAndSqueeze) {
  const WCT* s = session_.get();
  Cells cells = row("..AB.", 5);
  // The answer is the distance moved in cells: 1 for the one trailing blank here, then 3 for the
  // three leading blanks on the way back.
  EXPECT_EQ(MdfJustifyRight(s, cells.data(), 5, MD_BLANK_ANY), 1);
  EXPECT_EQ(show(cells), "...AB");
  EXPECT_EQ(MdfLeftJustify(s, cells.data(), 5, MD_BLANK_ANY), 3);
  EXPECT_EQ(show(cells), "AB...");
  Cells blanks = row("A B.C", 5);
  EXPECT_EQ(MdfSqueezeBlanks(s, blanks.data(), 5, MD_BLANK_EMPTY), 1);
  EXPECT_EQ(show(blanks), "A BC.");
  // The answer 2 includes the filler already at the end: one entered space between the letters
  // plus one trailing filler.
  EXPECT_EQ(MdfSqueezeBlanks(s, blanks.data(), 5, MD_BLANKS_EVERY), 2);
  EXPECT_EQ(show(blanks), "ABC..");
  Cells empty = row(".....", 5);
  // A row of nothing but blanks has no text to move, so the answer is 0 and not 5.
  EXPECT_EQ(MdfJustifyRight(s, empty.data(), 5, MD_BLANK_ANY), 0);
}

TEST_F(CellOperations, BlankFills) {
  Cells cells(5);
  MdfFillDbBlanks(session_.get(), cells.data(), 5);
  // Two double-byte blanks take four cells. The fifth cannot hold half a character and gets a
  // single-byte filler.
  const BYTE flags[5] = {0x03, 0x01, 0x03, 0x01, 0x02};
  const WORD codes[5] = {0x81, 0x40, 0x81, 0x40, ' '};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cells[i].flags, flags[i]) << i;
    EXPECT_EQ(cells[i].code, codes[i]) << i;
    EXPECT_TRUE(cells[i].attribute & MD_ATTR_FILLER) << i;
  }
  Cells stars = row("AB", 3);
  MdfFillCells(stars.data(), 3, '*');
  EXPECT_EQ(show(stars), "***");
  MdfFillCells(stars.data(), 3, 0);
  EXPECT_EQ(show(stars), "...");
  // Pairs of entered spaces become double-byte blanks; with filler-only
  // set they stay.
  Cells spaces = row("  A", 3);
  MdfPairBlanks(session_.get(), spaces.data(), 3, 1);
  EXPECT_EQ(show(spaces), "  A");
  MdfPairBlanks(session_.get(), spaces.data(), 3, 0);
  EXPECT_EQ(show(spaces), "\x81\x40"
                          "A");
  EXPECT_EQ(MdfSetKindOfBlanks(session_.get(), spaces.data(), 3, 0, 1, 0), -1);  // "A" is single-byte
}

TEST_F(CellOperations, EverySizeModeRoundTrips) {
  struct Case {
    int mode;
    // Cells taken by one single-byte character: doubling the width takes two, doubling the height
    // alone still takes one.
    WORD per;
    BYTE bits;
  } cases[] = {{0, 1, 0x00}, {1, 2, 0x10}, {2, 1, 0x20}, {3, 2, 0x30}};
  for (const Case& c : cases) {
    Cells cells(8);
    MdfFillKindBlanks(session_.get(), cells.data(), 8, c.mode, 0);
    CharOpRequest r = request(cells, 0, "AB", 1, static_cast<BYTE>(c.mode));
    CharOpResult result{};
    ASSERT_EQ(MdfPutChars(&r, &result), 2) << c.mode;
    EXPECT_EQ(result.written, 2 * c.per) << c.mode;
    EXPECT_EQ(cells[c.per].code, 'B') << c.mode;
    EXPECT_EQ(cells[c.per].flags, c.bits | MD_CELL_START) << c.mode;
    // Compressing works in place, so the expanded row is copied first for the comparison after the
    // round trip.
    const Cells expanded = cells;
    // The answer counts blanks as characters too: eight double-width cells give 4, although just
    // "AB" was placed.
    const int chars = MdfCompressKind(cells.data(), 8, c.mode, 0, 0);
    EXPECT_EQ(chars, 8 / c.per) << c.mode;
    EXPECT_EQ(show(cells).substr(0, 2), "AB") << c.mode;
    EXPECT_EQ(cells[1].flags & MD_CELL_SIZE_BITS, 0) << c.mode;
    // Source and target are the same row, so the expansion must not overwrite characters it has
    // yet to read.
    EXPECT_EQ(MdfExpandKind(cells.data(), cells.data(), 8, c.mode, 0), 8) << c.mode;
    for (int i = 0; i < 2 * c.per; ++i) {
      EXPECT_EQ(cells[i].flags, expanded[i].flags) << c.mode << " cell " << i;
      EXPECT_EQ(cells[i].code, expanded[i].code) << c.mode << " cell " << i;
    }
  }
  // A double-byte character in a doubled row, and a normal character in it.
  Cells wide(8);
  MdfFillKindBlanks(session_.get(), wide.data(), 8, 1, 1);
  // A double-byte blank at double width spans four cells: its two codes are in the first two, and
  // the remaining two carry code 0.
  EXPECT_EQ(wide[0].flags, 0x13);
  EXPECT_EQ(wide[1].code, 0x40);
  EXPECT_EQ(wide[2].code, 0);
  EXPECT_EQ(MdfCompressKind(wide.data(), 8, 1, 0, 0), -1);
  Cells unclean(4);
  MdfFillKindBlanks(session_.get(), unclean.data(), 4, 1, 0);
  // The "Z" has no size bits but sits in a double-width row, and compressing answers -1 for such a
  // mix.
  unclean[2] = MdDisplayCell{MD_CELL_START, 0, 'Z'};
  EXPECT_EQ(MdfCompressKind(unclean.data(), 4, 1, 0, 0), -1);
  // Blanks get the size bits of the field.
  Cells plain = row("....", 4);
  // The four fillers become two double-width blanks, each a 0x12 cell followed by a 0x10 cell with
  // code 0.
  EXPECT_EQ(MdfSetKindOfBlanks(session_.get(), plain.data(), 4, 1, 0, 0), 0);
  EXPECT_EQ(plain[0].flags, 0x12);
  EXPECT_EQ(plain[1].flags, 0x10);
  EXPECT_EQ(plain[1].code, 0);
}

TEST_F(CellOperations, DoubleByteMarksForVudRecords) {
  Cells cells = row("A\x82\xA0\x81\x40", 5);
  session_->recordCodeKind = 1;
  MdfMarkDbCells(block_.get(), cells.data(), 5);
  EXPECT_EQ(cells[1].attribute & MD_ATTR_DB_MARK, 0);  // not a VUD or EBCDIC record code
  session_->recordCodeKind = 5;
  // The mark is put on the single-byte "A" beforehand to show that marking also clears marks that
  // do not belong.
  cells[0].attribute |= MD_ATTR_DB_MARK;
  MdfMarkDbCells(block_.get(), cells.data(), 5);
  // Cells 3 and 4 stay unmarked although they hold a double-byte character, because it is the
  // blank 0x8140.
  const BYTE expected[5] = {0, MD_ATTR_DB_MARK, MD_ATTR_DB_MARK, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cells[i].attribute & MD_ATTR_DB_MARK, expected[i]) << i;
}

}  // namespace
