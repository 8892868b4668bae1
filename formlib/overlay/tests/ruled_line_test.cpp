// Ruled lines drawn at 600 dpi on a memory DC, read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drawing_page.h"
#include "q9tvovl1/ruled_lines.h"

namespace {

using namespace ovltest;

constexpr int kWidth = 1200, kHeight = 200;

// A white page 1200 by 200 pixels; twips maps 1440 units to 600 pixels.
class Page : public DrawingPage {
 public:
  explicit Page(bool twips = false) : DrawingPage(kWidth, kHeight) {
    if (twips) {
      SetMapMode(dc(), MM_ANISOTROPIC);
      SetWindowExtEx(dc(), 1440, 1440, nullptr);
      SetViewportExtEx(dc(), 600, 600, nullptr);
    }
  }
  // Lengths of alternating black and white runs along device row y, from the first black pixel.
  std::vector<int> runs(int y) const {
    std::vector<int> out;
    int x = 0;
    while (x < kWidth && !black(x, y)) ++x;
    while (x < kWidth) {
      const bool colour = black(x, y);
      int n = 0;
      while (x < kWidth && black(x, y) == colour) ++x, ++n;
      out.push_back(n);
    }
    if (!out.empty() && out.size() % 2 == 0) out.pop_back();  // the white to the page's edge
    return out;
  }
  std::vector<bool> row(int y) const {
    std::vector<bool> out;
    for (int x = 0; x < kWidth; ++x) out.push_back(black(x, y));
    return out;
  }
  int blackRows(int x) const {
    int n = 0;
    for (int y = 0; y < kHeight; ++y) n += black(x, y);
    return n;
  }
};

TEST(RuledLines, DashRunsArePatternTimesUnit) {
  // 600 units an inch: one point is 8 pixels.
  struct Case {
    LONG style;
    std::vector<int> pattern;
  } cases[] = {
      {FO_STYLE_DOT, {2, 2}},
      {FO_STYLE_DASH, {6, 2}},
      {FO_STYLE_DASHDOT, {6, 2, 2, 2}},
      {FO_STYLE_LONGDASH, {8, 3}},
      {FO_STYLE_LONGDASHDOT, {8, 3, 3, 3}},
      {FO_STYLE_LONGDASHDOTDOT, {8, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Page page;
    FoLineAttr a = lineAttr(c.style, 5, 1);
    ASSERT_EQ(foExtLine(page.dc(), 0, 50, 1000, 50, &a, nullptr), 1);
    const std::vector<int> runs = page.runs(50);
    ASSERT_GE(runs.size(), c.pattern.size());
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], c.pattern[i % c.pattern.size()] * 8) << i;
    EXPECT_EQ(page.blackRows(2), 5);  // the width across the line
  }
}

TEST(RuledLines, TwipsOnA600DpiDevice) {
  Page page(true);
  int dash[6] = {};
  // 20 twips a point; dashes of 6 and gaps of 2 points, multiples of the 2-twip pixel.
  EXPECT_EQ(foGetLineStyle(page.dc(), FO_STYLE_DASH, 10, nullptr, 0, dash, 6, 1440), 2);
  EXPECT_EQ(dash[0], 120);
  EXPECT_EQ(dash[1], 40);
  EXPECT_EQ(GetPixToLog(page.dc()), 2);
  FoLineAttr a = lineAttr(FO_STYLE_DASH, 10, 1, 1440);
  ASSERT_EQ(foExtLine(page.dc(), 0, 240, 2400, 240, &a, nullptr), 1);
  SetMapMode(page.dc(), MM_TEXT);  // read back in device pixels
  const std::vector<int> runs = page.runs(100);
  ASSERT_GE(runs.size(), 5u);
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_NEAR(runs[i], i % 2 ? 40 * 600 / 1440.0 : 50, 1) << i;
}

TEST(RuledLines, ThePhaseCarriesAcrossLines) {
  Page pieces, whole;
  FoLineAttr a = lineAttr(FO_STYLE_DASHDOT, 5, 1);
  ASSERT_EQ(foExtLine(pieces.dc(), 0, 50, 100, 50, &a, nullptr), 1);
  // Dash 48, gap 16, dot 16, gap 16, then the next dash cut after 4: 44 owed.
  EXPECT_EQ(a.dashRemain, 44);
  EXPECT_EQ(a.dashIndex, 0);
  ASSERT_EQ(foExtLine(pieces.dc(), 100, 50, 700, 50, &a, nullptr), 1);
  ASSERT_EQ(foExtLine(pieces.dc(), 700, 50, 1000, 50, &a, nullptr), 1);
  FoLineAttr b = lineAttr(FO_STYLE_DASHDOT, 5, 1);
  ASSERT_EQ(foExtLine(whole.dc(), 0, 50, 1000, 50, &b, nullptr), 1);
  EXPECT_EQ(pieces.row(50), whole.row(50));
  EXPECT_EQ(a.dashRemain, b.dashRemain);
  EXPECT_EQ(a.dashIndex, b.dashIndex);
  // A zeroed phase restarts the pattern.
  Page fresh;
  FoLineAttr c = lineAttr(FO_STYLE_DASH, 5, 1);
  c.dashRemain = 0;
  ASSERT_EQ(foExtLine(fresh.dc(), 0, 50, 300, 50, &c, nullptr), 1);
  EXPECT_EQ(fresh.runs(50)[0], 48);
}

TEST(RuledLines, DoubleLines) {
  Page page;
  FoLineAttr a = lineAttr(FO_STYLE_DOUBLE, 30, 1);
  ASSERT_EQ(foExtLine(page.dc(), 100, 100, 600, 100, &a, nullptr), 1);
  // Two strokes of 10 rows with 10 rows between them.
  int y = 0;
  while (y < kHeight && !page.black(300, y)) ++y;
  for (int k = 0; k < 10; ++k) EXPECT_TRUE(page.black(300, y + k)) << k;
  for (int k = 10; k < 20; ++k) EXPECT_FALSE(page.black(300, y + k)) << k;
  for (int k = 20; k < 30; ++k) EXPECT_TRUE(page.black(300, y + k)) << k;
  EXPECT_EQ(page.blackRows(300), 20);
  // Thinner than three device pixels: one solid line.
  Page thin;
  FoLineAttr b = lineAttr(FO_STYLE_DOUBLE, 2, 1);
  ASSERT_EQ(foExtLine(thin.dc(), 100, 100, 600, 100, &b, nullptr), 1);
  EXPECT_EQ(thin.blackRows(300), 2);
  EXPECT_EQ(thin.runs(100), std::vector<int>{500});
}

TEST(RuledLines, SlantedLineIsDrawnFromEndToEnd) {
  Page page;
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 1, 3);
  ASSERT_EQ(foExtLine(page.dc(), 10, 10, 110, 110, &a, nullptr), 1);
  int black = 0;
  for (int k = 12; k < 108; ++k) black += page.black(k, k);
  EXPECT_GE(black, 90);
  EXPECT_FALSE(page.black(150, 10));
}

TEST(RuledLines, WaveLines) {
  Page page;
  FoLineAttr a = lineAttr(FO_STYLE_WAVE, 1, 3);
  a.waveSize = 60;
  a.dashRemain = 5;
  ASSERT_EQ(foExtLine(page.dc(), 0, 100, 600, 102, &a, nullptr), 1);
  EXPECT_EQ(a.dashRemain, 5);  // the phase words are left alone
  // The zigzag runs between the edges 30 pixels either side of the centre line.
  int top = kHeight, bottom = 0;
  for (int x = 0; x < 600; ++x)
    for (int y = 0; y < kHeight; ++y)
      if (page.black(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_EQ(top, 70);
  EXPECT_EQ(bottom, 130);
  // Both edges have flat runs of one step (10 pixels).
  EXPECT_GE(page.runs(70)[0], 10);
  EXPECT_GE(page.runs(130)[0], 10);
  EXPECT_FALSE(page.black(650, 100));
  // A wave lower than one device pixel is a straight line.
  Page flat;
  FoLineAttr b = lineAttr(FO_STYLE_WAVE, 1, 3);
  ASSERT_EQ(foExtLine(flat.dc(), 0, 100, 600, 100, &b, nullptr), 1);
  EXPECT_EQ(flat.runs(100), std::vector<int>{600});
  EXPECT_EQ(flat.blackRows(300), 1);
}

TEST(RuledLines, BadPatternsAndArguments) {
  Page page;
  for (int count : {0, 3, 7}) {
    FoLineAttr a = lineAttr(FO_STYLE_USER, 5, 1);
    for (LONG& d : a.dash) d = 40;
    a.dashCount = count;
    EXPECT_EQ(foExtLine(page.dc(), 0, 50, 500, 50, &a, nullptr), 0) << count;
  }
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 5, 1);
  EXPECT_EQ(foExtLine(page.dc(), 0, 50, 500, 50, nullptr, nullptr), 0);
  EXPECT_EQ(foExtLine(nullptr, 0, 50, 500, 50, &a, nullptr), 0);
  EXPECT_EQ(page.blackRows(100), 0);
  // A user pattern: entries below the unit are raised to it.
  FoLineAttr u = lineAttr(FO_STYLE_USER, 5, 1);
  u.dash[0] = 100, u.dash[1] = 2, u.dashCount = 2;
  ASSERT_EQ(foExtLine(page.dc(), 0, 50, 500, 50, &u, nullptr), 1);
  EXPECT_EQ(page.runs(50)[0], 100);
  EXPECT_EQ(page.runs(50)[1], 8);
}

TEST(ObjectCache, KeepsTheSixLatestPensAndRestoresTheDc) {
  Page page;
  const HGDIOBJ originalPen = GetCurrentObject(page.dc(), OBJ_PEN);
  FoObjectCache cache{};
  StartMngObject(page.dc(), &cache);
  HGDIOBJ previous = nullptr;
  // The start pen is current: nothing to do.
  EXPECT_EQ(foSelectPen(page.dc(), PS_SOLID, 1, 1, RGB(0, 255, 0), &previous, &cache), 0);
  std::vector<HPEN> made;
  for (int w = 2; w <= 8; ++w) {
    ASSERT_EQ(foSelectPen(page.dc(), PS_SOLID, w, w, kBlack, &previous, &cache), 1);
    made.push_back(cache.pens[0].pen);
  }
  // The start pen and the width-2 pen fell off the end and were deleted.
  EXPECT_EQ(GetObjectType(made[0]), 0u);
  EXPECT_EQ(cache.pens[5].widthX, 3);
  // A cached pen moves to the front without being made again.
  ASSERT_EQ(foSelectPen(page.dc(), PS_SOLID, 4, 4, kBlack, &previous, &cache), 1);
  EXPECT_EQ(cache.pens[0].pen, made[2]);
  EXPECT_EQ(cache.pens[1].widthX, 8);
  EXPECT_EQ(foSelectPen(page.dc(), PS_NULL, 1, 1, 0, &previous, &cache), 1);
  EXPECT_NE(cache.nullPen, nullptr);
  EXPECT_EQ(foSelectBrush(page.dc(), BS_HOLLOW, 0, 0, &previous, &cache), 1);
  EXPECT_NE(cache.hollowBrush, nullptr);
  // Lines drawn through the cache leave its objects selected.
  FoLineAttr a = lineAttr(FO_STYLE_DASH, 5, 1);
  ASSERT_EQ(foExtLine(page.dc(), 0, 50, 500, 50, &a, &cache), 1);
  EXPECT_EQ(page.runs(50)[0], 48);
  const HPEN kept = cache.pens[0].pen;
  EndMngObject(page.dc(), &cache);
  EXPECT_EQ(GetCurrentObject(page.dc(), OBJ_PEN), originalPen);
  EXPECT_EQ(GetObjectType(kept), 0u);
}

}  // namespace
