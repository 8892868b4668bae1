// Zoned decimal conversions: sign table B judged by GnuCOBOL (EBCDIC sign
// convention, trailing overpunch), table A and the unsigned forms against
// the renderings a Python oracle computes from the rules, and the edge
// cases of the readers and writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvmiue/q9tvmiue.h"

namespace {

namespace fs = std::filesystem;

// Checks the exported conversions against two outside judges and against fixed cases. A generated
// COBOL program and a Python oracle each print one line per value, which outputLines collects and
// the tests compare by position, so the order of the values must be the same on both sides. The
// remaining tests state edge cases with their expected results. Working files go to a directory
// named after the process id, which keeps parallel runs apart, and the tests that use it remove it
// at their end.
fs::path workDir() {
  fs::path dir = fs::path(ZUN_TEST_OUT_DIR) / ("zoned_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs a command and returns its output without line ends. If the pipe can't be opened the list is
// empty, which the callers' size checks then report. A non-zero exit status fails the test but
// still returns the lines read.
std::vector<std::string> outputLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return lines;
  // A line longer than 255 characters would arrive as two entries; the renderings compared here
  // are far shorter.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return lines;
}

// Filler that no conversion writes, so positions left untouched can be recognised.
std::string field(int count) { return std::string(size_t(count), '#'); }

std::vector<long> integerValues() {
  std::vector<long> values = {0, 1, -1, 9, -9, 10, -10, 45, -45, 123, -123, 99999, -99999, 10000, -10000};
  // The sweep adds values of both signs with varied last digits; all stay within the five digits
  // of the COBOL field.
  for (long v = -98765; v <= 98765; v += 4111) values.push_back(v);
  return values;
}

std::vector<long> centValues() {
  // Amounts are held as whole cents of at most six digits, matching the four digits and two
  // decimals of the COBOL field.
  std::vector<long> cents = {0, 1, -1, 10, -10, 1250, -1250, 999999, -999999, 12345, -12345, 50, -50};
  for (long c = -987654; c <= 987654; c += 37013) cents.push_back(c);
  return cents;
}

// A COBOL program that displays the zoned bytes of every value: 5 digits
// for the integers, 4 + 2 decimals for the amounts.
std::string cobolProgram(const std::vector<long>& integers, const std::vector<long>& cents) {
  std::ostringstream p;
  // Each number is redefined as text over the same storage, so DISPLAY prints the raw bytes, sign
  // character included, and not an edited number.
  p << "IDENTIFICATION DIVISION.\nPROGRAM-ID. ZONED.\nDATA DIVISION.\nWORKING-STORAGE SECTION.\n"
       "01 N5 PIC S9(5) SIGN TRAILING.\n01 N5X REDEFINES N5 PIC X(5).\n"
       "01 D6 PIC S9(4)V99 SIGN TRAILING.\n01 D6X REDEFINES D6 PIC X(6).\n"
       "PROCEDURE DIVISION.\n";
  for (long v : integers) p << "    MOVE " << v << " TO N5\n    DISPLAY N5X\n";
  for (long c : cents) {
    char amount[32];
    // The sign is printed separately because the whole part may be 0: -50 cents must become
    // "-0.50", and -50 / 100 alone would lose the minus.
    std::snprintf(amount, sizeof amount, "%s%ld.%02ld", c < 0 ? "-" : "", std::labs(c) / 100, std::labs(c) % 100);
    p << "    MOVE " << amount << " TO D6\n    DISPLAY D6X\n";
  }
  p << "    STOP RUN.\n";
  return p.str();
}

TEST(ZonedCobol, TableBMatchesTheEbcdicSignConventionBothWays) {
  const std::vector<long> integers = integerValues();
  const std::vector<long> cents = centValues();
  const fs::path dir = workDir();
  std::ofstream(dir / "zoned.cob") << cobolProgram(integers, cents);
  // The EBCDIC sign option makes the compiled program use the characters of table B.
  const std::string build = std::string(IUE_COBC) + " -x -free -fsign=EBCDIC -o " + (dir / "zoned").string() + " " +
                            (dir / "zoned.cob").string();
  ASSERT_EQ(std::system(build.c_str()), 0) << build;
  const std::vector<std::string> lines = outputLines((dir / "zoned").string());
  // Guards the indexing below, where the integers' lines come first and those of the amounts
  // follow.
  ASSERT_EQ(lines.size(), integers.size() + cents.size());
  for (size_t i = 0; i < integers.size(); ++i) {
    std::string f = field(5);
    ps_longtodec(LONG(integers[i]), 0x801, f.data(), 5);
    EXPECT_EQ(f, lines[i]) << integers[i];
    // Read with 0x800 although written with 0x801: the signed reader sets bit 0 itself and so
    // arrives at table B.
    EXPECT_EQ(ps_dectolong(0x800, lines[i].c_str(), 5), integers[i]) << lines[i];
  }
  for (size_t i = 0; i < cents.size(); ++i) {
    const std::string& expected = lines[integers.size() + i];
    const double amount = double(cents[i]) / 100.0;
    std::string f = field(6);
    ps_doubletodec(amount, 0x801, f.data(), 6, 2);
    EXPECT_EQ(f, expected) << amount;
    EXPECT_NEAR(ps_dectodouble(0x801, expected.c_str(), 6, 2), amount, 1e-9) << expected;
    std::string single = field(6);
    ps_floattodec(float(amount), 0x801, single.data(), 6, 2);
    EXPECT_EQ(single, expected) << amount;
    // The tolerance is wider than for double, since near 9999.99 neighbouring float values lie
    // about 0.001 apart.
    EXPECT_NEAR(ps_dectofloat(0x801, expected.c_str(), 6, 2), float(amount), 1e-2f) << expected;
  }
  fs::remove_all(dir);
}

TEST(ZonedCobol, ExamplesOfTableB) {
  std::string f = field(5);
  ps_longtodec(-123, 0x801, f.data(), 5);
  EXPECT_EQ(f, "0012L");
  ps_longtodec(123, 0x801, f.data(), 5);
  EXPECT_EQ(f, "0012C");
  std::string d = field(6);
  // The scaled value is 1250 and its last digit 0, so the negative sign shows as '}'.
  ps_doubletodec(-12.5, 0x801, d.data(), 6, 2);
  EXPECT_EQ(d, "00125}");
  EXPECT_DOUBLE_EQ(ps_dectodouble(0x801, "00125}", 6, 2), -12.5);
}

// Every integer writer over values, attributes and counts, against the
// oracle's renderings.
TEST(ZonedOracle, IntegerWritersMatchTheRules) {
  struct Writer {
    const char* name;
    int maxDigits;
    int isSigned;
    // One signature for all four writers; the lambdas below narrow the long to each writer's own
    // type.
    void (*write)(long value, WORD attribute, char* field, int count);
  };
  const Writer writers[] = {
      {"ushort", 4, 0, [](long v, WORD a, char* f, int c) { ps_ushorttodec(WORD(v), a, f, c); }},
      {"short", 4, 1, [](long v, WORD a, char* f, int c) { ps_shorttodec(SHORT(v), a, f, c); }},
      {"ulong", 9, 0, [](long v, WORD a, char* f, int c) { ps_ulongtodec(DWORD(v), a, f, c); }},
      {"long", 9, 1, [](long v, WORD a, char* f, int c) { ps_longtodec(LONG(v), a, f, c); }},
  };
  // The list holds attributes that select a table as well as some, such as 0x8801 and 0x0003, that
  // have the sign bit set and select none.
  const WORD attributes[] = {0x0000, 0x0001, 0x0800, 0x0801, 0x8000, 0x8001, 0x8801, 0x0003};
  const long longValues[] = {0, 7, -7, 45, -45, 1234, -1234, 2147483647, -2147483647 - 1, 1234567890, -987654321};
  const long shortValues[] = {0, 7, -7, 45, -45, 1234, -1234, 9999, 32767, -32768};
  // The largest value needs a long of more than 32 bits.
  const long unsignedValues[] = {0, 7, 1234, 65535, 2147483648L, 4294967295L, 1000000000L};
  struct Case {
    const Writer* writer;
    long value;
    WORD attribute;
    int count;
    std::string got;
  };
  std::vector<Case> cases;
  std::ostringstream input;
  for (const Writer& w : writers) {
    std::vector<long> values;
    if (!w.isSigned)
      values.assign(std::begin(unsignedValues), std::end(unsignedValues));
    else if (w.maxDigits == 4)
      values.assign(std::begin(shortValues), std::end(shortValues));
    else
      values.assign(std::begin(longValues), std::end(longValues));
    for (long v : values) {
      // The oracle must be given the same 16 bits that the cast to WORD leaves: 1000000000 becomes
      // 51712.
      if (w.maxDigits == 4 && !w.isSigned) v &= 0xFFFF;
      for (WORD a : attributes) {
        // Count 0 and one above the limit are included to cover the refusals.
        for (int count = 0; count <= w.maxDigits + 1; ++count) {
          // At least one character, so even count 0 passes a real field.
          const std::string untouched = field(count > 0 ? count : 1);
          std::string f = untouched;
          w.write(v, a, f.data(), count);
          // An unchanged field is noted as "-", which lets a refusal be compared as a line of its
          // own.
          cases.push_back({&w, v, a, count, f == untouched ? "-" : f});
          input << "int " << v << ' ' << a << ' ' << count << ' ' << w.maxDigits << ' ' << w.isSigned << '\n';
        }
      }
    }
  }
  const fs::path dir = workDir();
  std::ofstream(dir / "cases.txt") << input.str();
  const std::vector<std::string> expected =
      outputLines(std::string(IUE_PYTHON) + " " + IUE_ORACLE + " < " + (dir / "cases.txt").string());
  // Results are matched by position, so a missing line would shift every later comparison.
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.got, expected[i]) << c.writer->name << " value " << c.value << " attribute " << c.attribute << " count "
                                  << c.count;
  }
  fs::remove_all(dir);
}

TEST(ZonedReaders, TablesAttributesAndLeniency) {
  struct Case {
    const char* text;
    WORD attribute;
    int count;
    LONG signedValue;
    DWORD unsignedValue;
  };
  const Case cases[] = {
      {"0012C", 0x000, 5, 123, 120},       // table A forced by the signed reader; 'C' no digit unsigned
      {"0012L", 0x000, 5, 120, 120},       // 'L' is not in table A
      {"0012L", 0x800, 5, -123, 120},      // table B; the unsigned reader keeps 0x800: no table
      {"004U", 0x000, 4, -45, 40},         // table A negative 5
      {"12345", 0x8000, 5, 12340, 12345},  // signed reader makes 0x8001: table A, '5' not in it
      {"12A4", 0x000, 4, 1200, 1204},      // a non-digit counts as 0; '4' is no table A entry
      {"7", 0x8000, 1, 0, 7},              // one character is the last one
      {"9x", 0x8000, 0, 0, 9},             // count 0 reads the first character only
      {"0012C", 0x8001, 5, 123, 123},      // table A for both readers
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ps_dectolong(c.attribute, c.text, c.count), c.signedValue) << c.text << " " << c.attribute;
    // The short reader must give the same 32-bit value as the long one, so one expected column
    // serves both.
    EXPECT_EQ(ps_dectoshort(c.attribute, c.text, c.count), c.signedValue) << c.text;
    EXPECT_EQ(ps_dectoulong(c.attribute, c.text, c.count), c.unsignedValue) << c.text << " " << c.attribute;
    EXPECT_EQ(ps_dectoushort(c.attribute, c.text, c.count), c.unsignedValue) << c.text;
  }
}

TEST(ZonedDecimals, RefusalsAndUnsignedForms) {
  // Eight characters exceed the limit of seven for single precision.
  EXPECT_EQ(ps_dectofloat(1, "12345678", 8, 2), -1.0f);
  EXPECT_EQ(ps_dectodouble(1, "1234567890123456", 16, 2), -1.0);
  EXPECT_EQ(ps_dectodouble(1, "12", 2, 3), -1.0);
  EXPECT_EQ(ps_dectodouble(1, nullptr, 2, 0), -1.0);
  EXPECT_DOUBLE_EQ(ps_dectodouble(0, "001250", 6, 2), 12.5);
  // 'U' is negative 5 in table A, so the digits 1255 over 100 give -12.55.
  EXPECT_DOUBLE_EQ(ps_dectodouble(1, "00125U", 6, 2), -12.55);  // table A
  EXPECT_DOUBLE_EQ(ps_dectodouble(1, "00125%", 6, 2), 12.5);    // unknown sign: 0, positive
  EXPECT_DOUBLE_EQ(ps_dectodouble(0, "123456789012345", 15, 0), 123456789012345.0);

  std::string f = field(7);
  ps_doubletodec(12.345, 0, f.data(), 7, 2);
  EXPECT_EQ(f, "0001235");  // rounded, no point, no sign
  // The scaled value is 35, and its last digit 5 becomes 'U' for the negative sign.
  ps_doubletodec(-3.5, 1, f.data(), 7, 1);
  EXPECT_EQ(f, "000003U");  // table A
  f = field(8);
  ps_floattodec(1.0f, 0, f.data(), 8, 0);
  EXPECT_EQ(f, field(8));  // above the single-precision limit
  f = field(3);
  ps_doubletodec(1.0, 0, f.data(), 3, 4);
  EXPECT_EQ(f, field(3));  // count below decimals
}

TEST(ZonedWriters, EdgeCasesOfTheUnsignedFormatter) {
  std::string f = field(5);
  // Only the last three digits fit, and the two fillers show that nothing is written past count,
  // not even a terminator.
  ps_ushorttodec(1234, 0x8000, f.data(), 3);
  EXPECT_EQ(f, "234##");
  ps_ushorttodec(7, 0x8000, f.data(), 3);
  EXPECT_EQ(f, "007##");
  f = field(5);
  // Five characters are more than a 16-bit writer accepts, so the field stays as it was.
  ps_ushorttodec(7, 0x8000, f.data(), 5);
  EXPECT_EQ(f, field(5));
  ps_ushorttodec(7, 0x8000, nullptr, 3);  // no field: nothing
  f = field(4);
  // Attribute 0 becomes 1 in the signed writer, so table A applies without being asked for.
  ps_longtodec(-45, 0, f.data(), 4);
  EXPECT_EQ(f, "004U");
  f = field(9);
  ps_ulongtodec(4000000000u, 0x8000, f.data(), 9);
  EXPECT_EQ(f, "000000000");  // 4,000,000,000 keeps its nine low-order digits
  ps_ulongtodec(3123456789u, 0x8000, f.data(), 9);
  EXPECT_EQ(f, "123456789");
}

}  // namespace
