// Structured append: a request spread over a series of symbols, read back
// symbol by symbol by ZXingReader and as one text by zbarimg.
#include <string>

#include "qr_support.h"

namespace {

using namespace bcodtest;

// Draws QR structured-append series into memory canvases and compares what the readers find, the
// size of the black area and the error codes with values worked out from the input. Each test
// builds segments and a parameter block, draws, then saves a PNG for the readers or measures the
// pixels. A segment is built from its string's address and length, so the tests keep the strings
// in named variables that outlive the draw calls.
TwoDCodeSegment seg(int mode, const std::string& data) {
  return TwoDCodeSegment{mode, static_cast<LONG>(data.size()), data.data()};
}

// XOR of all bytes of the whole message, not of one symbol's share, so both symbols of a series
// must report the same number.
int parityOf(const std::string& data) {
  int p = 0;
  for (unsigned char c : data) p ^= c;
  return p;
}

std::string structuredAppend(const std::string& png) {
  return run("ZXingReader -noscale " + png + " | sed -n 's/^Structured Append: *//p'");
}

TEST(QrSeries, WholeSeriesLeftToRightReadsAsOneText) {
  const std::string data = "SERIES OF THREE SYMBOLS 0123456789 0123456789 0123456789 ABCDEFGHIJKLMNOP";
  const TwoDCodeSegment s = seg(TDM_AUTO, data);
  TwoDCodeParam p{};
  p.dwFlags = TDF_APPEND | TDF_MODULE_SIZE | TDF_ECC;
  p.lEccPercent = 15;
  // A negative position draws the whole series in one call, here from left to right; a positive
  // one, as in the next test, draws that symbol alone.
  p.lAppendPosition = -3;
  p.lAppendCount = 3;
  p.lModuleWidth = p.lModuleHeight = 8;
  Canvas canvas(2200, 500);
  RECT r{20, 20, 2180, 480};
  short error = 0;
  ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s, &p, &error)) << error;
  const std::string png = savePng(canvas.dc, "qr_series3");
  EXPECT_EQ(zbar(png), data);
  // The three symbols sit 4 modules apart: the black box spans 3n + 8 modules.
  const RECT box = blackBox(canvas);
  const int n = (box.bottom - box.top) / 8;
  EXPECT_EQ(box.right - box.left, (3 * n + 8) * 8);
  int size[2] = {};
  ASSERT_TRUE(FGet2DCodeSize(canvas.dc, TDK_QR_MODEL2, 1, &s, &p, size, &error)) << error;
  // The reported size adds a margin of 4 modules on each side to the black box: with n = 25 the
  // box is 83 modules wide and the size 91, or 728 pixels.
  EXPECT_EQ(size[0], (3 * n + 8 + 8) * 8);
  EXPECT_EQ(size[1], (n + 8) * 8);
}

TEST(QrSeries, EachSymbolCarriesPositionTotalAndParity) {
  const std::string digits = std::string(60, '7'), text = "Explicit Bytes, kanji: ", kanji = "\x93\x5F\x8E\x9A\x93\x5F";
  const TwoDCodeSegment s[3] = {seg(TDM_NUMERIC, digits), seg(TDM_BYTE, text), seg(TDM_KANJI, kanji)};
  // The sixty 7s cancel out, the text gives 0x3E and the kanji bytes 0x14, so the parity is 0x2A
  // and both symbols must show 42.
  const int parity = parityOf(digits + text + kanji);
  std::string merged;
  for (int position = 1; position <= 2; ++position) {
    TwoDCodeParam p{};
    p.dwFlags = TDF_APPEND | TDF_MODULE_SIZE;
    p.lAppendPosition = position;
    p.lAppendCount = 2;
    p.lModuleWidth = p.lModuleHeight = 10;
    Canvas canvas(700, 700);
    RECT r{0, 0, 700, 700};
    short error = 0;
    ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 3, s, &p, &error)) << error;
    const std::string png = savePng(canvas.dc, "qr_part" + std::to_string(position));
    char expected[64];
    std::snprintf(expected, sizeof expected, "symbol %d of 2 (parity/id: '%d')", position, parity);
    EXPECT_EQ(structuredAppend(png), expected);
    // The full data goes into both calls and the library splits it. The added space stands between
    // the two hex lists, as the expected string has a space after every byte.
    merged += run("ZXingReader -noscale " + png + " | sed -n 's/^Bytes: *//p'") + " ";
  }
  std::string hex;
  char b[4];
  for (unsigned char c : digits + text + kanji) std::snprintf(b, sizeof b, "%02X ", c), hex += b;
  EXPECT_EQ(merged, hex);
}

TEST(QrSeries, CountsVersionsAndDirections) {
  const std::string three = "ABC", one = "A";
  TwoDCodeParam p{};
  p.dwFlags = TDF_APPEND;
  p.lAppendPosition = -1;
  p.lAppendCount = 2;
  Canvas canvas(600, 1200);
  RECT r{0, 0, 600, 1200};
  short error = 0;
  const TwoDCodeSegment s3 = seg(TDM_AUTO, three), s1 = seg(TDM_AUTO, one);
  EXPECT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s3, &p, &error)) << error;
  EXPECT_EQ(zbar(savePng(canvas.dc, "qr_series_down")), three);
  // One character cannot be divided over two symbols, while the three of the call before can.
  EXPECT_FALSE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s1, &p, &error));
  EXPECT_EQ(error, 17);
  // A requested version lower than the common one fails; a higher one is
  // written into every symbol.
  const std::string lots(600, '8');
  const TwoDCodeSegment many = seg(TDM_NUMERIC, lots);
  p.dwFlags = TDF_APPEND | TDF_VERSION | TDF_MODULE_SIZE;
  p.lAppendPosition = 1;
  p.lModuleWidth = p.lModuleHeight = 4;
  p.lVersion = 2;
  EXPECT_FALSE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &many, &p, &error));
  EXPECT_EQ(error, 17);
  p.lVersion = 12;
  Canvas big(600, 600);
  RECT rb{0, 0, 600, 600};
  ASSERT_TRUE(F2DCodeDraw(big.dc, &rb, TDK_QR_MODEL2, 1, &many, &p, &error)) << error;
  const RECT box = blackBox(big);
  // A version 12 symbol has 17 + 48 = 65 modules a side, so 260 pixels at 4 pixels a module.
  EXPECT_EQ(box.right - box.left, (17 + 4 * 12) * 4);
}

TEST(QrSeries, RightToLeftPutsSymbolOneAtTheRight) {
  const std::string data = "FIRST HALF 1111111111 SECOND HALF 2222222222";
  const TwoDCodeSegment s = seg(TDM_AUTO, data);
  TwoDCodeParam p{};
  p.dwFlags = TDF_APPEND | TDF_MODULE_SIZE | TDF_X_START;
  p.lAppendPosition = -4;
  p.lAppendCount = 2;
  p.lModuleWidth = p.lModuleHeight = 6;
  Canvas canvas(800, 300);
  RECT r{0, 0, 800, 300};
  short error = 0;
  ASSERT_TRUE(F2DCodeDraw(canvas.dc, &r, TDK_QR_MODEL2, 1, &s, &p, &error)) << error;
  const RECT box = blackBox(canvas);
  const int n = (box.bottom - box.top) / 6;
  // The right half alone: symbol 1.
  Canvas right(400, 300);
  // The copy starts 4 modules before the right-hand symbol, just where the left one ends, so
  // symbol 1 keeps a white margin and the other stays out of the picture.
  BitBlt(right.dc, 0, 0, 400, 300, canvas.dc, box.left + (n + 4) * 6 - 24, 0, SRCCOPY);
  EXPECT_EQ(structuredAppend(savePng(right.dc, "qr_series_right")).rfind("symbol 1 of 2", 0), 0u);
}

}  // namespace
