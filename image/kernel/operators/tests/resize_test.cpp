// The resize operator (Ipi112, Ipi109, Ipi110): nearest mapping against
// Pillow's NEAREST and numpy indexing, area average against numpy's block
// means, bilinear and cubic enlargements against Pillow's BILINEAR and
// BICUBIC within a stated bound; the weights, the boolean thresholds and the
// Parts' edge cases.
#include "operators/resize.h"

#include <cmath>
#include <cstdlib>

#include "operator_support.h"

namespace ipi_ops {
namespace {

class ResizeTest : public OperatorTest {
 protected:
  Bytes resize(const Extents& from, const Bytes& data, const Extents& to, std::int32_t method,
               const Bytes& before = {}) {
    ImgObject source = image(IPI_NONNEGATIVE, from, data);
    ImgObject destination = image(IPI_NONNEGATIVE, to, before);
    EXPECT_EQ(Ipi008a(context, "interpolation", method), 0);
    EXPECT_EQ(Ipi110(context, source, destination), 0) << method;
    return dataOf(destination);
  }
  ImgObject tuple(std::int32_t x, std::int32_t y, std::int32_t z = 0, std::int32_t t = 0, std::int32_t b = 0) {
    return Ipi000p(context, x, y, z, t, b);
  }
};

std::string sizeOf(const Extents& e) { return std::to_string(e.x) + "," + std::to_string(e.y); }
std::string planeShape(const Extents& e) { return std::to_string(e.y) + "," + std::to_string(e.x); }

TEST_F(ResizeTest, NearestAndAreaAverageEqualPillowAndNumpy) {
  Batch batch(folder);
  struct Case {
    Extents from, to;
    std::int32_t method;
    int pillow = -1, numpy = -1;
    Bytes data;
  };
  std::vector<Case> cases;
  const std::pair<Extents, Extents> nearest[] = {
      {{40, 30}, {20, 15}}, {{17, 13}, {34, 26}}, {{29, 19}, {11, 23}}, {{9, 8}, {27, 8}}};
  unsigned seed = 1;
  for (const auto& [from, to] : nearest) {
    Case c{from, to, 191, -1, -1, {}};
    c.data = randomBytes(from.elements(), seed++);
    const std::string a = batch.array(c.data, "u1", planeShape(from));
    c.pillow = batch.add("resize method=nearest size=" + sizeOf(to) + " a=" + a);
    c.numpy = batch.add("resize method=indexing size=" + sizeOf(to) + " a=" + a);
    cases.push_back(c);
  }
  for (const Extents& from : {Extents{40, 30}, Extents{18, 6}}) {
    Case c{from, Extents{from.x / 2, from.y / 2}, 272, -1, -1, {}};
    c.data = randomBytes(from.elements(), seed++);
    c.numpy = batch.add("resize method=blocks size=0,0 a=" + batch.array(c.data, "u1", planeShape(from)));
    cases.push_back(c);
  }
  batch.run();
  for (const Case& c : cases) {
    const Bytes got = resize(c.from, c.data, c.to, c.method);
    if (c.pillow >= 0) {
      EXPECT_EQ(got, batch.expected(c.pillow)) << "Pillow " << sizeOf(c.from) << " -> " << sizeOf(c.to);
    }
    EXPECT_EQ(got, batch.expected(c.numpy)) << "numpy " << sizeOf(c.from) << " -> " << sizeOf(c.to);
  }
}

// Pillow's enlargements filter over the same support as these kernels but
// weigh in finer fixed point, where these weights are truncated to 1/256
// (a bilinear pair may sum to 255): no element differs by more than 3, and
// on average by less than 1.
TEST_F(ResizeTest, EnlargementsAreCloseToPillow) {
  Batch batch(folder);
  struct Case {
    Extents from, to;
    std::int32_t method;
    int index;
    Bytes data;
  };
  std::vector<Case> cases;
  unsigned seed = 40;
  for (const auto& [from, to] :
       {std::pair{Extents{20, 15}, Extents{40, 30}}, std::pair{Extents{13, 9}, Extents{39, 27}},
        std::pair{Extents{16, 16}, Extents{27, 21}}}) {
    // Smooth data: the kernels are compared, not their overshoot at sharp edges.
    Bytes data(from.elements());
    for (std::int32_t y = 0; y < from.y; ++y) {
      for (std::int32_t x = 0; x < from.x; ++x) {
        data[y * from.x + x] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 3.0 + seed) * std::cos(y / 4.0));
      }
    }
    seed++;
    const std::string a = batch.array(data, "u1", planeShape(from));
    cases.push_back({from, to, 192, batch.add("resize method=bilinear size=" + sizeOf(to) + " a=" + a), data});
    cases.push_back({from, to, 195, batch.add("resize method=bicubic size=" + sizeOf(to) + " a=" + a), data});
  }
  batch.run();
  for (const Case& c : cases) {
    const Bytes got = resize(c.from, c.data, c.to, c.method), expected = batch.expected(c.index);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    double total = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const int d = std::abs(got[i] - expected[i]);
      worst = std::max(worst, d);
      total += d;
    }
    EXPECT_LE(worst, 3) << c.method << " " << sizeOf(c.from) << " -> " << sizeOf(c.to);
    EXPECT_LT(total / got.size(), 1.0) << c.method << " " << sizeOf(c.from) << " -> " << sizeOf(c.to);
  }
}

TEST_F(ResizeTest, WeightsAndThresholds) {
  std::int32_t w[4];
  imgBilinearWeights(0.3, w);
  EXPECT_EQ(w[0], 179);
  EXPECT_EQ(w[1], 76);
  imgBSplineWeights(0, w);
  EXPECT_EQ((std::vector<std::int32_t>(w, w + 4)), (std::vector<std::int32_t>{42, 170, 42, 0}));
  imgCubicWeights(0, w);
  EXPECT_EQ((std::vector<std::int32_t>(w, w + 4)), (std::vector<std::int32_t>{0, 256, 0, 0}));
  imgCubicWeights(0.5, w);
  EXPECT_LT(w[0], 0) << "outer taps stay negative";
  struct Threshold {
    std::int32_t interpolation, morphological, ramp;
    long double rx, ry;
    std::int64_t expected;
  };
  const Threshold thresholds[] = {
      {192, 0, 42, 3, 3, 32768},    {192, 1, 42, 1.5L, 1, 4096},      {192, 1, 42, 2, 1, 1},
      {195, 1, 42, 1, 5, 1},        {192, 1, 42, 0.5L, 0.25L, 32768}, {192, 1, 211, 1.5L, 1, 16384},
      {192, 1, 181, 1.5L, 1, 8192},
  };
  for (const Threshold& t : thresholds) {
    EXPECT_EQ(static_cast<std::int64_t>(imgBilevelThreshold(t.interpolation, t.morphological, t.ramp, t.rx, t.ry)),
              t.expected)
        << t.interpolation << " " << t.morphological << " " << t.ramp << " " << static_cast<double>(t.rx);
  }
}

TEST_F(ResizeTest, WeightedEdgeCases) {
  const Extents e{9, 7};
  const Bytes data = randomBytes(e.elements(), 5);
  EXPECT_EQ(resize(e, data, e, 192), data) << "bilinear at ratio 1";
  EXPECT_EQ(resize(e, data, e, 195), data) << "cubic convolution at ratio 1";
  EXPECT_EQ(resize(e, Bytes(e.elements(), 200), e, 194), Bytes(e.elements(), 197)) << "the B-spline smooths";
  {  // a sharp edge doubled by cubic convolution: overshoots clamp to 0 and 255
    const Extents edge{8, 1};
    const Bytes step = {0, 0, 0, 0, 255, 255, 255, 255};
    const Bytes out = resize(edge, step, Extents{16, 1}, 195);
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out.back(), 255);
    EXPECT_EQ(out[6], 0) << "below 0 beside the edge";
    EXPECT_EQ(out[9], 255) << "above 255 beside the edge";
  }
  // Boolean images: ratio 1 copies; a lone set element in a reduction by 2
  // vanishes by default and stays with "morphologicalOperation" set.
  auto bits = [&](const Extents& from, const Bytes& unpacked, const Extents& to, std::int32_t method,
                  std::int32_t morphological) {
    ImgObject source = image(IPI_BOOLEAN, from, packBits(unpacked));
    ImgObject destination = image(IPI_BOOLEAN, to, {});
    EXPECT_EQ(Ipi008a(context, "interpolation", method), 0);
    EXPECT_EQ(Ipi008a(context, "morphologicalOperation", morphological), 0);
    EXPECT_EQ(Ipi110(context, source, destination), 0);
    EXPECT_EQ(Ipi008a(context, "morphologicalOperation", 0), 0);
    return dataOf(destination);
  };
  const Extents square{8, 8};
  const Bytes pattern = randomBits(64, 8);
  for (std::int32_t method : {192, 195}) {  // one tap of 65536 against 32768
    EXPECT_EQ(bits(square, pattern, square, method, 0), packBits(pattern)) << method;
  }
  Bytes dot(64, 0);
  dot[3 * 8 + 3] = 1;
  for (std::int32_t method : {192, 194}) {
    EXPECT_EQ(bits(square, dot, Extents{4, 4}, method, 0), Bytes(2, 0)) << method;
    EXPECT_NE(bits(square, dot, Extents{4, 4}, method, 1), Bytes(2, 0)) << method;
  }
  // 71 keeps thin gaps: a lone clear element in a set field survives the reduction.
  Bytes gap(64, 1);
  gap[3 * 8 + 3] = 0;
  EXPECT_EQ(bits(square, gap, Extents{4, 4}, 192, 0), Bytes(2, 0xFF));
  EXPECT_NE(bits(square, gap, Extents{4, 4}, 192, 71), Bytes(2, 0xFF));
}

TEST_F(ResizeTest, RegionsAndNearestEdgeCases) {
  const Extents e{6, 2};
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(resize(e, data, e, 191), data) << "equal extents copy";
  EXPECT_EQ(resize(e, data, Extents{3, 2}, 191), (Bytes{2, 4, 6, 8, 10, 12})) << "halving takes 1, 3, 5";
  EXPECT_EQ(resize(Extents{3, 1}, {1, 2, 3}, Extents{6, 1}, 191), (Bytes{1, 1, 2, 2, 3, 3})) << "doubling repeats";
  EXPECT_EQ(resize(Extents{4, 2}, {1, 2, 3, 4, 5, 6, 7, 8}, Extents{2, 1}, 272), (Bytes{3, 5})) << "2 x 2 means";
  EXPECT_EQ(resize(Extents{2, 2}, {1, 2, 3, 4}, Extents{1, 1}, 272), (Bytes{2}));
  ASSERT_EQ(Ipi008a(context, "interpolation", 191), 0);
  auto call = [&](ImgObject sO, ImgObject sN, ImgObject dO, ImgObject dN, const Bytes& before) {
    ImgObject source = image(IPI_NONNEGATIVE, e, data), destination = image(IPI_NONNEGATIVE, Extents{4, 2}, before);
    EXPECT_EQ(Ipi112(context, source, destination, sO, sN, dO, dN), 0);
    return dataOf(destination);
  };
  const Bytes nines(8, 9);
  // A destination region past the destination is clipped; a size entry 0 is the extent.
  EXPECT_EQ(call(nullptr, tuple(2, 0, 0, 0, 0), tuple(2, 0), tuple(4, 0, 0, 0, 0), nines),
            (Bytes{9, 9, 1, 1, 9, 9, 7, 7}));
  // A source region past the source leaves the destination elements mapped outside it.
  EXPECT_EQ(call(tuple(4, 0), tuple(4, 2, 1, 1, 1), nullptr, nullptr, nines), (Bytes{5, 6, 9, 9, 11, 12, 9, 9}));
  // A source origin so far negative that every x maps below 0: nothing written.
  EXPECT_EQ(call(tuple(-100, 0), nullptr, nullptr, nullptr, nines), nines);
  {  // masks: source mask at the mapped position, destination mask at the destination position
    ImgObject source = image(IPI_NONNEGATIVE, e, data), destination = image(IPI_NONNEGATIVE, e, Bytes(12, 0));
    ImgObject sourceMask = image(IPI_NONNEGATIVE, e, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1});
    ImgObject destinationMask = image(IPI_NONNEGATIVE, e, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_EQ(set(source, "roi", address(sourceMask)), 0);
    ASSERT_EQ(set(destination, "roi", address(destinationMask)), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    for (std::int32_t method : {191, 272}) {  // area average with masks is the nearest mapping
      ASSERT_EQ(Ipi008a(context, "interpolation", method), 0);
      ASSERT_EQ(Ipi110(context, source, destination), 0);
      EXPECT_EQ(dataOf(destination), (Bytes{1, 0, 3, 0, 5, 6, 7, 8, 9, 10, 11, 12})) << method;
    }
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
  }
  {  // boolean nearest: bits of the line outside the range keep theirs
    ASSERT_EQ(Ipi008a(context, "interpolation", 191), 0);
    ImgObject source = image(IPI_BOOLEAN, Extents{8}, {0xFF});
    ImgObject destination = image(IPI_BOOLEAN, Extents{8}, {0x00});
    ASSERT_EQ(Ipi112(context, source, destination, nullptr, tuple(3, 1, 1, 1, 1), tuple(2, 0), tuple(3, 1, 1, 1, 1)),
              0);
    EXPECT_EQ(dataOf(destination), Bytes{0x38});
  }
  // Refusals: 12 for 193, 10 for an area average of bits, 18 for a negative size; nothing written.
  struct Refusal {
    const char* what;
    std::int32_t method;
    ImgDataType type;
    ImgObject size;
    int code;
  };
  const Refusal refusals[] = {
      {"interpolation 193", 193, IPI_NONNEGATIVE, nullptr, IPI_NON_PERMISSIBLE_OPTION},
      {"area average of bits", 272, IPI_BOOLEAN, nullptr, IPI_MISMATCH_DATA_TYPE},
      {"16-bit source", 191, IPI_SIGNED, nullptr, IPI_MISMATCH_DATA_TYPE},
      {"negative size", 191, IPI_NONNEGATIVE, tuple(-2, 1, 1, 1, 1), IPI_OUT_OF_RANGE},
  };
  for (const Refusal& r : refusals) {
    ImgObject source = image(r.type, Extents{8},
                             Bytes(r.type == IPI_SIGNED    ? 16
                                   : r.type == IPI_BOOLEAN ? 1
                                                           : 8,
                                   0xF0));
    ImgObject destination =
        image(r.type == IPI_SIGNED ? IPI_NONNEGATIVE : r.type, Extents{8}, Bytes(r.type == IPI_BOOLEAN ? 1 : 8, 7));
    const Bytes before = dataOf(destination);
    ASSERT_EQ(Ipi008a(context, "interpolation", r.method), 0);
    EXPECT_EQ(Ipi112(context, source, destination, nullptr, r.size, nullptr, nullptr), r.code) << r.what;
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(destination), before) << r.what;
  }
  EXPECT_EQ(Ipi110(nullptr, nullptr, nullptr), IPI_INVALID_HANDLE);
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
