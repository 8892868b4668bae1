// Numeric fields: the edit of zoned digits against what GnuCOBOL writes
// into the numeric-edited pictures that express the same edit flags, the
// edit's own rules as a table, and a numeric field written end to end and
// read back from the window's pixels.
#include <cstdio>
#include <fstream>

#include "cell_operations.h"
#include "display_api.h"
#include "forms_fixture.h"
#include "window_pixels.h"
#include "frame_dispatch.h"
#include "q9tvmd10/q9tvmd10.h"
#include "w32base/testapi.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {
namespace {

// One cell per byte, so offsets in the data and in the cells agree. The cast to BYTE keeps bytes
// from 0x80 up from being sign-extended on their way into the cell's code.
std::vector<MdDisplayCell> cellsOf(const std::string& data) {
  std::vector<MdDisplayCell> cells(data.size());
  for (size_t i = 0; i < data.size(); ++i) cells[i] = {MD_CELL_START, 0, static_cast<BYTE>(data[i])};
  return cells;
}

// A cell whose code is 0 comes out as '.', so that it stays visible in a comparison. It then looks
// the same as a decimal point, which matters when reading a failure message.
std::string textOf(const std::vector<MdDisplayCell>& cells) {
  std::string s;
  for (const MdDisplayCell& c : cells) s += c.code ? static_cast<char>(c.code) : '.';
  return s;
}

// A numeric field's data as the output takes it: the sign read from the
// last cell, the digits classified, the zero rule, then the edit.
std::string edited(const std::string& data, WORD flags, BYTE decimals, char edit = ' ', BYTE nullCharacter = 0) {
  std::vector<MdDisplayCell> cells = cellsOf(data);
  const WORD n = static_cast<WORD>(cells.size());
  // The sign has to come first: in "00012J" the last cell holds both the digit 1 and the minus,
  // while the classification below turns down data with a letter in it, such as "00A123".
  const int sign = MdfReadOverpunch(cells.data(), n, 1);
  const int kind = MdfClassifyDigits(nullptr, cells.data(), n, n, nullCharacter);
  // The prefix lets a table row tell data that was refused and left unedited from an edit that
  // happens to show the same characters.
  if (kind == -1) return "invalid:" + textOf(cells);
  // Kinds 1 and 2 give blanks whatever the flags are. Kind 3, the zero value, does so only under
  // one of the two flags: "00000{" with 0x8000 goes on to the edit and shows five blanks and a 0.
  if (kind == 1 || kind == 2 || (kind == 3 && (flags & (MD_EDIT_Z_PATTERN | MD_EDIT_BLANK_ZERO))))
    return std::string(n, ' ');
  MdFieldAttributes a{};
  a.editFlags = flags;
  a.decimals = decimals;
  a.editCharacter = static_cast<BYTE>(edit);
  // The edit works in place and the field keeps its length, so every inserted character uses up a
  // leading digit. With 0xC000 and two decimals, "0001234567" becomes " 12,345.67": the comma and
  // the point take two of the three spare zeros.
  MdfEditNumber(flags, nullptr, a, n, cells.data(), sign);
  return textOf(cells);
}

// Zoned digits (the sign overpunched on the last, convention 1) of a value
// in hundredths or units, as many as the picture has cells.
std::string zoned(long scaled, size_t cells) {
  // The string gets its full size first because the conversion writes straight into its buffer.
  // For example, -121 in 8 cells gives "0000012J".
  std::string s(cells, '0');
  MdfIntToZoned(static_cast<LONG>(scaled), s.data(), static_cast<int>(cells), 1, 1);
  return s;
}

std::string literal(long scaled, int decimals) {
  const bool negative = scaled < 0;
  // The minus is taken off before the padding and put back at the end, so the zeros and the point
  // are placed among digits only.
  std::string digits = std::to_string(negative ? -scaled : scaled);
  if (decimals) {
    while (digits.size() <= size_t(decimals)) digits = "0" + digits;
    // The loop above has left at least one digit in front of the point: 5 with two decimals grows
    // to "005" and becomes "0.05", and -50 becomes "-0.50".
    digits.insert(digits.size() - decimals, ".");
  }
  return (negative ? "-" : "") + digits;
}

TEST(NumericEdit, EqualsGnuCobolNumericEditedPictures) {
  struct Case {
    const char* picture;  // with " BLANK WHEN ZERO" where the flags ask it
    WORD flags;
    BYTE decimals;
    char edit;
    std::vector<long> values;  // in units of the last decimal
  } cases[] = {
      {"ZZZ,ZZ9.99", 0xC000, 2, ' ', {0, 5, 123456, 1234567, 9999999}},
      {"ZZ,ZZZ,ZZ9", 0xC000, 0, ' ', {1234567, 1000, 7}},
      {"***,**9.99", 0xC080, 2, ' ', {150, 123450, 0}},
      {"ZZZZ9-", 0x9020, 0, ' ', {-123, 123, 0}},
      {"-ZZZZ9", 0x9200, 0, ' ', {-123, 45}},
      {"+ZZZZ9", 0x9A00, 0, ' ', {77, -77}},
      {"----9.99", 0x9000, 2, ' ', {-121, 121, -50}},
      {"ZZZ9.99CR", 0x8040, 2, ' ', {-1234, 1234}},
      {"ZZZ9.99DB", 0x8008, 2, ' ', {-1234, 1234}},
      {"$$$$9.99", 0xA000, 2, '$', {1250, 0, 99999}},
      {"ZZZ9.99 BLANK WHEN ZERO", 0x8100, 2, ' ', {0, 305}},
  };
  // One COBOL program writes every case: each edited item between brackets.
  const std::string folder = formFolder();
  // Every value passes through V, so a new case must fit seven integer digits and two decimals;
  // anything larger would lose its high digits before it reaches the edited item.
  std::string source =
      ">>SOURCE FORMAT FREE\nIDENTIFICATION DIVISION.\nPROGRAM-ID. EDITS.\nDATA DIVISION.\n"
      "WORKING-STORAGE SECTION.\n01 V PIC S9(7)V99.\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    source += "01 E" + std::to_string(i) + " PIC " + cases[i].picture + ".\n";
  source += "PROCEDURE DIVISION.\n";
  // The DISPLAY lines are produced case by case and value by value. The comparison further down
  // walks the table in the same order and has no other way to match an output to its value.
  for (size_t i = 0; i < std::size(cases); ++i)
    for (long v : cases[i].values)
      source += "    MOVE " + literal(v, cases[i].decimals) + " TO V\n    MOVE V TO E" + std::to_string(i) +
                "\n    DISPLAY \"[\" E" + std::to_string(i) + " \"]\"\n";
  source += "    STOP RUN.\n";
  const std::string program = folder + "/edits";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // source before the compiler opens it.
  std::ofstream(program + ".cob") << source;
  ASSERT_EQ(std::system(("cobc -x -free -o '" + program + "' '" + program + ".cob'").c_str()), 0) << source;
  const std::string out = run("'" + program + "'");
  size_t at = 0;
  for (const Case& c : cases)
    for (long v : c.values) {
      // If no '[' is left, the second search starts at npos and fails too, so the one assertion on
      // the closing bracket covers both.
      const size_t open = out.find('[', at), close = out.find(']', open);
      ASSERT_NE(close, std::string::npos);
      const std::string cobol = out.substr(open + 1, close - open - 1);
      at = close + 1;
      // The cell count comes from the COBOL output and not from the picture string, because that
      // string may also carry the words BLANK WHEN ZERO.
      EXPECT_EQ(edited(zoned(v, cobol.size()), c.flags, c.decimals, c.edit), cobol) << c.picture << " " << v;
    }
}

TEST(NumericEdit, TheEditsOwnRules) {
  struct Case {
    const char* what;
    // The digits with the sign in the last one, as long as the shown text. Rows that insert
    // characters need spare leading zeros: "0020240105" gives up two of them for the slashes of
    // "2024/01/05".
    std::string data;
    WORD flags;
    BYTE decimals;
    char edit;
    BYTE nullCharacter;
    std::string shown;
  } cases[] = {
      {"00012J: 1 and negative, the first digit shifted out, zeros blank, the sign floats", "00012J", 0x9000, 2, ' ', 0,
       " -1.21"},
      {"zero with 0x0100 blank", "00000{", 0x0100, 0, ' ', 0, "      "},
      {"zero with 0x8000 five blanks and 0", "00000{", 0x8000, 0, ' ', 0, "     0"},
      {"only null characters: blank", "______", 0x8000, 0, ' ', '_', "      "},
      {"digits before a null character that is no digit", "0012__", 0x8000, 0, ' ', '_', "invalid:0012__"},
      {"a non-digit inside: unedited", "00A123", 0x8000, 0, ' ', 0, "invalid:00A123"},
      {"CR for a negative value", "0000123M", 0x8040, 0, ' ', 0, "  1234CR"},
      {"two blanks for a positive one", "00001234", 0x8040, 0, ' ', 0, "  1234  "},
      {"10-cell date", "0020240105", 0x0004, 0, '/', 0, "2024/01/05"},
      {"10-cell date, zeros suppressed", "0020240105", 0x8004, 0, '/', 0, "2024/ 1/ 5"},
      {"pairs", "00123456", 0x0400, 0, ':', 0, "12:34:56"},
      {"pairs, zeros suppressed", "00012345", 0x8400, 0, ':', 0, " 1:23:45"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edited(c.data, c.flags, c.decimals, c.edit, c.nullCharacter), c.shown) << c.what;
}

// Numbers given as displayed text: the digits right-justified with the
// fraction padded to the decimals, the sign from one "-"; the parsed cells
// then edit as zoned digits do.
TEST(NumericEdit, DisplayedNumbersParseIntoDigits) {
  struct Case {
    const char* text;
    BYTE decimals;
    // 1 or -1 for a number, 0 for text that is refused. Blanks after the number, a second point or
    // minus, and more fraction digits than the decimals allow are all refused; nothing is rounded.
    int sign;
    const char* digits;  // the cells afterwards ("" when invalid: unchanged)
  } cases[] = {
      {"  -1,234.5", 2, -1, "    123450"}, {"    1234.5", 1, 1, "     12345"}, {"     .25  ", 2, 0, ""},
      {"       .25", 2, 1, "       025"}, {"   12-    ", 0, 0, ""},            {"     12-  ", 0, 0, ""},
      {"     12- ", 0, 0, ""},           {"       12-", 0, -1, "        12"}, {"  --12    ", 0, 0, ""},
      {"    1.2.3 ", 2, 0, ""},          {"     1.234", 2, 0, ""},            {"      12A3", 0, 0, ""},
      {"          ", 0, 0, ""},          {"     -    ", 0, 0, ""},            {" 1,000,000", 0, 1, "   1000000"},
  };
  for (const Case& c : cases) {
    std::vector<MdDisplayCell> cells = cellsOf(c.text);
    // The parse writes into the cells it reads, so the text is kept to prove that a refused one is
    // left untouched. In an accepted one, "  -1,234.5" with two decimals, the comma and point go
    // and a zero is added, giving 123450.
    const std::string before = textOf(cells);
    EXPECT_EQ(MdfParseDisplayNumber(nullptr, cells.data(), static_cast<WORD>(cells.size()), c.decimals), c.sign)
        << c.text;
    EXPECT_EQ(textOf(cells), c.sign ? std::string(c.digits) : before) << c.text;
  }
  // "-1,234.5" with two decimals edits as GnuCOBOL's "-,---,--9.99" shows
  // -1234.50.
  std::vector<MdDisplayCell> cells = cellsOf("    -1,234.5");
  // The text and the picture are both 12 cells long, which the comparison needs. The minus leaves
  // the cells here and reaches the edit only through the returned sign.
  const int sign = MdfParseDisplayNumber(nullptr, cells.data(), 12, 2);
  MdFieldAttributes a{};
  // This joins the commas of the 0xC000 rows with the floating minus of the 0x9000 rows.
  a.editFlags = 0xD000;
  a.decimals = 2;
  a.editCharacter = ' ';
  MdfEditNumber(0xD000, nullptr, a, 12, cells.data(), sign);
  const std::string program = formFolder() + "/displayed";
  std::ofstream(program + ".cob")
      << ">>SOURCE FORMAT FREE\nIDENTIFICATION DIVISION.\nPROGRAM-ID. DISPLAYED.\nDATA DIVISION.\n"
         "WORKING-STORAGE SECTION.\n01 E PIC -,---,--9.99.\nPROCEDURE DIVISION.\n    MOVE -1234.5 TO E\n"
         "    DISPLAY \"[\" E \"]\"\n    STOP RUN.\n";
  ASSERT_EQ(std::system(("cobc -x -free -o '" + program + "' '" + program + ".cob'").c_str()), 0);
  const std::string out = run("'" + program + "'");
  const size_t open = out.find('['), close = out.find(']');
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(textOf(cells), out.substr(open + 1, close - open - 1));
}

// EDITPAT: the pattern of an edit is the numeric-edited picture that
// expresses it.
TEST(NumericEdit, EditPatternsSpellTheirPictures) {
  struct Case {
    WORD flags;
    BYTE decimals;
    char edit;
    const char* picture;
  } cases[] = {
      {0xC000, 2, ' ', "ZZZ,ZZ9.99"}, {0xC000, 0, ' ', "ZZ,ZZZ,ZZ9"}, {0xC080, 2, ' ', "***,**9.99"},
      {0x9020, 0, ' ', "ZZZZ9-"},     {0x9200, 0, ' ', "-ZZZZ9"},     {0x9A00, 0, ' ', "+ZZZZ9"},
      {0x9000, 2, ' ', "----9.99"},   {0x9040, 2, ' ', "ZZZ9.99CR"},  {0x9008, 2, ' ', "ZZZ9.99DB"},
      {0xA000, 2, '$', "$$$$9.99"},   {0x0000, 2, ' ', "99999.99"},   {0x0004, 0, '/', "9999/99/99"},
      {0x8004, 0, '/', "ZZZ9/Z9/Z9"}, {0x0400, 0, ':', "99:99:99"},
  };
  for (const Case& c : cases) {
    MdFieldAttributes a{};
    a.editFlags = c.flags;
    a.decimals = c.decimals;
    a.editCharacter = static_cast<BYTE>(c.edit);
    // Zeroed, so the string comparison finds an end right after the picture's characters. The
    // longest picture here has 10.
    char text[32] = {};
    // The length passed in decides how many leading positions the pattern gets: the same flags and
    // decimals would spell a longer picture for a wider field.
    MdfBuildEditPattern(text, nullptr, a, static_cast<WORD>(std::strlen(c.picture)));
    EXPECT_STREQ(text, c.picture) << std::hex << c.flags;
  }
}

TEST(DateFill, EraYears) {
  struct Case {
    WORD year;
    BYTE month, day, era;
  } cases[] = {{1989, 1, 7, 64}, {1989, 1, 8, 1}, {2019, 4, 30, 31}, {2019, 5, 1, 31}, {2026, 12, 19, 38}};
  // The count restarts on 8 January 1989 and from then on is the year less 1988, so 2026 gives 38.
  // The table expects 31 on both sides of 1 May 2019.
  for (const Case& c : cases) {
    MdDateRecord d{};
    d.year = c.year;
    d.month = c.month;
    d.day = c.day;
    // Month and day are bytes, which a stream would print as characters without the casts.
    EXPECT_EQ(MdfEraYear(d), c.era) << c.year << "-" << int(c.month) << "-" << int(c.day);
  }
}

// The placeholders of a field filled at an instant of the test clock, and
// Python's datetime of the same instant.
TEST(DateFill, PlaceholdersOnTheTestClock) {
  static MdWindowInfo info{};
  struct Case {
    const char* what;
    long long unixSeconds;
    const char* pattern;
    BYTE type;
    WORD flags;
    bool ysup;
    const char* python;  // the expected text by strftime, or a literal with "=" in front
  } cases[] = {
      {"date", 1736078400, "YYYY.MM.DD", MD_TYPE_DATE, 0, false, "%Y.%m.%d"},
      {"time", 1736078400 + 3723, "HH:MM:SS", MD_TYPE_TIME, 0, false, "%H:%M:%S"},
      {"era year", 1736078400, "ZZ/MM", MD_TYPE_DATE, 0, false, "=37/01"},
      {"YY with YSUP and 0x8000 in 2005", 1107000000, "YY", MD_TYPE_DATE, 0x8000, true, "= 5"},
      {"YY without YSUP", 1107000000, "YY", MD_TYPE_DATE, 0x8000, false, "=05"},
      {"three Y: the first two", 1107000000, "YYY", MD_TYPE_DATE, 0, false, "=05Y"},
      {"suppressed month and day", 1107000000, "MM/DD", MD_TYPE_DATE, 0x8000, false, "%m/%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window information is shared by all cases, so the switch is set both ways each time and
    // no case inherits it from the one before.
    info.switches[MD_SW_YSUP] = c.ysup ? 'Y' : 'N';
    // The table counts in seconds, the test clock in milliseconds.
    ZunTestSetClock(c.unixSeconds * 1000);
    std::vector<MdDisplayCell> cells = cellsOf(c.pattern);
    ASSERT_EQ(MdfFillDateTime(cells.data(), WORD(cells.size()), c.type, c.flags, &info), 0);
    ZunTestRealClock();
    std::string want = c.python;
    if (want[0] == '=') {
      want = want.substr(1);
    } else {
      // fromtimestamp converts to local time, so the expected text holds only if Python and the
      // fill work in the same time zone.
      want = run("python3 -c 'import datetime; print(datetime.datetime.fromtimestamp(" + std::to_string(c.unixSeconds) +
                 ").strftime(\"" + want + "\"), end=\"\")'");
      // strftime pads with zeros, so the suppression is imitated here: a 0 that opens a part turns
      // blank, and "01/29" becomes " 1/29". A 0 in second place, as in "10", stays.
      if (c.flags & 0x8000)
        for (size_t i = 0; i + 1 < want.size(); ++i)
          if (want[i] == '0' && (i == 0 || want[i - 1] == '/')) want[i] = ' ';
    }
    EXPECT_EQ(textOf(cells), want);
  }
}

}  // namespace
}  // namespace forms_test
