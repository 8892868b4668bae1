// The value checks of destination options and data-record attributes, the
// print position in twips and the association tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_fixture.h"
#include "w32base/w32base.h"

namespace {

// Checks the functions that judge and convert destination settings, mostly by running tables of
// inputs with their expected return codes. Value checks answer 0 or a negative code that tells a
// bad value from a missing file or a folder. Positions are turned into twips and compared with
// results computed independently by a Python script. The remaining tests look up words in an
// association table and map system errors and script states to the engine's codes. No test depends
// on another, and those that write files remove them.
struct CheckCase {
  DWORD type;
  const char* value;
  int result;
};

TEST(PrMACheckParam, AcceptsAndRefusesByCheckType) {
  // Limits are tried on both sides. Copies run from 1 to 999 and may carry one leading exclamation
  // mark, surrounding blanks and quotes. Positions are rounded before the range check: 22.504i
  // becomes 22.50 and passes, 22.51i exceeds 22.5 and fails. One half of a position may be left
  // out, but not both.
  const CheckCase cases[] = {
      {PRMA_CHECK_ARCHIVE_DATE, "20261219", 0},
      {PRMA_CHECK_ARCHIVE_DATE, "2026121", -2},
      {PRMA_CHECK_ARCHIVE_DATE, "2026121x", -2},
      {PRMA_CHECK_HOLD_TIME, "2359", 0},
      {PRMA_CHECK_HOLD_TIME, "2460", -2},
      {PRMA_CHECK_HOLD_TIME, "0060", -2},
      {PRMA_CHECK_HOLD_TIME, "1230999", 0},
      {PRMA_CHECK_HOLD_TIME, "123099", -2},
      {PRMA_CHECK_COPIES, "!12", 0},
      {PRMA_CHECK_COPIES, "1000", -2},
      {PRMA_CHECK_COPIES, "0", -2},
      {PRMA_CHECK_COPIES, " \"999\" ", 0},
      {PRMA_CHECK_COPIES, "!!3", -2},
      {PRMA_CHECK_COPIES, "+3", -2},
      {PRMA_CHECK_TWO_PARTS, "a,b", 0},
      {PRMA_CHECK_TWO_PARTS, "a,b,c", -2},
      {PRMA_CHECK_THREE_PARTS, "a,,c", 0},
      {PRMA_CHECK_THREE_PARTS, "a,b,c,d", -2},
      {PRMA_CHECK_PDF_EMBED, "font+vud", 0},
      {PRMA_CHECK_PDF_EMBED, "FONT+ALL", -2},
      {PRMA_CHECK_PRINT_BIN, "h2", 0},
      {PRMA_CHECK_PRINT_BIN, "H5", -2},
      {PRMA_CHECK_NUMBER_9999, "0", 0},
      {PRMA_CHECK_NUMBER_9999, "10000", -2},
      {PRMA_CHECK_NUMBER_9999, "99999999999999999999", -2},
      {PRMA_CHECK_YES_NO, "yes", 0},
      {PRMA_CHECK_YES_NO, "Y", -2},
      {PRMA_CHECK_ARCHIVE_SEARCH, "Folder", 0},
      {PRMA_CHECK_ARCHIVE_SEARCH, "FILE", -2},
      {PRMA_CHECK_ARCHIVE_MAIL, "entry", 0},
      {PRMA_CHECK_ARCHIVE_MAIL, "YES", -2},
      {PRMA_CHECK_NOT_EMPTY, "a", 0},
      {PRMA_CHECK_NOT_EMPTY, ",a", -2},
      {PRMA_CHECK_NOT_EMPTY, "\"\"", -2},
      {PRMA_CHECK_ARCHIVE_TIME, "0000", 0},
      {PRMA_CHECK_ARCHIVE_TIME, "2400", -2},
      {PRMA_CHECK_NUMBER_99, "99", 0},
      {PRMA_CHECK_NUMBER_99, "0", -2},
      {PRMA_CHECK_PRINT_SIDE, "bothfollow", 0},
      {PRMA_CHECK_PRINT_SIDE, "DOUBLE", -2},
      {PRMA_CHECK_OUTPUT_SCALE, "lt", 0},
      {PRMA_CHECK_OUTPUT_SCALE, "A2", -2},
      {PRMA_CHECK_POSITION, "10.5m,2i", 0},
      {PRMA_CHECK_POSITION, ",", -2},
      {PRMA_CHECK_POSITION, ",3i", 0},
      {PRMA_CHECK_POSITION, "1000m,1i", -2},
      {PRMA_CHECK_POSITION, "1i,2", -2},
      {PRMA_CHECK_POSITION, "22.51i,0i", -2},
      {PRMA_CHECK_POSITION, "22.504i,571.54m", 0},
      {0x1C0000, "A4", -2},
      {0x1C0000, "", -2},
      {0x70000, "1", -2},
  };
  for (const CheckCase& c : cases)
    EXPECT_EQ(PrMACheckParam(c.type, c.value), c.result) << std::hex << c.type << " " << c.value;
  EXPECT_EQ(PrMACheckParam(PRMA_CHECK_TEXT_64, std::string(64, 'x').c_str()), 0);
  EXPECT_EQ(PrMACheckParam(PRMA_CHECK_TEXT_64, std::string(65, 'x').c_str()), -2);
  EXPECT_EQ(PrMACheckParam(PRMA_CHECK_COPIES, nullptr), -2);
}

TEST(PrMACheckParam, FilesMustExistAndOpen) {
  const std::string file = zun1test::writeTempFile("prma_check_file.txt", "x\n");
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  // For these types the value is a file name, with or without quotes. A missing file gives -6 and
  // a folder -4, so the two can be told apart.
  for (DWORD type : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x60000u}) {
    EXPECT_EQ(PrMACheckParam(type, file.c_str()), 0);
    EXPECT_EQ(PrMACheckParam(type, ("\"" + file + "\"").c_str()), 0);
    EXPECT_EQ(PrMACheckParam(type, (file + "-missing").c_str()), -6);
    EXPECT_EQ(PrMACheckParam(type, folder), -4);
  }
  DeleteFileA(file.c_str());
}

TEST(PrMACheckAttribute, KindsAndCodes) {
  // A bad value gives -11 here where PrMACheckParam gives -2; -2 is left for a null value or a
  // check type this function does not take. An empty value passes, and type 0 accepts any text.
  const CheckCase cases[] = {{PRMA_CHECK_PRINT_BIN, "cf", 0},    {PRMA_CHECK_PRINT_BIN, "XX", -11},
                             {PRMA_CHECK_NUMBER_999, "999", 0},  {PRMA_CHECK_NUMBER_999, "1000", -11},
                             {PRMA_CHECK_PRINT_SIDE, "BOTH", 0}, {PRMA_CHECK_PRINT_SIDE, "DOUBLE", -11},
                             {PRMA_CHECK_COPIES, "1", -2},       {0, "anything", 0},
                             {PRMA_CHECK_PRINT_BIN, "", 0}};
  for (const CheckCase& c : cases) EXPECT_EQ(PrMACheckAttribute(c.type, c.value), c.result) << c.value;
  EXPECT_EQ(PrMACheckAttribute(PRMA_CHECK_PRINT_BIN, nullptr), -2);
  WORD copies = 0;
  EXPECT_EQ(PrMAGetDolmCopyG("\"12\"", &copies), 0);
  EXPECT_EQ(copies, 12);
  EXPECT_EQ(PrMAGetDolmCopyG("1000", &copies), -2);
  // Unlike the copies check of PrMACheckParam, this conversion refuses a leading exclamation mark.
  EXPECT_EQ(PrMAGetDolmCopyG("!3", &copies), -2);
}

TEST(SubPrSetAtPos, EdgeCases) {
  long x = -1, y = -1;
  EXPECT_EQ(SubPrSetAtPos("10.5m,2i", &x, &y), 0);
  // 10.5 mm is 10.5 * 1440 / 25.4 = 595.28 twips, rounded to 595.
  EXPECT_EQ(x, 595);
  EXPECT_EQ(y, 2880);
  EXPECT_EQ(SubPrSetAtPos("  ,1.2345i  ", &x, &y), 0);  // the fourth decimal is ignored
  // The left-out half is set to 0; x does not keep the 595 of the call before.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1771);  // 1.23 inches
  // Blanks around the whole text are accepted, but not one before the comma, and 0012i is refused
  // although 12 inches is within range.
  for (const char* bad : {",", "1i", "1i,2i,", "1x,1i", "1.i2,1i", "a1i,1i", "1i ,1i", "0012i,1i"})
    EXPECT_EQ(SubPrSetAtPos(bad, &x, &y), -1) << bad;
}

// Python's decimal module, rounding half up, judges the two roundings.
TEST(SubPrSetAtPos, TwipsMatchDecimalRounding) {
  std::vector<std::string> values;
  // Odd numbers give inches with a whole part up to 22, even ones millimetres below 600, so some
  // values lie past the limits: i = 16 gives 592.704m, which must be refused.
  for (int i = 0; i < 400; ++i) {
    const int whole = (i * 37) % 600;
    const int fraction = (i * 7919) % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d%c", i % 2 ? whole % 23 : whole, fraction, i % 2 ? 'i' : 'm');
    values.emplace_back(text);
  }
  std::ostringstream script;
  // Rounding happens twice, first to 0.01 inch or 0.1 mm and then to whole twips. For i = 1 the
  // text 14.919i becomes 14.92, and 14.92 * 1440 = 21484.8 gives 21485. A value out of range
  // prints -1.
  script << "from decimal import Decimal as D, ROUND_HALF_UP as H\n"
            "import sys\n"
            "for v in sys.stdin.read().split():\n"
            "  n, u = D(v[:-1]), v[-1]\n"
            "  if u == 'i':\n"
            "    r = n.quantize(D('0.01'), H); t = r * 1440 if r <= D('22.5') else None\n"
            "  else:\n"
            "    r = n.quantize(D('0.1'), H); t = r * 1440 / D('25.4') if r <= D('571.5') else None\n"
            "  print(-1 if t is None else int(t.quantize(D(1), H)))\n";
  const std::filesystem::path folder = "/tmp";
  // The process number in the names keeps test programs running at the same time from overwriting
  // each other's files.
  const std::string input = (folder / ("prma_positions_" + std::to_string(getpid()) + ".txt")).string();
  const std::string program = (folder / ("prma_positions_" + std::to_string(getpid()) + ".py")).string();
  {
    // Both streams close at the end of this block, which flushes them before python3 reads the
    // files.
    std::ofstream in(input), code(program);
    for (const std::string& v : values) in << v << "\n";
    code << script.str();
  }
  FILE* pipe = popen(("python3 '" + program + "' < '" + input + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (const std::string& v : values) {
    long expected = 0;
    // The script prints one number per value in input order, so each read belongs to v; a script
    // that fails early stops the test here.
    ASSERT_EQ(fscanf(pipe, "%ld", &expected), 1) << v;
    long x = -1, y = -1;
    // The added comma leaves the second half empty, so only x is compared.
    const int result = SubPrSetAtPos((v + ",").c_str(), &x, &y);
    if (expected < 0) {
      EXPECT_EQ(result, -1) << v;
    } else {
      EXPECT_EQ(result, 0) << v;
      EXPECT_EQ(x, expected) << v;
    }
  }
  pclose(pipe);
  std::filesystem::remove(input);
  std::filesystem::remove(program);
}

TEST(PrAssocStrGetData, Lookups) {
  const PrAssocStr* row = PrAssocStrGetData(PrMACmpctTypeNumAssocTable, 5, "4v", 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->dwValue, 4u);
  // A last argument of 1 makes the comparison case-sensitive, so 4v no longer matches.
  EXPECT_EQ(PrAssocStrGetData(PrMACmpctTypeNumAssocTable, 5, "4v", 1), nullptr);
  // A null key is a valid search: it finds the row whose own text is null, with the value 1.
  row = PrAssocStrGetData(PrMACmpctTypeNumAssocTable, 5, nullptr, 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->pStr, nullptr);
  EXPECT_EQ(row->dwValue, 1u);
  EXPECT_EQ(PrAssocStrGetData(PrMACmpctTypeNumAssocTable, 5, "3E", 0), nullptr);
  EXPECT_EQ(PrAssocStrGetData(PrMACmpctTypeNumAssocTable, 0, "NO", 0), nullptr);
  EXPECT_EQ(PrAssocStrGetData(nullptr, 5, "NO", 0), nullptr);
  EXPECT_EQ(PrAssocStrGetData(PrMACmpctTypeNumAssocTable, 2, "4H", 0), nullptr);  // beyond the count
}

TEST(DestinationCodes, WindowsErrorsAndScriptStates) {
  const struct {
    DWORD error;
    int code;
  } errors[] = {{8, -1}, {1130, -1}, {4, -8},  {1721, -8}, {2, -6}, {3, -6},
                {5, -9}, {32, -5},   {39, -7}, {112, -7},  {87, -4}};
  for (const auto& e : errors) EXPECT_EQ(PrMAWin32ErrorCode(e.error), e.code) << e.error;
  const int states[][2] = {{1, -4}, {2, -5}, {4, -6}, {7, -1}, {8, -8}, {17, -7}, {18, -9}, {12, -2}};
  for (const auto& s : states) EXPECT_EQ(PrMAScriptStateCode(s[0]), s[1]) << s[0];
  // Codes 0 and -2 share the base number and -1 takes the next one. From -3 down the offset is the
  // code's size less one: -11 gives 0x57C + 10 = 0x586.
  EXPECT_EQ(dwInternalErrorLogMsgNo(0), 0xC401057Cu);
  EXPECT_EQ(dwInternalErrorLogMsgNo(-2), 0xC401057Cu);
  EXPECT_EQ(dwInternalErrorLogMsgNo(-1), 0xC401057Du);
  EXPECT_EQ(dwInternalErrorLogMsgNo(-3), 0xC401057Eu);
  EXPECT_EQ(dwInternalErrorLogMsgNo(-4), 0xC401057Fu);
  EXPECT_EQ(dwInternalErrorLogMsgNo(-11), 0xC4010586u);
}

}  // namespace
