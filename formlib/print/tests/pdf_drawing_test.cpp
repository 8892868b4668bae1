// Ruled lines and boxes of the PDF back-end, through its entries below the
// print API, rendered by poppler at 720 dpi (ten pixels a point) and
// measured against the geometry the records ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine.h"
#include "pdf/pdf_backend.h"
#include "pdf_fixture.h"
#include "pdf_output.h"
#include "pdf_tools.h"
#include "tool_support.h"

namespace {

using namespace pdf_output;

constexpr int kDpi = 720;
constexpr LONG kPage = 20000;  // a 200 point square page

class PdfDrawing : public OutputFolder {
 protected:
  // An output on a 200 point square page, open.
  void start(Output& o) {
    o.device.paperWidth = o.device.paperHeight = kPage;
    o.colours[2] = {{0, 0, 255}, 0};
    ASSERT_TRUE(o.open()) << statusCode(o.s);
    ASSERT_EQ(o.page(), 0);
  }
  gdi_test::Grey finish(Output& o, const std::string& name) {
    EXPECT_EQ(o.endPage(), 0);
    EXPECT_EQ(o.close(), 0) << statusCode(o.s);
    EXPECT_EQ(pdf_tools::run("qpdf --check " + pdf_tools::shellQuoted(out(name))).status, 0);
    return gdi_test::rasterisePdf(out(name), kDpi);
  }
};

// A page position in 1/100 point as a pixel.
int px(LONG hundredths) { return int(std::lround(hundredths * kDpi / 7200.0)); }
bool ink(const gdi_test::Grey& g, LONG x, LONG y) { return g.at(px(x), px(y)) < 128; }

// Lengths in pixels of the alternating ink and paper runs along a row,
// from the first ink on.
std::vector<int> runs(const gdi_test::Grey& g, int row) {
  std::vector<int> out;
  int x = 0;
  while (x < g.width && g.at(x, row) >= 128) ++x;
  while (x < g.width) {
    const bool inked = g.at(x, row) < 128;
    int n = 0;
    while (x < g.width && (g.at(x, row) < 128) == inked) ++x, ++n;
    out.push_back(n);
  }
  if (!out.empty() && out.size() % 2 == 0) out.pop_back();  // the paper after the last dash
  return out;
}

// Ink pixels down a column around a row.
int thickness(const gdi_test::Grey& g, int column, int row) {
  int top = row, bottom = row;
  while (top > 0 && g.at(column, top - 1) < 128) --top;
  while (bottom + 1 < g.height && g.at(column, bottom + 1) < 128) ++bottom;
  return g.at(column, row) < 128 ? bottom - top + 1 : 0;
}

TEST_F(PdfDrawing, LineKindsGiveTheirDashesGapsAndWidths) {
  struct Case {
    LineSpec line;
    std::vector<double> visible;  // dash, gap ... in points, as the eye sees them
  };
  const Case cases[] = {
      {{2, 100, 2}, {2, 2}},
      {{2, 50, 2}, {2, 2}},  // below one point the pattern keeps 2 point dashes
      {{2, 50, 0}, {2, 2}},  // round ends: the corrected dashes look the same
      {{3, 200, 1}, {12, 4, 4, 4}},
      {{4, 200, 2}, {12, 4}},  // flat ends: passed as they are
      {{4, 200, 0}, {12, 4}},
      {{5, 100, 0}, {8, 3}},
      {{6, 100, 2}, {8, 3, 3, 3}},
      {{7, 100, 2}, {8, 3, 3, 3, 3, 3}},
      {{8, 100, 2, {500, 200}}, {5, 2}},
      {{8, 100, 2, {400, 100, 200, 300, 900, 900}}, {4, 1, 2, 3, 9, 9}},
      {{8, 100, 2, {400, 300, 200, 100, 900, 900}, 3}, {4, 3, 2, 1}},        // count 3: the next two too
      {{8, 100, 2, {400, 300, 200, 100, 900, 900}, 9}, {4, 3, 2, 1, 9, 9}},  // at most six
      {{1, 300, 2}, {}},
      {{11, 100, 2}, {}},  // no dash rule of its own: solid
  };
  Output o(module_, settings_, out("dashes.pdf"));
  start(o);
  const size_t n = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < n; ++i) {
    const LONG y = 1000 + LONG(i) * 1300;
    ASSERT_EQ(o.rule(cases[i].line, 2000, y, 19000, y), 0) << i;
  }
  const gdi_test::Grey g = finish(o, "dashes.pdf");
  ASSERT_GT(g.width, 0);
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    const int row = px(1000 + LONG(i) * 1300);
    const std::vector<int> r = runs(g, row);
    ASSERT_FALSE(r.empty()) << i;
    if (c.visible.empty()) {
      EXPECT_EQ(r.size(), 1u) << i;
    } else {
      const std::vector<double>& pattern = c.visible;
      ASSERT_GE(r.size(), pattern.size() + 1) << i;
      // The first dash carries the start's end cap: start at the first gap.
      for (size_t k = 1; k <= pattern.size(); ++k) {
        EXPECT_NEAR(r[k], pattern[k % pattern.size()] * 10, 2.5) << "case " << i << " run " << k;
      }
    }
    const int column = px(2000) + r[0] / 2;
    EXPECT_NEAR(thickness(g, column, row), std::max(c.line.width, LONG(0)) / 10.0, 1.5) << i;
  }
}

TEST_F(PdfDrawing, EndKindsReachPastTheEndsAsTheirCapsDo) {
  Output o(module_, settings_, out("caps.pdf"));
  start(o);
  for (BYTE end = 0; end < 3; ++end) {
    ASSERT_EQ(o.rule({1, 400, end}, 5000, 4000 + end * 4000, 15000, 4000 + end * 4000), 0);
  }
  const gdi_test::Grey g = finish(o, "caps.pdf");
  for (BYTE end = 0; end < 3; ++end) {
    const LONG y = 4000 + end * 4000;
    const std::vector<int> r = runs(g, px(y));
    ASSERT_EQ(r.size(), 1u) << int(end);
    EXPECT_NEAR(r[0], end == 2 ? 1000 : 1040, 2) << int(end);
    // Near the corner of the end's square: a square end reaches it, a round one not.
    EXPECT_EQ(ink(g, 15000 + 170, y + 170), end == 1) << int(end);
  }
}

// The lines a box drew, with their point counts, passed on to the library.
std::vector<LONG> lineCalls;
decltype(&GRAF2PDF_lnes) realLines = nullptr;
int countLines(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, LONG count, const double* points) {
  lineCalls.push_back(count);
  return realLines(doc, line, count, points);
}

TEST_F(PdfDrawing, OutlineKindsDrawTheirSides) {
  struct Case {
    SHORT kind;
    const char* sides;  // l t r b
    std::vector<LONG> calls;
  };
  const Case cases[] = {
      {1, "ltrb", {}}, {3, "ltr", {4}}, {4, "rbl", {4}}, {5, "blt", {4}},    {6, "trb", {4}},    {7, "lt", {3}},
      {8, "bl", {3}},  {9, "tr", {3}},  {10, "rb", {3}}, {11, "lr", {2, 2}}, {12, "tb", {2, 2}}, {13, "l", {2}},
      {14, "t", {2}},  {15, "r", {2}},  {16, "b", {2}},  {0, "", {}},        {17, "", {}},
  };
  Output o(module_, settings_, out("outlines.pdf"));
  start(o);
  realLines = o.pdf()->entries.lines;
  o.pdf()->entries.lines = countLines;
  const size_t n = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < n; ++i) {
    BoxSpec b;
    b.left = 1000 + LONG(i % 5) * 3800, b.top = 1000 + LONG(i / 5) * 3800;
    b.right = b.left + 3000, b.bottom = b.top + 3000;
    b.outline = cases[i].kind;
    lineCalls.clear();
    ASSERT_EQ(o.box(b), 0) << i;
    EXPECT_EQ(lineCalls, cases[i].calls) << "kind " << cases[i].kind;
  }
  const gdi_test::Grey g = finish(o, "outlines.pdf");
  for (size_t i = 0; i < n; ++i) {
    const LONG l = 1000 + LONG(i % 5) * 3800, t = 1000 + LONG(i / 5) * 3800, r = l + 3000, b = t + 3000;
    const std::string sides = cases[i].sides;
    const LONG mx = (l + r) / 2, my = (t + b) / 2;
    EXPECT_EQ(ink(g, l, my), sides.find('l') != std::string::npos) << "kind " << cases[i].kind;
    EXPECT_EQ(ink(g, mx, t), sides.find('t') != std::string::npos) << "kind " << cases[i].kind;
    EXPECT_EQ(ink(g, r, my), sides.find('r') != std::string::npos) << "kind " << cases[i].kind;
    EXPECT_EQ(ink(g, mx, b), sides.find('b') != std::string::npos) << "kind " << cases[i].kind;
    EXPECT_FALSE(ink(g, mx, my)) << "kind " << cases[i].kind;
  }
}

// The point of a corner's arc halfway round, and the corner itself.
struct CornerProbe {
  LONG cornerX, cornerY, arcX, arcY;
};
CornerProbe probe(LONG x, LONG y, int dx, int dy, LONG r) {
  const double in = r - r / std::sqrt(2.0);
  return {x, y, x + dx * LONG(std::lround(in)), y + dy * LONG(std::lround(in))};
}

TEST_F(PdfDrawing, RoundedCornersFollowTheirRadiiUnlessTheLibraryIsOld) {
  for (bool old : {false, true}) {
    const std::string name = old ? "square.pdf" : "rounded.pdf";
    Output o(module_, settings_, out(name));
    start(o);
    if (old) o.printer.functionFlags &= WORD(~0x0200);
    BoxSpec b;
    b.left = 3000, b.top = 3000, b.right = 17000, b.bottom = 9000;
    b.radius[0] = 2000, b.radius[1] = 0, b.radius[2] = 1000, b.radius[3] = 3000;
    b.line = {1, 100, 2};
    ASSERT_EQ(o.box(b), 0);
    // The fill alone of the same figure lower down, and an open figure.
    BoxSpec fill = b;
    fill.top = 11000, fill.bottom = 17000;
    fill.line.kind = 0;
    fill.fillCode = 10;
    ASSERT_EQ(o.box(fill), 0);
    const gdi_test::Grey g = finish(o, name);
    const CornerProbe corners[] = {probe(3000, 3000, 1, 1, 2000), probe(3000, 9000, 1, -1, 0),
                                   probe(17000, 3000, -1, 1, 1000), probe(17000, 9000, -1, -1, 3000)};
    const LONG radii[] = {2000, 0, 1000, 3000};
    for (int c = 0; c < 4; ++c) {
      const CornerProbe& p = corners[c];
      const bool round = !old && radii[c] != 0;
      EXPECT_EQ(ink(g, p.cornerX, p.cornerY), !round) << name << " corner " << c;
      if (round) {
        EXPECT_TRUE(ink(g, p.arcX, p.arcY)) << name << " corner " << c;
      }
      // The filled figure: the corner's tip stays paper when rounded.
      const LONG inX = p.cornerX + (c < 2 ? 40 : -40), inY = p.cornerY + 8000 + (c % 2 == 0 ? 40 : -40);
      EXPECT_EQ(ink(g, inX, inY), !round) << name << " filled corner " << c;
    }
    EXPECT_TRUE(ink(g, 10000, 14000));
  }
}

TEST_F(PdfDrawing, RoundedOpenFiguresDrawTheArcsAtTheirEnds) {
  Output o(module_, settings_, out("open.pdf"));
  start(o);
  BoxSpec b;
  b.left = 3000, b.top = 3000, b.right = 17000, b.bottom = 17000;
  for (LONG& r : b.radius) r = 2000;
  b.outline = 7;  // left and top: the arcs at bottom left, top left and top right
  ASSERT_EQ(o.box(b), 0);
  const gdi_test::Grey g = finish(o, "open.pdf");
  const LONG in = LONG(std::lround(2000 - 2000 / std::sqrt(2.0)));
  EXPECT_TRUE(ink(g, 3000 + in, 3000 + in));     // top left arc
  EXPECT_TRUE(ink(g, 17000 - in, 3000 + in));    // top right arc
  EXPECT_TRUE(ink(g, 3000 + in, 17000 - in));    // bottom left arc
  EXPECT_FALSE(ink(g, 17000 - in, 17000 - in));  // no bottom right
  EXPECT_FALSE(ink(g, 17000, 10000));            // no right side
  EXPECT_FALSE(ink(g, 10000, 17000));            // no bottom
  EXPECT_TRUE(ink(g, 3000, 10000));
  EXPECT_TRUE(ink(g, 10000, 3000));
}

// The mean grey of a square of the raster.
double meanGrey(const gdi_test::Grey& g, LONG x, LONG y, LONG size) {
  double sum = 0;
  int n = 0;
  for (int row = px(y); row < px(y + size); ++row) {
    for (int column = px(x); column < px(x + size); ++column, ++n) sum += g.at(column, row);
  }
  return sum / n;
}

TEST_F(PdfDrawing, FillsShadeByCodeGreyAndHatchSwitch) {
  struct Case {
    BYTE code, grey, hatch, colour;
    double mean;  // 0 black ... 255 paper
  };
  const Case cases[] = {
      {10, 0, 0, 2, 0.11 * 255},     // solid in the fill colour (blue)
      {0xFF, 100, 1, 0, 0},          // grey 100 with the hatch switch: solid
      {0xFF, 88, 1, 0, 255 * 0.25},  // pattern 9: three quarters ink
      {0xFF, 89, 1, 0, 0},           // solid
      {0xFF, 0, 1, 0, 255},          // no fill
      {0xFF, 0, 0, 0, 255},
      {0xFF, 40, 0, 0, 255 * 0.6},                       // a tint of black
      {0xFF, 50, 0, 2, 255 - 0.5 * (255 - 0.11 * 255)},  // a tint of blue
      {0, 0, 0, 0, 255},                                 // fill code 0: none
      {5, 0, 0, 0, 255 * (1 - 8 / 64.0)},                // pattern 5
      {8, 0, 0, 0, 255 * 0.5},                           // pattern 8: a chequer
  };
  Output o(module_, settings_, out("fills.pdf"));
  start(o);
  const size_t n = sizeof cases / sizeof cases[0];
  for (size_t i = 0; i < n; ++i) {
    BoxSpec b;
    b.left = 1000 + LONG(i % 4) * 4500, b.top = 1000 + LONG(i / 4) * 4500;
    b.right = b.left + 4000, b.bottom = b.top + 4000;
    b.line.kind = 0;
    b.fillCode = cases[i].code, b.grey = cases[i].grey, b.fillColour = cases[i].colour;
    o.device.pdf.hatchSwitch = cases[i].hatch;
    ASSERT_EQ(o.box(b), 0) << i;
  }
  const gdi_test::Grey g = finish(o, "fills.pdf");
  for (size_t i = 0; i < n; ++i) {
    const LONG l = 1000 + LONG(i % 4) * 4500, t = 1000 + LONG(i / 4) * 4500;
    EXPECT_NEAR(meanGrey(g, l + 500, t + 500, 2880), cases[i].mean, 12) << i;
  }
}

TEST_F(PdfDrawing, LibraryFailuresAndMissingEntriesGiveTheirStatuses) {
  Output o(module_, settings_, out("fail.pdf"));
  start(o);
  PdfEntries& e = o.pdf()->entries;
  const PdfEntries saved = e;
  BoxSpec rounded;
  rounded.left = rounded.top = 1000, rounded.right = rounded.bottom = 5000;
  rounded.radius[0] = 500;
  struct Case {
    void (*breakIt)(PdfEntries&);
    bool useBox;
    const char* code;
    WORD location;
  };
  const Case cases[] = {
      {[](PdfEntries& x) { x.lines = nullptr; }, false, "9H", 0x0EF0},
      {[](PdfEntries& x) { x.path = nullptr; }, true, "9H", 0x0EF1},
      {[](PdfEntries& x) { x.arcToCurve = nullptr; }, true, "9H", 0x0EF1},
      {[](PdfEntries& x) { x.lines = [](Graf2PdfDoc*, const Graf2PdfLineAttr*, LONG, const double*) { return -3; }; },
       false, "21", 0x4EF0},
      {[](PdfEntries& x) {
         x.arcToCurve = [](double*, const double*, const double*, const double*, double, LONG) { return -1; };
       },
       true, "9M", 0x4EF1},
      {[](PdfEntries& x) {
         x.path = [](Graf2PdfDoc*, const Graf2PdfLineAttr*, const Graf2PdfFillAttr*, LONG, LONG,
                     const Graf2PdfPathElement*) { return -4; };
       },
       true, "18", 0x4EF1},
  };
  for (const Case& c : cases) {
    e = saved;
    c.breakIt(e);
    mpccm_StatusReset(&o.s);
    const int result = c.useBox ? o.box(rounded) : o.rule({1, 100, 2}, 1000, 1000, 5000, 1000);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(statusCode(o.s), c.code);
    EXPECT_EQ(location(o.s), c.location);
  }
  e = saved;
  mpccm_StatusReset(&o.s);
  finish(o, "fail.pdf");
}

}  // namespace
