// Prefix extents of CP932 text and the UTF-16 text calls, on the fixed-pitch
// Gothic face whose cells are known: a full-width character is one em, a
// half-width one half an em.
#include <string>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

constexpr int kW = 120, kH = 40;

}  // namespace

TEST(TextExtents, PrefixExtentsAndTheCountThatFits) {
  GothicCanvas c(kW, kH);
  const std::string text = sjis("帳票AB");  // 2 + 2 + 1 + 1 bytes
  struct Case {
    int maxExtent, fit;
  } cases[] = {{15, 0}, {16, 2}, {35, 4}, {40, 5}, {48, 6}, {1000, 6}};
  for (const Case& k : cases) {
    int fit = -1;
    std::vector<INT> dx(text.size(), -1);
    SIZE size{};
    ASSERT_TRUE(
        GetTextExtentExPointA(c.dc, text.data(), static_cast<int>(text.size()), k.maxExtent, &fit, dx.data(), &size));
    EXPECT_EQ(fit, k.fit) << k.maxExtent;
    EXPECT_EQ(dx, (std::vector<INT>{16, 16, 32, 32, 40, 48}));
    EXPECT_EQ(size.cx, 48);
  }
  SIZE size{};
  EXPECT_FALSE(GetTextExtentExPointA(c.dc, nullptr, 3, 10, nullptr, nullptr, &size));
}

TEST(TextExtents, WideCallsMatchTheirCp932Forms) {
  const std::u16string wide = u"帳票AB";
  const std::string bytes = sjis("帳票AB");
  GothicCanvas a(kW, kH), w(kW, kH);
  SIZE sa{}, sw{};
  ASSERT_TRUE(GetTextExtentPoint32A(a.dc, bytes.data(), static_cast<int>(bytes.size()), &sa));
  ASSERT_TRUE(GetTextExtentPoint32W(w.dc, wide.data(), static_cast<int>(wide.size()), &sw));
  EXPECT_EQ(sa.cx, sw.cx);
  EXPECT_EQ(sa.cy, sw.cy);
  // One advance a character in the W call, one a byte in the A call.
  const INT dxA[] = {20, 0, 20, 0, 10, 10};
  const INT dxW[] = {20, 20, 10, 10};
  ASSERT_TRUE(ExtTextOutA(a.dc, 2, 4, 0, nullptr, bytes.data(), static_cast<UINT>(bytes.size()), dxA));
  ASSERT_TRUE(ExtTextOutW(w.dc, 2, 4, 0, nullptr, wide.data(), static_cast<UINT>(wide.size()), dxW));
  EXPECT_LT(a.count(kWhite), a.width * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) ASSERT_EQ(a.raw(x, y), w.raw(x, y)) << x << "," << y;
}

// The wide extents: one entry a unit, each the extent the A call gives at
// the end of that character's bytes; the count that fits is in units.
TEST(TextExtents, WideExtentsCountUnits) {
  const std::u16string wide = u"帳票AB";
  const std::string bytes = sjis("帳票AB");
  GothicCanvas c(kW, kH);
  INT byteDx[6], unitDx[4];
  SIZE sa{}, sw{};
  ASSERT_TRUE(GetTextExtentExPointA(c.dc, bytes.data(), 6, 0, nullptr, byteDx, &sa));
  for (int maxExtent : {0, byteDx[1], byteDx[3] - 1, byteDx[5]}) {
    SCOPED_TRACE(maxExtent);
    INT byteFit = -1, unitFit = -1;
    ASSERT_TRUE(GetTextExtentExPointA(c.dc, bytes.data(), 6, maxExtent, &byteFit, nullptr, &sa));
    ASSERT_TRUE(GetTextExtentExPointW(c.dc, wide.data(), 4, maxExtent, &unitFit, unitDx, &sw));
    EXPECT_EQ(unitFit, byteFit == 6 ? 4 : byteFit == 5 ? 3 : byteFit / 2);
    EXPECT_EQ(sw.cx, sa.cx);
  }
  EXPECT_EQ(unitDx[0], byteDx[1]);
  EXPECT_EQ(unitDx[1], byteDx[3]);
  EXPECT_EQ(unitDx[2], byteDx[4]);
  EXPECT_EQ(unitDx[3], byteDx[5]);
}

// Wide text is drawn by its own code points: a character CP932 lacks (é,
// ñ) is its glyph, not the "?" its CP932 form would be, half width as the
// font gives it; a surrogate pair is one character of two units, and a
// lone surrogate draws the replacement character without reading past the
// text.
TEST(TextExtents, WideTextKeepsCharactersCp932Lacks) {
  const std::u16string accented = u"éñ";
  GothicCanvas wide(kW, kH), question(kW, kH), plain(kW, kH);
  ASSERT_TRUE(ExtTextOutW(wide.dc, 2, 4, 0, nullptr, accented.data(), 2, nullptr));
  ASSERT_TRUE(ExtTextOutA(question.dc, 2, 4, 0, nullptr, "??", 2, nullptr));
  ASSERT_TRUE(ExtTextOutA(plain.dc, 2, 4, 0, nullptr, "en", 2, nullptr));
  EXPECT_LT(wide.count(kWhite), wide.width * wide.height);
  auto same = [](const GothicCanvas& a, const GothicCanvas& b) {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.raw(x, y) != b.raw(x, y)) return false;
    return true;
  };
  EXPECT_FALSE(same(wide, question));
  EXPECT_FALSE(same(wide, plain));
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32W(wide.dc, accented.data(), 2, &size));
  EXPECT_EQ(size.cx, 16);  // two half-width cells of the 16-pixel face

  const std::u16string pair = u"\U00020BB7A";  // a character outside the basic plane, then A
  INT dx[3] = {-1, -1, -1}, fit = -1;
  ASSERT_TRUE(GetTextExtentExPointW(wide.dc, pair.data(), 3, 1000, &fit, dx, &size));
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[0], dx[1]);  // both units of the pair end where the character ends
  EXPECT_EQ(dx[2] - dx[1], 8);
  const char16_t lone[] = {0xD800};
  EXPECT_TRUE(ExtTextOutW(wide.dc, 2, 20, 0, nullptr, reinterpret_cast<LPCWSTR>(lone), 1, nullptr));
}
