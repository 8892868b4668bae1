// TransparentBlt: every destination pixel is the nearest source pixel unless
// that pixel has the transparent colour, directly and through a metafile.
#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

// A 4x3 source: red (the transparent colour) on a diagonal, blue and green.
COLORREF sourceColour(int x, int y) { return x == y ? kRed : (x + y) % 2 ? kBlue : RGB(0, 128, 0); }

void fillSource(Canvas& src) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, y, sourceColour(x, y));
}

// The picture TransparentBlt of the whole source, scaled 3 times at (2, 1),
// must give on white.
COLORREF expected(int x, int y) {
  if (x < 2 || y < 1 || x >= 14 || y >= 10) return kWhite;
  const COLORREF c = sourceColour((x - 2) / 3, (y - 1) / 3);
  return c == kRed ? kWhite : c;
}

}  // namespace

TEST(TransparentBlt, LeavesOutTheTransparentColourWhileScaling) {
  Canvas src(4, 3);
  fillSource(src);
  Canvas direct(16, 12);
  ASSERT_TRUE(TransparentBlt(direct.dc, 2, 1, 12, 9, src.dc, 0, 0, 4, 3, kRed));
  HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  PatBlt(rec, 0, 0, 16, 12, WHITENESS);
  ASSERT_TRUE(TransparentBlt(rec, 2, 1, 12, 9, src.dc, 0, 0, 4, 3, kRed));
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  Canvas played(16, 12);
  const RECT all{0, 0, 16, 12};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &all));
  DeleteEnhMetaFile(emf);
  int wrong = 0, wrongPlayed = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      wrong += direct.at(x, y) != expected(x, y);
      wrongPlayed += played.at(x, y) != expected(x, y);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(wrongPlayed, 0);
}

TEST(TransparentBlt, RefusesMirroredOrOutsideRectangles) {
  Canvas src(4, 3), dst(8, 8);
  struct Case {
    int w, h, sx, sw;
  };
  for (const Case& k : {Case{-4, 3, 0, 4}, Case{4, 0, 0, 4}, Case{4, 3, 1, 4}, Case{4, 3, -1, 2}}) {
    SetLastError(0);
    EXPECT_FALSE(TransparentBlt(dst.dc, 0, 0, k.w, k.h, src.dc, k.sx, 0, k.sw, 3, kRed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(TransparentBlt(dst.dc, 0, 0, 4, 3, nullptr, 0, 0, 4, 3, kRed));
}
