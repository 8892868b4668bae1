// The exported QR Code entries: symbols drawn at 600 dpi and read back by
// two readers, the layout in the rectangle, the size query and bad input.
#include <string>

#include "qr_support.h"

namespace {

using namespace bcodtest;

// The result points into data, so callers pass named strings that live until the draw or size call
// is over. The mode is not checked here, which lets the error test pass 9.
TwoDCodeSegment seg(int mode, const std::string& data) {
  return TwoDCodeSegment{mode, static_cast<LONG>(data.size()), data.data()};
}

// Formats bytes the way ZXingReader prints its Bytes line: two upper-case digits each, separated
// by single spaces.
std::string hexBytes(const std::string& data) {
  std::string out;
  char b[4];
  // The unsigned loop variable matters: a byte such as 0x93 held in a signed char would be widened
  // to a negative int and print as FFFFFF93.
  for (unsigned char c : data) {
    std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
    out += b;
  }
  return out;
}

struct DrawCase {
  // Names the test and its PNG. An automatic case whose data holds kanji must have a name starting
  // with k, since the test picks the expected zbar text by that letter.
  const char* name;
  int mode;  // interface mode
  std::string data;
  int version;
  // 7, 15, 25 and 30 select L, M, Q and H; the level field holds the letter the reader must
  // report.
  int eccPercent;
  char level;
};

class QrReadBack : public ::testing::TestWithParam<DrawCase> {};

TEST_P(QrReadBack, BothReadersGiveTheDataVersionAndLevel) {
  const DrawCase& c = GetParam();
  const int module = c.version >= 25 ? 8 : 12;
  // Symbol, 4 quiet modules on both sides and a margin of 20 units around the rectangle. Version 1
  // gives 29 * 12 + 40 = 388, version 40 gives 185 * 8 + 40 = 1520.
  const int side = (17 + 4 * c.version + 8) * module + 40;
  Canvas canvas(side, side);
  RECT r{20, 20, side - 20, side - 20};
  TwoDCodeParam p{};
  p.dwFlags = TDF_VERSION | TDF_ECC | TDF_MODULE_SIZE;
  p.lVersion = c.version;
  p.lEccPercent = c.eccPercent;
  p.lModuleWidth = p.lModuleHeight = module;
  const TwoDCodeSegment s = seg(c.mode, c.data);
  // Starts at a value other than 0, so the check below shows that a successful call writes the
  // code.
  short error = -1;
  ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s, &p, &error)) << error;
  EXPECT_EQ(error, 0);
  // The black box is the symbol itself: 17 + 4v modules.
  const RECT box = blackBox(canvas);
  // The finder patterns reach the outer edges of the symbol, so the extent of the black pixels is
  // its full width without the quiet zone.
  EXPECT_EQ(box.right - box.left, (17 + 4 * c.version) * module);
  const std::string png = savePng(canvas.dc, std::string("qr_") + c.name);
  // Compares raw bytes, which keeps character set conversion in the reader out of the result.
  EXPECT_EQ(run("ZXingReader -noscale " + png + " | sed -n 's/^Bytes: *//p'"), hexBytes(c.data));
  EXPECT_EQ(run("ZXingReader -noscale " + png + " | sed -n 's/^EC Level: *//p'"), std::string(1, c.level));
  const std::string zbarText = run("zbarimg -q --raw " + png + " 2>/dev/null");
  const bool kanji = c.mode == TDM_KANJI || (c.mode == TDM_AUTO && c.name[0] == 'k');
  if (kanji) {
    const std::string file = qrtest::writeData(c.data, c.name);
    // zbar prints UTF-8 while the kanji data is CP932, so the expected text goes through iconv; it
    // reads a file, which keeps the raw bytes off the command line.
    EXPECT_EQ(zbarText, run("iconv -f CP932 -t UTF-8 " + file));
  } else {
    EXPECT_EQ(zbarText, c.data);
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, QrReadBack,
    ::testing::Values(DrawCase{"numeric_1L", TDM_NUMERIC, "01234567", 1, 7, 'L'},
                      DrawCase{"alnum_2M", TDM_ALPHANUMERIC, "ZUN FORMS-2", 2, 15, 'M'},
                      DrawCase{"byte_7Q", TDM_BYTE, "bytes, with commas\tand tabs", 7, 25, 'Q'},
                      DrawCase{"kanji_10H", TDM_KANJI, repeat("\x93\x5F\x8E\x9A\x88\x9F", 20), 10, 30, 'H'},
                      DrawCase{"auto_25M", TDM_AUTO, repeat("Invoice 2026-12 total 12345678 yen; ", 20), 25, 15, 'M'},
                      DrawCase{"kanji_auto_40L", TDM_AUTO, repeat("\x93\x5F\x8E\x9A 123456 ABC ", 50), 40, 7, 'L'}),
    [](const ::testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

TEST(QrDraw, SeveralExplicitSegmentsReadAsOneText) {
  Canvas canvas(900, 900);
  RECT r{0, 0, 900, 900};
  const std::string digits = "12345", bytes = "AB,c", kanji = "\x93\x5F";
  const TwoDCodeSegment s[3] = {seg(TDM_NUMERIC, digits), seg(TDM_BYTE, bytes), seg(TDM_KANJI, kanji)};
  short error = 0;
  // With no parameters, the call itself has to choose the version, level and module size.
  ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 3, s, nullptr, &error)) << error;
  const std::string png = savePng(canvas.dc, "qr_explicit");
  // Segment boundaries must leave no trace: the bytes are the three inputs joined in call order,
  // 31 32 33 34 35 41 42 2C 63 93 5F.
  EXPECT_EQ(run("ZXingReader -noscale " + png + " | sed -n 's/^Bytes: *//p'"), hexBytes(digits + bytes + kanji));
}

// A 200 x 100 rectangle and version 1: 29 modules across, 3 device units
// each, centred; the black box starts after the 4-module quiet zone.
TEST(QrDraw, LayoutInTheRectangle) {
  struct Case {
    DWORD flags;
    int angle;
    RECT box;
  };
  // The 87-unit square leaves 113 units spare across and 13 down; centring puts 56 and 6 before
  // it, end alignment all of them. Each box then skips 12 units of quiet zone and spans 21 * 3 =
  // 63. Without a quiet zone only 21 modules must fit in the height of 100, so a module grows to 4
  // units and the box to 84.
  const Case cases[] = {
      {0, 0, {100 + 56 + 12, 50 + 6 + 12, 100 + 56 + 12 + 63, 50 + 6 + 12 + 63}},
      {TDF_X_START | TDF_Y_START, 0, {100 + 12, 50 + 12, 100 + 12 + 63, 50 + 12 + 63}},
      {TDF_X_END | TDF_Y_END, 0, {100 + 113 + 12, 50 + 13 + 12, 100 + 113 + 12 + 63, 50 + 13 + 12 + 63}},
      // At 90 degrees the symbol's x axis runs down: start is the top.
      // At 90 degrees the symbol's x axis runs down (start is the top); its
      // y axis runs right to left: 200 - 87 - 56 = 57 from the left.
      {TDF_ANGLE | TDF_X_START, 90, {100 + 57 + 12, 50 + 12, 100 + 57 + 12 + 63, 50 + 12 + 63}},
      {TDF_NO_QUIET_ZONE | TDF_X_START | TDF_Y_START, 0, {100, 50, 100 + 84, 50 + 84}},
  };
  for (const Case& c : cases) {
    Canvas canvas(400, 300);
    PatBlt(canvas.dc, 0, 0, 400, 300, BLACKNESS);
    RECT white{100, 50, 300, 150};
    FillRect(canvas.dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{100, 50, 300, 150};
    TwoDCodeParam p{};
    p.dwFlags = c.flags | TDF_VERSION;
    p.lVersion = 1;
    p.lAngle = c.angle;
    const std::string data = "1";
    const TwoDCodeSegment s = seg(TDM_NUMERIC, data);
    short error = 0;
    ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s, &p, &error)) << error;
    // Only the symbol stays black inside the rectangle (the frame outside
    // is black already), so measure inside it.
    const std::vector<std::uint8_t> map = canvas.blackMap();
    // Starts inside out, so the first black pixel sets all four sides; with nothing drawn it would
    // stay that way and fail the comparisons.
    RECT box{400, 300, 0, 0};
    for (int y = 50; y < 150; ++y)
      for (int x = 100; x < 300; ++x)
        if (map[static_cast<size_t>(y) * 400 + x]) {
          box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
          // Right and bottom are exclusive, as in a RECT, hence the + 1.
          box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    EXPECT_EQ(box.left, c.box.left) << c.flags;
    EXPECT_EQ(box.top, c.box.top) << c.flags;
    EXPECT_EQ(box.right, c.box.right) << c.flags;
    EXPECT_EQ(box.bottom, c.box.bottom) << c.flags;
  }
}

TEST(QrDraw, NoQuietZoneWhitensFourModulesAround) {
  Canvas canvas(300, 300);
  // On a black canvas, white pixels outside the rectangle can only come from the draw call.
  PatBlt(canvas.dc, 0, 0, 300, 300, BLACKNESS);
  RECT r{100, 100, 163, 163};  // exactly 21 modules of 3
  TwoDCodeParam p{};
  p.dwFlags = TDF_NO_QUIET_ZONE;
  const std::string data = "7";
  const TwoDCodeSegment s = seg(TDM_NUMERIC, data);
  short error = 0;
  ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s, &p, &error)) << error;
  const std::vector<std::uint8_t> map = canvas.blackMap();
  // The map is indexed by row * 300 + column. Four modules of 3 units make 12, so row 88 is the
  // last white one above the symbol and row 87 is still black; on the right, columns 174 and 175
  // are the same pair.
  EXPECT_EQ(map[static_cast<size_t>(100 - 12) * 300 + 100], 0);  // 4 modules above: white
  EXPECT_EQ(map[static_cast<size_t>(100 - 13) * 300 + 100], 1);  // beyond: untouched
  EXPECT_EQ(map[static_cast<size_t>(120) * 300 + 163 + 11], 0);
  EXPECT_EQ(map[static_cast<size_t>(120) * 300 + 163 + 12], 1);
}

TEST(QrSize, ModuleSizeQuietZoneAndMapping) {
  Canvas canvas(100, 100);
  // Split into digits and letters this takes 114 + 68 = 182 bits: too many for the 128 of version
  // 1, within the 224 of version 2. A single alphanumeric segment would need 233 and a larger
  // symbol.
  const std::string data = std::string(30, '5') + "ABCDEFGHIJ";  // version 2 at M
  const TwoDCodeSegment s = seg(TDM_AUTO, data);
  TwoDCodeParam p{};
  p.dwFlags = TDF_MODULE_SIZE;
  p.lModuleWidth = p.lModuleHeight = 10;
  int size[2] = {0, 0};
  short error = 0;
  ASSERT_TRUE(FGet2DCodeSize(canvas.dc, TDK_QR_MODEL2, 1, &s, &p, size, &error)) << error;
  // 25 modules and 8 quiet ones, at 10 units each.
  EXPECT_EQ(size[0], 330);
  EXPECT_EQ(size[1], 330);
  // In tenths of a millimetre: the module converts to device units and the
  // 33 modules back, both through the DC's own mapping.
  SetMapMode(canvas.dc, MM_LOMETRIC);
  // Converts a distance as the difference of two points. The absolute values are needed because
  // the y axis points up in this mapping mode.
  POINT module[2] = {{0, 0}, {10, 10}};
  LPtoDP(canvas.dc, module, 2);
  POINT extent[2] = {{0, 0}, {33 * std::abs(module[1].x - module[0].x), 0}};
  DPtoLP(canvas.dc, extent, 2);
  ASSERT_TRUE(FGet2DCodeSize(canvas.dc, TDK_QR_MODEL2, 1, &s, &p, size, &error)) << error;
  EXPECT_EQ(size[0], std::abs(extent[1].x - extent[0].x));
  EXPECT_EQ(size[0], size[1]);
  // The excess over 330 comes from rounding the module to whole dots: at 600 dpi 1 mm is 23.6
  // dots, taken as 24, and 33 * 24 = 792 dots are about 33.5 mm.
  EXPECT_NEAR(size[0], 335, 15);  // 33 mm and a little
  p.dwFlags = TDF_MODULE_SIZE | TDF_ANGLE | TDF_NO_QUIET_ZONE;
  p.lModuleWidth = 2, p.lModuleHeight = 1;
  p.lAngle = 90;
  SetMapMode(canvas.dc, MM_TEXT);
  ASSERT_TRUE(FGet2DCodeSize(canvas.dc, TDK_QR_MODEL2, 1, &s, &p, size, &error)) << error;
  // A quarter turn swaps the sides: 25 modules of height 1 now run across, and 25 of width 2 run
  // down.
  EXPECT_EQ(size[0], 25);
  EXPECT_EQ(size[1], 50);
}

TEST(QrErrors, BadInputGivesItsCode) {
  Canvas canvas(400, 400);
  const std::string data = "123";
  const TwoDCodeSegment one = seg(TDM_NUMERIC, data);
  std::vector<TwoDCodeSegment> many(201, one);
  const TwoDCodeSegment badMode = seg(9, data), autoInMany[2] = {seg(TDM_AUTO, data), one};
  const std::string none, withLetter = "12A";
  const TwoDCodeSegment empty = seg(TDM_NUMERIC, none), letters = seg(TDM_NUMERIC, withLetter);
  // Each is one digit past a limit, 7366 bytes of input and the 7089 digits of version 40 at L, so
  // only the length is wrong.
  const std::string huge(7367, '1'), tooMuch(7090, '1');
  const TwoDCodeSegment hugeSeg = seg(TDM_NUMERIC, huge), tooMuchSeg = seg(TDM_NUMERIC, tooMuch);
  // Copies a and b into several fields at once and leaves the flags to select the ones that count.
  // The cases therefore also rely on unflagged fields being ignored: bigModule carries an angle of
  // 30, yet its expected code is 19, not 16.
  auto param = [](DWORD flags, LONG a, LONG b) {
    TwoDCodeParam p{};
    p.dwFlags = flags;
    p.lVersion = a;
    p.lEccPercent = b;
    p.lAngle = a;
    p.lAppendPosition = a;
    p.lAppendCount = b;
    p.lModuleWidth = p.lModuleHeight = a;
    return p;
  };
  const TwoDCodeParam version0 = param(TDF_VERSION, 0, 15), version41 = param(TDF_VERSION, 41, 15),
                      ecc20 = param(TDF_ECC, 1, 20), angle45 = param(TDF_ANGLE, 45, 0),
                      append3of2 = param(TDF_APPEND, 3, 2), appendMinus5 = param(TDF_APPEND, -5, 4),
                      module0 = param(TDF_MODULE_SIZE, 0, 0), bigModule = param(TDF_MODULE_SIZE, 30, 0),
                      version1 = param(TDF_VERSION, 1, 15);
  struct Case {
    const char* what;
    int kind, count;
    const TwoDCodeSegment* segments;
    const TwoDCodeParam* param;
    // 256 is for an unknown kind, 16 for a bad argument, 17 for data that does not fit and 19 for
    // a symbol larger than the rectangle: 29 modules of 30 units need 870, and there are 400.
    short error;
  };
  const Case cases[] = {{"kind 4", 4, 1, &one, nullptr, 256},
                        {"kind 0", 0, 1, &one, nullptr, 256},
                        {"201 segments", 2, 201, many.data(), nullptr, 16},
                        {"mode 9", 2, 1, &badMode, nullptr, 16},
                        {"automatic among several", 2, 2, autoInMany, nullptr, 16},
                        {"empty segment", 2, 1, &empty, nullptr, 16},
                        {"letters in numeric", 2, 1, &letters, nullptr, 16},
                        {"version 0", 2, 1, &one, &version0, 16},
                        {"version 41", 2, 1, &one, &version41, 16},
                        {"model 1 version 15", 1, 1, &one, &version41, 16},
                        {"ecc 20", 2, 1, &one, &ecc20, 16},
                        {"angle 45", 2, 1, &one, &angle45, 16},
                        {"position 3 of 2", 2, 1, &one, &append3of2, 16},
                        {"position -5", 2, 1, &one, &appendMinus5, 16},
                        {"module 0", 2, 1, &one, &module0, 16},
                        {"more than 7366 bytes", 2, 1, &hugeSeg, nullptr, 17},
                        {"7090 digits", 2, 1, &tooMuchSeg, nullptr, 17},
                        {"does not fit version 1", 2, 1, &tooMuchSeg, &version1, 17},
                        {"module too big", 2, 1, &one, &bigModule, 19}};
  for (const Case& c : cases) {
    RECT r{0, 0, 400, 400};
    // Reset for each case, so a code left by the previous call cannot pass for this one.
    short error = 0;
    EXPECT_FALSE(F2DCodeDraw(canvas.dc, &r, c.kind, c.count, c.segments, c.param, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // All cases above share this canvas, so paint from any refused call would show here.
  EXPECT_EQ(blackBox(canvas).right, 0);  // nothing painted
  RECT r{0, 0, 400, 400};
  // Without a place for the code, the call must still refuse, although the rest of its input is
  // valid.
  EXPECT_FALSE(F2DCodeDraw(canvas.dc, &r, 2, 1, &one, nullptr, nullptr));
  short error = 0;
  EXPECT_FALSE(F2DCodeDraw(canvas.dc, nullptr, 2, 1, &one, nullptr, &error));
  EXPECT_EQ(error, 16);
  int size[2];
  EXPECT_FALSE(FGet2DCodeSize(canvas.dc, 2, 1, &one, nullptr, size, &error));
  EXPECT_EQ(error, 16);  // the size query needs the module size
  // bigModule supplies the module size the query needs, which leaves kind 3 as the only fault; its
  // size does not matter, as no rectangle is involved.
  EXPECT_FALSE(FGet2DCodeSize(canvas.dc, 3, 1, &one, &bigModule, size, &error));
  EXPECT_EQ(error, 256);
  EXPECT_EQ(F2DCodeGetFunc(), 3u);
}

}  // namespace
