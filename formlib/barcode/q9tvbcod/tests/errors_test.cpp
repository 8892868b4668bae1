// Bad input: every entry's parameter checks and the handlers' refusals of
// data, lengths, sizes and rectangles give their error codes, draw nothing
// and leave the caller's rectangle and parameter block as they were.
#include <cstring>
#include <string>

#include "test_support.h"
#include "w32base/testapi.h"

namespace {

using namespace bcodtest;

// Feeds the drawing, size and information entries arguments that break a rule, largely from tables
// whose rows pair the input with the code expected back. The loops build a fresh canvas for each
// row, so ink from one case cannot reach the next, and hand the entry local copies of the row's
// rectangle and parameters. The return value and code are then compared, and allWhite scans the
// pixels where a refusal must leave no ink. A few accepted calls sit beside the refusals to pin
// down where a limit lies.
struct BadCase {
  const char* what;
  DWORD type;
  std::string data;
  DWORD flags;
  short expected;
  // Rows that stop before these members leave them zero, which is a test in itself when the
  // matching flag is set: the Code 39 gap row sets BCF_GAP and relies on the gap being 0.
  LONG moduleWidth = 0;
  LONG gap = 0;
  WORD ratio = 0;
  LONG barHeight = 0;
  // Spans 2200 by 500 inside the 2400 by 700 canvas. Only the empty rectangle row replaces it.
  RECT rect{100, 100, 2300, 600};
};

bool allWhite(const Canvas& c) {
  for (std::uint8_t b : c.blackMap())
    if (b) return false;
  return true;
}

TEST(BadInput, DrawRefusesWithItsCodeAndDrawsNothing) {
  // Makes 43 digits, 2 + 41. The rows vary one thing at a time: adding "11" gives 45 digits, while
  // cutting to 42 and adding "A" keeps the length at 43, so that the letter is the only fault.
  const std::string ai91 = "91" + std::string(41, '1');
  const BadCase cases[] = {
      {"empty data", BCT_EAN, "", 0, BCE_PARAM},
      {"unknown type", 0x40, "123", 0, BCE_PARAM},
      {"two bits", 0x30, "123", 0, BCE_PARAM},
      {"the add-on type", BCT_ADDON, "12", 0, BCE_PARAM},
      {"EAN letter", BCT_EAN, "490123456789X", 0, BCE_CHAR},
      {"EAN 11 digits", BCT_EAN, "49012345678", 0, BCE_LENGTH},
      {"EAN 12 digits without add", BCT_EAN, "490123456789", 0, BCE_LENGTH},
      {"EAN wrong check", BCT_EAN, "4901234567890", BCF_VERIFY_CHECK, BCE_CHECK},
      {"UPC-A with UPC-E length", BCT_UPCA, "0421001", 0, BCE_LENGTH},
      {"UPC-E with UPC-A length", BCT_UPCE, "036000291452", 0, BCE_LENGTH},
      {"EAN module width 0", BCT_EAN, "4901234567894", BCF_MODULE_WIDTH, BCE_PARAM, 0},
      {"EAN negative bar height", BCT_EAN, "4901234567894", BCF_BAR_HEIGHT, BCE_PARAM, 0, 0, 0, -1},
      {"Code 39 lower case", BCT_CODE39, "abc", 0, BCE_CHAR},
      {"Code 39 gap 0", BCT_CODE39, "ABC", BCF_GAP, BCE_PARAM},
      {"Code 39 wrong check", BCT_CODE39, "ABCY", BCF_START_STOP | BCF_VERIFY_CHECK, BCE_CHECK},
      {"Code 39 ratio 0", BCT_CODE39, "ABC", BCF_RATIO, BCE_PARAM, 0, 0, 0x0000},
      {"NW-7 hash", BCT_NW7, "A12#4B", 0, BCE_CHAR},
      {"NW-7 wrong check", BCT_NW7, "A12346B", BCF_VERIFY_CHECK, BCE_CHECK},
      {"Code 128 byte 0x80", BCT_CODE128, "AB\x80", 0, BCE_CHAR},
      {"Code 128 wrong check", BCT_CODE128, "AB1235", BCF_VERIFY_CHECK, BCE_CHECK},
      {"GS1 AI 01 short", BCT_GS1_128,
       "\xF0"
       "010491234512345",
       0, BCE_NO_AI91},
      {"GS1 byte 0xF5", BCT_GS1_128,
       "\xF0"
       "10A\xF5",
       0, BCE_CHAR},
      {"AI 91 form with 90", BCT_GS1_128_AI91, "90" + std::string(41, '1'), 0, BCE_NO_AI91},
      {"AI 91 form 45 digits", BCT_GS1_128_AI91, ai91 + "11", 0, BCE_LENGTH},
      {"AI 91 form letter", BCT_GS1_128_AI91, ai91.substr(0, 42) + "A", 0, BCE_CHAR},
      {"AI 91 form over 60 mm", BCT_GS1_128_AI91, ai91, BCF_MODULE_WIDTH, BCE_SIZE_RANGE, 6},
      {"AI 91 form empty rectangle", BCT_GS1_128_AI91, ai91, 0, BCE_SIZE_RANGE, 0, 0, 0, 0, RECT{100, 100, 100, 600}},
      {"ITF letter", BCT_ITF, "12A4", 0, BCE_CHAR},
      {"ITF odd with replace", BCT_ITF, "123", BCF_REPLACE_CHECK, BCE_LENGTH},
      {"ITF wrong check", BCT_ITF, "12345671", BCF_VERIFY_CHECK, BCE_CHECK},
      {"ITF-14 ten digits", BCT_ITF14, "1234567890", 0, BCE_LENGTH},
      {"ITF-6 four digits", BCT_ITF6, "1234", 0, BCE_LENGTH},
      {"ITF ratio 0x0100", BCT_ITF, "1234", BCF_RATIO, BCE_PARAM, 0, 0, 0x0100},
      {"Industrial letter", BCT_INDUSTRIAL25, "12X", 0, BCE_CHAR},
      {"Industrial wrong check", BCT_INDUSTRIAL25, "987651", BCF_VERIFY_CHECK, BCE_CHECK},
      {"Code 39 DI without identifier", BCT_CODE39_DI, "P12345", 0, BCE_CHAR},
      {"Code 39 DI text form control byte", BCT_CODE39_DI_TEXT, "1P\x01", 0, BCE_CHAR},
  };
  for (const BadCase& c : cases) {
    Canvas canvas(2400, 700);
    // The call gets a copy because a successful draw writes the box it used back into the
    // rectangle; c.rect stays as the reference for the comparison below.
    RECT r = c.rect;
    BarCodeParam p{};
    p.dwFlags = c.flags;
    p.lModuleWidth = c.moduleWidth;
    p.lGap = c.gap;
    p.wRatio = c.ratio;
    p.lBarHeight = c.barHeight;
    // Must be taken after the last field is filled in, or the later comparison would report the
    // test's own assignments as changes.
    const BarCodeParam before = p;
    short error = 0;
    // This entry takes the byte count separately, so the empty row arrives as a valid pointer with
    // length 0, not as a null pointer.
    EXPECT_FALSE(FBarCodeDrawEx(canvas.dc, &r, c.type, c.data.data(), static_cast<int>(c.data.size()), &p, &error))
        << c.what;
    EXPECT_EQ(error, c.expected) << c.what;
    EXPECT_TRUE(allWhite(canvas)) << c.what;
    EXPECT_TRUE(std::memcmp(&r, &c.rect, sizeof r) == 0) << c.what;
    EXPECT_TRUE(std::memcmp(&p, &before, sizeof p) == 0) << c.what;
  }
}

// One argument is null at a time and the others stay usable, so a refusal can be traced to that
// argument.
TEST(BadInput, NullArgumentsOfTheLinearEntries) {
  Canvas canvas(400, 200);
  RECT r{0, 0, 400, 200};
  short e = 0;
  EXPECT_FALSE(FBarCodeDraw(nullptr, &r, 1, "4901234567894", nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  // The next call expects the same code, so without this reset a stale BCE_PARAM would satisfy its
  // check.
  e = 0;
  EXPECT_FALSE(FBarCodeDraw(canvas.dc, nullptr, 1, "4901234567894", nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  e = 0;
  EXPECT_FALSE(FBarCodeDraw(canvas.dc, &r, 1, nullptr, nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  // The data is 11 digits long, so the call fails and has a code to report but nowhere to write
  // it; it must still return FALSE.
  EXPECT_FALSE(FBarCodeDraw(canvas.dc, &r, 1, "49012345678", nullptr, nullptr));  // no error variable
  e = 0;
  EXPECT_FALSE(FMultiBarCodeDraw(canvas.dc, &r, 1, nullptr, nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  e = 0;
  EXPECT_FALSE(FGetBarCodeInfo(canvas.dc, 1, nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
}

// A query needs a parameter block with BCF_MODULE_WIDTH set: the zeroed block and the null one are
// both refused before the width of 3 is supplied.
TEST(BadInput, SizeQueries) {
  Canvas canvas(8, 8);
  BarCodeParam p{};
  short e = 0;
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", &p, &e), 0);
  EXPECT_EQ(e, BCE_PARAM);
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", nullptr, &e), 0);
  EXPECT_EQ(e, BCE_PARAM);
  p.dwFlags = BCF_MODULE_WIDTH;
  p.lModuleWidth = 3;
  // Empty data gives BCE_LENGTH here, whereas the draw table expects BCE_PARAM for it.
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "", &p, &e), 0);
  EXPECT_EQ(e, BCE_LENGTH);
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "49012345678", &p, &e), 0);
  EXPECT_EQ(e, BCE_LENGTH);
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 0x40, "123", &p, &e), 0);
  EXPECT_EQ(e, BCE_PARAM);
  // 113 modules of 3 units make 339.
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", &p, &e), 339);  // 106 + 7 modules
  // Added to the flags so that the module width stays in force. The 18 quiet zone modules, 11 left
  // and 7 right, drop out: 339 - 54 = 285.
  p.dwFlags |= BCF_QUIET_OUTSIDE;
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", &p, &e), 285);  // 95 modules
  // The info entry has no data to measure.
  BarCodeParam info{};
  EXPECT_FALSE(FGetBarCodeInfo(canvas.dc, BCT_CODE128, &info, &e));
  EXPECT_EQ(e, BCE_LENGTH);
}

TEST(BadInput, MemoryFailureIsErrorOne) {
  for (const char* fn : {"GlobalAlloc", "GlobalLock"}) {
    Canvas canvas(2400, 700);
    RECT r{100, 100, 2300, 600};
    short e = 0;
    // Armed only once the canvas exists, so that the failure falls on the draw call and not on the
    // test's own setup.
    ZunTestFailCall(fn, 1, 8);
    EXPECT_FALSE(FBarCodeDraw(canvas.dc, &r, BCT_EAN, "4901234567894", nullptr, &e)) << fn;
    // Comes before the pixels are read, so that allWhite works with normal allocation. The check
    // above is an EXPECT and does not leave the function, so this line is reached even when it
    // fails.
    ZunTestClearFailures();
    EXPECT_EQ(e, BCE_MEMORY) << fn;
    EXPECT_TRUE(allWhite(canvas)) << fn;
  }
}

// Main and add-on digits travel in one string. "49012345678941X" has 15 characters, a well-formed
// 13 + 2, so the X is its only fault.
TEST(BadInput, AddOnPairs) {
  struct PairCase {
    DWORD type;
    const char* data;
    short expected;
  } cases[] = {
      {BCT_EAN_ADDON_MAIN13, "4901234567894123", BCE_LENGTH},  // 13 + 3
      {BCT_CODE39, "ABC", BCE_PARAM},
      {BCT_EAN_ADDON_MAIN13, "49012345678941X", BCE_CHAR},
  };
  for (const PairCase& c : cases) {
    Canvas canvas(3000, 700);
    RECT r{100, 100, 2900, 600};
    short e = 0;
    EXPECT_FALSE(FMultiBarCodeDraw(canvas.dc, &r, c.type, c.data, nullptr, &e)) << c.data;
    EXPECT_EQ(e, c.expected) << c.data;
  }
}

struct UspCase {
  const char* what;
  // Also selects the entry to call; pattern is used only when this is null.
  const char* digits;  // POSTNET; null: FIM
  int pattern;
  UspBarCodeParam param;
  RECT rect;
  short expected;
};

TEST(BadInput, PostnetAndFim) {
  const RECT wide{50, 50, 1850, 350};
  // The inch values in the labels follow from 600 units to the inch: 18 / 600 = 0.030, 42 / 600 =
  // 0.070 and 420 / 600 = 0.7. The 420 unit bar is also taller than the 300 unit rectangle, yet
  // the range code is the one expected.
  const UspCase cases[] = {
      {"4 digits", "1234", 0, {0x88000000u, 0, 0, 0, 0}, wide, BCE_LENGTH},
      {"6 digits", "123456", 0, {0x88000000u, 0, 0, 0, 0}, wide, BCE_LENGTH},
      {"letter", "1234A", 0, {0x88000000u, 0, 0, 0, 0}, wide, BCE_CHAR},
      {"bad alignment", "12345", 0, {0x30000000u, 0, 0, 0, 0}, wide, BCE_PARAM},
      {"one pixel short", "12345", 0, {0x88000000u, 0, 0, 0, 0}, RECT{0, 0, 847, 200}, BCE_RECT_SMALL},
      // Sizes given in logical units (state 1) are tested against their ranges.
      {"bar width 0.030 inch", "12345", 0, {0x88001000u, 18, 0, 0, 0}, wide, BCE_SIZE_RANGE},
      {"short bar 0.070 inch", "12345", 0, {0x88000001u, 0, 0, 0, 42}, wide, BCE_SIZE_RANGE},
      {"FIM pattern 4", nullptr, 4, {0x80000000u, 0, 0, 0, 0}, wide, BCE_PARAM},
      {"FIM pattern 0", nullptr, 0, {0x80000000u, 0, 0, 0, 0}, wide, BCE_PARAM},
      {"FIM too small", nullptr, 1, {0x80000000u, 0, 0, 0, 0}, RECT{0, 0, 300, 600}, BCE_RECT_SMALL},
      {"FIM bar height 0.7 inch", nullptr, 1, {0x80000010u, 0, 0, 420, 0}, wide, BCE_SIZE_RANGE},
  };
  for (const UspCase& c : cases) {
    Canvas canvas(1900, 700);
    RECT r = c.rect;
    UspBarCodeParam p = c.param;
    short e = 0;
    const BOOL ok =
        c.digits ? FUspBarCodeDrawEx(canvas.dc, &r, c.digits, &p, &e) : FFIMDrawEx(canvas.dc, &r, c.pattern, &p, &e);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(e, c.expected) << c.what;
    if (c.expected != BCE_CHAR) {
      EXPECT_TRUE(allWhite(canvas)) << c.what;  // a non-digit leaves the cleared area
    }
  }
  // The extent check adds one: a rectangle one pixel narrower than the
  // symbol passes.
  Canvas canvas(1900, 700);
  // With a symbol 849 wide, 848 + 1 is just enough, while the 847 of the table's "one pixel short"
  // row reaches only 848 and is refused.
  RECT r{0, 0, 848, 200};
  short e = 0;
  EXPECT_TRUE(FUspBarCodeDraw(canvas.dc, &r, "12345", nullptr, &e)) << e;
  int size[2];
  // Takes a digit count instead of the digits; 7 is refused just as the strings of 4 and 6 digits
  // are.
  EXPECT_FALSE(FGetUspBarCodeSize(canvas.dc, 7, size, nullptr, &e));
  EXPECT_EQ(e, BCE_LENGTH);
  EXPECT_FALSE(FGetFIMSize(canvas.dc, nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
}

}  // namespace
