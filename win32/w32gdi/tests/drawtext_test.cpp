// DrawTextA laid out from the font's own extents: each case is compared with
// the same text drawn by TextOutA at the position the layout rules give, and
// GetCharacterPlacementA/W against the extents of the text calls.
#include <functional>
#include <string>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

// A canvas with the Gothic face at 16 pixels, black on transparent.
struct TextCanvas : GothicCanvas {
  TextCanvas() : GothicCanvas(200, 80) { SetBkMode(dc, TRANSPARENT); }
  int extent(const std::string& s) const {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  int lineHeight() const {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
  }
  void text(int x, int y, const std::string& s) const { TextOutA(dc, x, y, s.data(), static_cast<int>(s.size())); }
};

}  // namespace

TEST(DrawText, LinesAreAlignedBrokenAndExpandedAsTextOutWouldPlaceThem) {
  const std::string kana = sjis("あいうえおか");
  struct Case {
    const char* name;
    std::string text;
    UINT format;
    RECT rect;
    // Draws the expected picture with TextOutA.
    std::function<void(TextCanvas&)> expected;
    int lines;
  };
  const std::vector<Case> cases = {
      {"left", "Form", DT_LEFT | DT_SINGLELINE, {10, 5, 190, 75}, [](TextCanvas& c) { c.text(10, 5, "Form"); }, 1},
      {"centred both ways",
       "Form",
       DT_CENTER | DT_VCENTER | DT_SINGLELINE,
       {10, 5, 190, 75},
       [](TextCanvas& c) { c.text(10 + (180 - c.extent("Form")) / 2, 5 + (70 - c.lineHeight()) / 2, "Form"); },
       1},
      {"right, bottom",
       "Form",
       DT_RIGHT | DT_BOTTOM | DT_SINGLELINE,
       {10, 5, 190, 75},
       [](TextCanvas& c) { c.text(190 - c.extent("Form"), 75 - c.lineHeight(), "Form"); },
       1},
      {"line ends",
       "ab\r\ncd\ne",
       DT_LEFT,
       {0, 0, 200, 80},
       [](TextCanvas& c) {
         const char* lines[] = {"ab", "cd", "e"};
         for (int i = 0; i < 3; ++i) c.text(0, i * c.lineHeight(), lines[i]);
       },
       3},
      {"word break",
       "one two three",
       DT_WORDBREAK,
       {0, 0, 0, 80},
       [](TextCanvas& c) {
         c.text(0, 0, "one two");
         c.text(0, c.lineHeight(), "three");
       },
       2},
      {"Japanese breaks between characters",
       kana,
       DT_WORDBREAK,
       {0, 0, 0, 80},
       [&](TextCanvas& c) {
         c.text(0, 0, kana.substr(0, 8));
         c.text(0, c.lineHeight(), kana.substr(8));
       },
       2},
      {"tabs",
       "a\tb",
       DT_EXPANDTABS,
       {0, 0, 200, 80},
       [](TextCanvas& c) {
         TEXTMETRICA tm{};
         GetTextMetricsA(c.dc, &tm);
         c.text(0, 0, "a");
         c.text(8 * tm.tmAveCharWidth, 0, "b");
       },
       1},
      {"no prefix", "&File", DT_NOPREFIX, {0, 0, 200, 80}, [](TextCanvas& c) { c.text(0, 0, "&File"); }, 1},
      {"prefix underlines",
       "A&&B &File",
       0,
       {0, 0, 200, 80},
       [](TextCanvas& c) {
         c.text(0, 0, "A&B File");
         TEXTMETRICA tm{};
         GetTextMetricsA(c.dc, &tm);
         const int x = c.extent("A&B ");
         MoveToEx(c.dc, x, tm.tmAscent + 1, nullptr);
         LineTo(c.dc, x + c.extent("F"), tm.tmAscent + 1);
       },
       1},
  };
  for (Case k : cases) {
    SCOPED_TRACE(k.name);
    TextCanvas drawn, expected;
    // The wrapping cases get a width that holds "one two" or three kana but not more.
    if (k.rect.right == 0)
      k.rect.right = k.text == kana ? drawn.extent(kana.substr(0, 8)) + 4 : drawn.extent("one two") + 4;
    RECT r = k.rect;
    const int h = drawn.lineHeight();
    // The height of the text; centred or at the bottom, the offset of its
    // bottom from the rectangle's top.
    const int returned = (k.format & DT_VCENTER) ? (70 - h) / 2 + h : (k.format & DT_BOTTOM) ? 70 : k.lines * h;
    EXPECT_EQ(DrawTextA(drawn.dc, k.text.data(), static_cast<int>(k.text.size()), &r, k.format), returned);
    k.expected(expected);
    EXPECT_EQ(differingPixels(drawn, expected), 0);
    EXPECT_LT(drawn.count(kWhite), drawn.width * drawn.height) << "something was drawn";
    RECT calc = k.rect;
    EXPECT_EQ(DrawTextA(drawn.dc, k.text.data(), static_cast<int>(k.text.size()), &calc, k.format | DT_CALCRECT),
              k.lines * h);
    EXPECT_EQ(calc.bottom, k.rect.top + k.lines * h);
  }
}

TEST(DrawText, ClipsToTheRectangleUnlessNoClip) {
  TextCanvas clipped, unclipped;
  RECT r{0, 0, 12, 80};
  DrawTextA(clipped.dc, "WWWW", -1, &r, DT_SINGLELINE);
  DrawTextA(unclipped.dc, "WWWW", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  for (int y = 0; y < 80; ++y)
    for (int x = 12; x < 200; ++x) ASSERT_EQ(clipped.at(x, y), kWhite) << x << "," << y;
  EXPECT_LT(unclipped.count(kWhite), clipped.count(kWhite));
  RECT calc{0, 0, 12, 0};
  DrawTextA(unclipped.dc, "WWWW", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(calc.right, unclipped.extent("WWWW"));
}

TEST(CharacterPlacement, AdvancesCaretsAndGlyphsPerCharacter) {
  TextCanvas c;
  const std::string text = sjis("あAい");
  int extents[8];
  SIZE size{};
  int fit = 0;
  ASSERT_TRUE(GetTextExtentExPointA(c.dc, text.data(), static_cast<int>(text.size()), 0, &fit, extents, &size));
  int dx[3], carets[3];
  WCHAR glyphs[3];
  char out[8] = {};
  GCP_RESULTSA results{sizeof(results), out, nullptr, dx, carets, nullptr, glyphs, 3, 0};
  const DWORD got = GetCharacterPlacementA(c.dc, text.data(), static_cast<int>(text.size()), 0, &results, 0);
  EXPECT_EQ(got & 0xFFFF, static_cast<DWORD>(size.cx));
  EXPECT_EQ(got >> 16, static_cast<DWORD>(size.cy));
  EXPECT_EQ(results.nGlyphs, 3u);
  EXPECT_EQ(std::string(out, text.size()), text);
  // Byte extents: あ ends at byte 1, A at byte 2, い at byte 4.
  const int ends[3] = {extents[1], extents[2], extents[4]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(carets[i], i ? ends[i - 1] : 0) << i;
    EXPECT_EQ(dx[i], ends[i] - (i ? ends[i - 1] : 0)) << i;
    EXPECT_NE(glyphs[i], 0) << i;
  }
  EXPECT_NE(glyphs[0], glyphs[2]);
  EXPECT_EQ(results.nMaxFit, 3);
  // With a maximum extent, only the characters that end within it fit.
  GetCharacterPlacementA(c.dc, text.data(), static_cast<int>(text.size()), ends[1], &results, GCP_MAXEXTENT);
  EXPECT_EQ(results.nMaxFit, 2);

  // The wide form gives the same placement of the same characters.
  const WCHAR wide[] = {0x3042, L'A', 0x3044};
  int wideDx[3];
  GCP_RESULTSW w{sizeof(w), nullptr, nullptr, wideDx, nullptr, nullptr, nullptr, 3, 0};
  EXPECT_EQ(GetCharacterPlacementW(c.dc, wide, 3, 0, &w, 0), got);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wideDx[i], dx[i]);
  EXPECT_EQ(GetCharacterPlacementA(c.dc, nullptr, 3, 0, &results, 0), 0u);
}

// DrawTextW lays UTF-16 text out as DrawTextA does its CP932 form: the same
// pixels and answers, a zero-terminated count, and "?" for a character
// outside CP932 (one for a surrogate pair).
TEST(DrawText, WideTextDrawsAsItsCp932Form) {
  const std::u16string wide = u"帳票&A\r\n二行目\U0001F600x";
  const std::string narrow = sjis("帳票&A\r\n二行目?x");
  for (UINT format : {UINT(DT_LEFT), UINT(DT_CENTER | DT_WORDBREAK), UINT(DT_CALCRECT)}) {
    SCOPED_TRACE(format);
    TextCanvas a, w;
    RECT ra{4, 4, 120, 70}, rw = ra;
    const int ha = DrawTextA(a.dc, narrow.data(), static_cast<int>(narrow.size()), &ra, format);
    const int hw = DrawTextW(w.dc, wide.c_str(), -1, &rw, format);
    EXPECT_GT(ha, 0);
    EXPECT_EQ(hw, ha);
    EXPECT_EQ(rw.right, ra.right);
    EXPECT_EQ(rw.bottom, ra.bottom);
    EXPECT_EQ(differingPixels(a, w), 0);
    if (!(format & DT_CALCRECT)) {
      EXPECT_LT(w.count(kWhite), w.width * w.height);
    }
  }
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(DrawTextW(nullptr, u"x", 1, &r, 0), 0);
  EXPECT_EQ(DrawTextW(nullptr, nullptr, 1, &r, 0), 0);
}
