// Ruled lines, boxes and barcodes on the Windows printer below the print
// API: records laid out as the core's device commands carry them, drawn on
// the layer's PNG printer and judged pixel by pixel (lines, boxes) or by
// barcode readers (zbarimg, ZXingReader, zint's dump), with a recording
// overlay module beside the real overlay drawing library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_commands.h"
#include "w32base/testapi.h"
#include "wintext_output.h"

// The engine's module instance: the engine module itself, for its string
// table (the load step is not built in).
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A page's pixels as netpbm reads them (grey or RGB).
struct Raster {
  int width = 0, height = 0, channels = 0;
  std::string bytes;
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + (size_t(y) * width + x) * channels;
  }
  // A fully inked pixel: some channel near 0. The PNG printer strokes a
  // line through its pixel centres, so the two end pixels of every stroke
  // are half covered and do not count.
  bool ink(int x, int y) const {
    const unsigned char* p = at(x, y);
    for (int c = 0; c < channels; ++c)
      if (p[c] < 64) return true;
    return false;
  }
  // The fully inked pixels as a picture of '#' and '.'.
  std::string inkMap() const {
    std::string m(size_t(width) * height, '.');
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (ink(x, y)) m[size_t(y) * width + x] = '#';
    return m;
  }
  // The colour of a pixel as 0xRRGGBB.
  unsigned rgb(int x, int y) const {
    const unsigned char* p = at(x, y);
    return channels == 1 ? p[0] * 0x010101u : unsigned(p[0] << 16 | p[1] << 8 | p[2]);
  }
  // First and last ink column of a row within [from, to), or {-1, -1}.
  std::pair<int, int> rowExtent(int y, int from = 0, int to = -1) const {
    if (to < 0) to = width;
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
      if (ink(x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  std::pair<int, int> columnExtent(int x, int from = 0, int to = -1) const {
    if (to < 0) to = height;
    int first = -1, last = -1;
    for (int y = from; y < to; ++y)
      if (ink(x, y)) {
        if (first < 0) first = y;
        last = y;
      }
    return {first, last};
  }
};

Raster readPng(const std::string& png) {
  Raster r;
  const std::string pnm = run("pngtopnm '" + png + "' 2>/dev/null");
  char magic[3] = {};
  int maxValue = 0, consumed = 0;
  if (std::sscanf(pnm.c_str(), "%2s %d %d %d%n", magic, &r.width, &r.height, &maxValue, &consumed) != 4) return {};
  r.channels = std::strcmp(magic, "P6") == 0 ? 3 : 1;
  r.bytes = pnm.substr(size_t(consumed) + 1);
  if (r.bytes.size() < size_t(r.width) * r.height * r.channels) return {};
  return r;
}

void addPrinter(const std::string& name, const char* port, const char* resolutions) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), DWORD(std::strlen(port) + 1));
  RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolutions),
                 DWORD(std::strlen(resolutions) + 1));
  RegCloseKey(key);
}

// A ruled-line record of device command 34.
struct RuleSpec {
  BYTE kind = 1, colour = 0, ends = 1;
  DWORD width = 720;
  LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::vector<BYTE> ruleRecord(const RuleSpec& r) {
  std::vector<BYTE> b(64, 0);
  b[0] = r.kind;
  b[1] = r.colour;
  mpPutLe32(&b[4], LONG(r.width));
  b[8] = r.ends;
  mpPutLe32(&b[48], r.x1);
  mpPutLe32(&b[52], r.y1);
  mpPutLe32(&b[56], r.x2);
  mpPutLe32(&b[60], r.y2);
  return b;
}

// A box record of device command 35.
struct BoxSpec {
  DWORD corners[4] = {};
  BYTE outline = 1, outlineColour = 0, ends = 1;
  DWORD width = 144;
  BYTE shading = 0, shadingColour = 0, grey = 0;
  SHORT sides = 1;
  LONG left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<BYTE> boxRecord(const BoxSpec& s) {
  std::vector<BYTE> b(88, 0);
  for (int i = 0; i < 4; ++i) mpPutLe32(&b[4 * i], LONG(s.corners[i]));
  b[16] = s.outline;
  b[17] = s.outlineColour;
  mpPutLe32(&b[20], LONG(s.width));
  b[24] = s.ends;
  b[64] = s.shading;
  b[65] = s.shadingColour;
  b[66] = s.grey;
  b[68] = BYTE(s.sides);
  b[69] = BYTE(s.sides >> 8);
  mpPutLe32(&b[72], s.left);
  mpPutLe32(&b[76], s.top);
  mpPutLe32(&b[80], s.right);
  mpPutLe32(&b[84], s.bottom);
  return b;
}

// What the recording overlay module saw last.
struct FigureCalls {
  int lines, rectangles;
  int coordinates[4];
  FoLineAttr attr;
  FoBoxShape shape;
  int density, fillFlags;
  void* cache;
};

// A Windows printer output on a layer printer with a page started in the
// back-end's mapping (1/1440 inch).
class WinFigures : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    o_.colours[3] = MpColour{{255, 0, 0}, 0};
    o_.colours[5] = MpColour{{0, 0, 255}, 0};
    device_.pageWidth = 59527;  // A4 in 1/7200 inch
    device_.pageHeight = 84188;
  }
  void TearDown() override {
    if (b_) endPage();
    unsetenv("ZUN_MODULE_PATH");
    ZunTestClearFailures();
    ExMpModClose(module_);
  }

  // Opens the output on a printer of the port and starts a page whose file
  // is `file`.
  void openOn(const std::string& file, const char* dpi = "600", const char* port = "PNG:") {
    const std::string name = std::string("WF ") + port + dpi;
    addPrinter(name, port, dpi);
    std::strncpy(first_, name.c_str(), sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    output_->deviceBlock = &b_->head;
    HDC dc = b_->printerDc;
    DOCINFOA info{sizeof(DOCINFOA), "figures", file.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, printer_.resolutionX, printer_.resolutionY, nullptr);
    SetBkMode(dc, TRANSPARENT);
    b_->drawing = dc;
  }
  void endPage() {
    EndPage(b_->printerDc);
    EndDoc(b_->printerDc);
    mpfcl_close(&status_, &device_, &b_->head);
    b_ = nullptr;
  }
  // One page of the file name drawn by `draw`, read back.
  template <typename F>
  Raster page(const char* name, F draw, const char* dpi = "600") {
    const std::string out = file(name);
    openOn(out + ".png", dpi);
    if (b_) draw();
    endPage();
    return readPng(out + "-1.png");
  }

  int line(const RuleSpec& r) { return mpfvd021_ksn(&status_, &device_, b_, ruleRecord(r).data()); }
  int box(const BoxSpec& s) { return mpfvd022_box(&status_, &device_, b_, boxRecord(s).data()); }

  // The recording module on the module path, under the second edition's
  // names.
  void useRecordingModule() {
    setenv("ZUN_MODULE_PATH", MP10_FAKE_FIGURES, 1);
    module_->edition = 2;
  }
  FigureCalls* recorded() {
    auto f = reinterpret_cast<FigureCalls* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(b_->figures.overlayLines, "fakeFigureCalls")));
    return f ? f() : nullptr;
  }

  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }
  std::string file(const char* name) const { return testing::TempDir() + "winfigures_" + name; }
  void okStatus() { status_.status = MP_STATUS_OK; }

  WinTextOutput o_;
  EXMPTBL*& module_ = o_.module;
  std::unique_ptr<MpOutput>& output_ = o_.output;
  PRINF& printer_ = o_.printer;
  DITBL& device_ = o_.device;
  MpStatusContext& status_ = o_.status;
  char first_[64] = {};
  DEVTBL* b_ = nullptr;
};

// ---- own-route ruled lines -----------------------------------------------------

// Pixels of a position in 1/7200 inch.
int px(LONG v, int dpi) { return int(int64_t(v) * dpi / 7200); }

TEST_F(WinFigures, LineWidthsInPixels) {
  EXPECT_EQ(mpLinePixels(720, 600), 61);
  EXPECT_EQ(mpLinePixels(720, 300), 31);
  EXPECT_EQ(mpLinePixels(1, 600), 1);   // thinner than a pixel
  EXPECT_EQ(mpLinePixels(0, 600), 1);
  EXPECT_EQ(mpLinePixels(12, 600), 1);  // t = 100: one pixel
  EXPECT_EQ(mpLinePixels(24, 600), 3);  // t = 200: two, made odd
}

TEST_F(WinFigures, SquareAndFlatLinesCoverTheirRowsAtBothResolutions) {
  struct Case {
    const char* dpi;
    BYTE ends;
    DWORD width;
    int pixels;
  };
  const Case cases[] = {{"600", 1, 720, 61}, {"300", 1, 720, 31}, {"600", 2, 720, 61}, {"600", 1, 1, 1},
                        {"300", 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dpi) + " dpi, ends " + std::to_string(c.ends) + ", width " + std::to_string(c.width));
    const int dpi = std::atoi(c.dpi);
    const RuleSpec h{1, 3, c.ends, c.width, 7200, 14400, 21600, 14400};
    const RuleSpec v{1, 3, c.ends, c.width, 36000, 7200, 36000, 28800};
    const Raster r = page(
        (std::string("rows_") + c.dpi + "_" + std::to_string(c.ends) + "_" + std::to_string(c.width)).c_str(),
        [&] {
          ASSERT_EQ(line(h), 0) << statusCode();
          ASSERT_EQ(line(v), 0) << statusCode();
        },
        c.dpi);
    ASSERT_GT(r.width, 0);
    const int half = c.ends == 2 ? 0 : c.pixels / 2;
    const int y = px(14400, dpi), x1 = px(7200, dpi) - half, x2 = px(21600, dpi) + half;
    // Each of the w rows runs from the extended first endpoint to the
    // extended second one, their end pixels half covered; the rows around
    // stay white.
    for (int i = -c.pixels / 2; i <= c.pixels / 2; ++i) {
      const auto e = r.rowExtent(y + i, 0, px(30000, dpi));
      EXPECT_EQ(e.first, x1 + 1) << "row " << i;
      EXPECT_EQ(e.second, x2 - 1) << "row " << i;
    }
    EXPECT_EQ(r.rowExtent(y - c.pixels / 2 - 1, 0, px(30000, dpi)).first, -1);
    EXPECT_EQ(r.rowExtent(y + c.pixels / 2 + 1, 0, px(30000, dpi)).first, -1);
    EXPECT_EQ(r.rgb(px(14400, dpi), y), 0xFF0000u);  // colour 3 of the table
    const int x = px(36000, dpi);
    for (int i = -c.pixels / 2; i <= c.pixels / 2; ++i) {
      const auto e = r.columnExtent(x + i);
      EXPECT_EQ(e.first, px(7200, dpi) - half + 1) << "column " << i;
      EXPECT_EQ(e.second, px(28800, dpi) + half - 1) << "column " << i;
    }
  }
}

// The fully inked extent of row i of a round-ended solid line: the reach
// of the half circle in single precision rounded half up, the two strokes
// from the midpoint leaving out (or half covering) their last pixel.
std::pair<int, int> roundRow(int first, int second, int half, int i) {
  const float reach = std::sqrt(float(half * half - i * i));
  int whole = int(reach);
  if (reach - float(whole) >= 0.5f) ++whole;
  return {first - half + half - whole + 1, second + half - half + whole - 1};
}

TEST_F(WinFigures, RoundEndsFollowTheCircleOnBothRoutes) {
  // Given right to left: ordered first, then extended, like any other line.
  const RuleSpec round{1, 0, 0, 720, 21600, 14400, 7200, 14400};
  const Raster viaBitmap = page("round_bitmap", [&] { ASSERT_EQ(line(round), 0) << statusCode(); });
  const Raster direct = page("round_direct", [&] {
    printer_.functionFlags &= ~0x20;  // a printer without bit-block transfers
    ASSERT_EQ(line(round), 0) << statusCode();
  });
  ASSERT_GT(viaBitmap.width, 0);
  ASSERT_TRUE(viaBitmap.inkMap() == direct.inkMap()) << "the two routes differ";
  const int y = px(14400, 600), first = px(7200, 600), second = px(21600, 600);
  for (int i = -30; i <= 30; ++i) {
    const auto want = roundRow(first, second, 30, i);
    const auto e = viaBitmap.rowExtent(y + i);
    EXPECT_EQ(e.first, want.first) << "row " << i;
    EXPECT_EQ(e.second, want.second) << "row " << i;
  }
  EXPECT_EQ(viaBitmap.rowExtent(y - 31).first, -1);
  EXPECT_EQ(viaBitmap.rowExtent(y + 31).first, -1);
}

TEST_F(WinFigures, DashesStartAtTheSamePlaceOnEveryRow) {
  for (BYTE kind : {2, 3, 4}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    for (BYTE ends : {0, 1}) {
      SCOPED_TRACE("ends " + std::to_string(ends));
      const RuleSpec dashed{kind, 0, ends, 144, 7200, 14400, 36000, 14400};
      const Raster r = page(("dash_" + std::to_string(kind) + "_" + std::to_string(ends)).c_str(),
                            [&] { ASSERT_EQ(line(dashed), 0) << statusCode(); });
      ASSERT_GT(r.width, 0);
      const int y = px(14400, 600), w = mpLinePixels(144, 600), half = w / 2;
      const int from = px(7200, 600) + half, to = px(36000, 600) - half;
      std::string centre, row;
      for (int x = from; x < to; ++x) centre += r.ink(x, y) ? '#' : '.';
      EXPECT_NE(centre.find('.'), std::string::npos) << "not dashed";
      EXPECT_NE(centre.find('#'), std::string::npos) << "not drawn";
      for (int i = -half; i <= half; ++i) {
        row.clear();
        for (int x = from; x < to; ++x) row += r.ink(x, y + i) ? '#' : '.';
        EXPECT_EQ(row, centre) << "row " << i;
      }
    }
  }
}

TEST_F(WinFigures, KindZeroDrawsNothingAndBadKindsFail) {
  const Raster r = page("kinds", [&] {
    EXPECT_EQ(line({0, 0, 1, 720, 7200, 7200, 14400, 7200}), 0);
    EXPECT_EQ(b_->drawingDone, 1);
    EXPECT_EQ(mpfvd02B_ksn(&status_, &device_, b_, ruleRecord({7, 0, 1, 720, 7200, 7200, 14400, 7200}).data()), -1);
    EXPECT_EQ(statusCode(), "09");
    EXPECT_EQ(detail(), 0x02B1);
  });
  ASSERT_GT(r.width, 0);
  EXPECT_EQ(r.rowExtent(px(7200, 600)).first, -1);
}

TEST_F(WinFigures, ACancelStopsTheLineBeforeDrawing) {
  openOn(file("cancel.png"));
  device_.abortDialogFlags = 1;
  b_->state |= MP_DEVTBL_ABORTED;
  EXPECT_EQ(line({1, 0, 1, 720, 7200, 7200, 14400, 7200}), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x12A1);
}

}  // namespace
