// Session fonts on a face that fontTools writes at test time: the six
// variants and their sizes, the width class of characters, the choice of
// the ordinal-th enumerated font, and an unknown face.
#include <algorithm>

#include "conversion_fixture.h"

namespace {

using md10_test::Session;
using md10_test::shell;

// A TrueType face of the given family with "A" half and "あ" full width in
// a 1000-unit em whose cell (ascent and descent) is the em, and the given
// average width in font units; added for the process.
void addFace(const std::string& family, int averageWidth) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/md10_fonts_" + family + ".ttf";
  // The script is passed to the shell in double quotes, so its Python strings use single quotes
  // only. Path, family and average width come in as arguments 1 to 3.
  const std::string script =
      "import sys\n"
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "def box():\n"
      "    p = TTGlyphPen(None)\n"
      "    p.moveTo((50, 0)); p.lineTo((50, 700)); p.lineTo((450, 700)); p.lineTo((450, 0)); p.closePath()\n"
      "    return p.glyph()\n"
      "fb = FontBuilder(1000, isTTF=True)\n"
      "fb.setupGlyphOrder(['.notdef', 'a', 'kana'])\n"
      "fb.setupCharacterMap({0x41: 'a', 0x3042: 'kana'})\n"
      "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'a': box(), 'kana': box()})\n"
      "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'a': (500, 50), 'kana': (1000, 50)})\n"
      "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
      "fb.setupNameTable({'familyName': sys.argv[2], 'styleName': 'Regular'})\n"
      "fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,"
      " xAvgCharWidth=int(sys.argv[3]))\n"
      "fb.setupPost()\n"
      "fb.save(sys.argv[1])\n";
  int status = -1;
  shell("/usr/bin/python3 -c \"" + script + "\" '" + path + "' " + family + " " + std::to_string(averageWidth),
        &status);
  // A failed check here leaves addFace only. The calling test goes on and is stopped by its own
  // check of the font set.
  ASSERT_EQ(status, 0);
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  // Private to this process and not removed afterwards, so each test uses a family name of its
  // own.
  ASSERT_EQ(AddFontResourceExA(windows.c_str(), FR_PRIVATE, nullptr), 1);
}

TEXTMETRICA metricsOf(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The font must be out of the device context before that is deleted, and before the font set is
  // freed.
  SelectObject(dc, old);
  DeleteDC(dc);
  return tm;
}

// Gives the size that was asked for, while metricsOf gives the size the font really has once
// selected.
LOGFONTA logFontOf(HFONT font) {
  LOGFONTA lf{};
  GetObjectA(font, sizeof lf, &lf);
  return lf;
}

class SessionFonts : public testing::Test {
 protected:
  void TearDown() override {
    // Runs after a failed assertion too. The handle stays null when no font set was made, as with
    // an unknown face.
    if (session_->fontSet) MdwFreeFontSet(session_->fontSet);
  }
  int widthClass(WCHAR c) {
    const MdCharWidthRequest request{session_.get(), c};
    return MdwCharWidthClass(&request);
  }
  Session session_{1};
  MdWindowInfo info_{};
};

TEST_F(SessionFonts, AScalableFaceWithoutTheHeightOptionIs24PixelsHigh) {
  addFace("Md10Scalable", 500);
  // The height 14 is passed without MD_FONTSET_HEIGHT and so has no effect. As ascent and descent
  // add up to the em, 800 + 200 = 1000, a size of 24 gives a cell of exactly 24 pixels.
  session_->fontSet = MdwCreateFontSet(session_.get(), "Md10Scalable", 1, 14, 0);
  ASSERT_NE(session_->fontSet, nullptr);
  // The font set is a global memory handle: the record may be used only while it is locked, and is
  // unlocked again before TearDown frees it.
  auto* record = static_cast<MdFontRecord*>(GlobalLock(session_->fontSet));
  EXPECT_EQ(record->metrics.tmHeight, 24);
  EXPECT_EQ(metricsOf(record->fonts[MD_FONT_NORMAL]).tmHeight, 24);
  EXPECT_EQ(record->count, 1);
  EXPECT_STREQ(record->logFont.lfFaceName, "Md10Scalable");
  GlobalUnlock(session_->fontSet);
  // At this size "A" is 12 pixels wide, which is the average, and "あ" 24. The control character 7
  // has no width class and gives 0.
  EXPECT_EQ(widthClass('A'), 1);
  EXPECT_EQ(widthClass(u'あ'), 2);
  EXPECT_EQ(widthClass(7), 0);
}

TEST_F(SessionFonts, TheVariantsOfAFontSevenPixelsWide) {
  addFace("Md10Seven", 500);
  info_.fontHeight = 20;
  // Must be in place before the font set is made, since the field-height variant takes its height
  // of 20 from there.
  session_->windowInfo = &info_;
  session_->fontSet = MdwCreateFontSet(session_.get(), "Md10Seven", 0, 14, MD_FONTSET_HEIGHT | MD_FONTSET_FIELD_HEIGHT);
  ASSERT_NE(session_->fontSet, nullptr);
  auto* record = static_cast<MdFontRecord*>(GlobalLock(session_->fontSet));
  // 14 pixels * 500 / 1000 = 7, the base of the sizes below. Doubling gives 14 and 28; half of 7
  // is cut to 3. The field-height variant asks for width 0, which leaves the width to the font
  // mapper.
  ASSERT_EQ(record->metrics.tmAveCharWidth, 7);
  ASSERT_EQ(record->metrics.tmHeight, 14);
  const std::pair<int, std::pair<LONG, LONG>> sizes[] = {
      {MD_FONT_DOUBLE_WIDTH, {14, 14}}, {MD_FONT_DOUBLE_HEIGHT, {7, 28}}, {MD_FONT_DOUBLE_BOTH, {14, 28}},
      {MD_FONT_HALF_WIDTH, {3, 14}},    {MD_FONT_FIELD_HEIGHT, {0, 20}},
  };
  for (const auto& [variant, size] : sizes) {
    const LOGFONTA lf = logFontOf(record->fonts[variant]);
    EXPECT_EQ(lf.lfWidth, size.first) << variant;
    EXPECT_EQ(lf.lfHeight, size.second) << variant;
  }
  EXPECT_EQ(metricsOf(record->fonts[MD_FONT_HALF_WIDTH]).tmAveCharWidth, 3);
  GlobalUnlock(session_->fontSet);
}

TEST_F(SessionFonts, AFontWithoutAnAverageWidthAnswersHalfWidth) {
  addFace("Md10Narrow", 1);  // an average width that rounds to 0 pixels
  session_->fontSet = MdwCreateFontSet(session_.get(), "Md10Narrow", 1, 14, MD_FONTSET_HEIGHT);
  ASSERT_NE(session_->fontSet, nullptr);
  auto* record = static_cast<MdFontRecord*>(GlobalLock(session_->fontSet));
  // 14 * 1 / 1000 is far below half a pixel. With an average of 0 there is nothing to measure
  // against, so even the full-width "あ" answers 1, while a control character still answers 0.
  ASSERT_EQ(record->metrics.tmAveCharWidth, 0);
  GlobalUnlock(session_->fontSet);
  EXPECT_EQ(widthClass(u'あ'), 1);
  EXPECT_EQ(widthClass(0x1F), 0);
}

TEST_F(SessionFonts, WithoutAFaceTheCountrysDisplayFaceAndTheFirstFont) {
  // The ordinal 4 is passed on purpose: without a face name it is not used, and the record holds
  // 1.
  session_->fontSet = MdwCreateFontSet(session_.get(), nullptr, 4, 0, 0);
  ASSERT_NE(session_->fontSet, nullptr);
  auto* record = static_cast<MdFontRecord*>(GlobalLock(session_->fontSet));
  EXPECT_EQ(record->ordinal, 1);
  EXPECT_STREQ(record->logFont.lfFaceName, MdwState().country.gothicFace);
  GlobalUnlock(session_->fontSet);
}

TEST_F(SessionFonts, AnUnknownFaceAnswersNoRecord) {
  EXPECT_EQ(MdwCreateFontSet(session_.get(), "Md10NoSuchFace", 1, 0, 0), nullptr);
}

// The layer's EnumFontsA reports one font for a face, so the ordinal is
// shown on the callback itself with three fonts of one face.
TEST(FontCallBack, KeepsTheOrdinalthFontOrTheLast) {
  // Pairs of the ordinal asked for and the font kept. With ordinal 2 the second font stays
  // although a third follows; with 5 each font replaces the one before, and the third is left when
  // they run out.
  for (const auto& [ordinal, kept] : {std::pair{2, 2}, std::pair{5, 3}, std::pair{1, 1}}) {
    MdFontRecord record{};
    record.ordinal = static_cast<BYTE>(ordinal);
    for (LONG i = 1; i <= 3; ++i) {
      LOGFONTA lf{};
      lf.lfWidth = i;
      TEXTMETRICA tm{};
      tm.tmAveCharWidth = i * 10;
      // The answer 1 lets the enumeration go on, even after the wanted font is found. That is why
      // the count reaches 3 in each case.
      EXPECT_EQ(MdwFontCallBack(&lf, &tm, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&record)), 1);
    }
    EXPECT_EQ(record.count, 3);
    EXPECT_EQ(record.logFont.lfWidth, kept) << ordinal;
    EXPECT_EQ(record.metrics.tmAveCharWidth, kept * 10) << ordinal;
    EXPECT_EQ(record.fontType, DWORD(TRUETYPE_FONTTYPE));
  }
}

}  // namespace

namespace {

TEST(FontCallBack, IsTheEnginesExportOrdinal25) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  // GetProcAddress reads a pointer value that fits in the low word as an ordinal and not as a
  // name. The lookup by name below must give the same address.
  FARPROC byOrdinal = GetProcAddress(engine, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(25)));
  EXPECT_NE(byOrdinal, nullptr);
  EXPECT_EQ(byOrdinal, GetProcAddress(engine, "MdwFontCallBack"));
  FreeLibrary(engine);
}

}  // namespace
