// Field value editing on an output opened through the print API: numbers
// judged by GnuCOBOL's numeric-edited MOVE, dates and era names judged by
// glibc's Japanese locale, and the forms neither knows as a table of their
// own.
#include "code_conversion.h"
#include "engine_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "media.h"
#include "recording_backend.h"
#include "w32base/testapi.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

// Keeps a field that prints nothing apart from one edited to blanks or to an empty text, since
// neither of those compares equal to it.
const char* const kNothing = "<nothing>";

// Returns the command's standard output and drops its exit status, so callers judge by the text or
// by the files the command made. A pipe that cannot be opened gives an empty string. Error
// messages arrive only where the command itself adds 2>&1.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// getline drops the newline, and a final newline adds no empty element, so the size equals the
// number of printed lines that callers compare with their cases.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The process id in the folder name keeps test processes that run at the same time out of each
// other's files.
fs::path scratch(const std::string& name) {
  const char* t = std::getenv("TMPDIR");
  fs::path dir = fs::path(t ? t : "/tmp") / ("mp10_edit_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir / name;
}

// One field to edit: its attributes, its data and its record.
struct Field {
  PMedCharField f{};
  std::string data;
  std::string pattern;
  std::string currency;
  // Length counts bytes, and the extent is 720 for each of them, the same as the pitch: a six-byte
  // value gets 4320. A field made from "" has length 0, which the date, time and page fields use
  // because their text does not come from the record.
  Field(BYTE kind, const std::string& value, WORD flags = 0, BYTE decimals = 0) : data(value) {
    f.head.kind = 1;
    f.head.length = WORD(value.size());
    f.head.extent = 720 * LONG(value.size());
    f.head.conversionPitch = 720;
    f.attr.kind = kind;
    f.attr.editFlags = flags;
    f.attr.decimals = decimals;
    f.attr.separator[0] = '-';
  }
  // The attribute points into this object's own string, so a Field must not be copied or moved
  // between this call and its edit.
  Field& withPattern(const std::string& p) {
    pattern = p;
    f.attr.pattern = pattern.c_str();
    f.attr.editBits |= PMED_EDIT_PATTERN;
    return *this;
  }
};

// Edits single fields on a really opened output without writing a page. The edit method replaces
// only the record and the field, so every switch a test sets on the output, its device or its
// environment stays in force for the later edits of that test until it is set back.
class Editing : public ::testing::Test {
 protected:
  void SetUp() override {
    o_ = openTestOutput("edit.env", &open_, &feedback_, &handle_);
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
    s_ = &o_->ownStatus;
    media_ = pmed_NewDef();
    // Two bytes are the character and its terminating zero.
    std::memcpy(media_->constants.decimalPoint, ".", 2);
    std::memcpy(media_->constants.digitSeparator, ",", 2);
    o_->media = media_;
    o_->recordSwitch = 1;
    // A printer output: texts stay in the system code.
    o_->printer->modelKind = 1;
    o_->codeSystems[1] = o_->device->outputCodeSystem = o_->codeSystems[2];
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the output and the media
    // may still be null here.
    if (o_) {
      // The fixture made the media definition and releases it itself below, so it is taken off the
      // output before the close.
      o_->media = nullptr;
      // The sample print test leaves this switch on; it is cleared before the output closes.
      o_->environment->readDisabled = 0;
      MpFeedbackArea f;
      std::memset(&f, ' ', sizeof f);
      DolpCloseEx(handle_, &f);
    }
    if (media_) pmed_Release(media_, 0);
  }

  // The edited text, or kNothing for -3, "<failed>" for another failure.
  std::string edit(Field& field) {
    // The output receives a pointer into the field's data, not a copy, so the Field has to live at
    // least until the edit has returned.
    o_->record = reinterpret_cast<const BYTE*>(field.data.data());
    o_->recordLength = DWORD(field.data.size());
    mpfchr_SetField(o_, &field.f.head);
    const BYTE* text = nullptr;
    DWORD length = 0;
    const int r = mpcwr214_edadr(s_, o_, &text, &length);
    if (r == -3) return kNothing;
    if (r < 0) return "<failed>";
    return std::string(reinterpret_cast<const char*>(text), length);
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  MpStatusContext* s_ = nullptr;
  PMedDef* media_ = nullptr;
};

// ---- numbers judged by GnuCOBOL --------------------------------------------------

// A numeric case: field length, decimals, flag word, rounding byte, data.
struct NumericCase {
  int length, decimals;
  WORD flags;
  BYTE rounding;
  std::string data;
};

// The COBOL picture of a flag word; "" when the form has none.
std::string pictureOf(int d, int p, WORD flags, BYTE rounding) {
  // k counts the integer digits and p the decimals. Length 6 with 2 decimals and flags 0xC000 has
  // k 4 and becomes Z,ZZ9.99.
  const int k = d - p;
  // The bits 0x0010 (suppress every digit) and 0x0080 (stars) count only together with the
  // suppression bit 0x8000.
  const bool suppress = flags & 0x8000, all = suppress && (flags & 0x0010), stars = suppress && (flags & 0x0080);
  const bool sign = flags & 0x1000, plus = (flags & 0x1800) == 0x1800;
  // Any of 0x0020, 0x0040 and 0x0008 moves the sign behind the number, and a trailing sign
  // overrides the fixed leading one of 0x0200.
  const bool trailing = sign && (flags & 0x0068), fixedSign = sign && !trailing && (flags & 0x0200);
  const bool currency = flags & 0x2000, fixedCurrency = currency && (rounding & 0x08);
  const char signChar = plus ? '+' : '-';
  // A sign or currency floats only where zeros are suppressed. Flags 0x1000 alone therefore give a
  // sign fixed in the first position.
  const bool floatSign = sign && !trailing && !fixedSign && suppress;
  const bool floatCurrency = currency && !fixedCurrency && suppress;
  // One picture has one fill symbol: stars win over a floating sign, and a floating sign wins over
  // a floating currency.
  char fill = stars ? '*' : floatSign ? signChar : floatCurrency ? '$' : 'Z';
  std::string pic;
  if (sign && !trailing && !floatSign) pic += signChar;
  if (currency && !floatCurrency) pic += '$';
  // A floating string needs one symbol more than the digits it replaces, because one position
  // holds the symbol itself. Six digits with flags 0x9000 give ------9, seven positions wide.
  if (floatSign || floatCurrency) pic += fill;
  for (int i = 0; i < k; ++i) {
    // The comma goes before a digit when the digits left from there divide by three. It never
    // comes first, so six digits get one comma and not two.
    if (i > 0 && (flags & 0x4000) && (k - i) % 3 == 0) pic += ',';
    // The last integer digit stays a 9, so a zero value still prints 0, unless all digits are
    // suppressed.
    const bool suppressible = suppress && (i + 1 < k || all);
    pic += suppressible ? fill : '9';
  }
  if (p > 0) {
    pic += '.';
    // With full suppression the decimals take the fill symbol too: length 3 with 2 decimals and
    // flags 0x8010 becomes Z.ZZ, which COBOL leaves entirely blank for zero.
    pic += std::string(size_t(p), all ? fill : '9');
  }
  if (trailing) pic += (flags & 0x0040) ? "CR" : (flags & 0x0008) ? "DB" : std::string(1, signChar);
  return pic;
}

// Makes d random digits with the sign punched into the last one, as EBCDIC zoned numbers show it.
// A negative 123 becomes 12L; a positive one becomes 123 or 12C, by a further draw. Zero is never
// made negative.
std::string zoned(std::mt19937& random, int d, bool negative, bool zero) {
  std::string s;
  for (int i = 0; i < d; ++i) s += zero ? '0' : char('0' + random() % 10);
  // Draws of nothing but zeros get a 7 at the end, so a case meant to be nonzero cannot turn into
  // a negative zero by chance.
  if (!zero && s.find_first_not_of('0') == std::string::npos) s.back() = '7';
  const int last = s.back() - '0';
  if (negative && !zero)
    s.back() = last == 0 ? '}' : char('J' + last - 1);
  else if (random() % 2)
    s.back() = last == 0 ? '{' : char('A' + last - 1);
  return s;
}

std::vector<NumericCase> numericCases() {
  struct Shape {
    WORD flags;
    BYTE rounding;
    bool decimalsAllowed;
  };
  const Shape shapes[] = {
      {0x0000, 0, true}, {0x8000, 0, true},  {0x8010, 0, true},  {0x8080, 0, true}, {0x8090, 0, true},
      {0xC000, 0, true}, {0x4000, 0, true},  {0x9000, 0, true},  {0x9800, 0, true}, {0x1000, 0, true},
      {0x9200, 0, true}, {0x9020, 0, true},  {0x9820, 0, true},  {0x9040, 0, true}, {0x9008, 0, true},
      {0x8100, 0, true}, {0x8110, 0, false}, {0xA000, 0, true},  {0xA000, 8, true}, {0xD000, 0, true},
      {0xC080, 0, true}, {0x9010, 0, false}, {0xE000, 0, false}, {0xD200, 0, true}, {0x2000, 0, true},
  };
  // The seed is fixed and the digits are taken straight from the generator, whose sequence the C++
  // standard defines, so a failing case comes back on the next run.
  std::mt19937 random(29);
  std::vector<NumericCase> cases;
  for (const Shape& shape : shapes)
    for (int d : {1, 3, 6, 9})
      for (int p : {0, 2})
        for (int v = 0; v < 6; ++v) {
          // The picture needs at least one integer digit; among these lengths that drops length 1
          // with 2 decimals. Shapes marked false are tried with whole numbers only.
          if (p >= d || (p && !shape.decimalsAllowed)) continue;
          // Of the six values, 0 is zero, 1, 3 and 5 are negative, and 2 and 4 are positive.
          const bool zero = v == 0, negative = v % 2 == 1;
          // A zero value has no sign here, COBOL prints "+" for it.
          if (zero && (shape.flags & 0x1800) == 0x1800) continue;
          cases.push_back({d, p, shape.flags, shape.rounding, zoned(random, d, negative, zero)});
        }
  // J is a negative 1, so this is -121. The same value opens the table of the next test, which
  // ties the expected text written there to COBOL's own answer.
  cases.push_back({6, 0, 0x9000, 0, "00012J"});
  return cases;
}

// The program's output for every case, a line each between brackets.
std::vector<std::string> cobolEdits(const std::vector<NumericCase>& cases) {
  // One generated program holds all cases, so cobc runs once. Its output has one line for each
  // case in the order of the vector, and the caller matches the two by index.
  std::ostringstream cob;
  cob << "IDENTIFICATION DIVISION.\nPROGRAM-ID. EDITS.\nDATA DIVISION.\nWORKING-STORAGE SECTION.\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const NumericCase& c = cases[i];
    // N redefines the bytes of X, so the literal stores the raw characters, sign punch included,
    // and the MOVE reads those same bytes as a signed number.
    cob << "01 G" << i << ".\n  05 X" << i << " PIC X(" << c.length << ") VALUE \"" << c.data << "\".\n  05 N" << i
        << " REDEFINES X" << i << " PIC S9(" << c.length - c.decimals << ")";
    // V marks a decimal point that takes no storage: 012345 with 2 decimals is read as 123.45.
    if (c.decimals) cob << "V9(" << c.decimals << ")";
    cob << ".\n01 E" << i << " PIC " << pictureOf(c.length, c.decimals, c.flags, c.rounding);
    // Blank when zero is a clause of its own in COBOL, so pictureOf cannot express bit 0x0100.
    if (c.flags & 0x0100) cob << " BLANK WHEN ZERO";
    cob << ".\n";
  }
  cob << "PROCEDURE DIVISION.\n";
  for (size_t i = 0; i < cases.size(); ++i)
    cob << "    MOVE N" << i << " TO E" << i << "\n    DISPLAY \"[\" E" << i << " \"]\"\n";
  cob << "    STOP RUN.\n";
  const fs::path source = scratch("edits.cob"), program = scratch("edits");
  std::ofstream(source) << cob.str();
  // The EBCDIC sign option makes cobc read the letters and braces that zoned puts in the last
  // digit. Without it the signed cases would be read by another convention.
  const std::string compile =
      "cobc -free -x -fsign=EBCDIC -o '" + program.string() + "' '" + source.string() + "' 2>&1";
  const std::string messages = run(compile);
  // An ASSERT cannot be used in a function that returns a value. If the program is missing, its
  // output is empty and the caller's size check ends the test.
  EXPECT_TRUE(fs::exists(program)) << messages;
  std::vector<std::string> out;
  for (const std::string& line : lines(run("'" + program.string() + "'")))
    out.push_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : line);
  return out;
}

TEST_F(Editing, NumbersEditAsGnuCobolsNumericEditedMove) {
  if (run("command -v cobc").empty()) GTEST_SKIP() << "cobc (gnucobol3) is not installed";
  const std::vector<NumericCase> cases = numericCases();
  const std::vector<std::string> expected = cobolEdits(cases);
  // Guards the indexing below: a short output would otherwise be read past its end.
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const NumericCase& c = cases[i];
    Field field(1, c.data, c.flags, BYTE(c.decimals));
    field.f.attr.rounding = c.rounding;
    // pictureOf writes the currency as a dollar sign, so the field has to carry the same
    // character.
    field.f.attr.currency[0] = '$';
    EXPECT_EQ(edit(field), expected[i]) << c.data << " flags 0x" << std::hex << c.flags << std::dec << " decimals "
                                        << c.decimals << " PIC "
                                        << pictureOf(c.length, c.decimals, c.flags, c.rounding);
  }
}

// ---- numbers without a picture and the edge cases -----------------------------

TEST_F(Editing, NumericFormsWithoutAPicture) {
  // A negativeKind of 1 or 2 replaces the hyphen with a triangle of two bytes, so those texts are
  // one byte longer: eight for six digits instead of seven.
  struct Case {
    std::string data;
    WORD flags;
    BYTE decimals, rounding, negativeKind, editBits, grouping;
    const char* currency;
    std::string expected;
  };
  // The last byte carries the sign: M in "1234M" is a negative 4, giving -12344, D in "1234D" is a
  // positive 4, and "0N" with 2 decimals is -0.05. In grouped numbers each group loses its own
  // leading zeros, so "0012034" splits into 0, 012 and 034 and prints " - 12- 34".
  const Case cases[] = {
      {"00012J", 0x9000, 0, 0, 0, 0, 0, nullptr, "   -121"},
      {"00012J", 0x9000, 0, 0, 1, 0, 0, nullptr,
       "   \x81\xa2"
       "121"},                                                       // △
      {"00012J", 0x9020, 0, 0, 2, 0, 0, nullptr, "   121\x81\xa3"},  // ▲ after the number
      {"0000000", 0x0100, 0, 0, 0, 0, 0, nullptr, "       "},
      {"0000000", 0x8000, 0, 0, 0, PMED_EDIT_ZERO_NOTHING, 0, nullptr, kNothing},
      {"0000000", 0x8000, 2, 0x10, 0, PMED_EDIT_ZERO_NOTHING, 0, nullptr, "     0.0"},  // stripped, still edited
      {"1234567", 0x4000, 0, 0, 0, 0, 0, nullptr, "1,234,567"},
      {"00000", 0x8000, 2, 0, 0, 0, 0, nullptr, "  0.00"},
      {"00000", 0x8010, 2, 0, 0, 0, 0, nullptr, "      "},
      {"012300", 0x8000, 2, 0x10, 0, 0, 0, nullptr, "  123.0"},  // trailing decimal zeros stripped
      {"012300", 0x8000, 2, 0x30, 0, 0, 0, nullptr, "    123"},  // all of them, and the point
      {"012300", 0x8000, 2, 0x34, 0, 0, 0, nullptr, "   123"},   // one shorter without the point
      {"012345", 0x8000, 2, 0x10, 0, 0, 0, nullptr, " 123.45"},
      {"000123", 0xA000, 0, 0x40, 0, 0, 0, "EUR", "   123EUR"},   // currency text after the number
      {"00012L", 0xB020, 0, 0x48, 0, 0, 0, "EUR", "   123EUR-"},  // between the number and the sign
      {"00012L", 0xB020, 0, 0x40, 0, 0, 0, "EUR", "   123-EUR"},
      {"000000", 0xA010, 0, 0, 0, 0, 0, "EUR", "         "},  // fully suppressed: no currency
      // A floating currency text takes as many suppressed positions as it
      // needs: the width (5 + 3) stays.
      {"00123", 0xA000, 0, 0, 0, 0, 0, "EUR", "  EUR123"},
      {"0012L", 0xB000, 0, 0, 0, 0, 0, "EUR", "  -EUR123"},
      {"12345", 0xA000, 0, 0, 0, 0, 0, "EUR", "EUR12345"},
      {"00123", 0xA000, 0, 0, 0, 0, 0, "\x89\x7e",
       "  \x89\x7e"
       "123"},  // 円
      // A currency fixed at the left end keeps its position before a
      // floating sign, which goes before it when no position is free.
      {"1234M", 0x3000, 0, 0x08, 0, 0, 0, nullptr, "-\\12344"},
      {"0012M", 0xB000, 0, 0x08, 0, 0, 0, nullptr, " \\ -124"},
      {"1234D", 0x3000, 0, 0x08, 0, 0, 0, nullptr, " \\12344"},
      // Decimals not below the length keep the integer zero: 0.005.
      {"05", 0x0000, 3, 0, 0, 0, 0, nullptr, "0.005"},
      {"05", 0x8000, 3, 0, 0, 0, 0, nullptr, "0.005"},
      {"05", 0x8010, 3, 0, 0, 0, 0, nullptr, "0.005"},
      {"0N", 0x9000, 2, 0, 0, 0, 0, nullptr, "-0.05"},
      {"00", 0x8010, 2, 0, 0, 0, 0, nullptr, "    "},
      {"123456", 0x0400, 0, 0, 0, 0, 0, nullptr, "12-34-56"},
      {"12345", 0x0400, 0, 0, 0, 0, 0, nullptr, "12-34-5"},
      {"20240131", 0x0004, 0, 0, 0, 0, 0, nullptr, "2024-01-31"},
      {"00240105", 0x8004, 0, 0, 0, 0, 0, nullptr, "  24- 1- 5"},
      {"01312024", 0x0002, 0, 0, 0, 0, 0, nullptr, "01-31-2024"},
      {"1234567", 0x0001, 0, 0, 0, 0, 0, nullptr, "1-234-567"},
      {"1234567", 0x0001, 0, 0, 0, 0, 0x0C, nullptr, "123-4567"},  // one separator, groups of 4
      {"0012034", 0x8001, 0, 0, 0, 0, 0, nullptr, " - 12- 34"},
      {"000000", 0x0101, 0, 0, 0, 0, 0, nullptr, "       "},
      {"12A456", 0x0400, 0, 0, 0, 0, 0, nullptr, "12A456"},  // not digits: printed as they stand
      {"12X45", 0x9000, 0, 0, 0, 0, 0, nullptr, "12X45"},
      {"     ", 0x9000, 0, 0, 0, 0, 0, nullptr, kNothing},
      {std::string(5, '\0'), 0x9000, 0, 0, 0, 0, 0, nullptr, kNothing},
  };
  for (const Case& c : cases) {
    Field field(1, c.data, c.flags, c.decimals);
    field.f.attr.rounding = c.rounding;
    field.f.attr.negativeKind = c.negativeKind;
    field.f.attr.editBits = c.editBits;
    field.f.attr.grouping = c.grouping;
    // With a null text and no currency character set, the rows that print a currency expect a
    // backslash.
    field.f.attr.currencyText = c.currency;
    EXPECT_EQ(edit(field), c.expected) << c.data << " flags 0x" << std::hex << c.flags;
  }
}

TEST_F(Editing, TheSwitchedOffSignConventionReadsPToYAsNegative) {
  // With the switch off, P to Y end a negative number in 0 to 9, so "0012Y" is -129, while @ is a
  // positive 0 and C a positive 3. J and the closing brace are then no digits, and the field
  // prints unedited.
  o_->recordSwitch = 0;
  struct Case {
    std::string data, expected;
  };
  for (const Case& c : {Case{"0012P", "  -120"}, Case{"0012Y", "  -129"}, Case{"0012@", "   120"},
                        Case{"0012C", "   123"}, Case{"0012J", "0012J"}, Case{"0012}", "0012}"}}) {
    Field field(1, c.data, 0x9000);
    EXPECT_EQ(edit(field), c.expected) << c.data;
  }
  // Switched on again, the output treats Y as no digit, so a number is never read under both
  // conventions.
  o_->recordSwitch = 1;
  Field switchedOn(1, "0012Y", 0x9000);
  EXPECT_EQ(edit(switchedOn), "0012Y");
}

TEST_F(Editing, BlankFieldsAndInitialValues) {
  BYTE initial[6] = {'0', '0', '0', '0', '4', '2'};
  // Six zero bytes count as a blank field. The initial value takes their place and is edited like
  // data, so 000042 loses its leading zeros. It has no terminator; the field length bounds it.
  Field field(1, std::string(6, '\0'), 0x8000);
  field.f.head.initialValue = initial;
  EXPECT_EQ(edit(field), "    42");
  o_->fieldEmphasis = 16;  // "K": the initial value is refused
  EXPECT_EQ(edit(field), kNothing);
  o_->fieldEmphasis = 0;
  o_->useInitialValue = 0;
  EXPECT_EQ(edit(field), kNothing);
  // Bit 0x01 is what the test sets. The edit then answers one blank for the whole six-byte field
  // instead of nothing, and adds bit 0x02, which makes 0x03.
  o_->device->blankFields = 0x01;  // the output keeps blank fields
  EXPECT_EQ(edit(field), " ");
  EXPECT_EQ(o_->device->blankFields, 0x03);
  // Clears both bits, or the following edits would start with the mark left by this one.
  o_->device->blankFields = 0;

  Field text(2, "AB      ");
  EXPECT_EQ(edit(text), "AB");
  // A text field of blanks is as empty as a number of zero bytes, and the initial value that
  // replaces it loses its trailing blanks too.
  Field empty(2, "        ");
  BYTE textInitial[8] = {'I', 'N', 'I', 'T', ' ', ' ', ' ', ' '};
  empty.f.head.initialValue = textInitial;
  o_->useInitialValue = 1;
  EXPECT_EQ(edit(empty), "INIT");
  // The record holds only blanks here, so the expected text can come only from the constant,
  // without its trailing blanks.
  Field constant(3, "    ");
  constant.f.attr.kind = 0x13;
  constant.f.attr.constant = "\x8a\xbf\x8e\x9a  ";
  EXPECT_EQ(edit(constant), "\x8a\xbf\x8e\x9a");
}

// Suppressing the zeros of 000123 leaves three blanks in front, and alignment removes them. A
// field with nothing but blanks ends up as no output rather than as an empty text.
TEST_F(Editing, AlignedFieldsLoseTheirBlanks) {
  Field number(1, "000123", 0x8000);
  number.f.attr.alignment = 1;
  EXPECT_EQ(edit(number), "123");
  Field text(2, "  AB  ");
  text.f.attr.alignment = 1;
  EXPECT_EQ(edit(text), "AB");
  text.f.attr.rounding = 0x02;  // leading blanks of text stay
  EXPECT_EQ(edit(text), "  AB");
  Field blank(2, "      ");
  blank.f.attr.alignment = 1;
  EXPECT_EQ(edit(blank), kNothing);
}

TEST_F(Editing, PostalCodesAndDateTexts) {
  struct Case {
    std::string data;
    BYTE bits, kind;
    std::string expected;
  };
  // Only seven digits in full are split as a postal code; shorter data or a letter among them
  // prints unchanged. Date kinds 1 to 3 print the month's name, while kind 4 prints digits only,
  // so month 13 passes through as 13-24.
  const Case cases[] = {
      {"1234567", PMED_EDIT_POSTAL, 0, "123-4567"},
      {"123", PMED_EDIT_POSTAL, 0, "123"},
      {"12A4567", PMED_EDIT_POSTAL, 0, "12A4567"},
      {"20240305", PMED_EDIT_DATE_TEXT, 1, "05-March-2024"},
      {"20240305", PMED_EDIT_DATE_TEXT | PMED_EDIT_DAY_SUPPRESS, 2, " 5-Mar-24"},
      {"20240305", PMED_EDIT_DATE_TEXT, 3, "March-2024"},
      {"20241305", PMED_EDIT_DATE_TEXT, 4, "13-24"},
  };
  for (const Case& c : cases) {
    Field field(2, c.data);
    field.f.attr.editBits = c.bits;
    field.f.attr.dateTextKind = c.kind;
    EXPECT_EQ(edit(field), c.expected) << c.data;
  }
}

TEST_F(Editing, MixedFieldsReadTheirLengthWord) {
  // The first two bytes are the text length, low byte first. The explicit size of 10 is needed
  // because the literal contains a zero byte, at which a plain conversion to a string would stop.
  Field field(4, std::string("\x05\x00"
                             "ABCDE   ",
                             10));
  EXPECT_EQ(edit(field), "ABCDE");
  // Ten bytes less the length word leave room for eight, so a stated length of nine is an error
  // and not a shortened text.
  Field tooLong(4, std::string("\x09\x00"
                               "ABCDEFGH",
                               10));
  EXPECT_EQ(edit(tooLong), "<failed>");
  // Without a length word all ten bytes are text, and only the trailing blanks go.
  o_->environment->noLengthWord = 1;
  Field plain(4, "ABCDE     ");
  EXPECT_EQ(edit(plain), "ABCDE");
  o_->environment->noLengthWord = 0;
  const std::string alternate = "ALT  ";
  Field marked(2, "DATA      ");
  marked.f.attr.alternateText = reinterpret_cast<const BYTE*>(alternate.data());
  marked.f.attr.alternateLength = WORD(alternate.size());
  // The mark 0x10 selects the alternate text instead of the record's data; once it is cleared, the
  // same field prints its data again.
  o_->fieldExtraMarks = 0x10;
  EXPECT_EQ(edit(marked), "ALT");
  o_->fieldExtraMarks = 0;
  EXPECT_EQ(edit(marked), "DATA");
}

TEST_F(Editing, SamplePrintShowsTheEditsShape) {
  // The expected texts show positions instead of the record's digits: Z or a star where a zero
  // would be suppressed, 9 where a digit always prints. The widths equal those of real edits, so
  // six digits with a floating sign take seven positions.
  o_->environment->readDisabled = 1;
  o_->environment->samplePrint = 1;
  struct Case {
    WORD flags;
    BYTE decimals;
    std::string expected;
  };
  for (const Case& c : {Case{0x9000, 0, "-ZZZZZ9"}, Case{0x8080, 2, "***9.99"}, Case{0x9040, 0, "ZZZZZ9CR"},
                        Case{0x8004, 0, "Z999-Z9-Z9"}, Case{0x0000, 0, "999999"}}) {
    // The date layout of 0x0004 splits eight digits into 4, 2 and 2; the other shapes use six. The
    // ones in the data appear in no expected text.
    Field field(1, std::string(c.flags & 0x0004 ? 8 : 6, '1'), c.flags, c.decimals);
    EXPECT_EQ(edit(field), c.expected) << std::hex << c.flags;
  }
  Field date(5, "");
  date.withPattern("YYYY/MM/DD");
  EXPECT_EQ(edit(date), "YYYY/MM/DD");
  // Reading is still disabled here, yet the record's data prints again: the sample shape needs
  // samplePrint as well.
  o_->environment->samplePrint = 0;
  Field number(1, "000012", 0x8000);
  EXPECT_EQ(edit(number), "    12");
}

// ---- dates, times and pages -------------------------------------------------------

void setDate(MpDateRecord* d, int year, int month, int day) {
  // Only the calendar date is set. The record's own eraYear keeps its old value, so the weekdays
  // and era years expected below have to follow from these three numbers.
  d->year = WORD(year);
  d->month = BYTE(month);
  d->day = BYTE(day);
}

TEST_F(Editing, DatePatternsAndTheirEdgeCases) {
  struct Case {
    int y, m, d;
    std::string pattern, expected;
  };
  // The dates lie on both sides of era changes: 7 January 1989 is still year 64 and the next day
  // is year 1. Before 8 September 1868 there is no era, and each era item becomes blanks of its
  // own width. Of five Y the last four are the year and the first stays a letter. Literals are
  // split after hex escapes because a following D would be read as part of the escape.
  const Case cases[] = {
      {1989, 1, 7,
       "GGGGZZ\x94\x4e"
       "MM\x8c\x8e"
       "DD\x93\xfa",
       "\x8f\xba\x98\x61"
       "64\x94\x4e"
       "01\x8c\x8e"
       "07\x93\xfa"},
      {1989, 1, 8,
       "GGGGZZ\x94\x4e"
       "MM\x8c\x8e"
       "DD\x93\xfa",
       "\x95\xbd\x90\xac"
       "01\x94\x4e"
       "01\x8c\x8e"
       "08\x93\xfa"},
      {2019, 4, 30, "GGZZ G",
       "\x82\x67"
       "31 H"},
      {2019, 5, 1, "GGZZ G",
       "\x82\x71"
       "01 R"},
      {2000, 2, 29, "YYYY/MM/DD WWW", "2000/02/29 Tue"},
      {2000, 2, 29, "YYYYY", "Y2000"},
      {2024, 3, 5, "MMMM MMM WWWW DD YY", "March Mar Tuesday 05 24"},
      {1868, 9, 7, "[GGGG][GG][G][ZZ]", "[    ][  ][ ][  ]"},
      {1868, 9, 8, "GGGGZZ",
       "\x96\xbe\x8e\xa1"
       "01"},
  };
  for (const Case& c : cases) {
    setDate(o_->date, c.y, c.m, c.d);
    Field field(5, "");
    field.withPattern(c.pattern);
    EXPECT_EQ(edit(field), c.expected) << c.y << "-" << c.m << "-" << c.d << " " << c.pattern;
  }
  // Zero suppression fills with blanks; "YY" only with the environment's word.
  setDate(o_->date, 2005, 3, 4);
  Field blank(5, "");
  blank.withPattern("YY/MM/DD");
  blank.f.attr.editFlags = 0x8000;
  EXPECT_EQ(edit(blank), "05/ 3/ 4");
  o_->environment->yearBlankFill = 1;
  EXPECT_EQ(edit(blank), " 5/ 3/ 4");
  o_->environment->yearBlankFill = 0;
}

TEST_F(Editing, DatesGivenAsDataAreChecked) {
  struct Case {
    std::string data, pattern, expected;
    BYTE bits;
  };
  // Data that is no date prints as it stands: 1900 is no leap year, as it divides by 100 but not
  // by 400, while 2000 is one. A valid date before the first era prints unedited under an era
  // pattern, unlike the output's own date, which gives blanks, but still works with YYYY.
  const Case cases[] = {
      {"20000229", "YYYY/MM/DD WWW", "2000/02/29 Tue", 0},
      {"19000229", "YYYY/MM/DD", "19000229", 0},
      {"20241301", "YYYY/MM/DD", "20241301", 0},
      {"00000101", "YYYY/MM/DD", "00000101", 0},
      {"18680907", "GGGGZZ", "18680907", 0},
      {"18680907", "YYYY", "1868", 0},
      {"00000000", "YYYY/MM/DD", kNothing, PMED_EDIT_BLANK_DATE},
  };
  for (const Case& c : cases) {
    Field field(1, c.data);
    field.withPattern(c.pattern);
    // The bits are added, not assigned, because withPattern has already set the pattern bit.
    field.f.attr.editBits |= c.bits;
    EXPECT_EQ(edit(field), c.expected) << c.data;
  }
}

TEST_F(Editing, TimesAndPageNumbers) {
  o_->date->hour = 9;
  o_->date->minute = 5;
  o_->date->second = 37;
  Field time(6, "");
  time.withPattern("HH:MM:SS HHH");
  EXPECT_EQ(edit(time), "09:05:37 H09");  // a run of three: its first letter stays
  time.f.attr.editFlags = 0x8000;
  EXPECT_EQ(edit(time), " 9: 5:37 H 9");

  // The first page field of a write prints 7 and moves the counter on to 8. The second field of
  // the same write must still print 7 and must not count again; clearing pageCounted starts the
  // next write, which prints 8.
  o_->pageNumberCounter = 7;
  o_->pageCounted = 0;
  Field page(7, "");
  page.withPattern("P.###");
  EXPECT_EQ(edit(page), "P.007");
  Field second(7, "");
  // Of ten signs the last eight become digits and the first two stay as they are.
  second.withPattern("##########");
  EXPECT_EQ(edit(second), "##00000007");  // the same page on the same write
  EXPECT_EQ(o_->pageNumberCounter, 8u);
  o_->pageCounted = 0;  // the next write
  second.f.attr.editFlags = 0x8000;
  EXPECT_EQ(edit(second), "##       8");
}

// Era names, era years and weekday kanji against glibc's ja_JP locale.
TEST_F(Editing, ErasAndWeekdaysAgreeWithGlibcsJapaneseLocale) {
  const fs::path locales = scratch("locales");
  fs::create_directories(locales);
  // The locale is built in the scratch folder and found through LOCPATH, so the test needs neither
  // an installed Japanese locale nor rights to add one.
  const std::string made = run("localedef -i ja_JP -f UTF-8 '" + (locales / "ja_JP.UTF-8").string() + "' 2>&1");
  if (!fs::exists(locales / "ja_JP.UTF-8")) GTEST_SKIP() << "localedef could not make ja_JP: " << made;
  // The fixed dates include the last day of an era and the first day of the next for each change
  // from 1912 to 2019, where an error of one day would show.
  std::vector<std::string> dates = {"1873-01-01", "1912-07-29", "1912-07-30", "1926-12-24", "1926-12-25",
                                    "1989-01-07", "1989-01-08", "2019-04-30", "2019-05-01", "2100-12-31"};
  std::mt19937 random(1868);
  for (int i = 0; i < 200; ++i) {
    char text[16];
    // Years run from 1873 to 2100, and days stop at 28 so that every month has them. The padding
    // keeps year, month and day at the fixed places where the loop below cuts them out.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(1873 + random() % 228), int(1 + random() % 12),
                  int(1 + random() % 28));
    dates.push_back(text);
  }
  const fs::path list = scratch("dates.txt");
  {
    // The inner block closes the stream, so the whole list is on disk before date reads it.
    std::ofstream out(list);
    for (const std::string& d : dates) out << d << "\n";
  }
  // The edit produces Shift-JIS text while the locale prints UTF-8, so the reference is converted
  // before the bytes are compared.
  const std::string toCp932 =
      "python3 -c \"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8').encode('cp932'))\"";
  const std::vector<std::string> japanese =
      lines(run("LOCPATH='" + locales.string() + "' LC_ALL=ja_JP.UTF-8 date -f '" + list.string() +
                "' '+%EC%Ey|%a' | " + toCp932));
  const std::vector<std::string> english = lines(run("LC_ALL=C date -f '" + list.string() + "' '+%B %b %A %a'"));
  // The command date prints no line for a date it rejects, which would shift all later ones; equal
  // sizes rule that out before lines are matched by index.
  ASSERT_EQ(japanese.size(), dates.size());
  ASSERT_EQ(english.size(), dates.size());
  for (size_t i = 0; i < dates.size(); ++i) {
    setDate(o_->date, std::stoi(dates[i].substr(0, 4)), std::stoi(dates[i].substr(5, 2)),
            std::stoi(dates[i].substr(8, 2)));
    Field era(5, "");
    era.withPattern("GGGGZZ|SS");
    EXPECT_EQ(edit(era), japanese[i]) << dates[i];
    Field names(5, "");
    names.withPattern("MMMM MMM WWWW WWW");
    EXPECT_EQ(edit(names), english[i]) << dates[i];
  }
}

TEST(DateRecord, TodaysEraYearTurnsToReiwaOnTheFirstOfMay2019) {
  struct Case {
    long long millis;
    int eraYear;
  };
  // 2019-04-30 and 2019-05-01 at noon UTC.
  for (const Case& c : {Case{1556625600000LL, 31}, Case{1556712000000LL, 1}}) {
    // At noon UTC the calendar day is the same in every zone from twelve hours behind to just
    // under twelve ahead, so the day does not hang on the machine's zone there.
    ZunTestSetClock(c.millis);
    MpDateRecord date{};
    MpStatusContext s{};
    ASSERT_EQ(mpfdv_today(&s, nullptr, &date), 0);
    ZunTestRealClock();
    EXPECT_EQ(date.eraYear, c.eraYear) << date.year << "-" << int(date.month) << "-" << int(date.day);
  }
  // The era year changes with the day and not with the calendar year: 2019 is both 31 (2019 -
  // 1988) and 1 (2019 - 2018), and 2026 gives 8.
  EXPECT_EQ(mpfdv_eraYear(2019, 4, 30), 31);
  EXPECT_EQ(mpfdv_eraYear(2019, 5, 1), 1);
  EXPECT_EQ(mpfdv_eraYear(2026, 12, 19), 8);
}

}  // namespace
