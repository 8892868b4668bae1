// The polynomial warp (Ipi115) and the rotation (Ipi111): nearest results
// against a numpy evaluation of the two polynomials truncated toward zero,
// bilinear results against the integer formula in numpy and close to
// scipy.ndimage.map_coordinates(order=1), for every order class; the Part's
// edge cases and refusals.
#include <array>
#include <cmath>
#include <random>

#include "operator_support.h"

namespace ipi_ops {
namespace {

using Coefficients = std::array<double, 16>;

std::string listOf(const Coefficients& c) {
  std::string text;
  for (double v : c) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", v);
    text += (text.empty() ? "" : ",") + std::string(number);
  }
  return text;
}

class WarpTest : public OperatorTest {
 protected:
  Bytes warp(const Extents& from, const Bytes& data, const Extents& to, const Bytes& before, const Coefficients& A,
             const Coefficients& B, std::int32_t sampling, int expected = 0) {
    ImgObject source = image(IPI_NONNEGATIVE, from, data), destination = image(IPI_NONNEGATIVE, to, before);
    EXPECT_EQ(Ipi008a(context, "interpolation", sampling), 0);
    EXPECT_EQ(Ipi115(context, source, destination, A.data(), B.data()), expected);
    return dataOf(destination);
  }
};

const Coefficients kIdentityA = {0, 1}, kIdentityB = {0, 0, 1};

TEST_F(WarpTest, EveryOrderClassEqualsNumpy) {
  Batch batch(folder);
  const Extents from{24, 18}, to{21, 20};
  struct Case {
    Coefficients A, B;
    std::int32_t sampling;
    int index, scipy;
    Bytes data, before;
  };
  std::vector<Case> cases;
  std::mt19937 random(3);
  auto small = [&](double scale) { return scale * (static_cast<int>(random() % 2001) - 1000) / 1000.0; };
  // Each class by its highest coefficient: an affine map, then a term of
  // k 3 ... 5, 6 ... 9 and 10 ... 15 of A or B, kept small enough to stay
  // mostly inside the source.
  const double scales[16] = {3, 1, 1, 0.02, 0.02, 0.02, 4e-4, 4e-4, 4e-4, 4e-4, 2e-5, 2e-5, 2e-5, 1e-6, 1e-6, 5e-8};
  for (int highest : {0, 3, 4, 5, 6, 8, 9, 10, 12, 15}) {
    for (bool onB : {false, true}) {
      Coefficients A = kIdentityA, B = kIdentityB;
      A[0] = small(3) + 1;
      B[0] = small(3) + 1;
      A[1] += small(0.1);
      B[2] += small(0.1);
      A[2] = small(0.1);
      B[1] = small(0.1);
      if (highest > 0) (onB ? B : A)[highest] = small(scales[highest]) + (highest == 15 ? 1e-7 : 0);
      for (std::int32_t sampling : {191, 192}) {
        Case c{A, B, sampling, -1, -1, randomBytes(from.elements(), random()), randomBytes(to.elements(), random())};
        const std::string words = " a=" + batch.array(c.data, "u1", "18,24") +
                                  " d=" + batch.array(c.before, "u1", "20,21") + " A=" + listOf(A) + " B=" + listOf(B);
        c.index = batch.add(std::string("warp method=") + (sampling == 191 ? "nearest" : "bilinear") + words);
        if (sampling == 192) c.scipy = batch.add("warp method=scipy" + words);
        cases.push_back(c);
      }
    }
  }
  batch.run();
  for (const Case& c : cases) {
    const Bytes got = warp(from, c.data, to, c.before, c.A, c.B, c.sampling);
    EXPECT_EQ(got, batch.expected(c.index)) << c.sampling << " A " << listOf(c.A) << " B " << listOf(c.B);
    if (c.scipy < 0) continue;
    const Bytes scipy = batch.expected(c.scipy);
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - scipy[i]));
    EXPECT_LE(worst, 2) << "map_coordinates, A " << listOf(c.A) << " B " << listOf(c.B);
  }
}

TEST_F(WarpTest, EdgeCases) {
  const Extents e{7, 5};
  const Bytes data = randomBytes(e.elements(), 4);
  const Bytes before(e.elements(), 9);
  for (std::int32_t sampling : {191, 192}) {
    EXPECT_EQ(warp(e, data, e, before, kIdentityA, kIdentityB, sampling), data) << "identity " << sampling;
  }
  Coefficients half = kIdentityA;
  half[0] = 0.5;
  EXPECT_EQ(warp(e, data, e, before, half, kIdentityB, 191), data) << "trunc(x + 0.5) is x";
  const Bytes averaged = warp(e, data, e, before, half, kIdentityB, 192);
  for (std::int32_t y = 0; y < e.y; ++y) {
    for (std::int32_t x = 0; x < e.x; ++x) {
      const int s00 = data[y * e.x + x], s10 = x == e.x - 1 ? s00 : data[y * e.x + x + 1];
      EXPECT_EQ(averaged[y * e.x + x], (s00 + s10 + 1) / 2) << x << "," << y;
    }
  }
  Coefficients left = kIdentityA;
  left[0] = -0.5;
  const Bytes shifted = warp(e, data, e, before, left, kIdentityB, 191);
  EXPECT_EQ(shifted[0], data[0]) << "X -0.5 samples column 0";
  EXPECT_EQ(warp(e, data, e, before, left, kIdentityB, 192)[0], data[0]) << "and gives fx 0";
  // Far-off and not-a-number coefficients leave every element unchanged.
  for (double far : {1e300, -1e300, std::nan(""), HUGE_VAL}) {
    Coefficients A = kIdentityA;
    A[0] = far;
    EXPECT_EQ(warp(e, data, e, before, A, kIdentityB, 191), before) << far;
    EXPECT_EQ(warp(e, data, e, before, kIdentityA, Coefficients{far, 0, 1}, 192), before) << far;
  }
  {  // Ipi111: angle 0 copies; by pi/2 the element right of the centre comes above it
    ImgObject source = image(IPI_NONNEGATIVE, e, data), destination = image(IPI_NONNEGATIVE, e, before);
    ASSERT_EQ(Ipi008a(context, "interpolation", 191), 0);
    ASSERT_EQ(Ipi111(context, source, destination, 3, 2, 0), 0);
    EXPECT_EQ(dataOf(destination), data);
    // Right of the centre (3, 2), two lines tall: the sine and cosine of pi/2
    // are not exact, and the position may truncate to either line.
    Bytes dot(e.elements(), 0);
    dot[2 * e.x + 4] = dot[1 * e.x + 4] = 200;
    ImgObject rotated = image(IPI_NONNEGATIVE, e, Bytes(e.elements(), 0));
    ASSERT_EQ(Ipi111(context, image(IPI_NONNEGATIVE, e, dot), rotated, 3, 2, M_PI / 2), 0);
    const Bytes out = dataOf(rotated);
    EXPECT_EQ(out[1 * e.x + 3], 200) << "above the centre";
    EXPECT_EQ(out[2 * e.x + 4], 0);
  }
  {  // boolean images with bitOrder 135 are read and written most significant bit first
    ImgObject source = image(IPI_BOOLEAN, Extents{8, 2}, {0xC0, 0x01}, IPI_LSB_FIRST);
    ImgObject destination = image(IPI_BOOLEAN, Extents{8, 2}, {0x00, 0x00}, IPI_LSB_FIRST);
    const Coefficients A = {1, 1}, B = {0, 0, 1};  // X = x + 1
    for (std::int32_t sampling : {191, 192}) {
      ASSERT_EQ(Ipi008a(context, "interpolation", sampling), 0);
      ASSERT_EQ(Ipi115(context, source, destination, A.data(), B.data()), 0);
      EXPECT_EQ(dataOf(destination), (Bytes{0x80, 0x02})) << sampling << ": the last column has no source";
    }
  }
  {  // masks: the source mask at (i, j), the destination mask at x
    ImgObject source = image(IPI_NONNEGATIVE, Extents{4}, {1, 2, 3, 4});
    ImgObject destination = image(IPI_NONNEGATIVE, Extents{4}, {9, 9, 9, 9});
    ASSERT_EQ(set(source, "roi", address(image(IPI_NONNEGATIVE, Extents{4}, {1, 0, 1, 1}))), 0);
    ASSERT_EQ(set(destination, "roi", address(image(IPI_NONNEGATIVE, Extents{4}, {1, 1, 1, 0}))), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    ASSERT_EQ(Ipi008a(context, "interpolation", 191), 0);
    const Coefficients A = {3, -1}, B = {0, 0, 1};  // X = 3 - x: a mirror
    ASSERT_EQ(Ipi115(context, source, destination, A.data(), B.data()), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    EXPECT_EQ(dataOf(destination), (Bytes{4, 3, 9, 9}));
  }
  // Refusals: interpolation 194 and 272 give 12, mixed types 10; nothing written.
  for (std::int32_t sampling : {194, 272, 195}) {
    EXPECT_EQ(warp(e, data, e, before, kIdentityA, kIdentityB, sampling, IPI_NON_PERMISSIBLE_OPTION), before);
    EXPECT_EQ(Ipi003b(context), IPI_NON_PERMISSIBLE_OPTION);
  }
  ImgObject bits = image(IPI_BOOLEAN, Extents{8}, {0xFF});
  ImgObject bytes = image(IPI_NONNEGATIVE, Extents{8}, Bytes(8, 9));
  ASSERT_EQ(Ipi008a(context, "interpolation", 191), 0);
  EXPECT_EQ(Ipi115(context, bits, bytes, kIdentityA.data(), kIdentityB.data()), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(dataOf(bytes), Bytes(8, 9));
  EXPECT_EQ(Ipi115(context, bytes, bytes, nullptr, kIdentityB.data()), IPI_NON_PERMISSIBLE_OPTION);
  {  // a not-a-number highest coefficient: the 16-term worker, every position not a number
    Coefficients B = kIdentityB;
    B[15] = std::nan("");
    EXPECT_EQ(warp(e, data, e, before, kIdentityA, B, 192), before);
  }
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
