// Ruled lines, boxes and barcodes on the Windows printer below the print
// API: records laid out as the core's device commands carry them, drawn on
// the layer's PNG printer and judged pixel by pixel (lines, boxes) or by
// barcode readers (zbarimg, ZXingReader, zint's dump), with a recording
// overlay module beside the real overlay drawing library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device_commands.h"
#include "fake_figure_module.h"
#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "wintext_output.h"

// The engine's module instance: the engine module itself, for its string
// table (the load step is not built in).
HINSTANCE mpModuleInstance() {
  // The static local loads the module on the first call only; later calls return the same handle.
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

using winpage::addPrinter;
using winpage::Raster;
using winpage::readPng;
using winpage::run;

// A ruled-line record of device command 34.
struct RuleSpec {
  // The tests fill this by position, so the member order matters: kind, colour, ends, width, then
  // the two endpoints. Width and coordinates are in 1/7200 inch, which makes the default width of
  // 720 a tenth of an inch.
  BYTE kind = 1, colour = 0, ends = 1;
  DWORD width = 720;
  LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::vector<BYTE> ruleRecord(const RuleSpec& r) {
  // Everything not set here stays zero, including bytes 12 to 43, where the dash and wave tests
  // put their own values for kinds 8 and 10.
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
  // The corner radii come in the order top left, bottom left, top right, bottom right. The module
  // test shows it: 100, 200, 300, 400 arrive as top left 20, top right 60, bottom right 80 and
  // bottom left 40, each divided by five.
  DWORD corners[4] = {};
  BYTE outline = 1, outlineColour = 0, ends = 1;
  DWORD width = 144;
  // A shading of 0 paints nothing, 1 to 10 choose a pattern, and 255 takes the level from grey
  // instead.
  BYTE shading = 0, shadingColour = 0, grey = 0;
  SHORT sides = 1;
  LONG left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<BYTE> boxRecord(const BoxSpec& s) {
  // The gaps between the fields stay zero. The sides code is a 16-bit value stored low byte first
  // at 68 and 69, and the four edges follow at 72.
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

// A Windows printer output on a layer printer with a page started in the
// back-end's mapping (1/1440 inch).
class WinFigures : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    // Two table entries get colours that are easy to tell apart in the pixels: entry 3 is red and
    // entry 5 is blue. Entry 0 is left as prepared.
    o_.colours[3] = MpColour{{255, 0, 0}, 0};
    o_.colours[5] = MpColour{{0, 0, 255}, 0};
    device_.pageWidth = 59527;  // A4 in 1/7200 inch
    device_.pageHeight = 84188;
  }
  void TearDown() override {
    // A test that ended its own page has left b_ null, so the page is not closed twice. The device
    // block has to be closed before its module is.
    if (b_) endPage();
    // The module path and the injected failures belong to the whole process and would reach the
    // next test if they stayed set.
    unsetenv("ZUN_MODULE_PATH");
    ZunTestClearFailures();
    ExMpModClose(module_);
  }

  // Opens the output on a printer of the port and starts a page whose file
  // is `file`.
  void openOn(const std::string& file, const char* dpi = "600", const char* port = "PNG:") {
    const std::string name = std::string("WF ") + port + dpi;
    addPrinter(name, port, dpi);
    // The device keeps a pointer to this name, so it lives in the fixture and not in a local. At
    // most 63 characters are copied into the zeroed array, which leaves the end mark in place.
    std::strncpy(first_, name.c_str(), sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    output_->deviceBlock = &b_->head;
    HDC dc = b_->printerDc;
    DOCINFOA info{sizeof(DOCINFOA), "figures", file.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // The mapping mode has to be set first, because the extents are ignored in the fixed modes.
    // Afterwards 1440 logical units span one inch of printer pixels, so at 600 dpi a unit is about
    // 0.42 pixel. Record coordinates in 1/7200 inch are five times finer than these units.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, printer_.resolutionX, printer_.resolutionY, nullptr);
    SetBkMode(dc, TRANSPARENT);
    b_->drawing = dc;
  }
  void endPage() {
    // The page and document end while the block still holds the printer context; the close then
    // gives the block up. Clearing b_ tells TearDown that nothing is left to end.
    EndPage(b_->printerDc);
    EndDoc(b_->printerDc);
    mpfcl_close(&status_, &device_, &b_->head);
    b_ = nullptr;
  }
  // One page of the file name drawn by `draw`, read back.
  template <typename F>
  Raster page(const char* name, F draw, const char* dpi = "600") {
    // The printer adds the page number to the name it is given, so the first page of "x.png" is
    // read from "x-1.png". It is read after endPage, when the page has been written. An ASSERT
    // that fails inside draw leaves only the lambda, and the page is still ended.
    const std::string out = file(name);
    openOn(out + ".png", dpi);
    if (b_) draw();
    endPage();
    return readPng(out + "-1.png");
  }

  // The record is a temporary that lives until the call returns, which is long enough as long as
  // the callee does not keep the pointer. The result is 0 or -1, with the reason in status_.
  int line(const RuleSpec& r) { return mpfvd021_ksn(&status_, &device_, b_, ruleRecord(r).data()); }
  int box(const BoxSpec& s) { return mpfvd022_box(&status_, &device_, b_, boxRecord(s).data()); }

  // The recording module on the module path, under the second edition's
  // names.
  void useRecordingModule() {
    // Both settings have to be in place before the first figure that needs the module, because the
    // load happens then. TearDown removes the path again.
    setenv("ZUN_MODULE_PATH", MP10_FAKE_FIGURES, 1);
    module_->edition = 2;
  }
  FigureCalls* recorded() {
    // The recorder is looked up in the module that the output itself loaded, so the calls seen are
    // those of this output. A figure must have gone to the module first, or there is no handle to
    // ask.
    auto f = reinterpret_cast<FigureCalls* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(b_->figures.overlayLines, "fakeFigureCalls")));
    return f ? f() : nullptr;
  }

  // The low word holds the two characters of the code, the first in the higher byte, and the high
  // word holds the detail. A status of 0x02B13039 therefore reads as code "09" with detail 0x02B1.
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }
  std::string file(const char* name) const { return testing::TempDir() + "winfigures_" + name; }
  // A failure stays in the status until it is overwritten, so tests reset it after an expected
  // one.
  void okStatus() { status_.status = MP_STATUS_OK; }

  WinTextOutput o_;
  // These are references into o_, so o_ must stay declared before them. A test that changes
  // module_->edition or device_ changes what the engine functions see.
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
  // 720 * 600 / 7200 is 60 pixels, made odd to 61 so that a line has the same number of rows on
  // both sides of its axis. At 300 dpi, 30 becomes 31 in the same way.
  EXPECT_EQ(mpLinePixels(720, 600), 61);
  EXPECT_EQ(mpLinePixels(720, 300), 31);
  EXPECT_EQ(mpLinePixels(1, 600), 1);  // thinner than a pixel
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
  // The last column is the expected thickness in pixels. Ends 1 is square, reaching half the
  // thickness past each endpoint, and ends 2 is flat, stopping at the endpoint.
  const Case cases[] = {
      {"600", 1, 720, 61}, {"300", 1, 720, 31}, {"600", 2, 720, 61}, {"600", 1, 1, 1}, {"300", 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dpi) + " dpi, ends " + std::to_string(c.ends) + ", width " + std::to_string(c.width));
    const int dpi = std::atoi(c.dpi);
    // The horizontal line ends well to the left of the vertical one, which lets both be measured
    // on one page.
    const RuleSpec h{1, 3, c.ends, c.width, 7200, 14400, 21600, 14400};
    const RuleSpec v{1, 3, c.ends, c.width, 36000, 7200, 36000, 28800};
    const Raster r =
        page((std::string("rows_") + c.dpi + "_" + std::to_string(c.ends) + "_" + std::to_string(c.width)).c_str(),
             [&] {
               ASSERT_EQ(line(h), 0) << statusCode();
               ASSERT_EQ(line(v), 0) << statusCode();
             },
             c.dpi);
    ASSERT_GT(r.width, 0);
    // For a thickness of 61 the square extension is 30 pixels; for a thickness of 1 it is 0, so
    // square and flat then agree.
    const int half = c.ends == 2 ? 0 : c.pixels / 2;
    // At 600 dpi and width 720 with square ends, y is 1200, x1 is 600 - 30 = 570 and x2 is 1800 +
    // 30 = 1830. The fully inked part expected below is then 571 to 1829.
    const int y = px(14400, dpi), x1 = px(7200, dpi) - half, x2 = px(21600, dpi) + half;
    // Each of the w rows runs from the extended first endpoint to the
    // extended second one, their end pixels half covered; the rows around
    // stay white.
    for (int i = -c.pixels / 2; i <= c.pixels / 2; ++i) {
      // The search stops at 30000 (pixel 2500 at 600 dpi) because the vertical line crosses these
      // same rows at pixel 3000 and would otherwise be taken for the end of the horizontal one.
      const auto e = r.rowExtent(y + i, 0, px(30000, dpi));
      EXPECT_EQ(e.first, x1 + 1) << "row " << i;
      EXPECT_EQ(e.second, x2 - 1) << "row " << i;
    }
    // A first of -1 means that the row has no ink, so the line is exactly as thick as expected and
    // no thicker.
    EXPECT_EQ(r.rowExtent(y - c.pixels / 2 - 1, 0, px(30000, dpi)).first, -1);
    EXPECT_EQ(r.rowExtent(y + c.pixels / 2 + 1, 0, px(30000, dpi)).first, -1);
    EXPECT_EQ(r.rgb(px(14400, dpi), y), 0xFF0000u);  // colour 3 of the table
    const int x = px(36000, dpi);
    // The minus binds before the division, which rounds toward zero: 61 gives -30 to 30, and 1
    // gives the single column 0. No column limit is needed, because the horizontal line does not
    // reach this far.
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
  // With half 30, row 15 reaches sqrt(900 - 225) = 25.98, rounded to 26, so a line from 600 to
  // 1800 is fully inked from 575 to 1825. Row 30 has no reach and runs from 601 to 1799. The
  // offset i must not exceed half, or the root would be of a negative number.
  const float reach = std::sqrt(float(half * half - i * i));
  int whole = int(reach);
  if (reach - float(whole) >= 0.5f) ++whole;
  return {first - half + half - whole + 1, second + half - half + whole - 1};
}

TEST_F(WinFigures, RoundEndsFollowTheCircleOnBothRoutes) {
  // Given right to left: ordered first, then extended, like any other line.
  const RuleSpec round{1, 0, 0, 720, 21600, 14400, 7200, 14400};
  // This page has to come before the direct one, since the flag cleared there stays cleared for
  // the rest of the test.
  const Raster viaBitmap = page("round_bitmap", [&] { ASSERT_EQ(line(round), 0) << statusCode(); });
  const Raster direct = page("round_direct", [&] {
    printer_.functionFlags &= ~0x20;  // a printer without bit-block transfers
    ASSERT_EQ(line(round), 0) << statusCode();
  });
  ASSERT_GT(viaBitmap.width, 0);
  // Comparing the ink of the whole pages lets the row checks below run on one page and hold for
  // both.
  ASSERT_TRUE(viaBitmap.inkMap() == direct.inkMap()) << "the two routes differ";
  const int y = px(14400, 600), first = px(7200, 600), second = px(21600, 600);
  for (int i = -30; i <= 30; ++i) {
    const auto want = roundRow(first, second, 30, i);
    const auto e = viaBitmap.rowExtent(y + i);
    EXPECT_EQ(e.first, want.first) << "row " << i;
    EXPECT_EQ(e.second, want.second) << "row " << i;
  }
  // Rows 31 away from the axis lie just outside the 61 rows of the line.
  EXPECT_EQ(viaBitmap.rowExtent(y - 31).first, -1);
  EXPECT_EQ(viaBitmap.rowExtent(y + 31).first, -1);
}

TEST_F(WinFigures, DashesStartAtTheSamePlaceOnEveryRow) {
  // Kinds 2 to 4, round (by the memory bitmap) and square ends, one line
  // each a quarter inch apart.
  struct Case {
    BYTE kind, ends;
  };
  // Each kind comes once with round ends (0) and once with square ends (1).
  const Case cases[] = {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}};
  auto yOf = [](size_t i) { return LONG(14400 + 1800 * i); };
  const Raster r = page("dashes", [&] {
    for (size_t i = 0; i < std::size(cases); ++i)
      ASSERT_EQ(line({cases[i].kind, 0, cases[i].ends, 144, 7200, yOf(i), 36000, yOf(i)}), 0) << statusCode();
  });
  ASSERT_GT(r.width, 0);
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE("kind " + std::to_string(cases[c].kind) + ", ends " + std::to_string(cases[c].ends));
    // A width of 144 is 12 pixels, made odd to 13, so half is 6 and rows -6 to 6 are compared.
    const int y = px(yOf(c), 600), w = mpLinePixels(144, 600), half = w / 2;
    // Half a line width is left out at both ends, because round ends are shorter on the outer rows
    // and would make those rows differ from the centre.
    const int from = px(7200, 600) + half, to = px(36000, 600) - half;
    std::string centre, row;
    // The centre row becomes a string of ink and gaps. It must contain both, or a solid or an
    // empty line would pass the row comparison.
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

TEST_F(WinFigures, KindZeroDrawsNothingAndBadKindsFail) {
  const Raster r = page("kinds", [&] {
    EXPECT_EQ(line({0, 0, 1, 720, 7200, 7200, 14400, 7200}), 0);
    // The command counts as drawn even though kind 0 puts nothing on the page; the row check at
    // the end confirms that no ink appeared.
    EXPECT_EQ(b_->drawingDone, 1);
    // The own route is called directly here, past the choice of route in mpfvd021_ksn, so that it
    // is handed a kind it cannot draw.
    EXPECT_EQ(mpfvd02B_ksn(&status_, &device_, b_, ruleRecord({7, 0, 1, 720, 7200, 7200, 14400, 7200}).data()), -1);
    EXPECT_EQ(statusCode(), "09");
    EXPECT_EQ(detail(), 0x02B1);
  });
  ASSERT_GT(r.width, 0);
  EXPECT_EQ(r.rowExtent(px(7200, 600)).first, -1);
}

TEST_F(WinFigures, ACancelStopsTheLineBeforeDrawing) {
  openOn(file("cancel.png"));
  // Both the dialog flag and the state bit are set to stand for a cancel. The command then fails
  // with its own code "92" instead of a drawing error.
  device_.abortDialogFlags = 1;
  b_->state |= MP_DEVTBL_ABORTED;
  EXPECT_EQ(line({1, 0, 1, 720, 7200, 7200, 14400, 7200}), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x12A1);
}

// ---- the module route --------------------------------------------------------------

TEST_F(WinFigures, SlantedAndStyledLinesReachTheModuleWithTheirAttributes) {
  useRecordingModule();
  openOn(file("module_lines.png"));
  // The origin is added before the change of units: x1 of 7200 arrives as (7200 + 100) / 5 = 1460
  // and y1 as (7200 + 50) / 5 = 1450.
  b_->head.originX = 100;
  b_->head.originY = 50;
  struct Case {
    const char* name;
    RuleSpec rule;
    BYTE lineModule, lineOutline;
    LONG width, style, ends;
  };
  // Widths arrive divided by five, except that 10 is less than one pixel at 600 dpi (0.83) and
  // arrives as 0. Kinds 3 and 4 change places on the way to the module's styles, while 1, 5 and 9
  // keep their numbers. Ends 0, 1, 2 and 7 become 3, 2, 1 and 0.
  const Case cases[] = {
      {"slanted solid, round", {1, 3, 0, 720, 7200, 7200, 14400, 9000}, 0, 0, 144, 1, 3},
      {"straight kind 3 with the module selection", {3, 0, 1, 360, 7200, 7200, 14400, 7200}, 1, 0, 72, 4, 2},
      {"slanted kind 4, flat", {4, 0, 2, 360, 7200, 7200, 14400, 9000}, 0, 0, 72, 3, 1},
      {"straight kind 5, outline bit", {5, 0, 7, 360, 7200, 7200, 14400, 7200}, 0, 1, 72, 5, 0},
      {"thinner than a pixel", {9, 0, 1, 10, 7200, 7200, 14400, 7200}, 0, 0, 0, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, because a straight line of kind 3 goes to the module here only with
    // this selection, while the slanted lines go there without it.
    device_.winFigures.lineModule = c.lineModule;
    device_.winFigures.lineOutline = c.lineOutline;
    ASSERT_EQ(line(c.rule), 0) << statusCode();
    FigureCalls* calls = recorded();
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->coordinates[0], (c.rule.x1 + 100) / 5);
    EXPECT_EQ(calls->coordinates[1], (c.rule.y1 + 50) / 5);
    EXPECT_EQ(calls->coordinates[2], (c.rule.x2 + 100) / 5);
    EXPECT_EQ(calls->coordinates[3], (c.rule.y2 + 50) / 5);
    EXPECT_EQ(calls->attr.width, c.width);
    EXPECT_EQ(calls->attr.style, c.style);
    EXPECT_EQ(calls->attr.endStyle, c.ends);
    // Entry 3 of the colour table is the red from SetUp; the other cases use entry 0, which is
    // black.
    EXPECT_EQ(calls->attr.color, c.rule.colour == 3 ? LONG(RGB(255, 0, 0)) : 0);
    EXPECT_EQ(calls->attr.flags, c.lineOutline);
    EXPECT_EQ(calls->cache, nullptr);
  }
  // The dash lengths of kind 8 and the wave of kind 10, in 1/1440 inch.
  std::vector<BYTE> rule = ruleRecord({8, 0, 1, 360, 7200, 7200, 14400, 9000});
  // Byte 16 is the dash count, the six lengths start at 20 and the wave size is at 12. All are set
  // at once to show that each kind passes on only its own values.
  rule[16] = 4;
  for (int i = 0; i < 6; ++i) mpPutLe32(&rule[20 + 4 * i], 100 * (i + 1));
  mpPutLe32(&rule[12], 500);
  ASSERT_EQ(mpfvd021_ksn(&status_, &device_, b_, rule.data()), 0);
  FigureCalls* calls = recorded();
  EXPECT_EQ(calls->attr.dashCount, 4);
  // All six lengths are converted although the count is 4: 100 becomes 20 and 600 becomes 120.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(calls->attr.dash[i], 20 * (i + 1));
  EXPECT_EQ(calls->attr.waveSize, 0);
  // The same record as kind 10 now delivers the wave, 500 / 5 = 100, and drops the dashes.
  rule[0] = 10;
  ASSERT_EQ(mpfvd021_ksn(&status_, &device_, b_, rule.data()), 0);
  EXPECT_EQ(recorded()->attr.waveSize, 100);
  EXPECT_EQ(recorded()->attr.dashCount, 0);
  // Five lines from the table and the two above.
  EXPECT_EQ(recorded()->lines, 7);
  // The module's handle goes at close.
  endPage();
}

TEST_F(WinFigures, TheOverlayDrawingLibraryDrawsSlantedLines) {
  // No recording module is set, so the real library draws. The second line is straight, but its
  // kind 6 takes it to the library as well.
  const Raster r = page("slanted", [&] {
    ASSERT_EQ(line({1, 0, 1, 144, 7200, 7200, 14400, 14400}), 0) << statusCode();
    ASSERT_EQ(line({6, 0, 1, 144, 7200, 21600, 28800, 21600}), 0) << statusCode();
  });
  ASSERT_GT(r.width, 0);
  for (int i = 0; i <= 10; ++i) {
    // Points every 720 units are 60 pixels apart, from 600 to 1200. The line runs at 45 degrees,
    // so x and y are the same; a neighbouring pixel is accepted because the library's rounding may
    // shift the edge.
    const int at = px(7200 + 720 * i, 600);
    EXPECT_TRUE(r.ink(at, at) || r.ink(at + 1, at) || r.ink(at, at + 1)) << "diagonal at " << at;
  }
  const auto e = r.rowExtent(px(21600, 600));
  // The allowance of 12 pixels is the line's width, as the library's treatment of the ends may
  // move them by part of it.
  EXPECT_NEAR(e.first, px(7200, 600), 12);
  EXPECT_NEAR(e.second, px(28800, 600), 12);
}

TEST_F(WinFigures, WithoutTheModuleOnlyFiguresFailAndStraightLinesPrint) {
  module_->edition = 1;  // an edition whose overlay drawing file is not installed
  const Raster r = page("no_module", [&] {
    // A slanted line needs the module even when solid, so it fails. The handle stays null, which
    // makes the next figure try the load again.
    EXPECT_EQ(line({1, 0, 1, 144, 7200, 7200, 14400, 14400}), -1);
    EXPECT_EQ(statusCode(), "9A");
    EXPECT_EQ(detail(), 0x02B1);
    EXPECT_EQ(b_->figures.overlayLines, nullptr);
    okStatus();
    EXPECT_EQ(line({2, 0, 1, 144, 7200, 7200, 14400, 9000}), -1);  // tried again
    EXPECT_EQ(statusCode(), "9A");
    okStatus();
    EXPECT_EQ(line({1, 0, 1, 144, 7200, 14400, 28800, 14400}), 0) << statusCode();
    // A square box with a solid outline is drawn without the module. The box after it differs only
    // in one corner radius, and that is enough to need the module.
    EXPECT_EQ(box({{}, 1, 0, 1, 144, 0, 0, 0, 1, 7200, 21600, 14400, 28800}), 0) << statusCode();
    EXPECT_EQ(box({{720, 0, 0, 0}, 1, 0, 1, 144, 0, 0, 0, 1, 7200, 21600, 14400, 28800}), -1);
    EXPECT_EQ(statusCode(), "9A");
  });
  EXPECT_NE(r.rowExtent(px(14400, 600)).first, -1);
  EXPECT_NE(r.rowExtent(px(21600, 600)).first, -1);
}

TEST_F(WinFigures, ALoaderWithoutAnEntryIsUnloadedAndBoundAgainNextTime) {
  useRecordingModule();  // the recording module lacks "fovditofm"
  openOn(file("loader.png"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    okStatus();
    // The count starts from zero in each round, so the load seen in the second round is a new one
    // and not left over from the first.
    ZunTestResetCallCounts();
    EXPECT_EQ(mpfvd350_ovlld(&status_, &device_, b_), -1);
    EXPECT_EQ(statusCode(), "9A");
    EXPECT_EQ(detail(), 0x02B0);
    // The handle is cleared when an entry is missing. If it stayed set, the next call would take a
    // half-bound loader for a loaded one.
    EXPECT_EQ(b_->modules.overlayLoader, nullptr);
    EXPECT_GE(ZunTestCallCount("LoadLibraryA"), 1);
  }
  // The real loader binds every entry and loads the overlay module under
  // the variant's name.
  module_->edition = 13;
  okStatus();
  ASSERT_EQ(mpfvd350_ovlld(&status_, &device_, b_), 0) << statusCode();
  for (FARPROC entry : b_->figures.loader) EXPECT_NE(entry, nullptr);
  EXPECT_EQ(mpfvd301_dllld(&status_, &device_, b_, 'F'), 0) << statusCode();
  EXPECT_NE(b_->figures.overlayWork.module, nullptr);
  EXPECT_EQ(b_->modules.overlayDrawing, b_->figures.overlayWork.module);
}

TEST_F(WinFigures, OverlayModeLettersAndTheHiddenWindow) {
  struct Case {
    BYTE model;
    WORD capability;
    char letter;
  };
  // With bit 0x01 in the capability, models 1, 5 and 8 give their own letters. Without it, models
  // 1 and 8 both fall back to 'G', and model 11 gives 'G' even with it.
  for (const Case& c : {Case{1, 0x11, 'F'}, Case{5, 0x11, 'L'}, Case{8, 0x01, 'E'}, Case{1, 0x10, 'G'},
                        Case{8, 0x10, 'G'}, Case{11, 0x11, 'G'}}) {
    PRINF p{};
    p.modelKind = c.model;
    p.overlayCapability = c.capability;
    EXPECT_EQ(mpOverlayModeLetter(&p), c.letter) << int(c.model) << " " << c.capability;
  }
  openOn(file("window.png"));
  // The window is created disabled and is never shown, so it can serve as an owner without taking
  // input.
  ASSERT_EQ(mpfvd_ovlwindow(&device_, b_, mpModuleInstance()), 0);
  HWND window = b_->modules.printerOptionWindow;
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  EXPECT_STREQ(name, "KVGWGN2X WClass");
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_DISABLED);
  // Libraries outside the system that are not installed: their statuses.
  EXPECT_EQ(mpfvd351_devovlld(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "9E");
  EXPECT_EQ(detail(), 0x02B0);
  EXPECT_EQ(mpfvd355_csold(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "9A");
  EXPECT_EQ(detail(), 0x02B3);
}

// ---- boxes -------------------------------------------------------------------

TEST_F(WinFigures, EachShadingPatternPaintsItsTileInTheShadingColour) {
  const Raster r = page("shadings", [&] {
    for (BYTE code = 1; code <= 10; ++code) {
      // The ten patterns form two rows of five. Code 7, for example, has left 7200 + 6 % 5 * 7200
      // = 14400 and top 7200 + 6 / 5 * 7200 = 14400. A box is 480 pixels wide and the next starts
      // after 600, so the patterns do not touch.
      const LONG left = 7200 + LONG(code - 1) % 5 * 7200, top = 7200 + LONG(code - 1) / 5 * 7200;
      ASSERT_EQ(box({{}, 0, 0, 1, 0, code, 5, 0, 1, left, top, left + 5760, top + 5760}), 0) << statusCode();
    }
  });
  ASSERT_GT(r.width, 0);
  for (int code = 1; code <= 10; ++code) {
    SCOPED_TRACE("pattern " + std::to_string(code));
    const int left = px(7200 + (code - 1) % 5 * 7200, 600), top = px(7200 + (code - 1) / 5 * 7200, 600);
    // A tile inside the box, aligned to the device's 8 by 8 grid.
    const int x0 = (left + 16) / 8 * 8, y0 = (top + 16) / 8 * 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // A clear bit in the pattern row means ink and a set bit means paper, with the leftmost
        // pixel in the highest bit. This matches pixel for pixel only because the tile starts at a
        // multiple of 8.
        const bool ink = !(kMpShadingRows[code][y] & (0x80 >> x));
        EXPECT_EQ(r.ink(x0 + x, y0 + y), ink) << x << "," << y;
        if (ink) {
          EXPECT_EQ(r.rgb(x0 + x, y0 + y), 0x0000FFu);
        }
      }
  }
}

TEST_F(WinFigures, OwnOutlinesDrawTheSidesOfTheSidesCode) {
  struct Case {
    SHORT sides;
    bool top, right, bottom, left;
  };
  // Code 7 draws the top and left sides, 10 the right and bottom, 1 all four, and 4 all but the
  // top.
  const Case cases[] = {{7, true, false, false, true},
                        {10, false, true, true, false},
                        {1, true, true, true, true},
                        {4, false, true, true, true}};
  // Inch and a half boxes side by side.
  auto leftOf = [](size_t i) { return LONG(7200 + 12600 * i); };
  // Four boxes of 10800 with steps of 12600 end at 55800, still inside the page width of 59527.
  const LONG t = 7200, bt = 21600;
  const Raster r = page("sides", [&] {
    for (size_t i = 0; i < std::size(cases); ++i)
      ASSERT_EQ(box({{}, 1, 0, 1, 144, 0, 0, 0, cases[i].sides, leftOf(i), t, leftOf(i) + 10800, bt}), 0)
          << statusCode();
  });
  ASSERT_GT(r.width, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("sides " + std::to_string(c.sides));
    const LONG l = leftOf(i), rt = l + 10800;
    // Each side is probed at its middle, because near a corner the ink of the neighbouring side
    // would hide a missing one.
    const int mx = px((l + rt) / 2, 600), my = px((t + bt) / 2, 600);
    EXPECT_EQ(r.ink(mx, px(t, 600)), c.top);
    EXPECT_EQ(r.ink(px(rt, 600), my), c.right);
    EXPECT_EQ(r.ink(mx, px(bt, 600)), c.bottom);
    EXPECT_EQ(r.ink(px(l, 600), my), c.left);
  }
}

TEST_F(WinFigures, BoxesReachTheModuleWithTheirShapeAndFill) {
  useRecordingModule();
  openOn(file("module_boxes.png"));
  struct Case {
    const char* name;
    BoxSpec box;
    BYTE lineModule, opaque;
    LONG sides, style;
    int density, flags;
    WORD radii[4];  // top left, top right, bottom right, bottom left
  };
  // The expected openSides is the module's own mask: code 7 becomes 0x23, 9 becomes 0x43, 10
  // becomes 0x41 and 1 becomes 0. Outline kind 3 becomes style 4, as for lines.
  const Case cases[] = {
      {"rounded, sides 7",
       {{100, 200, 300, 400}, 1, 0, 1, 144, 0, 0, 0, 7, 7200, 7200, 14400, 14400},
       0,
       0,
       0x23,
       1,
       0,
       0,
       {20, 60, 80, 40}},
      {"grey 0x00 with the module selection",
       {{}, 1, 0, 1, 144, 255, 0, 0x00, 1, 7200, 7200, 14400, 14400},
       1,
       0,
       0,
       1,
       0,
       1,
       {}},
      {"grey 0xF0 with the module selection, opaque",
       {{}, 0, 0, 1, 144, 255, 0, 0xF0, 8, 7200, 7200, 14400, 14400},
       1,
       1,
       0,
       0,
       400,
       0,
       {}},
      {"grey 0xF0, rounded: its own pattern's brush",
       {{5, 0, 0, 0}, 3, 0, 1, 144, 255, 0, 0xF0, 9, 14400, 14400, 7200, 7200},
       0,
       0,
       0x43,
       4,
       1001,
       0,
       {1, 0, 0, 0}},
      // Shaded by the own route, outlined by the module without fill.
      {"solid, kind 6 outline", {{}, 6, 0, 1, 144, 10, 3, 0, 10, 7200, 7200, 14400, 14400}, 0, 0, 0x41, 6, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Grey shading with square corners reaches the module through this selection, whereas rounded
    // corners and outline kind 6 reach it without.
    device_.winFigures.lineModule = c.lineModule;
    device_.winFigures.opaqueFill = c.opaque;
    ASSERT_EQ(box(c.box), 0) << statusCode();
    FigureCalls* calls = recorded();
    ASSERT_NE(calls, nullptr);
    // The records span 7200 to 14400, which is 1440 to 2880 in the module's units. The fourth case
    // gives its edges in reverse order and must still arrive sorted.
    EXPECT_EQ(calls->coordinates[0], 1440);  // ascending whatever the record's order
    EXPECT_EQ(calls->coordinates[1], 1440);
    EXPECT_EQ(calls->coordinates[2], 2880);
    EXPECT_EQ(calls->coordinates[3], 2880);
    EXPECT_EQ(calls->shape.openSides, c.sides);
    EXPECT_EQ(calls->attr.style, c.style);
    EXPECT_EQ(calls->density, c.density);
    EXPECT_EQ(calls->fillFlags, c.flags);
    EXPECT_EQ(calls->shape.radiusTopLeft, c.radii[0]);
    EXPECT_EQ(calls->shape.radiusTopRight, c.radii[1]);
    EXPECT_EQ(calls->shape.radiusBottomRight, c.radii[2]);
    EXPECT_EQ(calls->shape.radiusBottomLeft, c.radii[3]);
  }
  // A square shaded box with a kind-1 outline stays on the own route.
  const int before = recorded()->rectangles;
  ASSERT_EQ(box({{}, 1, 0, 1, 144, 3, 0, 0, 1, 7200, 7200, 14400, 14400}), 0);
  EXPECT_EQ(recorded()->rectangles, before);
}

TEST_F(WinFigures, OwnShadingFailuresAndAPrinterWithoutBitBlt) {
  // A solid black box without outline, whose left edge lies on the page's edge.
  const BoxSpec solid{{}, 0, 0, 1, 0, 10, 0, 0, 1, 0, 7200, 7200, 14400};
  const Raster withBlt = page("blt", [&] {
    // Without outline and module selection, a grey of 0x00 stays on the own route and fails there.
    // The page is still usable for the boxes that follow.
    EXPECT_EQ(box({{}, 0, 0, 1, 0, 255, 0, 0x00, 1, 7200, 7200, 14400, 14400}), -1);
    EXPECT_EQ(statusCode(), "09");
    EXPECT_EQ(detail(), 0x02B1);
    EXPECT_EQ(box({{}, 0, 0, 1, 0, 0, 0, 0, 1, 7200, 7200, 14400, 14400}), 0);  // nothing at all
    okStatus();
    ASSERT_EQ(box(solid), 0) << statusCode();
  });
  const Raster without = page("no_blt", [&] {
    // The flag stays cleared from here on, so the page with bit-block transfers has to be drawn
    // first.
    printer_.functionFlags &= ~0x20;
    ASSERT_EQ(box(solid), 0) << statusCode();
  });
  ASSERT_GT(withBlt.width, 0);
  ASSERT_GT(without.width, 0);
  // The rectangle grows by one unit (1/1440 inch, less than a pixel here) on
  // every side not at the page's edge: the left stays at the edge, and the
  // unit makes up for the pixel that a rectangle without outline leaves out
  // on the right and bottom.
  const int y = px(10800, 600), x = px(3600, 600);
  const auto a = withBlt.rowExtent(y), b = without.rowExtent(y);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(b.first, 0);
  EXPECT_NEAR(b.second, a.second, 1);
  const auto ca = withBlt.columnExtent(x), cb = without.columnExtent(x);
  // The top edge may lie one pixel higher on the direct route, but never lower.
  EXPECT_LE(cb.first, ca.first);
  EXPECT_GE(cb.first, ca.first - 1);
  EXPECT_NEAR(cb.second, ca.second, 1);
}

// ---- barcodes ------------------------------------------------------------------

// A command-67 record: the 28-byte head and the data.
struct Bars {
  // Filled by position in the tests. Here width comes before height, while the record stores
  // height first.
  BYTE kind, options = 0, direction = 0;
  std::string data;
  std::string addOn = "";
  DWORD width = 21600, height = 4320;  // 3 by 0.6 inch
  BYTE ecc = 0, appendCount = 0, appendMode = 0;
  BYTE microRatio = 0, microModule = 0, microGap = 0, microQuiet = 0;
};
std::vector<BYTE> barsHead(const Bars& b) {
  std::vector<BYTE> h(28, 0);
  h[0] = b.kind;
  h[1] = b.options;
  h[2] = b.direction;
  // At most five characters are copied, because byte 8 right behind them holds the add-on's
  // length.
  std::memcpy(&h[3], b.addOn.data(), std::min<size_t>(b.addOn.size(), 5));
  h[8] = BYTE(b.addOn.size());
  // The data length is a 16-bit value, low byte first.
  h[10] = BYTE(b.data.size());
  h[11] = BYTE(b.data.size() >> 8);
  mpPutLe32(&h[12], LONG(b.height));
  mpPutLe32(&h[16], LONG(b.width));
  h[20] = b.ecc;
  h[21] = b.appendCount;
  h[22] = b.appendMode;
  h[24] = b.microRatio;
  h[25] = b.microModule;
  h[26] = b.microGap;
  h[27] = b.microQuiet;
  return h;
}

// A grey picture of part of a page (netpbm), for the readers; white
// outside the page.
std::string crop(const Raster& r, int x, int y, int w, int h, const std::string& path) {
  // A binary grey picture: a short text header, then one byte a pixel.
  std::string out = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      unsigned char v = 255;
      // The smallest channel value is taken, so coloured ink also becomes dark: pure red has
      // channels of 0 and comes out black.
      if (i >= 0 && j >= 0 && i < r.width && j < r.height)
        for (int c = 0; c < r.channels; ++c) v = std::min(v, r.at(i, j)[c]);
      out += char(v);
    }
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
  return path;
}

// The readers end their output with a line break, which would spoil an exact comparison.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
std::string zbar(const std::string& picture, const std::string& options = "") {
  // The lines are sorted because a picture can hold several symbols, such as an EAN with its
  // add-on, and their order is then fixed for the comparison.
  return trimmed(run("zbarimg -q --raw " + options + " '" + picture + "' 2>/dev/null | sort"));
}
// ZXingReader's texts, one line a symbol (escapes such as <GS> kept; a
// structured-append series adds the joined text).
std::string zxing(const std::string& picture) {
  return trimmed(
      run("ZXingReader -1 -noscale '" + picture + "' 2>/dev/null | sed -n 's/^[^ ]* [^ ]* \"\\(.*\\)\"$/\\1/p'"));
}
std::string zxingField(const std::string& picture, const std::string& field) {
  // Picks the first line that starts with the field's name and a colon, and returns what follows.
  return trimmed(run("ZXingReader -noscale '" + picture + "' 2>/dev/null | sed -n 's/^" + field + ": *//p' | head -1"));
}

class WinBarcodes : public WinFigures {
 protected:
  // The barcode library stays loaded across the outputs of the tests, as a
  // program's would (its caches live until the process ends).
  static void SetUpTestSuite() { LoadLibraryA("Q9TVBCOD"); }
  // Draws the symbols one under the other, 1.2 inch apart from 1 inch,
  // and hands each one's picture (with its quiet zones) to `check`.
  template <typename Draw, typename Check>
  void column(const char* name, size_t count, Draw draw, Check check) {
    const Raster r = page(name, [&] {
      for (size_t i = 0; i < count; ++i) {
        // The barcode record has no position of its own; the symbol is placed at the current
        // position, which therefore has to be set before each draw.
        b_->head.currentX = 7200;
        b_->head.currentY = 7200 + LONG(i) * 8640;
        draw(i);
      }
    });
    ASSERT_GT(r.width, 0);
    for (size_t i = 0; i < count; ++i) {
      // A step of 8640 is 720 pixels. The picture covers 120 pixels above the symbol's top and 480
      // below it, and the next picture starts 600 below, so no picture shows part of a neighbour.
      const int top = px(7200 + LONG(i) * 8640, 600);
      check(i,
            crop(r, 300, top - 120, 3600, 600, file((std::string(name) + "_" + std::to_string(i) + ".pgm").c_str())));
    }
  }
  int bars(const Bars& b) {
    // Head and data go in separately, and the length is given both in the head and as an argument,
    // so the two must agree.
    const std::vector<BYTE> h = barsHead(b);
    return mpfwr030_wrrbc(&status_, &device_, b_, h.data(), reinterpret_cast<const BYTE*>(b.data.data()),
                          WORD(b.data.size()));
  }
  // A command-66 record: kind, data length, module width, bar height.
  int barData(BYTE kind, const std::string& data, DWORD moduleWidth = 0, DWORD height = 0) {
    std::vector<BYTE> h(12, 0);
    h[0] = kind;
    // The length takes one byte here, against two in command 67. With a module width of 0, the
    // tests give the symbol its width through the field width of the device block.
    h[2] = BYTE(data.size());
    mpPutLe32(&h[4], LONG(moduleWidth));
    mpPutLe32(&h[8], LONG(height));
    return mpfwr049_wrbcd(&status_, &device_, b_, h.data(), reinterpret_cast<const BYTE*>(data.data()),
                          WORD(data.size()));
  }
  // The same layout as statusCode(), but read from the device, where barcode failures are kept.
  std::string deferred() const { return {char(device_.deferredStatus >> 8), char(device_.deferredStatus & 0xFF)}; }
  WORD deferredDetail() const { return WORD(device_.deferredStatus >> 16); }
};

struct Reading {
  // The two readers have separate expected texts because they report some symbols differently: for
  // kind 1, zbarimg keeps the start and stop letters (A1234B) and ZXingReader drops them (1234).
  Bars bars;
  std::string zbar, zxing;
  const char* zbarOptions = "";
};

// Kept as a literal of its own: a hex escape takes in all hex digits that follow, so "\xF0"
// written together with "01" would become one different escape. The "\x1D" in the expected text is
// split off for the same reason.
#define FNC1 "\xF0"

TEST_F(WinBarcodes, EveryLinearKindOfCommand67ReadsBack) {
  // Many expected texts are longer than the data because a check digit is added. For 490123456789
  // the weighted sum is 24 + 3 * 34 = 126, so the digit is 4. For Code 39, ABC sums to 10 + 11 +
  // 12 = 33, which is the letter X; option 0x01 leaves it off.
  const std::vector<Reading> readings = {
      {{1, 0, 0, "A1234B"}, "A1234B", "1234"},
      {{2, 0, 0, "490123456789"}, "4901234567894", "4901234567894"},
      {{3, 0, 0, "4512345"}, "45123450", "45123450"},
      {{4, 0x01, 0, "ABC-123"}, "ABC-123", "ABC-123"},
      {{4, 0, 0, "ABC"}, "ABCX", "ABCX"},
      {{6, 0, 0, "1234567"}, "12345670", "12345670"},
      {{7, 0, 0, "1456789012345"}, "14567890123453", "14567890123453"},
      {{0, 0, 0, "123456789012345"}, "1234567890123452", "1234567890123452"},
      {{0xC6, 0, 0, "Zun-1234567abc"}, "Zun-1234567abc", "Zun-1234567abc"},
      {{9, 0, 0, FNC1 "0104912345123459" FNC1 "10ABC"},
       "0104912345123459\x1D"
       "10ABC",
       "0104912345123459<GS>10ABC"},
      {{0xC2, 0, 0, "03600029145"}, "036000291452", "036000291452", "-Supca.enable"},
      {{0xC3, 0, 0, "042100"}, "00421001", "00421001", "-Supce.enable"},
      {{0xC5, 0x80, 0, "490123456789", "12", 30000},
       "12\n4901234567894",
       "4901234567894 12",
       "-Sean2.enable -Sean5.enable"},
      // Code 39 with data identifiers in micrometres: 250 um modules and
      // gaps, wide elements 2.5 times the narrow ones, quiet zones inside.
      {{11, 0, 0, "3N1 ABC", "", 21600, 4320, 0, 0, 0, 25, 250, 250, 0x80}, "3N1 ABC", "3N1 ABC"},
  };
  // Fourteen symbols make two pages of seven, named after the index of their first symbol.
  for (size_t first = 0; first < readings.size(); first += 7) {
    const size_t count = std::min<size_t>(7, readings.size() - first);
    column(("linear" + std::to_string(first)).c_str(), count,
           [&](size_t i) { ASSERT_EQ(bars(readings[first + i].bars), 0) << statusCode(); },
           [&](size_t i, const std::string& picture) {
             const Reading& c = readings[first + i];
             SCOPED_TRACE("kind " + std::to_string(c.bars.kind) + " " + c.bars.data);
             EXPECT_EQ(zbar(picture, c.zbarOptions), c.zbar);
             // Both texts are wrapped in line breaks so that the expected one must be a whole line
             // of the output and not just part of a longer one.
             EXPECT_NE(("\n" + zxing(picture) + "\n").find("\n" + c.zxing + "\n"), std::string::npos) << zxing(picture);
           });
    // The barcode calls return 0 even when a symbol fails, so this check is what shows that none
    // did.
    EXPECT_EQ(device_.deferredStatus, 0u) << deferred() << std::hex << deferredDetail();
  }
}

TEST_F(WinBarcodes, TheFixedLengthFormGetsItsCheckDigitAndZeroBytesStayInCode128) {
  const std::string body =
      "91"
      "12345678901234567890123456789012345678901";  // 43 characters
  // The first form ends in a blank as its 44th character, and the check digit takes that place.
  // The second needs its explicit length of 5, since a plain literal would end at the zero byte.
  const Bars forms[] = {{10, 0, 0, body + " "}, {0xC6, 0, 0, std::string("AB\0CD", 5)}};
  column(
      "ai91", 2, [&](size_t i) { ASSERT_EQ(bars(forms[i]), 0) << statusCode(); },
      [&](size_t i, const std::string& picture) {
        if (i == 1) {
          EXPECT_EQ(zxing(picture), "AB<NUL>CD");
          return;
        }
        // The digit is computed by a separate Python library, so the expected value does not
        // depend on the code under test.
        const std::string digit =
            trimmed(run("/usr/bin/python3 -c \"from stdnum import ean; print(ean.calc_check_digit('" + body + "'))\""));
        ASSERT_EQ(digit.size(), 1u);
        EXPECT_EQ(zbar(picture), body + digit);
        EXPECT_EQ(zxing(picture), body + digit);
        // This identifier marks a Code 128 symbol that starts with FNC1, which the readers' plain
        // text does not show.
        EXPECT_EQ(zxingField(picture, "Identifier"), "]C1");
      });
}

TEST_F(WinBarcodes, EveryKindOfCommand66ReadsBack) {
  struct Case {
    BYTE kind;
    std::string data, zbar, zxing;
  };
  // Each kind adds its check character here too, although the record has no option byte set.
  const Case cases[] = {{1, "A1234B", "A1234B", "1234"},
                        {2, "490123456789", "4901234567894", "4901234567894"},
                        {3, "4512345", "45123450", "45123450"},
                        {4, "ABC", "ABCX", "ABCX"},
                        {6, "1234567", "12345670", "12345670"}};
  column(
      "data66", 5,
      [&](size_t i) {
        // The record gives no module width, so the symbol is fitted to this width of 3 inches.
        b_->head.print.fieldWidth = 21600;
        ASSERT_EQ(barData(cases[i].kind, cases[i].data), 0) << statusCode();
      },
      [&](size_t i, const std::string& picture) {
        SCOPED_TRACE("kind " + std::to_string(cases[i].kind));
        EXPECT_EQ(zbar(picture), cases[i].zbar);
        EXPECT_EQ(zxing(picture), cases[i].zxing);
      });
  EXPECT_EQ(device_.deferredStatus, 0u) << deferred() << std::hex << deferredDetail();
}

TEST_F(WinBarcodes, QrCodesWithTheirErrorCorrectionAndAStructuredAppendSeries) {
  const std::string text = "https://example.com/zun/form?id=42";
  struct Case {
    BYTE ecc;
    const char* level;
  };
  // The record carries a number that is mapped to a level. 14 still gives L and 15 already gives
  // M, so these two cases pin the step between them.
  const Case cases[] = {{14, "L"}, {29, "Q"}, {40, "H"}, {15, "M"}};
  column(
      "qr", 4,
      [&](size_t i) {
        Bars q{0xD9, 0, 0, text};
        // 0.8 inch is 480 pixels, which just fits the part of the picture below the symbol's top.
        q.width = q.height = 5760;
        q.ecc = cases[i].ecc;
        ASSERT_EQ(bars(q), 0) << statusCode();
      },
      [&](size_t i, const std::string& picture) {
        SCOPED_TRACE("ecc " + std::to_string(cases[i].ecc));
        EXPECT_EQ(zbar(picture), text);
        EXPECT_EQ(zxing(picture), text);
        EXPECT_EQ(zxingField(picture, "EC Level"), cases[i].level);  // from the format bits
      });
  // A series of three symbols in one rectangle, read as one text.
  const std::string long_text =
      "Structured append series of the Windows printer: " + std::string(60, 'Z') + "0123456789";
  column(
      "qr_append", 1,
      [&](size_t) {
        Bars q{0xD9, 0, 0, long_text};
        // The rectangle is six times as wide as it is high, which leaves room for the three
        // symbols side by side.
        q.width = 24000;
        q.height = 4000;
        q.appendCount = 3;
        q.appendMode = 1;
        ASSERT_EQ(bars(q), 0) << statusCode();
      },
      [&](size_t, const std::string& picture) {
        // zbarimg joins the series; ZXingReader reads its three symbols.
        EXPECT_EQ(zbar(picture), long_text);
        const std::string all = run("ZXingReader -noscale '" + picture + "' 2>/dev/null");
        for (const char* part : {"symbol 1 of 3", "symbol 2 of 3", "symbol 3 of 3"})
          EXPECT_NE(all.find(part), std::string::npos) << part;
        EXPECT_NE(("\n" + zxing(picture) + "\n").find("\n" + long_text + "\n"), std::string::npos);
      });
  EXPECT_EQ(device_.deferredStatus, 0u) << deferred() << std::hex << deferredDetail();
}

// ---- symbols compared bar by bar with zint ------------------------------------------

// zint's dump of a symbol: one string of '0' and '1' a row of modules.
std::vector<std::string> zintRows(const std::string& options) {
  std::vector<std::string> rows;
  std::string row;
  // Each hex digit stands for four modules, highest bit first, so "A5" becomes 10100101. Other
  // characters on a line are skipped, and a last row without a line break is still added after the
  // loop.
  for (char c : run("zint " + options + " --dump 2>/dev/null")) {
    if (c == '\n') {
      if (!row.empty()) rows.push_back(row);
      row.clear();
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
      for (int bit = 3; bit >= 0; --bit) row += (v >> bit & 1) ? '1' : '0';
    }
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// The runs of a row of modules from its first bar: ink and length.
std::vector<std::pair<bool, int>> runsOf(const std::string& modules) {
  // Spaces before the first bar and after the last are dropped, since margins and padding to whole
  // hex digits are not part of the symbol. "0011010" gives bar 2, space 1, bar 1.
  std::vector<std::pair<bool, int>> runs;
  for (char c : modules) {
    const bool ink = c == '1';
    if (runs.empty() && !ink) continue;
    if (!runs.empty() && runs.back().first == ink)
      ++runs.back().second;
    else
      runs.push_back({ink, 1});
  }
  if (!runs.empty() && !runs.back().first) runs.pop_back();
  return runs;
}
// The same runs of a row of pixels.
std::vector<std::pair<bool, int>> runsOf(const Raster& r, int y, int x0, int x1) {
  std::string modules;
  for (int x = x0; x < x1; ++x) modules += r.ink(x, y) ? '1' : '0';
  return runsOf(modules);
}

// Bars and spaces as 'B'/'b' (wide/narrow bar) and 'S'/'s' (spaces).
std::string widthClasses(const std::vector<std::pair<bool, int>>& runs) {
  // Width classes make a row of pixels comparable with a row of modules, whatever the scale. The
  // limit is halfway between the narrowest and the widest run: with 6 and 15, runs from 11 up are
  // wide. If all runs are equal, all count as narrow.
  int narrowest = 1 << 30, widest = 0;
  for (const auto& r : runs) {
    narrowest = std::min(narrowest, r.second);
    widest = std::max(widest, r.second);
  }
  std::string out;
  for (const auto& r : runs) {
    const bool wide = widest > narrowest && r.second * 2 > narrowest + widest;
    out += r.first ? (wide ? 'B' : 'b') : (wide ? 'S' : 's');
  }
  return out;
}

// Columns of the bars of a row (their left edges) in units of the bar
// pitch from the first bar.
std::vector<int> barSlots(const std::vector<int>& lefts) {
  // Left edges 100, 112 and 136 have a smallest distance of 12 and become slots 0, 1 and 3. The
  // symbol must hold two bars at neighbouring slots somewhere, or the pitch would come out too
  // large. Fewer than two bars give an empty result.
  std::vector<int> slots;
  if (lefts.size() < 2) return slots;
  int pitch = 1 << 30;
  for (size_t i = 1; i < lefts.size(); ++i) pitch = std::min(pitch, lefts[i] - lefts[i - 1]);
  for (int x : lefts) slots.push_back(int(std::lround(double(x - lefts[0]) / pitch)));
  return slots;
}

// The kind of each bar of a four-state or two-height symbol from its
// left edges: bit 1 reaches up above `high`, bit 2 down below `low`.
std::vector<int> barKinds(const Raster& r, const std::vector<int>& lefts, int top, int high, int low, int bottom) {
  std::vector<int> kinds;
  for (int x : lefts) {
    // Measured one column inside the bar, away from its edge. The result is 0 for a short middle
    // bar, 1 for one reaching up, 2 for one reaching down and 3 for a full bar.
    const auto e = r.columnExtent(x + 1, top, bottom);
    kinds.push_back((e.first >= 0 && e.first < high ? 1 : 0) | (e.second > low ? 2 : 0));
  }
  return kinds;
}

// The first and last rows with ink between y0 and y1.
std::pair<int, int> inkRows(const Raster& r, int y0, int y1, int x0, int x1) {
  // Both stay -1 when there is no ink, so the callers' check that last is greater than first fails
  // then.
  int first = -1, last = -1;
  for (int y = y0; y < y1; ++y)
    if (r.rowExtent(y, x0, x1).first >= 0) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

std::vector<int> barLefts(const Raster& r, int y, int x0, int x1) {
  // A bar starts where ink follows paper. The column before x0 is looked at too, so a bar already
  // running at x0 is not counted.
  std::vector<int> lefts;
  for (int x = x0; x < x1; ++x)
    if (r.ink(x, y) && !r.ink(x - 1, y)) lefts.push_back(x);
  return lefts;
}

TEST_F(WinBarcodes, PostalSymbolsMatchZintBarByBar) {
  const Raster r = page("postal", [&] {
    b_->head.currentX = 7200;
    b_->head.currentY = 7200;
    ASSERT_EQ(bars({0xD2, 0x02, 0, "12345"}), 0) << statusCode();  // POSTNET, no digits
    b_->head.currentY = 14400;
    ASSERT_EQ(bars({0xD5, 0, 0, ""}), 0) << statusCode();  // FIM pattern 1
    b_->head.currentY = 21600;
    ASSERT_EQ(bars({0xD1, 0, 0, "1500013-3-12   "}), 0) << statusCode();  // blanks left off
    b_->head.currentY = 28800;
    ASSERT_EQ(bars({5, 0x03, 0, "1234"}), 0) << statusCode();  // Industrial 2 of 5, no check, no text
  });
  ASSERT_GT(r.width, 0);
  EXPECT_EQ(device_.deferredStatus, 0u) << deferred() << std::hex << deferredDetail();
  // The window starts 10 pixels before the symbols, in case rounding moves the first bar to the
  // left.
  const int x0 = px(7200, 600) - 10, x1 = px(7200, 600) + 4000;

  // POSTNET: tall and short bars in zint's order, its check digit included.
  {
    const auto rows = zintRows("-b POSTNET -d 12345");
    // Row 0 has ink only for the tall bars, while row 1 has every bar.
    ASSERT_EQ(rows.size(), 2u);
    const auto [first, last] = inkRows(r, px(7200, 600) - 5, px(7200, 600) + 300, x0, x1);
    ASSERT_GT(last, first);
    std::string ours, theirs;
    // The bars are found near the bottom, where tall and short ones both have ink. One that starts
    // within two pixels of the symbol's top counts as tall.
    for (int left : barLefts(r, last - 2, x0, x1))
      ours += r.columnExtent(left + 1, first, last + 1).first <= first + 2 ? '1' : '0';
    for (size_t i = 0; i < rows[1].size(); ++i)
      if (rows[1][i] == '1') theirs += rows[0][i];
    EXPECT_EQ(ours, theirs);
  }
  // FIM A: the bars' places.
  {
    const auto rows = zintRows("-b FIM -d A");
    // The bars in zint's row are two modules apart at the closest, so half the index is the slot
    // number that barSlots gives.
    std::vector<int> theirs;
    for (size_t i = 0; i < rows[0].size(); ++i)
      if (rows[0][i] == '1') theirs.push_back(int(i) / 2);
    const auto [first, last] = inkRows(r, px(14400, 600) - 5, px(14400, 600) + 600, x0, x1);
    const int y = (first + last) / 2;
    EXPECT_EQ(barSlots(barLefts(r, y, x0, x1)), theirs);
  }
  // The postal customer barcode: the four states of every bar.
  {
    // zint is given the data with the hyphen after the postal code taken
    // out, as the postal library reads it.
    const auto rows = zintRows("-b JAPANPOST -d 15000133-12");
    ASSERT_EQ(rows.size(), 3u);
    // The middle row has every bar; the upper and lower rows say whether it reaches up or down.
    // The bits are put together as in barKinds.
    std::vector<int> theirs;
    for (size_t i = 0; i < rows[1].size(); ++i)
      if (rows[1][i] == '1') theirs.push_back((rows[0][i] == '1' ? 1 : 0) | (rows[2][i] == '1' ? 2 : 0));
    const auto [first, last] = inkRows(r, px(21600, 600) - 5, px(21600, 600) + 300, x0, x1);
    ASSERT_GT(last, first);
    // The limits lie halfway into the upper and lower thirds. In a symbol 90 rows high, a bar
    // counts as reaching up if it starts in the first 15 rows, which leaves room for rounding at
    // the edges.
    const int third = (last - first + 1) / 3;
    const auto lefts = barLefts(r, first + (last - first) / 2, x0, x1);
    EXPECT_EQ(barKinds(r, lefts, first - 2, first + third / 2, last - third / 2, last + 3), theirs);
  }
  // Industrial 2 of 5: the same narrow and wide elements as zint's.
  {
    const auto rows = zintRows("-b 7 -d 1234");
    const auto [first, last] = inkRows(r, px(28800, 600) - 5, px(28800, 600) + 600, x0, x1);
    const int y = (first + last) / 2;
    EXPECT_EQ(widthClasses(runsOf(r, y, x0, x1)), widthClasses(runsOf(rows[0])));
  }
}

// ---- deferred statuses ------------------------------------------------------------

TEST_F(WinBarcodes, FailuresBecomeTheOutputsDeferredStatusAndThePageGoesOn) {
  struct Case {
    const char* name;
    std::function<int()> draw;
    const char* code;
    WORD detail;
    LONG value;
  };
  // The record is copied into the returned function, which runs long after this call's own
  // parameter is gone.
  auto linear = [&](Bars b) { return [this, b] { return bars(b); }; };
  const Case cases[] = {
      {"narrow above wide",
       [&] {
         device_.winFigures.barcodeNarrow = 3;
         device_.winFigures.barcodeWide = 2;
         return bars({4, 0, 0, "ABC"});
       },
       "9K", 0x02B0, 0},
      {"either above 99",
       [&] {
         device_.winFigures.barcodeNarrow = 1;
         device_.winFigures.barcodeWide = 100;
         return bars({6, 0, 0, "1234567"});
       },
       "9K", 0x02B0, 0},
      {"a data character the symbology lacks", linear({4, 0, 0, "abc"}), "47", 0x02B1, BCE_CHAR},
      {"the same by command 66",
       [&] {
         // The data are the same as in the case before, but this command reports the failure with
         // detail 0x02B0 instead of 0x02B1.
         b_->head.print.fieldWidth = 21600;
         return barData(4, "abc");
       },
       "47", 0x02B0, BCE_CHAR},
      {"command 66 data over 63 bytes", [&] { return barData(6, std::string(64, '1')); }, "47", 0x02B0, 64},
      {"no work area",
       [&] {
         // Failing 100 allocations in a row outlasts the retries, and the scale of 0 removes the
         // pauses between them. The loop below restores both.
         ZunTestSetSleepScale(0);  // the platform's allocation retries, unpaused
         ZunTestFailCalls("GlobalAlloc", 1, 100, ERROR_NOT_ENOUGH_MEMORY);
         return bars({0xC6, 0, 0, "AB12"});
       },
       "21", 0x02B7, ERROR_NOT_ENOUGH_MEMORY},
      {"the library's memory",
       [&] {
         // The first allocation, the work area, succeeds; the second is made for the library.
         ZunTestFailCall("GlobalAlloc", 2, ERROR_NOT_ENOUGH_MEMORY);
         return bars({0xC6, 0, 0, "AB12"});
       },
       "44", 0x02B2, BCE_MEMORY},
      {"postal data in lower case", linear({0xD1, 0, 0, "1500013abc"}), "47", 0x02B2, 0x3041},
      {"the postal work block",
       [&] {
         // For a postal symbol, the first allocation is already the one that fails in the
         // library's part, hence "44" and not "21".
         ZunTestFailCall("GlobalAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
         return bars({0xD1, 0, 0, "1500013"});
       },
       "44", 0x02B2, 0x4031},
  };
  // One page serves all cases, so each case also shows that the failure before it did not stop the
  // output.
  openOn(file("deferred.png"));
  b_->head.currentX = b_->head.currentY = 7200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first deferred status is kept until it is cleared, so without this each case would see
    // the status of the one before.
    device_.deferredStatus = 0;
    device_.deferredDetail = 0;
    // Drops the narrow and wide settings of the earlier cases, which would make later symbols fail
    // with "9K".
    device_.winFigures = {};
    EXPECT_EQ(c.draw(), 0);
    // The failures are lifted straight after the draw, before anything else allocates.
    ZunTestClearFailures();
    ZunTestSetSleepScale(1);
    EXPECT_EQ(statusCode(), "00");  // the command itself succeeds
    EXPECT_EQ(deferred(), c.code);
    EXPECT_EQ(deferredDetail(), c.detail);
    EXPECT_EQ(device_.deferredDetail, c.value);
  }
  // A second failure keeps the first status.
  EXPECT_EQ(bars({4, 0, 0, "abc"}), 0);
  // This failure alone would give "47"; the "44" is still the one from the last case of the table.
  EXPECT_EQ(deferred(), "44");
  EXPECT_EQ(device_.deferredDetail, 0x4031);
  // A ratio of 2 to 6 goes to the library reduced.
  device_.winFigures = {};
  device_.winFigures.barcodeNarrow = 2;
  device_.winFigures.barcodeWide = 6;
  const std::vector<BYTE> head = barsHead({4, 0, 0, "ABC"});
  BarCodeParam param;
  char data[16] = "ABC";
  int length = 3, addOn = 0;
  ASSERT_EQ(mpfwr040_SetBarParam(1, head.data(), &param, BCT_CODE39, 0, data, &length, &addOn, &status_, &device_), 0);
  // The narrow part is in the high byte and the wide part in the low byte, so 2 to 6 is stored as
  // 1 to 3.
  EXPECT_EQ(param.wRatio, 0x0103);
  EXPECT_TRUE(param.dwFlags & BCF_RATIO);
  // A cancel stops the command.
  device_.abortDialogFlags = 1;
  b_->state |= MP_DEVTBL_ABORTED;
  // Unlike the failures above, a cancel makes the command itself return -1 and sets the direct
  // status.
  EXPECT_EQ(bars({4, 0, 0, "ABC"}), -1);
  EXPECT_EQ(statusCode(), "92");
  EXPECT_EQ(detail(), 0x12B0);
}

TEST_F(WinBarcodes, AMissingLibraryIsTriedAgainOnTheNextBarcode) {
  module_->edition = 1;  // an edition whose barcode library is not installed
  openOn(file("no_library.png"));
  for (int i = 0; i < 2; ++i) {
    // The handle stays null after a failed load, so the second barcode must call the loader again;
    // the fresh count shows it.
    ZunTestResetCallCounts();
    EXPECT_EQ(bars({4, 0, 0, "ABC"}), 0);
    EXPECT_GE(ZunTestCallCount("LoadLibraryA"), 1);
    EXPECT_EQ(b_->modules.barcode, nullptr);
  }
  EXPECT_EQ(deferred(), "44");
  EXPECT_EQ(deferredDetail(), 0x02B1);
  EXPECT_NE(device_.deferredDetail, 0);  // the platform's error word
}

TEST(WinBarcodeRules, KindsMicroUnitsAndBarHeights) {
  EXPECT_EQ(mpBarcodeType67(1), BCT_NW7);
  EXPECT_EQ(mpBarcodeType67(8), BCT_ITF16);
  EXPECT_EQ(mpBarcodeType67(0xC4), BCT_ITF16);
  EXPECT_EQ(mpBarcodeType67(0xDB), BCT_ITF16);
  // A result of 0 only says that the kind is not among these types. QR Code model 1 has this
  // number and is still drawn by the command.
  EXPECT_EQ(mpBarcodeType67(0xD8), 0u);
  EXPECT_EQ(mpBarcodeType66(5), BCT_INDUSTRIAL25);
  EXPECT_EQ(mpBarcodeType66(9), BCT_ITF);
  // 100 micrometres at 600 dpi are 2 units, 85 micrometres: one unit more.
  PRINF p{};
  // At 600 dpi a unit is 25400 / 600, about 42.3 micrometres.
  p.resolutionX = p.resolutionY = 600;
  BYTE head[28] = {11};
  head[24] = 25;
  head[25] = 100;
  head[26] = 240;
  head[27] = 0x80;
  BarCodeParam param;
  mpfwr_SetBarParamMicro(head, &param, &p);
  EXPECT_EQ(param.lModuleWidth, 3);
  EXPECT_EQ(param.lGap, 5);  // 240 um: 5 units read back as 212
  // The ratio byte 25 means 2.5 to 1, stored in whole numbers as 2 to 5.
  EXPECT_EQ(param.wRatio, 0x0205);
  EXPECT_FALSE(param.dwFlags & BCF_QUIET_OUTSIDE);
  struct Height {
    // An explicit height decides the result by itself: 7200 gives 100. With 0, it is derived from
    // resolution, module width and kind, so the same module of 18 gives 90.
    DWORD explicitHeight;
    WORD dpi;
    int module;
    BYTE kind;
    int height;
  };
  for (const Height& h : {Height{7200, 600, 18, 2, 100}, Height{0, 600, 18, 2, 90}, Height{0, 600, 12, 3, 53},
                          Height{0, 600, 24, 5, 70}, Height{0, 180, 24, 2, 130}, Height{0, 600, 31, 3, 138}})
    EXPECT_EQ(mpfwr_bcdheight(h.explicitHeight, h.dpi, h.module, h.kind), h.height)
        << h.explicitHeight << " " << h.dpi << " " << h.module << " " << int(h.kind);
}

// ---- the same symbols on the PDF printer ----------------------------------------

Raster readPgm(const std::string& path) {
  Raster r;
  const std::string pnm = run("cat '" + path + "'");
  char magic[3] = {};
  int maxValue = 0, consumed = 0;
  // The %n is not counted in the result, so 4 means a full header. It gives the header's length;
  // exactly one separator byte follows before the pixels. A short or unreadable file gives an
  // empty raster, which callers notice by its width of 0.
  if (std::sscanf(pnm.c_str(), "%2s %d %d %d%n", magic, &r.width, &r.height, &maxValue, &consumed) != 4) return {};
  r.channels = 1;
  r.bytes = pnm.substr(size_t(consumed) + 1);
  if (r.bytes.size() < size_t(r.width) * r.height) return {};
  return r;
}

TEST_F(WinBarcodes, OnThePdfPrinterTheSymbolsReadBackFromTheRasterisedPage) {
  const std::vector<Reading> readings = {
      {{0xC6, 0, 0, "Zun-1234567abc"}, "Zun-1234567abc", "Zun-1234567abc"},
      {{2, 0, 0, "490123456789"}, "4901234567894", "4901234567894"},
      {{1, 0, 0, "A1234B"}, "A1234B", "1234"},
      {{0xD9, 0, 0, "https://example.com/zun", "", 5760, 5760, 29},
       "https://example.com/zun",
       "https://example.com/zun"},
  };
  const std::string out = file("symbols");
  // On this port the document is one PDF file, so no page number is added to the name.
  openOn(out + ".pdf", "600", "PDF:");
  for (size_t i = 0; i < readings.size(); ++i) {
    b_->head.currentX = 7200;
    b_->head.currentY = 7200 + LONG(i) * 8640;
    ASSERT_EQ(bars(readings[i].bars), 0) << statusCode();
  }
  // The file has to be finished before it is rasterised. At 600 dpi the page has the same pixel
  // positions as on the PNG printer.
  endPage();
  ASSERT_EQ(std::system(("pdftoppm -r 600 -gray '" + out + ".pdf' '" + out + "'").c_str()), 0);
  const Raster r = readPgm(out + "-1.pgm");
  ASSERT_GT(r.width, 0);
  for (size_t i = 0; i < readings.size(); ++i) {
    SCOPED_TRACE(readings[i].zbar);
    const int top = px(7200 + LONG(i) * 8640, 600);
    // 720 pixels high, the full step between two symbols, so each picture ends where the next one
    // starts.
    const std::string picture = crop(r, 300, top - 120, 3600, 720, file(("pdf_" + std::to_string(i) + ".pgm").c_str()));
    EXPECT_EQ(zbar(picture, readings[i].zbarOptions), readings[i].zbar);
    EXPECT_EQ(zxing(picture), readings[i].zxing);
  }
  EXPECT_EQ(device_.deferredStatus, 0u) << deferred() << std::hex << deferredDetail();
}

// QR Code model 1 (kind 1), which Debian's readers do not read: zxing-wasm
// from scripts/setup reads a picture of the symbol alone.
TEST_F(WinBarcodes, QrCodeModelOneReadsBackWithZxingWasm) {
  const char* folder = std::getenv("ZUN_NODE_MODULES");
  // An empty variable counts as unset and falls back to the folder built into the test.
  const std::string modules = folder && *folder ? folder : MP10_NODE_MODULES;
  if (run("cd '" + modules + "' && node -e \"require.resolve('zxing-wasm/reader')\" 2>/dev/null && echo yes") !=
      "yes\n")
    GTEST_SKIP() << "zxing-wasm not found (scripts/setup installs it)";
  const std::string text = "MODEL ONE FROM THE WINDOWS PRINTER";
  std::string picture;
  column(
      "qr_model1", 1,
      [&](size_t) {
        Bars q{0xD8, 0, 0, text};
        q.width = q.height = 5760;
        q.ecc = 15;
        ASSERT_EQ(bars(q), 0) << statusCode();
      },
      [&](size_t, const std::string& pgm) { picture = pgm; });
  ASSERT_EQ(device_.deferredStatus, 0u) << deferred() << std::hex << deferredDetail();
  // The symbol with its quiet zone alone, as PNG.
  const Raster r = readPgm(picture);
  ASSERT_GT(r.width, 0);
  // The limits start inside out, so the first ink pixel sets all four. Without any ink, right
  // stays -1 and the check below fails.
  int left = r.width, top = r.height, right = -1, bottom = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.ink(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GT(right, left);
  // A QR symbol is at least 21 modules wide, so a fifth of its width is at least about four
  // modules, the quiet zone that readers expect. Where the margin passes the picture's edge, crop
  // fills in white.
  const int margin = (right - left) / 5;
  const std::string alone = crop(r, left - margin, top - margin, right - left + 1 + 2 * margin,
                                 bottom - top + 1 + 2 * margin, file("qr_model1_alone.pgm"));
  const std::string png = file("qr_model1_alone.png");
  ASSERT_EQ(std::system(("pnmtopng '" + alone + "' > '" + png + "'").c_str()), 0);
  // Error output is joined to the text, so a reader that fails shows its message in the
  // comparison.
  EXPECT_EQ(trimmed(run("node '" MP10_QR_READER "' '" + png + "' '" + modules + "' 2>&1")), text);
}

}  // namespace
