// Blanks and characters of a field's kind in its cells by size mode.
#include "screen_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One letter a cell: 'S' a character start, 'c' a continuation, 'L' a
// double-byte lead, 'd' its second cell; lower-case marks a filler; the
// size bits after a slash.
std::string shape(const std::vector<MdDisplayCell>& cells) {
  std::string out;
  for (const MdDisplayCell& c : cells) {
    // The lead is a mask that must match completely, and it is tested first so that a lead cell is
    // not taken for the second half of a double-byte character.
    char k = (c.flags & MD_CELL_LEAD) == MD_CELL_LEAD ? 'L'
             : (c.flags & MD_CELL_DOUBLE)             ? 'D'
             : (c.flags & MD_CELL_START)              ? 'S'
                                                      : 'C';
    // Adding 32 turns an ASCII capital into its small letter.
    if (c.attribute & MD_ATTR_FILLER) k = static_cast<char>(k + 32);
    out += k;
    if (c.flags & MD_CELL_WIDE) out += 'w';
    if (c.flags & MD_CELL_TALL) out += 't';
  }
  return out;
}

// Code 0 asks for blanks, which are marked as fillers, while a given character is not. Wide
// characters take two cells, a start and a continuation; tall ones still take one.
TEST(ScreenCells, SingleByteFillBySizeMode) {
  struct Case {
    WORD count;
    BYTE size;
    WORD code;
    const char* expect;
  } cases[] = {
      {3, 0, 0, "sss"},
      {3, 0, 'x', "SSS"},
      {3, MD_CELL_TALL, 0, "ststst"},
      {4, MD_CELL_WIDE, 'x', "SwCwSwCw"},
      {5, MD_CELL_WIDE, 0, "swcwswcws"},  // an odd last cell: a plain blank filler
  };
  for (const Case& c : cases) {
    std::vector<MdDisplayCell> cells(c.count);
    MdfFillKindCells(cells.data(), c.count, c.size, c.code);
    EXPECT_EQ(shape(cells), c.expect) << int(c.size) << " " << c.code;
    EXPECT_EQ(cells[0].code, c.code ? c.code : 0x20);
  }
}

// A double-byte character takes two cells, or four when wide. Cells left over get single blanks
// and never part of a character: six wide cells hold one character and two plain fillers.
TEST(ScreenCells, DoubleByteFillBySizeMode) {
  WCT session{};
  session.doubleSpace = 0x8140;
  struct Case {
    WORD count;
    BYTE size;
    WORD code;
    const char* expect;
  } cases[] = {
      {4, 0, 0, "ldld"},
      {5, 0, 0x82A0, "LDLDs"},
      {4, MD_CELL_WIDE, 0, "lwdwdwdw"},
      {6, MD_CELL_WIDE, 0x82A0, "LwDwDwDwss"},
      {3, MD_CELL_TALL, 0, "ltdts"},
  };
  for (const Case& c : cases) {
    std::vector<MdDisplayCell> cells(c.count);
    MdfFillKindDbCells(&session, cells.data(), c.count, c.size, c.code, nullptr);
    EXPECT_EQ(shape(cells), c.expect) << int(c.size) << " " << c.code;
    const WORD code = c.code ? c.code : 0x8140;
    // Outside Unicode sessions the high byte goes into the first cell, so 0x82A0 is stored as
    // 0x82, 0xA0.
    EXPECT_EQ(cells[0].code, code >> 8);
    EXPECT_EQ(cells[1].code, code & 0xFF);
  }
  // Unicode sessions hold the low byte first.
  session.codeKind = MD_CODE_KIND_UNICODE;
  session.doubleSpace = 0x3000;
  std::vector<MdDisplayCell> cells(2);
  MdfFillKindDbCells(&session, cells.data(), 2, 0, 0, nullptr);
  EXPECT_EQ(cells[0].code, 0x00);
  EXPECT_EQ(cells[1].code, 0x30);
}

// The letter in the middle ends both runs. The last blank is not a filler, so it counts under
// MD_BLANK_ANY, but under MD_BLANK_EMPTY it stops the trailing run at once and the answer is 0.
TEST(ScreenCells, BlankRunsOfTheScreenArrays) {
  WCT session{};
  const WORD codes[5] = {0x20, 0x20, 'a', 0x20, 0x20};
  const MdCellPair states[5] = {{MD_CELL_START, MD_ATTR_FILLER},
                                {MD_CELL_START, MD_ATTR_FILLER},
                                {MD_CELL_START, 0},
                                {MD_CELL_START, MD_ATTR_FILLER},
                                {MD_CELL_START, 0}};
  EXPECT_EQ(MdfCountLeadingScreenBlanks(&session, codes, states, 5, MD_BLANK_ANY), 2);
  EXPECT_EQ(MdfCountTrailingScreenBlanks(&session, codes, states, 5, MD_BLANK_ANY), 2);
  EXPECT_EQ(MdfCountTrailingScreenBlanks(&session, codes, states, 5, MD_BLANK_EMPTY), 0);
}

}  // namespace
