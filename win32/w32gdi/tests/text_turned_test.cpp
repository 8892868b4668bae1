// Text turned by the escapement, "@" faces with the vertical forms of their
// font (judged by fontTools), and glyphs far larger than the bitmap.
#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gdi_fixture.h"
#include "tool_support.h"

using namespace gdi_test;

namespace {

std::u16string wide(const char* utf8) {
  WCHAR w[256];
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w, 256);
  return std::u16string(w, w + std::max(n - 1, 0));
}

HFONT turnedFont(const char* faceUtf8, int height, int escapement) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  lf.lfOrientation = escapement;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  const std::u16string face = wide(faceUtf8);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

using Pixels = std::set<std::pair<int, int>>;

Pixels inkOf(const Canvas& c) {
  Pixels ink;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.raw(x, y) == 0) ink.insert({x, y});
  return ink;
}

Pixels drawText(const char* faceUtf8, int height, int escapement, const char* textUtf8, int x, int y,
                UINT align = TA_BASELINE) {
  Canvas c(200, 200);
  HFONT f = turnedFont(faceUtf8, height, escapement);
  HGDIOBJ old = SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextAlign(c.dc, align);
  const std::u16string text = wide(textUtf8);
  EXPECT_TRUE(TextOutW(c.dc, x, y, text.c_str(), static_cast<int>(text.size())));
  SelectObject(c.dc, old);
  DeleteObject(f);
  return inkOf(c);
}

// Pixels of a that b lacks and the other way round.
size_t differing(const Pixels& a, const Pixels& b) {
  size_t n = 0;
  for (const auto& p : a) n += !b.count(p);
  for (const auto& p : b) n += !a.count(p);
  return n;
}

RECT boxOf(const Pixels& ink) {
  RECT r{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (const auto& [x, y] : ink) {
    r.left = std::min<LONG>(r.left, x);
    r.top = std::min<LONG>(r.top, y);
    r.right = std::max<LONG>(r.right, x + 1);
    r.bottom = std::max<LONG>(r.bottom, y + 1);
  }
  return r;
}

Pixels shifted(const Pixels& ink, int dx, int dy) {
  Pixels out;
  for (const auto& [x, y] : ink) out.insert({x + dx, y + dy});
  return out;
}

}  // namespace

// Each quarter turn of the escapement turns the text about its reference
// point: the same pixels, rotated (the rasteriser may differ on a few edge
// pixels whose centres lie on the outline).
TEST(TurnedText, EscapementTurnsTheRunAboutTheReferencePoint) {
  const Pixels upright = drawText("ＭＳ 明朝", -40, 0, "漢A", 100, 100);
  ASSERT_GT(upright.size(), 200u);
  for (int turns = 1; turns < 4; ++turns) {
    SCOPED_TRACE(turns);
    Pixels expected;
    for (auto [x, y] : upright) {
      // A quarter turn counterclockwise about (100, 100), pixel by pixel.
      for (int k = 0; k < turns; ++k) std::tie(x, y) = std::make_pair(y, 199 - x);
      expected.insert({x, y});
    }
    const Pixels turned = drawText("ＭＳ 明朝", -40, turns * 900, "漢A", 100, 100);
    EXPECT_LT(differing(expected, turned), upright.size() / 25);
  }
}

// An "@" face turned downwards writes vertically: full-width characters
// stand upright one below the other, with the vertical forms (the long
// vowel mark becomes a vertical bar), half-width ones lie on their side.
TEST(TurnedText, AtFacesWriteVerticallyWithVerticalForms) {
  const Pixels kanji = drawText("ＭＳ 明朝", -40, 0, "漢", 60, 60);
  const Pixels column = drawText("@ＭＳ 明朝", -40, 2700, "漢字", 100, 20, TA_TOP);
  const RECT k = boxOf(kanji), c = boxOf(column);
  // Two cells of 40 pixels down from the reference point, left of it.
  EXPECT_GE(c.top, 20);
  EXPECT_LE(c.bottom, 100);
  EXPECT_GT(c.bottom - c.top, 60);
  EXPECT_LE(c.right, 100);
  EXPECT_GE(c.left, 100 - 60);
  Pixels first;
  for (const auto& p : column)
    if (p.second < 60) first.insert(p);
  const RECT f = boxOf(first);
  EXPECT_NEAR(f.right - f.left, k.right - k.left, 1);
  EXPECT_NEAR(f.bottom - f.top, k.bottom - k.top, 1);
  EXPECT_LT(differing(shifted(kanji, f.left - k.left, f.top - k.top), first), kanji.size() / 25);

  const RECT bar = boxOf(drawText("@ＭＳ 明朝", -40, 2700, "ー", 100, 20, TA_TOP));
  EXPECT_GT(bar.bottom - bar.top, 3 * (bar.right - bar.left));
  const RECT flat = boxOf(drawText("ＭＳ 明朝", -40, 0, "ー", 60, 60));
  EXPECT_GT(flat.right - flat.left, 3 * (flat.bottom - flat.top));
  // The Latin letter keeps the run's direction: on its side, wider than tall.
  const RECT upright = boxOf(drawText("ＭＳ 明朝", -40, 0, "I", 60, 60));
  const RECT side = boxOf(drawText("@ＭＳ 明朝", -40, 2700, "I", 100, 20, TA_TOP));
  EXPECT_NEAR(side.right - side.left, upright.bottom - upright.top, 1);
}

// The glyph indexes of an "@" face are the font's vert substitutions, as
// fontTools reads them from the font file; a plain face keeps the cmap's.
TEST(TurnedText, AtFacesAnswerTheVerticalGlyphsOfTheFont) {
  const ToolResult file = runTool("fc-match -f '%{file}' IPAMincho");
  ASSERT_EQ(file.status, 0);
  const char* chars = "ー、。「漢A";
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); vert = {}\n"
      "for r in f['GSUB'].table.FeatureList.FeatureRecord:\n"
      "  if r.FeatureTag in ('vert', 'vrt2'):\n"
      "    for i in r.Feature.LookupListIndex:\n"
      "      for t in f['GSUB'].table.LookupList.Lookup[i].SubTable: vert.update(t.mapping)\n"
      "for ch in sys.argv[2]:\n"
      "  g = cmap[ord(ch)]; print(f.getGlyphID(g), f.getGlyphID(vert.get(g, g)))\n";
  const ToolResult ids = runTool("/usr/bin/python3 -c \"" + script + "\" '" + file.out + "' '" + chars + "'");
  ASSERT_EQ(ids.status, 0) << ids.out;
  std::istringstream in(ids.out);
  std::vector<WCHAR> horizontal, vertical;
  for (int a, b; in >> a >> b;) {
    horizontal.push_back(static_cast<WCHAR>(a));
    vertical.push_back(static_cast<WCHAR>(b));
  }
  const std::u16string text = wide(chars);
  ASSERT_EQ(horizontal.size(), text.size());
  EXPECT_NE(horizontal[0], vertical[0]);  // the font has vertical forms
  for (const auto& [face, expected] : {std::make_pair("ＭＳ 明朝", horizontal), std::make_pair("@ＭＳ 明朝", vertical)}) {
    SCOPED_TRACE(face);
    Canvas c(8, 8);
    HFONT f = turnedFont(face, -20, 0);
    SelectObject(c.dc, f);
    std::vector<WCHAR> glyphs(text.size());
    GCP_RESULTSW r{sizeof(r), nullptr, nullptr, nullptr, nullptr, nullptr, glyphs.data(),
                   static_cast<UINT>(text.size()), 0};
    ASSERT_NE(GetCharacterPlacementW(c.dc, text.c_str(), static_cast<int>(text.size()), 0, &r, 0), 0u);
    EXPECT_EQ(glyphs, expected);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

// A glyph tens of thousands of pixels high renders only where the bitmap
// is: a black square of that size covers the whole small bitmap, quickly.
TEST(TurnedText, HugeGlyphsRenderOnlyTheVisiblePart) {
  const Pixels small = drawText("ＭＳ 明朝", -100, 0, "■", 50, 150);
  const RECT b = boxOf(small);
  ASSERT_GT(b.right - b.left, 50);
  // The square's centre, scaled 500 times about the reference point.
  const int cx = (b.left + b.right) / 2 - 50, cy = (b.top + b.bottom) / 2 - 150;
  const auto start = std::chrono::steady_clock::now();
  Canvas c(64, 64);
  HFONT f = turnedFont("ＭＳ 明朝", -50000, 0);
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextAlign(c.dc, TA_BASELINE);
  const std::u16string square = wide("■");
  ASSERT_TRUE(TextOutW(c.dc, 32 - cx * 500, 32 - cy * 500, square.c_str(), 1));
  EXPECT_EQ(inkOf(c).size(), 64u * 64u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
