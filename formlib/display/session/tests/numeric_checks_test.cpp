// The checks of numeric fields: editing characters, blanks, signs, decimal
// points, alignment for zoned storage and edited text, check digits (against
// a small Python oracle), bounds and value lists, and the overpunch letters.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "field_checks.h"

namespace {

using md10_test::shell;

// Runs typed text through the numeric field checks and compares the answer code and the digits
// left in the cells. cellsOf lays a text out as one cell a character with at least one empty cell
// behind it, and textOf reads the cells back. The fixture's check strips the editing characters
// and then calls the numeric check, with an item built by numericItem and, for bounds and value
// lists, a byte area built by checkArea. Other tests call the check-digit, overpunch and cell
// helpers directly.
std::vector<MdDisplayCell> cellsOf(const std::string& text, size_t n = 12) {
  std::vector<MdDisplayCell> cells(n < text.size() + 1 ? text.size() + 1 : n);
  for (size_t i = 0; i < text.size(); ++i) cells[i] = MdDisplayCell{MD_CELL_START, 0, static_cast<BYTE>(text[i])};
  return cells;
}
// Cells with code 0 are skipped wherever they stand, so the result shows the characters and their
// order but not gaps between them.
std::string textOf(const std::vector<MdDisplayCell>& cells) {
  std::string s;
  for (const MdDisplayCell& c : cells)
    if (c.code) s += static_cast<char>(c.code);
  return s;
}

// Each test gets a fresh session and window block. The block holds a plain pointer to the session,
// so session_ is declared first and therefore destroyed last.
class NumericChecks : public testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<WCT>();
    // The expected letters in the signed cases depend on this convention: with it -12 ends in K
    // and +12 in B.
    session_->signConvention = 1;
    block_ = std::make_unique<PCT>();
    block_->session = session_.get();
    block_->decimalPoint = '.';
    block_->thousandsSeparator = ',';
  }
  // The strip and the check as the store runs them; the result and the
  // cells' text.
  int check(const MdItemDefinition& item, const std::string& input, std::string* out,
            const BYTE* checkArea = nullptr) {
    // The check aligns the digits in these same cells, so they must have room for more than was
    // typed: 42 grows to 00042. The default of 12 cells covers the item lengths used here.
    std::vector<MdDisplayCell> cells = cellsOf(input);
    const WORD n = static_cast<WORD>(cells.size());
    // A strip that fails may already have changed some cells. The copy lets the check judge the
    // input as it was typed.
    const std::vector<MdDisplayCell> saved = cells;
    // The separators given here must stay the same as those set in the block by SetUp, since the
    // check gets its own from the block.
    if (MdfStripNumericEdit(&item, cells.data(), n, ',', '.', item.special) != 0) cells = saved;
    const int r = MdfCheckNumeric(block_.get(), &item, checkArea, cells.data(), n);
    *out = textOf(cells);
    return r;
  }
  std::unique_ptr<WCT> session_;
  std::unique_ptr<PCT> block_;
};

MdItemDefinition numericItem(WORD length, BYTE places = 0, WORD edit = 0, WORD check = 0, BYTE flags2 = 0) {
  // Value initialisation leaves every member not set below at zero, so a case turns on just the
  // checks it names.
  MdItemDefinition item{};
  item.dataType = 1;
  item.length = length;
  item.decimalPlaces = places;
  item.editFlags = edit;
  item.checkWord = check;
  item.checkFlags2 = flags2;
  // This is a single backslash; the date cases use it between day, month and year parts, and other
  // cases as a character to be removed.
  item.special = '\\';
  return item;
}

TEST_F(NumericChecks, CharactersSignsPointsAndAlignment) {
  const WORD sep = MD_EDIT_SEPARATORS, sig = MD_EDIT_SIGNED;
  struct Case {
    MdItemDefinition item;
    std::string input;
    int answer;
    std::string stored;  // when the answer is 0
  } cases[] = {
      {numericItem(5, 0, sep), "1,234", 0, "01234"},
      {numericItem(5, 0, sep), "12,34", MD_STORE_INVALID, ""},
      {numericItem(6, 0, sep), "1,234,567", MD_STORE_TOO_LONG, ""},
      {numericItem(7, 0, sep), "234,567", 0, "0234567"},
      {numericItem(4, 0, sig), "-12", 0, "001K"},
      {numericItem(4, 0, sig), "12-", 0, "001K"},
      {numericItem(4, 0, sig), "+12", 0, "001B"},
      {numericItem(4, 0, sig), "12", 0, "001B"},
      {numericItem(4, 0, sig), "1-2", MD_STORE_SIGN_PLACE, ""},
      {numericItem(4, 0, sig), "+1-", MD_STORE_SIGN, ""},
      {numericItem(4), "-5", MD_STORE_SIGN, ""},
      {numericItem(5), "42", 0, "00042"},
      {numericItem(5), "  42  ", 0, "00042"},
      {numericItem(5), "4 2", MD_STORE_INVALID, ""},
      {numericItem(5), "4x", MD_STORE_INVALID, ""},
      {numericItem(5), "", MD_STORE_NO_DIGIT, ""},
      {numericItem(5), "123456", MD_STORE_TOO_LONG, ""},
      {numericItem(5, 0, 0, MD_CHECK_FULL_LENGTH), "42", MD_STORE_SHORT, ""},
      {numericItem(5), "1.5", MD_STORE_POINT, ""},
      {numericItem(5, 2), "1.5", 0, "00150"},
      {numericItem(5, 2), "15", 0, "01500"},
      {numericItem(5, 2), ".25", 0, "00025"},
      {numericItem(5, 2), "1.234", MD_STORE_TOO_LONG, ""},
      {numericItem(5, 2), "1234", MD_STORE_TOO_LONG, ""},
      {numericItem(5, 2), "1..5", MD_STORE_POINT, ""},
      {numericItem(5, 2, sig), "-1.5", 0, "0015}"},
      // Edited text keeps its characters and its minus.
      {numericItem(6, 2, sig, 0, MD_CHECKDEF_EDITED), "-1.5", 0, "-1.5"},
      {numericItem(6, 2, sig, 0, MD_CHECKDEF_EDITED), "123.5", MD_STORE_TOO_LONG, ""},
      {numericItem(4, 0, 0, 0, MD_CHECKDEF_EDITED), "42", 0, "42"},
      // Other editing characters.
      {numericItem(5, 0, MD_EDIT_ASTERISKS), "**42", 0, "00042"},
      {numericItem(5, 0, MD_EDIT_REMOVE_SPECIAL), "\\42", 0, "00042"},
      {numericItem(5, 0, MD_EDIT_SPECIAL_ONLY), "4\\2", 0, "00042"},
      {numericItem(5, 0, MD_EDIT_CR | sig), "42CR", 0, "0004K"},
      {numericItem(5, 0, MD_EDIT_DB | sig), "42DB", 0, "0004K"},
      {numericItem(8, 0, MD_EDIT_DATE_FULL), "26\\12\\27", 0, "00261227"},
      {numericItem(8, 0, MD_EDIT_DATE_FULL), " 6\\ 2\\27", 0, "00060227"},
      {numericItem(8, 0, MD_EDIT_DATE_FULL), "26\\1227", MD_STORE_INVALID, ""},  // the layout failed
      {numericItem(8, 0, MD_EDIT_DATE_SLASHES), "2026\\27", 0, "00202627"},
  };
  for (const Case& c : cases) {
    std::string stored;
    EXPECT_EQ(check(c.item, c.input, &stored), c.answer) << "\"" << c.input << "\"";
    // What a refused input leaves in the cells is not compared; only an accepted one has a defined
    // stored form.
    if (c.answer == 0) {
      EXPECT_EQ(stored, c.stored) << "\"" << c.input << "\"";
    }
  }
}

// Numbers with their check digits in both weight orders, as an
// independent Python function computes them.
TEST_F(NumericChecks, CheckDigitsAgreeWithAnOracle) {
  // The weights repeat after six digits, counted from the left, and the bodies have 2 to 11
  // digits, so both partial and repeated rounds occur. For 123456 in ascending order the sum is
  // 2+6+12+20+30+42 = 112, the remainder by 11 is 2 and the check digit 9. The fixed seed keeps
  // the run repeatable.
  const char* oracle =
      "python3 -c '\n"
      "import random\n"
      "random.seed(7)\n"
      "def digit(body, weights):\n"
      "    s = sum(int(d) * weights[i % 6] for i, d in enumerate(body))\n"
      "    r = s % 11\n"
      "    return 0 if r <= 1 else 11 - r\n"
      "for n in range(60):\n"
      "    body = str(random.randrange(10, 10**random.randrange(2, 12)))\n"
      "    print(body, digit(body, [7,6,5,4,3,2]), digit(body, [2,3,4,5,6,7]))\n"
      "'";
  std::istringstream lines(shell(oracle));
  std::string body;
  int descending = 0, ascending = 0, seen = 0;
  while (lines >> body >> descending >> ascending) {
    ++seen;
    for (int order = 0; order < 2; ++order) {
      const int right = order == 0 ? descending : ascending;
      if (right == 10) continue;  // no single check digit
      // All ten last digits are tried, so the function must accept the right one and also refuse
      // the other nine.
      for (int d = 0; d < 10; ++d) {
        const std::string text = body + std::to_string(d);
        const std::vector<MdDisplayCell> cells = cellsOf(text);
        const int r = order == 0 ? MdfCheckDigitDescending(cells.data(), static_cast<WORD>(cells.size()), 0)
                                 : MdfCheckDigitAscending(cells.data(), static_cast<WORD>(cells.size()), 0);
        EXPECT_EQ(r, d == right ? 0 : -1) << text << " order " << order;
      }
    }
  }
  // Without Python the loop above would not run at all and nothing would be compared; the count
  // makes that a failure.
  EXPECT_EQ(seen, 60);
  // 1234567: 77 modulo 11 is 0, so the check digit must be 0.
  std::string stored;
  EXPECT_EQ(check(numericItem(7, 0, 0, MD_CHECK_DIGIT_DESCENDING), "1234567", &stored), MD_STORE_CHECK_DIGIT);
  EXPECT_EQ(check(numericItem(7, 0, 0, MD_CHECK_DIGIT_DESCENDING), "1234560", &stored), 0);
  // Nothing but zeros can stand before the 7, so the weighted sum is 0 and the check digit would
  // have to be 0.
  EXPECT_EQ(check(numericItem(7, 0, 0, MD_CHECK_DIGIT_ASCENDING), "7", &stored), MD_STORE_CHECK_DIGIT);
}

TEST_F(NumericChecks, OverpunchLettersOfBothConventions) {
  struct Case {
    int convention, negative;
    char letter;
    BYTE ebcdic;
  } cases[] = {{1, 1, 'N', 0xD5}, {1, 0, 'E', 0xC5}, {0, 1, 'U', 0xE4}, {0, 0, 'E', 0xC5}};
  // The conventions differ only for negative digits: a negative 5 is N under 1 and U under 0, a
  // positive one E under both. The record function must give the same letter in the record's own
  // code, so N is 0xD5 in EBCDIC.
  for (const Case& c : cases) {
    MdDisplayCell cell{MD_CELL_START, 0, '5'};
    MdfOverpunchCells(&cell, c.negative, c.convention);
    EXPECT_EQ(cell.code, c.letter);
    BYTE ascii = '5', ebcdic = 0xF5;
    MdfOverpunchRecord(&ascii, c.negative, c.convention, 1);
    MdfOverpunchRecord(&ebcdic, c.negative, c.convention, 5);
    EXPECT_EQ(ascii, c.letter);
    EXPECT_EQ(ebcdic, c.ebcdic);
  }
  // A byte that is no digit of its code, and another convention.
  BYTE b = '5';
  // An ASCII 5 is 0x35, outside the EBCDIC digits 0xF0 to 0xF9, so the byte stays as it is.
  MdfOverpunchRecord(&b, 1, 1, 5);
  EXPECT_EQ(b, '5');
  MdfOverpunchRecord(&b, 1, 2, 1);
  EXPECT_EQ(b, '5');
}

// A check area: the range definition at 0, then its entries.
std::vector<BYTE> checkArea(WORD flags, WORD minimum, const std::string& upper, const std::string& lower,
                            const std::vector<std::string>& values) {
  // The header takes 14 bytes: flags at 2, minimum length at 4, number of values at 6, then the
  // offsets of the first value at 8, the upper bound at 10 and the lower bound at 12. Two-byte
  // numbers have their high byte first.
  std::vector<BYTE> area(14, 0);
  auto put16 = [&](size_t at, WORD v) {
    area[at] = static_cast<BYTE>(v >> 8);
    area[at + 1] = static_cast<BYTE>(v & 0xFF);
  };
  put16(2, flags);
  put16(4, minimum);
  area[6] = static_cast<BYTE>(values.size());
  // An entry is a length byte, a zero byte and the text. The length counts both leading bytes, so
  // five characters give 7. The result is an offset from the start of the area, which stays valid
  // when the vector grows.
  auto entry = [&](const std::string& text) {
    const WORD at = static_cast<WORD>(area.size());
    area.push_back(static_cast<BYTE>(text.size() + 2));
    area.push_back(0);
    area.insert(area.end(), text.begin(), text.end());
    return at;
  };
  put16(10, entry(upper));
  put16(12, entry(lower));
  // Only the first value's offset is recorded, 0 if there are none. The values lie back to back,
  // so an entry's length is also the distance to the next: with empty bounds, two values of five
  // characters start at 18 and 25.
  WORD first = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    const WORD at = entry(values[k]);
    if (k == 0) first = at;
  }
  put16(8, first);
  return area;
}

TEST_F(NumericChecks, BoundsValueListsAndMinimumLength) {
  MdItemDefinition item = numericItem(5, 0, MD_EDIT_SIGNED);
  item.checkFlags = MD_CHECKDEF_RANGE;
  // The bounds are signed numbers in stored form: 0010{ is +100 and 0001} is -10. The comparison
  // must respect the sign, so that -1 lies inside and -11 outside.
  const std::vector<BYTE> bounds = checkArea(MD_RANGE_UPPER | MD_RANGE_LOWER, 0, "0010{", "0001}", {});
  struct Case {
    std::string input;
    int answer;
  } cases[] = {{"100", 0}, {"101", MD_STORE_OUT_OF_BOUNDS}, {"-10", 0}, {"-11", MD_STORE_OUT_OF_BOUNDS},
               {"0", 0},   {"-1", 0},                      {"99", 0}};
  std::string stored;
  for (const Case& c : cases) EXPECT_EQ(check(item, c.input, &stored, bounds.data()), c.answer) << c.input;
  MdItemDefinition plain = numericItem(5);
  plain.checkFlags = MD_CHECKDEF_RANGE;
  const std::vector<BYTE> unsignedBounds = checkArea(MD_RANGE_UPPER | MD_RANGE_LOWER, 0, "00100", "00010", {});
  EXPECT_EQ(check(plain, "100", &stored, unsignedBounds.data()), 0);
  EXPECT_EQ(check(plain, "101", &stored, unsignedBounds.data()), MD_STORE_OUT_OF_BOUNDS);
  EXPECT_EQ(check(plain, "9", &stored, unsignedBounds.data()), MD_STORE_OUT_OF_BOUNDS);
  // Listed values are written at full length because the typed number is compared after alignment,
  // 42 as 00042. The 7 is on the list but has one digit, so the minimum length refuses it; 43 is
  // long enough and fails on the list.
  const std::vector<BYTE> listed = checkArea(MD_RANGE_VALUES | MD_RANGE_MIN_LENGTH, 2, "", "", {"00042", "00007"});
  EXPECT_EQ(check(plain, "42", &stored, listed.data()), 0);
  EXPECT_EQ(check(plain, "43", &stored, listed.data()), MD_STORE_NOT_LISTED);
  EXPECT_EQ(check(plain, "7", &stored, listed.data()), MD_STORE_BELOW_MINIMUM);
}

TEST_F(NumericChecks, BoundsOfVudRecordsCompareInTheDisplayCode) {
  // The bounds below are in the record's code and need converting, so the conversion library has
  // to be loaded before the first check.
  ASSERT_EQ(MdwLoadIconv(), 0);
  session_->recordCodeKind = 5;
  session_->vudVariant = 1;
  MdItemDefinition plain = numericItem(5);
  plain.checkFlags = MD_CHECKDEF_RANGE;
  // These are 00100 and 00010 in EBCDIC digits. Compared without conversion, each typed ASCII
  // digit, 0x30 to 0x39, would be lower than 0xF0, and even 100 would fall below the lower bound.
  const std::string upper("\xF0\xF0\xF1\xF0\xF0", 5), lower("\xF0\xF0\xF0\xF1\xF0", 5);
  const std::vector<BYTE> area = checkArea(MD_RANGE_UPPER | MD_RANGE_LOWER, 0, upper, lower, {});
  std::string stored;
  EXPECT_EQ(check(plain, "100", &stored, area.data()), 0);
  EXPECT_EQ(check(plain, "101", &stored, area.data()), MD_STORE_OUT_OF_BOUNDS);
  EXPECT_EQ(check(plain, "9", &stored, area.data()), MD_STORE_OUT_OF_BOUNDS);
  MdItemDefinition item = numericItem(5, 0, MD_EDIT_SIGNED);
  item.checkFlags = MD_CHECKDEF_RANGE;
  // The last bytes carry the signs: 0xC0 is the EBCDIC { for a positive zero and 0xD0 the } for a
  // negative one, which makes the bounds +100 and -10 again.
  const std::vector<BYTE> signedArea =
      checkArea(MD_RANGE_UPPER | MD_RANGE_LOWER, 0, std::string("\xF0\xF0\xF1\xF0\xC0", 5),
                std::string("\xF0\xF0\xF0\xF1\xD0", 5), {});
  EXPECT_EQ(check(item, "100", &stored, signedArea.data()), 0);
  EXPECT_EQ(check(item, "101", &stored, signedArea.data()), MD_STORE_OUT_OF_BOUNDS);
  EXPECT_EQ(check(item, "-10", &stored, signedArea.data()), 0);
  EXPECT_EQ(check(item, "-11", &stored, signedArea.data()), MD_STORE_OUT_OF_BOUNDS);
}

TEST_F(NumericChecks, SmallHelpers) {
  std::vector<MdDisplayCell> cells = cellsOf("12*3");
  EXPECT_EQ(MdfFindChar(cells.data(), static_cast<WORD>(cells.size()), '*'), 2);
  EXPECT_EQ(MdfFindChar(cells.data(), static_cast<WORD>(cells.size()), '#'), -1);
  // Removal closes the gap: the 3 moves one cell to the left and the cell it leaves is emptied.
  MdfRemoveChar(cells.data(), static_cast<WORD>(cells.size()), '*');
  EXPECT_EQ(textOf(cells), "123");
  EXPECT_EQ(cells[3].code, 0);
  std::vector<MdDisplayCell> sign = cellsOf("12+");
  EXPECT_EQ(MdfRemoveSign(sign.data(), static_cast<WORD>(sign.size()), '+'), 0);
  EXPECT_EQ(textOf(sign), "12");
  std::vector<MdDisplayCell> between = cellsOf("1+2");
  // A sign is removed only at an end of the number; between digits it is refused.
  EXPECT_EQ(MdfRemoveSign(between.data(), static_cast<WORD>(between.size()), '+'), -1);
  const BYTE value[] = {'4', '2', 0};
  const std::vector<MdDisplayCell> forty = cellsOf("42");
  EXPECT_EQ(MdfCompareDigits(value, forty.data(), 3, 2), 0);
  EXPECT_EQ(MdfCompareDigits(value, forty.data(), 3, 1), -1);
  // The answer 1 means a difference and not "greater", since 42 is less than 43.
  EXPECT_EQ(MdfCompareDigits(value, cellsOf("43").data(), 2, 2), 1);
}

}  // namespace
