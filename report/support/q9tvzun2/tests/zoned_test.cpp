// dppack, dpunpk and dpczd: the overpunch convention against GnuCOBOL's own
// MOVEs (EBCDIC sign characters), the EBCDIC and ASCII conventions and the
// comparison against Python, worked examples and bad input; and
// ZUNbintodec. Buffers are vectors of exactly the field's size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvzun2/decimal.h"
#include "test_support.h"

using namespace q9tvzun2_test;
namespace fs = std::filesystem;

namespace {

// Checks the conversions against outside programs first and against hand-written tables after
// that. For COBOL, one shape table drives the generated program, its input lines and the slicing
// of its output, so the three must stay in step. Unpacking starts from COBOL's packed bytes, not
// from dppack's, which keeps the two directions independent. Conversion buffers start filled with
// 0xEE, so a byte left unwritten shows up. The size helper counts a nibble per digit plus the
// sign, rounded up: 3 digits take 2 bytes, 4 take 3.
DWORD packedBytes(DWORD digits) { return digits / 2 + 1; }

// ---------------------------------------------------------------------------
// GnuCOBOL as the judge of the overpunch convention. Each shape is a zoned
// field of k digits moved to a packed field of m digits and that moved to a
// zoned field of j digits; unsigned shapes use PIC 9 (packed sign 0xF).

struct Shape {
  DWORD k, m, j;
  bool unsignedField;
};

// The index in this table travels as a two-digit number with 99 as the end mark, and the input
// line holds 80 characters. So the table can have at most 99 shapes and the first length can be at
// most 78.
const Shape kShapes[] = {
    {1, 1, 1, false},    {3, 3, 3, false}, {4, 4, 4, false},    {2, 3, 5, false},    {5, 3, 2, false},
    {7, 4, 6, false},    {6, 7, 4, false}, {18, 18, 18, false}, {18, 17, 19, false}, {36, 36, 36, false},
    {36, 35, 20, false}, {3, 3, 3, true},  {6, 5, 7, true},     {10, 12, 8, true},
};

// Five digits give S9(5), or 9(5) for an unsigned field.
std::string picture(DWORD digits, bool unsignedField) {
  return (unsignedField ? "9(" : "S9(") + std::to_string(digits) + ")";
}

// Builds fixed-format source: seven blanks put the headings in column 8, eleven put the statements
// in column 12, where this format expects them.
std::string cobolProgram() {
  std::ostringstream s;
  s << "       IDENTIFICATION DIVISION.\n"
       "       PROGRAM-ID. ZONEDMOVES.\n"
       "       DATA DIVISION.\n"
       "       WORKING-STORAGE SECTION.\n"
       "       01 LINE-IN PIC X(80).\n"
       "       01 SHAPE-NO PIC 99.\n";
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    const Shape& shape = kShapes[i];
    const std::string n = std::to_string(i);
    // Each number gets a second, alphanumeric view of the same storage. Through it the test can
    // store and display raw bytes, sign character included, without COBOL converting them.
    s << "       01 ZI" << n << " PIC " << picture(shape.k, shape.unsignedField) << ".\n"
      << "       01 ZI" << n << "X REDEFINES ZI" << n << " PIC X(" << shape.k << ").\n"
      << "       01 PK" << n << " PIC " << picture(shape.m, shape.unsignedField) << " COMP-3.\n"
      << "       01 PK" << n << "X REDEFINES PK" << n << " PIC X(" << packedBytes(shape.m) << ").\n"
      << "       01 ZO" << n << " PIC " << picture(shape.j, shape.unsignedField) << ".\n"
      << "       01 ZO" << n << "X REDEFINES ZO" << n << " PIC X(" << shape.j << ").\n";
  }
  s << "       PROCEDURE DIVISION.\n"
       "       MAIN-LOOP.\n"
       "           ACCEPT LINE-IN.\n"
       "           MOVE LINE-IN(1:2) TO SHAPE-NO.\n"
       "           IF SHAPE-NO = 99\n"
       "              STOP RUN\n"
       "           END-IF.\n"
       "           EVALUATE SHAPE-NO\n";
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    const std::string n = std::to_string(i);
    // Only the two middle moves convert. The first stores the input bytes as they are, and DISPLAY
    // writes the packed and the zoned bytes with nothing between them and a newline after.
    s << "             WHEN " << i << "\n"
      << "               MOVE LINE-IN(3:" << kShapes[i].k << ") TO ZI" << n << "X\n"
      << "               MOVE ZI" << n << " TO PK" << n << "\n"
      << "               MOVE PK" << n << " TO ZO" << n << "\n"
      << "               DISPLAY PK" << n << "X ZO" << n << "X\n";
  }
  s << "           END-EVALUATE.\n"
       "           GO TO MAIN-LOOP.\n";
  return s.str();
}

// A zoned overpunch number: random digits, the last one carrying a sign
// character or, as an unsigned digit, none.
std::string overpunchValue(std::mt19937& rng, DWORD digits, bool unsignedField) {
  std::string text;
  // Of eight styles, one gives all zeros, one all nines and one zeros up to the last two digits;
  // the other five are fully random. The first three make zero, full and short values common
  // enough to be tested.
  const int style = static_cast<int>(rng() % 8);
  for (DWORD i = 0; i < digits; ++i) {
    const char digit = style == 0 ? '0' : style == 1 ? '9' : static_cast<char>('0' + rng() % 10);
    text += (style == 2 && i + 2 < digits) ? '0' : digit;  // short values too
  }
  // Form 0 leaves the plain last digit, 1 makes the number positive and 2 negative. An unsigned
  // field takes only form 0.
  const int form = unsignedField ? 0 : static_cast<int>(rng() % 3);
  const int last = text.back() - '0';
  // Zero has its own character and 1 to 9 follow the letters: a last digit 3 becomes C here, or L
  // in the negative form below.
  if (form == 1) text.back() = last == 0 ? '{' : static_cast<char>('A' + last - 1);
  if (form == 2) text.back() = last == 0 ? '}' : static_cast<char>('J' + last - 1);
  return text;
}

// True when a digit string has a nonzero digit before its last keep digits.
bool losesDigits(const std::string& digits, DWORD keep) {
  if (digits.size() <= keep) return false;
  // With 3 digits kept, 10123 has its first nonzero digit at position 0, before the cut at 2, and
  // loses it; 00123 has it at 2 and loses nothing. An all-zero string gives npos, the largest
  // value, so it compares as no loss.
  return digits.find_first_not_of('0') < digits.size() - keep;
}

// The plain digits of an overpunch number.
std::string digitsOf(const std::string& zoned) {
  // Undoes the sign characters of overpunchValue and drops the sign: 12L and 12C both give 123. A
  // plain last digit passes through unchanged.
  std::string digits = zoned;
  const char last = zoned.back();
  if (last == '{' || last == '}') digits.back() = '0';
  if (last >= 'A' && last <= 'I') digits.back() = static_cast<char>('1' + last - 'A');
  if (last >= 'J' && last <= 'R') digits.back() = static_cast<char>('1' + last - 'J');
  return digits;
}

// Gives the COBOL test a working folder named after the process id, so that test processes running
// side by side do not overwrite each other's files.
class GnuCobolJudge : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure during SetUp makes GoogleTest skip the test body, so nothing is compiled
    // without cobc.
    requireProgram("/usr/bin/cobc");
    folder_ = fs::path(ZUN_TEST_OUT_DIR) / ("q9tvzun2-cobol-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // With an error code, a folder that cannot be removed does not throw and does not fail the
    // test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path folder_;
};

TEST_F(GnuCobolJudge, OverpunchPackAndUnpackMatchCobolMoves) {
  // The temporary stream closes at the end of this statement, so the source is complete on disk
  // before the compiler reads it.
  std::ofstream(folder_ / "moves.cob") << cobolProgram();
  const std::string dir = folder_.string();
  runCommand("cd " + dir + " && /usr/bin/cobc -x -fsign=EBCDIC -o moves moves.cob 2>&1");

  // The fixed seed repeats the same 560 cases, 40 for each of 14 shapes, so a reported failure can
  // be reproduced.
  std::mt19937 rng(4711);
  struct Case {
    size_t shape;
    std::string zoned;
  };
  std::vector<Case> cases;
  std::ofstream input(folder_ / "moves.in");
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    for (int n = 0; n < 40; ++n) {
      const std::string value = overpunchValue(rng, kShapes[i].k, kShapes[i].unsignedField);
      cases.push_back({i, value});
      // The shape number is padded to two characters because the program takes the value from
      // column 3 on.
      input << (i < 10 ? "0" : "") << i << value << "\n";
    }
  }
  input << "99\n";
  // Closing flushes the last lines, including the 99 that stops the program; it must happen before
  // the program is started.
  input.close();
  const std::string output = runCommand("cd " + dir + " && ./moves < moves.in");

  // Offset of the current case in the output. The fields have no separators, so they are cut by
  // their computed widths.
  size_t at = 0;
  int failures = 0;
  for (const Case& c : cases) {
    const Shape& shape = kShapes[c.shape];
    const DWORD bytes = packedBytes(shape.m);
    // The extra byte is the newline: 3 packed and 3 zoned digits take 2 + 3 + 1 = 6 bytes. The
    // check also keeps the substr calls below in range.
    ASSERT_LE(at + bytes + shape.j + 1, output.size()) << "COBOL output too short";
    const std::vector<BYTE> cobolPacked = bytesOf(output.substr(at, bytes));
    const std::string cobolZoned = output.substr(at + bytes, shape.j);
    at += bytes + shape.j + 1;
    // An unsigned COBOL field packs with sign nibble 0xF, which dppack writes only when told to
    // keep the unsigned form; otherwise it would write 0xC.
    const DWORD mode = DP_ZONED_OVERPUNCH | (shape.unsignedField ? DP_KEEP_UNSIGNED : 0);

    const std::vector<BYTE> in = bytesOf(c.zoned);
    std::vector<BYTE> packed(bytes, 0xEE);
    const int packCode = dppack(packed.data(), shape.m, in.data(), shape.k, mode);
    const std::string digits = digitsOf(c.zoned);
    // COBOL's output carries no return code, so the expected one is worked out from the digits.
    const int packExpected = losesDigits(digits, shape.m) ? DP_TRUNCATED : DP_OK;

    std::vector<BYTE> zoned(shape.j, 0xEE);
    const int unpackCode = dpunpk(zoned.data(), shape.j, cobolPacked.data(), shape.m, mode);
    // Only the digits that survived packing can be lost in unpacking. Through the shape 5, 3, 2
    // the number 10045 is packed as 045 with truncation, but unpacks to 45 without it. The minimum
    // covers an input shorter than the packed field.
    const std::string kept = digits.substr(digits.size() - std::min<size_t>(digits.size(), shape.m));
    const int unpackExpected = losesDigits(kept, shape.j) ? DP_TRUNCATED : DP_OK;

    const bool ok = packed == cobolPacked && packCode == packExpected &&
                    std::string(zoned.begin(), zoned.end()) == cobolZoned && unpackCode == unpackExpected;
    // Each failure is counted, but only the first five are printed.
    if (!ok && ++failures <= 5) {
      ADD_FAILURE() << "shape " << c.shape << " input " << c.zoned << ": packed " << toHex(packed) << " code "
                    << packCode << ", COBOL " << toHex(cobolPacked) << "; zoned "
                    << std::string(zoned.begin(), zoned.end()) << " code " << unpackCode << ", COBOL " << cobolZoned;
    }
  }
  // Output left over would mean that the program and this loop disagree on the number or width of
  // the cases.
  EXPECT_EQ(at, output.size());
  EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// Python as the judge of the EBCDIC and ASCII conventions and the comparison.

TEST(ZonedDecimal, MatchesPythonOracle) {
  requireProgram(kPython);
  const std::vector<std::string> lines = oracleLines("zoned", 8128, 300);
  // 1200 conversion and 900 comparison lines. An oracle that stops early fails here instead of
  // passing on fewer cases.
  ASSERT_EQ(lines.size(), 2u * 2 * 300 + 3 * 300);
  int failures = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    DWORD mode, lengthA, lengthB;
    std::string first, second;
    int code;
    int gotCode;
    // A comparison line fills neither string, so both stay empty and the shared check below then
    // judges the code alone.
    std::string got;
    std::string expected;
    if (kind == "czd") {
      in >> mode >> lengthA >> first >> lengthB >> second >> code;
      const std::vector<BYTE> a = fromHex(first), b = fromHex(second);
      gotCode = dpczd(a.data(), lengthA, b.data(), lengthB, mode);
    } else {
      // lengthA: output digits, lengthB: input digits.
      in >> mode >> lengthA >> lengthB >> first >> code >> expected;
      const std::vector<BYTE> source = fromHex(first);
      // A packed result needs two digits to the byte plus the sign, a zoned one a full byte for
      // each digit.
      std::vector<BYTE> out(kind == "pack" ? packedBytes(lengthA) : lengthA, 0xEE);
      gotCode = (kind == "pack" ? dppack : dpunpk)(out.data(), lengthA, source.data(), lengthB, mode);
      got = toHex(out);
    }
    if ((gotCode != code || got != expected) && ++failures <= 5) {
      ADD_FAILURE() << line << "\n  got code " << gotCode << " output " << got;
    }
  }
  EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// Worked examples and bad input.

struct PackCase {
  const char* what;
  const char* zoned;  // hexadecimal bytes
  // The table gives the input length first, while dppack takes the output length first.
  DWORD inDigits;
  DWORD outDigits;
  DWORD mode;
  int code;
  const char* packed;  // hexadecimal; nullptr when nothing is written
};

TEST(ZonedDecimal, PackExamplesAndBadInput) {
  // The table below stores pointers into these strings, so they must be named variables that
  // outlive it, not temporaries.
  const std::string z12P = toHex(bytesOf("12P")), z12at = toHex(bytesOf("12@")), z12J = toHex(bytesOf("12J"));
  const std::string z00123 = toHex(bytesOf("00123")), z10123 = toHex(bytesOf("10123"));
  // Bad bytes still pass on their low nibble. X is 0x58 and packs as 8, Z is 0x5A and packs as
  // nibble A, and ! is 0x21 and packs as 1; the code alone reports the error.
  const std::string z1X3 = toHex(bytesOf("1X3")), z12Z = toHex(bytesOf("12Z")), z12bang = toHex(bytesOf("12!"));
  const std::string nulDigits = "0000" + toHex(bytesOf("123"));
  // Codes can combine: in 41f1c2 packed to two digits, the dropped 0x41 has a wrong zone and a
  // nonzero digit, so both flags are expected.
  const PackCase cases[] = {
      {"ASCII minus zone", z12P.c_str(), 3, 3, DP_ZONED_ASCII, DP_OK, "120d"},
      {"ASCII plus zone", z12at.c_str(), 3, 3, DP_ZONED_ASCII, DP_OK, "120c"},
      {"overpunch minus one", z12J.c_str(), 3, 3, DP_ZONED_OVERPUNCH, DP_OK, "121d"},
      {"EBCDIC unsigned", "f1f2f3", 3, 3, DP_ZONED_EBCDIC, DP_OK, "123c"},
      {"EBCDIC unsigned kept", "f1f2f3", 3, 3, DP_ZONED_EBCDIC | DP_KEEP_UNSIGNED, DP_OK, "123f"},
      {"EBCDIC alternate minus", "f1f2b3", 3, 3, DP_ZONED_EBCDIC, DP_OK, "123d"},
      {"leading zeros dropped", z00123.c_str(), 5, 3, DP_ZONED_ASCII, DP_OK, "123c"},
      {"nonzero digit dropped", z10123.c_str(), 5, 3, DP_ZONED_ASCII, DP_TRUNCATED, "123c"},
      {"NUL bytes may lead", nulDigits.c_str(), 5, 3, DP_ZONED_OVERPUNCH, DP_OK, "123c"},
      {"even length keeps the pad zero", "f1f2f3f4c5", 5, 4, DP_ZONED_EBCDIC, DP_TRUNCATED, "02345c"},
      {"empty input is +0", "", 0, 3, DP_ZONED_ASCII, DP_OK, "000c"},
      {"no output only checks", z10123.c_str(), 5, 0, DP_ZONED_ASCII, DP_TRUNCATED, nullptr},
      {"no output, zero input", "f0f0c0", 3, 0, DP_ZONED_EBCDIC, DP_OK, nullptr},
      {"bad digit still packs", z1X3.c_str(), 3, 3, DP_ZONED_ASCII, DP_INVALID, "183c"},
      {"bad overpunch sign", z12Z.c_str(), 3, 3, DP_ZONED_OVERPUNCH, DP_INVALID, "12ac"},
      {"bad ASCII sign zone", z12bang.c_str(), 3, 3, DP_ZONED_ASCII, DP_INVALID, "121c"},
      {"EBCDIC sign zone below 0xA", "f1f273", 3, 3, DP_ZONED_EBCDIC, DP_INVALID, "123c"},
      {"sign digit above 9", "f1f2cb", 3, 3, DP_ZONED_EBCDIC, DP_INVALID, "12bc"},
      {"bad dropped byte", "41f1c2", 3, 2, DP_ZONED_EBCDIC, DP_INVALID | DP_TRUNCATED, "012c"},
      {"unknown convention", "f1f2c3", 3, 3, 3, DP_INVALID, "123c"},
      {"output length 256", "f1", 1, 256, DP_ZONED_EBCDIC, DP_BAD_LENGTH, nullptr},
      {"input length 256", "f1", 256, 1, DP_ZONED_EBCDIC, DP_BAD_LENGTH, nullptr},
  };
  for (const PackCase& c : cases) {
    const std::vector<BYTE> in = fromHex(c.zoned);
    // Where no output is expected, one byte is still supplied; it must keep its 0xEE.
    const size_t outBytes = c.outDigits == 0 || c.outDigits > DP_MAX_DIGITS ? 1 : packedBytes(c.outDigits);
    std::vector<BYTE> out(outBytes, 0xEE);
    EXPECT_EQ(dppack(out.data(), c.outDigits, in.data(), c.inDigits, c.mode), c.code) << c.what;
    EXPECT_EQ(toHex(out), c.packed ? std::string(c.packed) : std::string(2 * outBytes, 'e')) << c.what;
  }
}

struct UnpackCase {
  const char* what;
  const char* packed;
  DWORD inDigits;
  DWORD outDigits;
  DWORD mode;
  int code;
  const char* zoned;  // hexadecimal; nullptr when nothing is written
};

TEST(ZonedDecimal, UnpackExamplesAndBadInput) {
  // S is 0x53, minus 3 in the ASCII convention; L is minus 3 in overpunch.
  const std::string s12S = toHex(bytesOf("12S")), s12L = toHex(bytesOf("12L"));
  const std::string s00123 = toHex(bytesOf("0012C")), s123 = toHex(bytesOf("123"));
  const std::string zeroAscii = toHex(bytesOf("000@")), zeroOver = toHex(bytesOf("00{"));
  // A nibble above 9 is carried into the digit byte: A becomes 0x3A, the colon. The string 12C
  // serves two conventions, since C (0x43) is plus 3 in ASCII as well as in overpunch.
  const std::string s1colon3 = toHex(bytesOf("1:C")), s12C = toHex(bytesOf("12C"));
  // An unknown convention is refused here with nothing written, whereas dppack still packs and
  // reports DP_INVALID. A pad nibble, as the 9 in 90123c read as 4 digits, is neither checked nor
  // counted as a lost digit.
  const UnpackCase cases[] = {
      {"ASCII minus", "123d", 3, 3, DP_ZONED_ASCII, DP_OK, s12S.c_str()},
      {"overpunch minus", "123d", 3, 3, DP_ZONED_OVERPUNCH, DP_OK, s12L.c_str()},
      {"EBCDIC minus", "123d", 3, 3, DP_ZONED_EBCDIC, DP_OK, "f1f2d3"},
      {"longer output gets zero digits", "123c", 3, 5, DP_ZONED_OVERPUNCH, DP_OK, s00123.c_str()},
      {"unsigned sign kept", "123f", 3, 3, DP_ZONED_OVERPUNCH | DP_KEEP_UNSIGNED, DP_OK, s123.c_str()},
      {"unsigned sign as plus", "123f", 3, 3, DP_ZONED_EBCDIC, DP_OK, "f1f2c3"},
      {"nonzero digit dropped", "123c", 3, 2, DP_ZONED_EBCDIC, DP_TRUNCATED, "f2c3"},
      {"empty input is +0", "", 0, 4, DP_ZONED_ASCII, DP_OK, zeroAscii.c_str()},
      {"empty input, overpunch", "", 0, 3, DP_ZONED_OVERPUNCH, DP_OK, zeroOver.c_str()},
      {"no output only checks", "100c", 3, 0, DP_ZONED_ASCII, DP_TRUNCATED, nullptr},
      {"pad nibble not part of the value", "90123c", 4, 4, DP_ZONED_EBCDIC, DP_OK, "f0f1f2c3"},
      {"bad digit nibble still unpacks", "1a3c", 3, 3, DP_ZONED_OVERPUNCH, DP_INVALID, s1colon3.c_str()},
      {"bad sign nibble is plus", "1232", 3, 3, DP_ZONED_ASCII, DP_INVALID, s12C.c_str()},
      {"bad dropped nibble", "f23c", 3, 2, DP_ZONED_EBCDIC, DP_INVALID | DP_TRUNCATED, "f2c3"},
      {"unknown convention", "123c", 3, 3, 3, DP_BAD_LENGTH, nullptr},
      {"output length 256", "1c", 1, 256, DP_ZONED_EBCDIC, DP_BAD_LENGTH, nullptr},
      {"input length 256", "1c", 256, 1, DP_ZONED_EBCDIC, DP_BAD_LENGTH, nullptr},
  };
  for (const UnpackCase& c : cases) {
    const std::vector<BYTE> in = fromHex(c.packed);
    const size_t outBytes = c.outDigits == 0 || c.outDigits > DP_MAX_DIGITS ? 1 : c.outDigits;
    std::vector<BYTE> out(outBytes, 0xEE);
    EXPECT_EQ(dpunpk(out.data(), c.outDigits, in.data(), c.inDigits, c.mode), c.code) << c.what;
    EXPECT_EQ(toHex(out), c.zoned ? std::string(c.zoned) : std::string(2 * outBytes, 'e')) << c.what;
  }
}

TEST(ZonedDecimal, ComparisonExamplesAndBadInput) {
  // Some cases in numbers: 15P is -150 and 12P is -120, so the first is less; F1 D2 is -12 and F1
  // B3 is -13, so the first is greater. Without digit checks, X counts by its low nibble 8, which
  // makes 1X@ equal to 18@, both +180.
  const struct {
    const char* what;
    std::vector<BYTE> a;
    std::vector<BYTE> b;
    DWORD mode;
    int result;
  } cases[] = {
      {"leading zeros do not count", bytesOf("0012@"), bytesOf("12@"), DP_ZONED_ASCII, DP_EQUAL},
      {"minus below plus", bytesOf("12P"), bytesOf("12@"), DP_ZONED_ASCII, DP_LESS},
      {"between negatives the larger magnitude is less", bytesOf("15P"), bytesOf("12P"), DP_ZONED_ASCII, DP_LESS},
      {"plus above minus", bytesOf("001"), bytesOf("9999Y"), DP_ZONED_ASCII, DP_GREATER},
      {"-0 equals +0", bytesOf("00}"), bytesOf("0{"), DP_ZONED_OVERPUNCH, DP_EQUAL},
      {"a longer number with nonzero extra digits is larger", bytesOf("10{"), bytesOf("9I"), DP_ZONED_OVERPUNCH,
       DP_GREATER},
      {"EBCDIC signs", {0xF1, 0xD2}, {0xF1, 0xB3}, DP_ZONED_EBCDIC, DP_GREATER},
      {"bad digit", bytesOf("1X@"), bytesOf("12@"), DP_ZONED_ASCII, DP_INVALID},
      {"bad sign", bytesOf("12@"), bytesOf("12!"), DP_ZONED_ASCII, DP_INVALID},
      {"bad EBCDIC sign digit", {0xF1, 0xCA}, {0xC1}, DP_ZONED_EBCDIC, DP_INVALID},
      {"digits unchecked with 0x100", bytesOf("1X@"), bytesOf("18@"), DP_ZONED_ASCII | DP_NO_VALIDATE, DP_EQUAL},
      {"sign still checked with 0x100", bytesOf("12@"), bytesOf("12!"), DP_ZONED_ASCII | DP_NO_VALIDATE, DP_INVALID},
      {"unknown convention", bytesOf("1"), bytesOf("1"), 3, DP_BAD_LENGTH},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dpczd(c.a.data(), static_cast<DWORD>(c.a.size()), c.b.data(), static_cast<DWORD>(c.b.size()), c.mode),
              c.result)
        << c.what;
  }
  const std::vector<BYTE> one = bytesOf("1@");
  // The zero length is decided before the pointers are looked at: the missing second operand,
  // though given a length of 5, is no error.
  EXPECT_EQ(dpczd(one.data(), 0, nullptr, 5, DP_ZONED_ASCII), DP_EQUAL) << "a zero length compares nothing";
  // The buffer has two bytes, so the length must be refused before any digit is read.
  EXPECT_EQ(dpczd(one.data(), 256, one.data(), 2, DP_ZONED_ASCII), DP_BAD_LENGTH);
  EXPECT_EQ(dpczd(one.data(), 2, nullptr, 2, DP_ZONED_ASCII), DP_BAD_LENGTH);
}

TEST(ZonedDecimal, MissingBufferIsRefused) {
  BYTE packed[2] = {0x12, 0x3C};
  EXPECT_EQ(dppack(nullptr, 3, packed, 2, DP_ZONED_ASCII), DP_BAD_LENGTH);
  EXPECT_EQ(dpunpk(packed, 2, nullptr, 3, DP_ZONED_ASCII), DP_BAD_LENGTH);
  // The refused dpunpk call had this array as its output, so its bytes must be as before.
  EXPECT_EQ(packed[0], 0x12);
  EXPECT_EQ(packed[1], 0x3C);
}

// The result is the last seven digits of the magnitude. DP_TRUNCATED reports a lost digit, and
// also a lost sign: -5 gives 0000005 with that code. The smallest LONG is included because its
// magnitude, 2147483648, does not fit in a LONG.
TEST(BinaryToDecimal, WritesSevenDigits) {
  const struct {
    LONG value;
    const char* text;
    int code;
  } cases[] = {
      {0, "0000000", DP_OK},
      {123, "0000123", DP_OK},
      {9999999, "9999999", DP_OK},
      {10000000, "0000000", DP_TRUNCATED},
      {12345678, "2345678", DP_TRUNCATED},
      {-5, "0000005", DP_TRUNCATED},
      {INT32_MIN, "7483648", DP_TRUNCATED},
  };
  for (const auto& c : cases) {
    // Seven characters leave no room for a terminator, so writing one would overrun the buffer.
    // For the same reason the text is compared by its range, not as a C string.
    std::vector<char> out(7, '#');
    EXPECT_EQ(ZUNbintodec(out.data(), &c.value), c.code) << c.value;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.text) << c.value;
  }
  char out[7];
  const LONG value = 1;
  EXPECT_EQ(ZUNbintodec(nullptr, &value), DP_BAD_LENGTH);
  EXPECT_EQ(ZUNbintodec(out, nullptr), DP_BAD_LENGTH);
}

}  // namespace
