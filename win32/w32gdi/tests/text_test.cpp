// Fonts through the face alias table and text drawn from CP932 text, with
// metrics from the IPA fonts and glyph positions checked against cells.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

// Columns [x0, x1) of the canvas holding ink of colour c.
std::vector<int> inkColumns(const Canvas& c, COLORREF ink) {
  // The break after the first hit lists a column once, and the outer loop keeps the result in
  // ascending order. A canvas without a pixel of exactly this colour gives an empty vector.
  std::vector<int> cols;
  for (int x = 0; x < c.width; ++x)
    for (int y = 0; y < c.height; ++y)
      if (c.at(x, y) == ink) {
        cols.push_back(x);
        break;
      }
  return cols;
}

}  // namespace

TEST(Fonts, MetricsAndWidthsOfTheAliasedFaces) {
  struct Case {
    const char* face;
    bool fixed;
  };
  // The "@" face has to report the same fixed-pitch widths as its plain form and keep the "@" in
  // the name it reports.
  for (const Case& k : {Case{"ＭＳ 明朝", true}, Case{"ＭＳ ゴシック", true}, Case{"ＭＳ Ｐ明朝", false},
                        Case{"ＭＳ Ｐゴシック", false}, Case{"@ＭＳ 明朝", true}}) {
    SCOPED_TRACE(k.face);
    Canvas c(8, 8);
    HFONT f = cp932Font(k.face, -32);
    SelectObject(c.dc, f);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 32);  // a negative height is the em size
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    // The inverted bit: set for proportional faces.
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, !k.fixed);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    int full = 0, half = 0, narrow = 0, wide = 0;
    // A double-byte character is passed as one number with the lead byte high: 0x82 then 0xA0.
    ASSERT_TRUE(GetCharWidth32A(c.dc, 0x82A0, 0x82A0, &full));  // あ
    GetCharWidthA(c.dc, 'A', 'A', &half);
    GetCharWidthA(c.dc, 'i', 'i', &narrow);
    GetCharWidthA(c.dc, 'W', 'W', &wide);
    // Fixed faces have exact widths at an em of 32: full width 32, half width 16. For proportional
    // faces only the bounds and the order of narrow and wide are certain.
    if (k.fixed) {
      EXPECT_EQ(full, 32);
      EXPECT_EQ(half, 16);
      EXPECT_EQ(narrow, wide);
    } else {
      EXPECT_LE(full, 32);
      EXPECT_LT(narrow, wide);
    }
    char face[LF_FACESIZE];
    // The returned length counts bytes and the terminating null: "ＭＳ 明朝" is 9 bytes in CP932, so
    // 10 is expected.
    EXPECT_EQ(GetTextFaceA(c.dc, sizeof(face), face), int(sjis(k.face).size()) + 1);
    EXPECT_EQ(sjis(k.face), face);
    // The font must leave the DC before it is deleted, so a stock font takes its place.
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
  }
}

TEST(Fonts, PositiveHeightIsTheCellHeightAndOcrFacesAreFixed) {
  Canvas c(8, 8);
  HFONT cell = cp932Font("ＭＳ ゴシック", 40);
  SelectObject(c.dc, cell);
  TEXTMETRICA tm{};
  GetTextMetricsA(c.dc, &tm);
  // One pixel of tolerance leaves room for rounding when the em is derived from the requested cell
  // height.
  EXPECT_NEAR(tm.tmHeight, 40, 1);
  EXPECT_GT(tm.tmInternalLeading, 0);
  HFONT ocr = cp932Font("OCR-B HX 10cpi", -24);
  SelectObject(c.dc, ocr);
  int digits[10];
  ASSERT_TRUE(GetCharWidthA(c.dc, '0', '9', digits));
  // Comparing with the first digit proves equal advances without assuming what the advance is.
  for (int w : digits) EXPECT_EQ(w, digits[0]);
  GetTextMetricsA(c.dc, &tm);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
  // Selecting the second font already released the first, so this one call frees both for
  // deletion.
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(cell);
  DeleteObject(ocr);
}

TEST(Text, ExtentsAddTheAdvances) {
  Canvas c(8, 8);
  HFONT f = cp932Font("ＭＳ 明朝", -20);
  SelectObject(c.dc, f);
  SIZE size{};
  const std::string text = sjis("あいA");
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, text.data(), static_cast<int>(text.size()), &size));
  // Two full-width characters of one em and a half-width one of half an em make 50, although the
  // string has 5 bytes.
  EXPECT_EQ(size.cx, 20 + 20 + 10);
  TEXTMETRICA tm{};
  GetTextMetricsA(c.dc, &tm);
  EXPECT_EQ(size.cy, tm.tmHeight);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Text, AdvanceArrayPutsEachGlyphInItsCell) {
  Canvas c(200, 40);
  HFONT f = cp932Font("ＭＳ ゴシック", -24);
  SelectObject(c.dc, f);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, kBlue);
  const std::string text = sjis("帳票印");
  // One entry a byte: the lead byte's entry carries the cell, the trail byte's adds 0.
  const INT dx[] = {50, 0, 50, 0, 50, 0};
  // The run starts at x = 10, so the three cells begin at 10, 60 and 110.
  ASSERT_TRUE(ExtTextOutA(c.dc, 10, 5, 0, nullptr, text.data(), static_cast<UINT>(text.size()), dx));
  const std::vector<int> cols = inkColumns(c, kBlue);
  ASSERT_FALSE(cols.empty());
  for (int x : cols) {
    // For x = 75 this gives cell 1, and the remainder 15 is the offset inside it. Division
    // truncates towards zero, so x = 5 would also give cell 0; the check for x >= 10 rules that
    // out.
    const int cell = (x - 10) / 50;
    ASSERT_GE(x, 10);
    EXPECT_LT(cell, 3);
    EXPECT_LT((x - 10) % 50, 24) << "ink at " << x << " beyond the glyph's 24-pixel cell";
  }
  // The loop above passes even if a glyph is missing, so each cell must also hold some ink.
  for (int cell = 0; cell < 3; ++cell)
    EXPECT_TRUE(std::any_of(cols.begin(), cols.end(), [&](int x) { return (x - 10) / 50 == cell; })) << cell;
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Text, AlignmentBackgroundAndOpaqueRectangle) {
  Canvas c(120, 60);
  HFONT f = cp932Font("ＭＳ 明朝", -20, FW_NORMAL, true);
  SelectObject(c.dc, f);
  TEXTMETRICA tm{};
  GetTextMetricsA(c.dc, &tm);
  SetBkColor(c.dc, kRed);
  SetTextColor(c.dc, kBlack);
  const std::string text = sjis("日本");
  // Opaque mode fills the text cell: 40 x tmHeight from the top-left reference point.
  TextOutA(c.dc, 5, 3, text.data(), static_cast<int>(text.size()));
  // The sum reaches the full area only if each cell pixel is exactly one of the two colours; a
  // blended edge shade would make it fall short.
  EXPECT_EQ(c.count(kRed) + c.count(kBlack), 40 * tm.tmHeight);
  EXPECT_EQ(c.at(5 + 39, 3 + tm.tmHeight - 1) == kWhite, false);
  EXPECT_EQ(c.at(5 + 40, 3), kWhite);
  // Right and baseline alignment: the cell ends at x and its ascent ends at y.
  PatBlt(c.dc, 0, 0, 120, 60, WHITENESS);
  SetTextAlign(c.dc, TA_RIGHT | TA_BASELINE);
  TextOutA(c.dc, 100, 40, text.data(), static_cast<int>(text.size()));
  // The 40-pixel cell now covers columns 60 to 99, so columns 59 and 100 and the row above the
  // ascent must stay white.
  EXPECT_NE(c.at(99, 40 - tm.tmAscent), kWhite);
  EXPECT_EQ(c.at(100, 40), kWhite);
  EXPECT_EQ(c.at(59, 40), kWhite);
  EXPECT_EQ(c.at(99, 40 - tm.tmAscent - 1), kWhite);
  // The opaque rectangle of ExtTextOutA is filled, clipped text stays inside it.
  PatBlt(c.dc, 0, 0, 120, 60, WHITENESS);
  // The alignment persists in the DC; left as it was, the text would end at x = 0 and miss the
  // box.
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  // With no text background painted, the red can come only from the opaque rectangle.
  SetBkMode(c.dc, TRANSPARENT);
  RECT box{0, 0, 15, 30};
  ExtTextOutA(c.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &box, text.data(), static_cast<UINT>(text.size()), nullptr);
  // The text is 40 pixels wide and the box 15, so unclipped black would push the count above 450.
  EXPECT_EQ(c.count(kRed) + c.count(kBlack), 15 * 30);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}

TEST(Fonts, WideFaceNamesArriveAsCp932) {
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  const char16_t face[] = u"ＭＳ ゴシック";
  // The end of the array includes the terminating null, so the name is copied with its terminator.
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT f = CreateFontIndirectW(&lf);
  ASSERT_NE(f, nullptr);
  LOGFONTA back{};
  ASSERT_EQ(GetObjectA(f, sizeof(back), &back), int(sizeof(back)));
  EXPECT_EQ(sjis("ＭＳ ゴシック"), back.lfFaceName);
  EXPECT_EQ(back.lfHeight, -16);
  DeleteObject(f);
}
