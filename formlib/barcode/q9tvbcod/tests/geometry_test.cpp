// The geometry of drawn symbols: size queries against the pixels actually
// drawn, rotation, pen and brush forms, bearer frames and mapping modes.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace bcodtest;

struct SymbolCase {
  const char* name;
  DWORD type;
  const char* data;
  DWORD flags;
  int moduleWidth;
};

const SymbolCase kSymbols[] = {
    {"ean13", BCT_EAN, "4901234567894", 0, 4},
    {"ean8", BCT_EAN, "45123450", 0, 4},
    {"upca", BCT_UPCA, "036000291452", 0, 4},
    {"upce", BCT_UPCE, "0421001", 0, 4},
    {"code39", BCT_CODE39, "*ABC-123*", 0, 3},
    {"nw7", BCT_NW7, "A1234B", 0, 3},
    {"code128", BCT_CODE128, "Zun-1234567abc", BCF_ADD_CHECK, 3},
    {"gs1_128", BCT_GS1_128,
     "\xF0"
     "0104912345123459\xF0"
     "10ABC",
     BCF_ADD_CHECK, 3},
    {"itf", BCT_ITF, "12345670", 0, 3},
    {"itf14", BCT_ITF14, "14567890123453", 0, 3},
    {"industrial", BCT_INDUSTRIAL25, "1234", 0, 3},
    {"code39_di", BCT_CODE39_DI, "1PA12345", 0, 3},
    {"code39_di_text", BCT_CODE39_DI_TEXT, "3N1 ABC GHI", 0, 3},
};

// Draws a symbol into a fresh canvas and returns the error (0 drawn).
short drawInto(Canvas& canvas, RECT r, const SymbolCase& c, DWORD extraFlags, long angle = 0, RECT* out = nullptr) {
  BarCodeParam p{};
  p.dwFlags = c.flags | extraFlags | (angle ? BCF_ANGLE : 0);
  p.lAngle = angle;
  if (c.moduleWidth) {
    p.dwFlags |= BCF_MODULE_WIDTH;
    p.lModuleWidth = c.moduleWidth;
  }
  short error = 0;
  const BOOL ok = FBarCodeDraw(canvas.dc, &r, c.type, c.data, &p, &error);
  if (out) *out = r;
  return ok ? 0 : error;
}

int sizeQuery(const Canvas& canvas, const SymbolCase& c, DWORD extraFlags) {
  BarCodeParam p{};
  p.dwFlags = c.flags | extraFlags | BCF_MODULE_WIDTH;
  p.lModuleWidth = c.moduleWidth;
  short error = 0;
  const int size = FGetBarCodeSize(canvas.dc, c.type, c.data, &p, &error);
  EXPECT_GT(size, 0) << error;
  return size;
}

// The bars' extent is the black extent of a symbol without text; the box
// that the draw call reports holds the quiet zones.
TEST(Geometry, SizeQueriesEqualTheDrawnExtent) {
  for (const SymbolCase& c : kSymbols) {
    Canvas canvas(2800, 500);
    RECT drawn{};
    ASSERT_EQ(drawInto(canvas, RECT{100, 100, 2700, 400}, c, BCF_NO_TEXT | BCF_BRUSH, 0, &drawn), 0) << c.name;
    const RECT ink = blackBox(canvas);
    EXPECT_EQ(sizeQuery(canvas, c, BCF_QUIET_OUTSIDE), ink.right - ink.left) << c.name;
    EXPECT_EQ(sizeQuery(canvas, c, 0), drawn.right - drawn.left) << c.name;
    EXPECT_LE(drawn.left, ink.left) << c.name;
    EXPECT_GE(drawn.right, ink.right) << c.name;
  }
}

TEST(Geometry, UspSizeQueriesEqualTheDrawnExtent) {
  Canvas canvas(1900, 400);
  int size[2] = {};
  short error = 0;
  ASSERT_TRUE(FGetUspBarCodeSize(canvas.dc, 9, size, nullptr, &error)) << error;
  RECT r{50, 50, 1850, 350};
  ASSERT_TRUE(FUspBarCodeDraw(canvas.dc, &r, "123456789", nullptr, &error)) << error;
  RECT ink = blackBox(canvas);
  EXPECT_EQ(size[0], ink.right - ink.left);
  EXPECT_EQ(size[1], ink.bottom - ink.top);

  Canvas fim(600, 500);
  ASSERT_TRUE(FGetFIMSize(fim.dc, size, &error)) << error;
  r = RECT{50, 50, 550, 450};
  ASSERT_TRUE(FFIMDraw(fim.dc, &r, 1, nullptr, &error)) << error;
  ink = blackBox(fim);
  EXPECT_EQ(size[0], ink.right - ink.left);
  EXPECT_EQ(size[1], ink.bottom - ink.top);
}

// The pixels inside the black bounding box.
std::vector<std::uint8_t> cropped(const Canvas& c, int& w, int& h) {
  const RECT box = blackBox(c);
  const std::vector<std::uint8_t> map = c.blackMap();
  w = box.right - box.left;
  h = box.bottom - box.top;
  std::vector<std::uint8_t> out;
  for (int y = box.top; y < box.bottom; ++y)
    out.insert(out.end(), map.begin() + y * c.width + box.left, map.begin() + y * c.width + box.right);
  return out;
}

class EachSymbol : public ::testing::TestWithParam<SymbolCase> {};

// Each angle draws the unturned symbol turned clockwise, text included;
// negative angles and angles past a full turn reduce to the same four.
TEST_P(EachSymbol, RotationTurnsTheUnturnedSymbol) {
  const SymbolCase& c = GetParam();
  Canvas upright(1300, 1300);
  ASSERT_EQ(drawInto(upright, RECT{50, 50, 1250, 1250}, c, BCF_BRUSH | BCF_BAR_HEIGHT), 0);
  int w0 = 0, h0 = 0;
  const std::vector<std::uint8_t> base = cropped(upright, w0, h0);
  for (long angle : {90L, 180L, 270L, -90L, 450L}) {
    Canvas turned(1300, 1300);
    ASSERT_EQ(drawInto(turned, RECT{50, 50, 1250, 1250}, c, BCF_BRUSH | BCF_BAR_HEIGHT, angle), 0) << angle;
    int w = w0, h = h0;
    const std::vector<std::uint8_t> expected = turnedMap(base, w, h, static_cast<int>((angle % 360 + 360) % 360 / 90));
    int tw = 0, th = 0;
    const std::vector<std::uint8_t> got = cropped(turned, tw, th);
    EXPECT_EQ(tw, w) << angle;
    EXPECT_EQ(th, h) << angle;
    EXPECT_TRUE(got == expected) << angle;
  }
}

TEST_P(EachSymbol, PenFormEqualsBrushForm) {
  const SymbolCase& c = GetParam();
  for (long angle : {0L, 90L}) {
    Canvas pen(1300, 1300), brush(1300, 1300);
    ASSERT_EQ(drawInto(pen, RECT{50, 50, 1250, 1250}, c, BCF_BAR_HEIGHT, angle), 0);
    ASSERT_EQ(drawInto(brush, RECT{50, 50, 1250, 1250}, c, BCF_BAR_HEIGHT | BCF_BRUSH, angle), 0);
    EXPECT_TRUE(pen.blackMap() == brush.blackMap()) << angle;
  }
}

// The pixels of a page, four bytes a pixel.
std::vector<std::uint8_t> pixelsOf(const Canvas& c) {
  std::vector<std::uint8_t> bgrx(static_cast<size_t>(c.width) * c.height * 4);
  GetBitmapBits(c.bitmap, static_cast<LONG>(bgrx.size()), bgrx.data());
  return bgrx;
}

// On a bitmap the symbol's box is composed in memory and written in one
// copy. On a grey page inside a clip that cuts the symbol, every pixel of
// the box within the clip is black or white, and every other pixel stays
// grey, at each angle, text on or off, quiet zones inside or outside.
TEST_P(EachSymbol, BoxIsWrittenWholeWithinTheClip) {
  const SymbolCase& c = GetParam();
  const std::uint8_t kGrey = 128;
  for (long angle : {0L, 90L, 180L, 270L}) {
    for (DWORD flags : {DWORD{0}, DWORD{BCF_BRUSH}, DWORD{BCF_BRUSH | BCF_NO_TEXT}, DWORD{BCF_QUIET_OUTSIDE}}) {
      Canvas canvas(1300, 1300);
      HBRUSH grey = CreateSolidBrush(RGB(kGrey, kGrey, kGrey));
      const RECT page{0, 0, 1300, 1300};
      FillRect(canvas.dc, &page, grey);
      DeleteObject(grey);
      IntersectClipRect(canvas.dc, 0, 0, 1300, 600);
      RECT box{};
      ASSERT_EQ(drawInto(canvas, RECT{50, 50, 1250, 1250}, c, flags, angle, &box), 0) << angle << " " << flags;
      const std::vector<std::uint8_t> pixels = pixelsOf(canvas);
      int wrong = 0;
      for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
          const std::uint8_t v = pixels[(static_cast<size_t>(y) * canvas.width + x) * 4];
          const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom && y < 600;
          if (inside ? v != 0 && v != 255 : v != kGrey) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << angle << " " << flags;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Geometry, EachSymbol, ::testing::ValuesIn(kSymbols),
                         [](const auto& info) { return std::string(info.param.name); });

// The turned symbols are still read, in both directions of reading.
TEST(Geometry, TurnedSymbolsReadBack) {
  for (long angle : {90L, 180L, 270L}) {
    Canvas canvas(900, 2600);
    RECT r{100, 100, 800, 2500};
    BarCodeParam p{};
    p.dwFlags = BCF_ANGLE | BCF_ADD_CHECK;
    p.lAngle = angle;
    short error = 0;
    ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, BCT_CODE128, "Zun-1234567abc", &p, &error)) << error;
    const std::string png = savePng(canvas.dc, "code128_" + std::to_string(angle));
    EXPECT_EQ(zbar(png), "Zun-1234567abc") << angle;
    EXPECT_EQ(zxing(png), "Zun-1234567abc") << angle;
  }
}

// ITF-14 with bearers: a black frame of the bearer width around the bars,
// and a symbol the readers still read.
TEST(Geometry, BearerFrameSurroundsTheBars) {
  Canvas canvas(2400, 700);
  RECT r{150, 100, 2250, 600};
  BarCodeParam p{};
  p.dwFlags = BCF_BEARER | BCF_NO_TEXT | BCF_BRUSH;
  p.lQuietWidth = 12;
  short error = 0;
  ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, BCT_ITF14, "14567890123453", &p, &error)) << error;
  const RECT ink = blackBox(canvas);
  const std::vector<std::uint8_t> map = canvas.blackMap();
  auto black = [&](int x, int y) { return map[static_cast<size_t>(y) * canvas.width + x] != 0; };
  for (int x = ink.left; x < ink.right; ++x) {
    EXPECT_TRUE(black(x, ink.top) && black(x, ink.top + 11) && black(x, ink.bottom - 12)) << x;
    EXPECT_FALSE(black(x, ink.top + 12) && black(x, ink.top + 13) && x > ink.left + 12 && x < ink.left + 40) << x;
  }
  for (int y = ink.top; y < ink.bottom; ++y) EXPECT_TRUE(black(ink.left + 11, y) && black(ink.right - 12, y)) << y;
  const std::string png = savePng(canvas.dc, "itf14_bearer");
  EXPECT_EQ(zbar(png), "14567890123453");
}

// In MM_LOMETRIC (0.1 mm units, y up) the symbol is the one drawn in device
// units at the same place, and the rectangle comes back in the caller's
// units.
TEST(Geometry, LometricDrawsAsDeviceUnits) {
  Canvas device(2400, 700), metric(2400, 700);
  SetMapMode(metric.dc, MM_LOMETRIC);
  POINT corners[2] = {{300, 100}, {2100, 600}};
  DPtoLP(metric.dc, corners, 2);
  RECT m{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  LPtoDP(metric.dc, corners, 2);  // the device rectangle the logical one stands for
  RECT r{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  BarCodeParam p{}, q{};
  short error = 0;
  ASSERT_TRUE(FBarCodeDraw(device.dc, &r, BCT_EAN, "4901234567894", &p, &error)) << error;
  ASSERT_TRUE(FBarCodeDraw(metric.dc, &m, BCT_EAN, "4901234567894", &q, &error)) << error;
  EXPECT_EQ(GetMapMode(metric.dc), MM_LOMETRIC);
  EXPECT_TRUE(device.blackMap() == metric.blackMap());
  EXPECT_GT(m.top, m.bottom);  // y runs upwards
  POINT back[2] = {{m.left, m.top}, {m.right, m.bottom}};
  LPtoDP(metric.dc, back, 2);
  EXPECT_LE(std::abs(back[0].x - r.left), 1);
  EXPECT_LE(std::abs(back[0].y - r.top), 1);
  EXPECT_LE(std::abs(back[1].x - r.right), 1);
  EXPECT_LE(std::abs(back[1].y - r.bottom), 1);
  EXPECT_EQ(q.lModuleWidth, p.lModuleWidth);
  const std::string png = savePng(metric.dc, "ean13_lometric");
  EXPECT_EQ(zbar(png), "4901234567894");
  EXPECT_EQ(zxing(png), "4901234567894");
}

// A scaled mode keeps its extents and origins across a call, failing or not.
TEST(Geometry, AnisotropicExtentsSurviveTheCall) {
  Canvas canvas(2400, 700);
  SetMapMode(canvas.dc, MM_ANISOTROPIC);
  SetWindowExtEx(canvas.dc, 1000, 1000, nullptr);
  SetViewportExtEx(canvas.dc, 2000, 1000, nullptr);
  SetWindowOrgEx(canvas.dc, 10, 20, nullptr);
  SetViewportOrgEx(canvas.dc, 5, 7, nullptr);
  for (const char* data : {"4901234567894", "49012345678X4"}) {
    RECT r{70, 80, 1100, 600};
    short error = 0;
    FBarCodeDraw(canvas.dc, &r, BCT_EAN, data, nullptr, &error);
    SIZE we{}, ve{};
    POINT wo{}, vo{};
    GetWindowExtEx(canvas.dc, &we);
    GetViewportExtEx(canvas.dc, &ve);
    GetWindowOrgEx(canvas.dc, &wo);
    GetViewportOrgEx(canvas.dc, &vo);
    EXPECT_EQ(GetMapMode(canvas.dc), MM_ANISOTROPIC);
    EXPECT_EQ(we.cx, 1000);
    EXPECT_EQ(ve.cx, 2000);
    EXPECT_EQ(wo.y, 20);
    EXPECT_EQ(vo.x, 5);
  }
  EXPECT_EQ(zbar(savePng(canvas.dc, "ean13_anisotropic")), "4901234567894");
}

}  // namespace

namespace {

// Measure only: nothing drawn, the box and used values of a real draw.
TEST(Geometry, MeasureOnlyReportsWhatADrawWould) {
  for (const SymbolCase& c : kSymbols) {
    Canvas drawn(2800, 500), measured(2800, 500);
    RECT a{100, 100, 2700, 400}, b = a;
    BarCodeParam p{}, q{};
    p.dwFlags = c.flags;
    q.dwFlags = c.flags | BCF_MEASURE;
    short error = 0;
    ASSERT_TRUE(FBarCodeDraw(drawn.dc, &a, c.type, c.data, &p, &error)) << c.name << " " << error;
    ASSERT_TRUE(FBarCodeDraw(measured.dc, &b, c.type, c.data, &q, &error)) << c.name << " " << error;
    EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0) << c.name;
    EXPECT_EQ(p.lModuleWidth, q.lModuleWidth) << c.name;
    EXPECT_EQ(p.dwFlags | BCF_MEASURE, q.dwFlags) << c.name;
    EXPECT_EQ(blackBox(measured).right, 0) << c.name;
  }
}

// A pair too long for its rectangle drops the add-on and reports the main
// box alone; a failing add-on gives the caller's clip region back.
TEST(Geometry, AddOnPairsDropTheAddOnAndKeepTheClip) {
  Canvas canvas(2400, 700);
  RECT r{100, 100, 1250, 600};
  MultiBarCodeParam p{};
  p.main.dwFlags = BCF_MODULE_WIDTH;
  p.main.lModuleWidth = 10;  // 1060 pixels of main symbol
  short error = 0;
  ASSERT_TRUE(FMultiBarCodeDraw(canvas.dc, &r, BCT_EAN_ADDON_MAIN13, "490123456789412", &p, &error)) << error;
  EXPECT_LE(r.right - r.left, 1150);
  EXPECT_EQ(zbar(savePng(canvas.dc, "ean13_addon_dropped"), "-Sean2.enable -Sean5.enable"), "4901234567894");

  Canvas clipped(3000, 700);
  HRGN clip = CreateRectRgn(0, 0, 2000, 700);
  SelectClipRgn(clipped.dc, clip);
  RECT pair{100, 100, 2900, 600};
  EXPECT_FALSE(FMultiBarCodeDraw(clipped.dc, &pair, BCT_EAN_ADDON_MAIN13, "49012345678941X", nullptr, &error));
  EXPECT_EQ(error, BCE_CHAR);
  HRGN after = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(clipped.dc, after), 1);
  EXPECT_TRUE(EqualRgn(after, clip));
  DeleteObject(after);
  DeleteObject(clip);
}

}  // namespace
