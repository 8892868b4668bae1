// The convolution filters (Ipi107, Ipi200, Ipi203) against
// scipy.ndimage.correlate and the order-statistic filter (Ipi202, Ipi201)
// against scipy.ndimage.rank_filter and median_filter, for the three border
// treatments, with and without masks and match points; the Parts' edge
// cases and refusals.
#include <random>

#include "operator_support.h"

namespace ipi_ops {
namespace {

// Random planes are filtered and compared with scipy, and small hand-made planes are compared with
// values worked out in the tests. The scipy tests first store their cases and queue the matching
// commands on a Batch, then run the batch once and replay each case through the operator, finding
// the expected bytes by the case's index. The border treatment is state in the context, not an
// argument of the operators; withBorder sets it around a call and leaves 231 behind, which the
// direct calls rely on. Kernels and masks are library objects made by the fixture, often at the
// moment of the call.
constexpr std::int32_t kBorders[] = {165, 231, 51};

class FilterTest : public OperatorTest {
 protected:
  // A kernel of kx by ky 16-bit weights (with a divisor) or reals.
  ImgObject kernel(std::int32_t kx, std::int32_t ky, ImgDataType type, const Bytes& weights, std::int32_t scale = 1) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY},
                             {"xDimension", kx},
                             {"yDimension", ky},
                             {"dataType", type},
                             {"scaleFactor", scale}};
    // The last argument is the number of entries in pairs and has to follow any change to them.
    ImgObject object = Ipi000h(context, nullptr, nullptr, pairs, 5);
    EXPECT_NE(object, nullptr);
    // Empty weights skip the load, for kernels that are refused because of their dimensions alone.
    if (!weights.empty()) {
      EXPECT_EQ(Ipi609(context, weights.data(), object, nullptr, 0), 0);
    }
    return object;
  }
  // A mask object with one byte per element, non-zero meaning selected. Unlike kernel it passes no
  // data type. The scale matters to Ipi201, which takes no rank argument.
  ImgObject selection(std::int32_t kx, std::int32_t ky, const Bytes& bytes, std::int32_t scale = 1) {
    const ImgAttr pairs[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", kx}, {"yDimension", ky}, {"scaleFactor", scale}};
    ImgObject object = Ipi000i(context, nullptr, nullptr, pairs, 4);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(Ipi609(context, bytes.data(), object, nullptr, 0), 0);
    return object;
  }
  // An 8-bit plane, optionally placed on a larger destination and masked.
  FrameCase planeCase(const std::string& words, Extents source, bool placedAndMasked, unsigned seed) {
    FrameCase c;
    c.words = words;
    c.label = words + (placedAndMasked ? " placed, masked" : "");
    c.sourceExtents[0] = source;
    c.source[0] = randomBytes(source.elements(), seed);
    // A 23 x 17 source gets a 25 x 18 destination, so the two planes differ in both dimensions and
    // an operator that mixed up their row lengths would show.
    c.destinationExtents = placedAndMasked ? Extents{source.x + 2, source.y + 1} : source;
    // Random rather than constant contents make it visible when an element that should be kept is
    // written.
    c.destination = randomBytes(c.destinationExtents.elements(), seed + 1);
    if (placedAndMasked) {
      // Each match point leaves the origin in a different coordinate, so swapping the two points
      // or the two axes changes the result.
      c.destinationPoint[0] = 2;
      c.sourcePoint[0][1] = 1;
      c.sourceMask[0] = randomBytes(source.elements(), seed + 2, 4);
      c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 3, 4);
    }
    return c;
  }
  // Runs call under the given border treatment and passes on its result. Afterwards the context is
  // set to 231, not to the value it had before, so nested uses would not restore the outer one.
  // The checks are non-fatal, so a failed setting does not keep the later steps from running.
  int withBorder(std::int32_t border, const std::function<int()>& call) {
    EXPECT_EQ(Ipi008a(context, "boundaryCondition", border), 0);
    const int result = call();
    EXPECT_EQ(Ipi008a(context, "boundaryCondition", 231), 0);
    return result;
  }
};

// Covers 2 planes, 6 kernel shapes, 3 borders and 2 placements with 6 operator calls each, 432
// cases in all.
TEST_F(FilterTest, ConvolutionsEqualScipy) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    std::function<int(ImgObject*, ImgObject)> call;
    std::int32_t border;
  };
  std::vector<Call> calls;
  // A fixed seed gives the same weights on each run, so a failing case can be reproduced.
  std::mt19937 random(7);
  unsigned seed = 100;
  struct Shape {
    std::int32_t kx, ky;
  };
  // Both dimensions are odd throughout, and 15 is the largest size the operators accept. The
  // shapes 5 x 3 and 3 x 7 would expose swapped dimensions. On the 5 x 4 plane a 15 x 15 kernel
  // reaches 7 elements past an edge, further than the plane is wide, so one reflection can still
  // land outside.
  const Shape shapes[] = {{1, 1}, {3, 3}, {5, 3}, {3, 7}, {7, 7}, {15, 15}};
  // A plane narrower and lower than the largest kernel's half width: reflected again and again.
  const Extents planes[] = {{23, 17}, {5, 4}};
  for (const Extents& plane : planes) {
    for (const Shape& shape : shapes) {
      const std::size_t n = static_cast<std::size_t>(shape.kx) * shape.ky;
      std::vector<std::int16_t> weights(n);
      // Weights from -8 to 12. The inner cast to int comes before the subtraction because the
      // generator's result is unsigned and 3 - 8 would wrap.
      for (auto& w : weights) w = static_cast<std::int16_t>(static_cast<int>(random() % 21) - 8);
      std::vector<float> reals(n);
      // Multiples of 1/256 up to about 3.9 in size are exact in binary, and so is each product
      // with an 8-bit element: 1000 * 255 = 255000 needs 18 bits, within a float's 24.
      for (auto& w : reals) w = static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 256.0f;
      const std::int32_t scale = 1 + static_cast<std::int32_t>(random() % 40);
      // Rows come first in the array shape, the reverse of the kx, ky order in kernel.
      const std::string dims = std::to_string(shape.ky) + "," + std::to_string(shape.kx);
      const std::string integerSpec = batch.array(rawOf(weights), "i2", dims);
      const std::string realSpec = batch.array(rawOf(reals), "f4", dims);
      for (std::int32_t border : kBorders) {
        for (bool placed : {false, true}) {
          const std::string common = " boundary=" + std::to_string(border) + " scale=" + std::to_string(scale);
          // Stores a case and queues its reference command. describe is given the element inside
          // calls, not a temporary, because the replay later reads the batch index from that
          // element.
          auto add = [&](const std::string& words, std::function<int(ImgObject*, ImgObject)> call) {
            calls.push_back({planeCase(words + common, plane, placed, seed += 8), call, border});
            describe(batch, calls.back().c);
          };
          const Bytes integerWeights = rawOf(weights), realWeights = rawOf(reals);
          const Shape s = shape;
          // The closures run after these loops have ended, so they capture the weights, shape and
          // scale by value; references would dangle. The kernel object itself is made at replay.
          add("correlate op=107 kernel=" + integerSpec, [=, this](ImgObject* src, ImgObject d) {
            return Ipi107(context, src[0], d, kernel(s.kx, s.ky, IPI_SIGNED, integerWeights, scale));
          });
          add("correlate op=107 kernel=" + realSpec, [=, this](ImgObject* src, ImgObject d) {
            return Ipi107(context, src[0], d, kernel(s.kx, s.ky, IPI_REAL, realWeights));
          });
          // Ipi200 combines the source S and its convolution C as u S + v C + w. Here that is 2 S
          // - C + 3.5, which tests a negative factor and a fractional offset together.
          add("correlate op=200 u=2 v=-1 w=3.5 kernel=" + integerSpec, [=, this](ImgObject* src, ImgObject d) {
            return Ipi200(context, src[0], d, kernel(s.kx, s.ky, IPI_SIGNED, integerWeights, scale), 2, -1, 3.5);
          });
          add("correlate op=200 u=0.5 v=0.25 w=-7 kernel=" + realSpec, [=, this](ImgObject* src, ImgObject d) {
            return Ipi200(context, src[0], d, kernel(s.kx, s.ky, IPI_REAL, realWeights), 0.5, 0.25, -7);
          });
          // The second kernel: the first one turned over (its weights reversed).
          std::vector<std::int16_t> reversed(weights.rbegin(), weights.rend());
          const std::string secondSpec = batch.array(rawOf(reversed), "i2", dims);
          const Bytes secondWeights = rawOf(reversed);
          for (std::int32_t mode : {137, 182}) {
            add("correlate op=203 mode=" + std::to_string(mode) + " kernel=" + integerSpec + " kernel2=" + secondSpec,
                [=, this](ImgObject* src, ImgObject d) {
                  return Ipi203(context, src[0], d, kernel(s.kx, s.ky, IPI_SIGNED, integerWeights, scale),
                                kernel(s.kx, s.ky, IPI_SIGNED, secondWeights, 1), mode);
                });
          }
        }
      }
    }
  }
  batch.run();
  for (const Call& call : calls) {
    // The border is set inside the callback, so it covers the operator call and not the
    // preparation that run does around it.
    const Bytes got = run(
        call.c, [&](ImgObject* s, ImgObject d) { return withBorder(call.border, [&] { return call.call(s, d); }); });
    EXPECT_EQ(got, batch.expected(call.c.index)) << call.c.label;
  }
}

// Six footprints, 3 borders, 2 placements and 3 ranks give 108 cases for Ipi202; the masks of ones
// add 6 for Ipi201.
TEST_F(FilterTest, OrderStatisticsEqualScipy) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    Extents shape;
    Bytes footprint;
    std::int32_t n, border;
    bool median;
  };
  std::vector<Call> calls;
  std::mt19937 random(11);
  unsigned seed = 300;
  const Extents shapes[] = {{3, 3}, {5, 5}, {3, 5}, {7, 7}, {9, 3}, {15, 15}};
  for (const Extents& shape : shapes) {
    Bytes footprint = randomBytes(shape.elements(), seed += 3, 3);
    // Selecting the centre guarantees m of at least 1. Without it an empty footprint would leave
    // no valid rank, and random() % m below would divide by zero. For 3 x 5 the index is 15 / 2 =
    // 7, which is row 2, column 1.
    footprint[shape.elements() / 2] = 1;
    int m = 0;
    for (std::uint8_t b : footprint) m += b != 0;
    const std::string spec = batch.array(footprint, "u1", std::to_string(shape.y) + "," + std::to_string(shape.x));
    for (std::int32_t border : kBorders) {
      for (bool placed : {false, true}) {
        // The smallest rank, the largest, and a random one from 1 to m.
        for (std::int32_t n : {1, m, 1 + static_cast<std::int32_t>(random() % m)}) {
          const std::string words =
              "rank footprint=" + spec + " n=" + std::to_string(n) + " boundary=" + std::to_string(border);
          calls.push_back({planeCase(words, Extents{21, 13}, placed, seed += 8), shape, footprint, n, border, false});
          describe(batch, calls.back().c);
        }
      }
    }
  }
  // Ipi201 with a mask of ones whose "scaleFactor" is its element count.
  for (const Extents& shape : {Extents{3, 3}, Extents{5, 5}, Extents{7, 5}}) {
    const Bytes ones(shape.elements(), 1);
    const std::string spec = batch.array(ones, "u1", std::to_string(shape.y) + "," + std::to_string(shape.x));
    for (std::int32_t border : {165, 231}) {
      const std::string words = "rank median=1 footprint=" + spec + " boundary=" + std::to_string(border);
      // The rank is stored as 0 because the median branch of the replay does not read it.
      calls.push_back({planeCase(words, Extents{19, 11}, false, seed += 8), shape, ones, 0, border, true});
      describe(batch, calls.back().c);
    }
  }
  batch.run();
  for (const Call& call : calls) {
    const Bytes got = run(call.c, [&](ImgObject* s, ImgObject d) {
      return withBorder(call.border, [&] {
        // This counts the whole mask, not its selected elements. The two agree for the masks of
        // ones, where Ipi201 depends on the value.
        const auto count = static_cast<std::int32_t>(call.shape.elements());
        ImgObject mask = selection(call.shape.x, call.shape.y, call.footprint, count);
        return call.median ? Ipi201(context, s[0], d, mask) : Ipi202(context, s[0], d, mask, call.n);
      });
    });
    EXPECT_EQ(got, batch.expected(call.c.index)) << call.c.label;
  }
}

// Works on a 6 x 5 plane, so index 7 is row 1, column 1, the first element whose 3 x 3
// neighbourhood lies fully inside.
TEST_F(FilterTest, ConvolutionEdgeCases) {
  const Extents plane{6, 5};
  auto filter = [&](const Bytes& data, ImgObject k, std::int32_t border) {
    ImgObject source = image(IPI_NONNEGATIVE, plane, data), destination = image(IPI_NONNEGATIVE, plane, {});
    EXPECT_EQ(withBorder(border, [&] { return Ipi107(context, source, destination, k); }), 0);
    return dataOf(destination);
  };
  const Bytes flat(plane.elements(), 100);
  ImgObject box = kernel(3, 3, IPI_SIGNED, rawOf(std::vector<std::int16_t>(9, 1)), 9);
  EXPECT_EQ(filter(flat, box, 165), flat) << "a uniform image under reflection";
  const Bytes zero = filter(flat, box, 231);
  // With 231 the elements outside count as 0 while the divisor stays 9. A corner sees 4 elements,
  // (400 + 4) / 9 = 44, and an edge sees 6, (600 + 4) / 9 = 67. The added 4 is half the divisor,
  // for rounding.
  EXPECT_EQ(zero[0], (4 * 100 + 4) / 9) << "corner";
  EXPECT_EQ(zero[1], (6 * 100 + 4) / 9) << "edge";
  EXPECT_EQ(zero[7], 100) << "inside";
  const Bytes band = filter(flat, box, 51);
  for (std::int32_t y = 0; y < plane.y; ++y) {
    for (std::int32_t x = 0; x < plane.x; ++x) {
      // With 51 Ipi107 writes 0 wherever the kernel would reach outside, here a band one element
      // wide.
      const bool border = x == 0 || y == 0 || x == plane.x - 1 || y == plane.y - 1;
      EXPECT_EQ(band[y * plane.x + x], border ? 0 : 100) << x << "," << y;
    }
  }
  const Bytes data = randomBytes(plane.elements(), 3);
  EXPECT_EQ(filter(data, kernel(1, 1, IPI_SIGNED, rawOf<std::int16_t>({1}), 1), 231), data) << "1 x 1 copies";
  struct Rounding {
    ImgObject k;
    std::uint8_t value, expected;
  };
  // Sums of 13 and -13 with divisor 2; 2.5 and -2.5 with real weights.
  const Rounding rounding[] = {
      {kernel(1, 1, IPI_SIGNED, rawOf<std::int16_t>({13}), 2), 1, 7},
      {kernel(1, 1, IPI_SIGNED, rawOf<std::int16_t>({-13}), 2), 1, 0},
      {kernel(1, 1, IPI_REAL, rawOf<float>({2.5f})), 1, 3},
      {kernel(1, 1, IPI_REAL, rawOf<float>({0.5f})), 5, 3},
  };
  // Halves go up, not to the even neighbour: 13 / 2 = 6.5 gives 7, and 5 * 0.5 = 2.5 gives 3. The
  // negative sum is clamped to 0. A 1 x 1 kernel has no border, so element 0 is as good as any
  // other.
  for (const Rounding& r : rounding) {
    EXPECT_EQ(filter(Bytes(plane.elements(), r.value), r.k, 231)[0], r.expected);
  }
  {  // Ipi200: u = 1, v = 0 copies; with 51 the border is trunc(u S + w)
    ImgObject source = image(IPI_NONNEGATIVE, plane, data), destination = image(IPI_NONNEGATIVE, plane, {});
    ASSERT_EQ(Ipi200(context, source, destination, box, 1, 0, 0), 0);
    EXPECT_EQ(dataOf(destination), data);
    // In the band v C is left out, so the factor 3 must have no effect on element 0. The expected
    // value is at most 255 * 0.5 + 10.75 = 138.25, so the cast to a byte cannot overflow.
    ASSERT_EQ(withBorder(51, [&] { return Ipi200(context, source, destination, box, 0.5, 3, 10.75); }), 0);
    EXPECT_EQ(dataOf(destination)[0], static_cast<std::uint8_t>(data[0] * 0.5 + 10.75));
  }
  {  // sharpening lifts a bright element above its flat surroundings
    Bytes spot(plane.elements(), 50);
    spot[2 * plane.x + 2] = 100;
    ImgObject source = image(IPI_NONNEGATIVE, plane, spot), destination = image(IPI_NONNEGATIVE, plane, {});
    ASSERT_EQ(Ipi200(context, source, destination, box, 2, -1, 0), 0);
    const Bytes out = dataOf(destination);
    // The rounded mean of both neighbourhoods is 504 / 9 = 56. The bright element becomes 200 - 56
    // = 144, and its neighbour drops from 50 to 100 - 56 = 44.
    EXPECT_EQ(out[2 * plane.x + 2], 200 - (8 * 50 + 100 + 4) / 9);
    EXPECT_EQ(out[2 * plane.x + 3], 100 - (8 * 50 + 100 + 4) / 9);
  }
  {  // Ipi203: difference kernels on a flat image give 0; on a step of 100, 255 beside it
    // The weights of each kernel add up to 0, which is why a flat image gives 0.
    const std::vector<std::int16_t> sobelX = {-1, 0, 1, -2, 0, 2, -1, 0, 1}, sobelY = {-1, -2, -1, 0, 0, 0, 1, 2, 1};
    ImgObject kx = kernel(3, 3, IPI_SIGNED, rawOf(sobelX)), ky = kernel(3, 3, IPI_SIGNED, rawOf(sobelY));
    Bytes step(plane.elements(), 0);
    for (std::int32_t y = 0; y < plane.y; ++y) {
      for (std::int32_t x = 3; x < plane.x; ++x) step[y * plane.x + x] = 100;
    }
    for (std::int32_t mode : {137, 182}) {
      ImgObject flatSource = image(IPI_NONNEGATIVE, plane, flat), stepSource = image(IPI_NONNEGATIVE, plane, step);
      ImgObject destination = image(IPI_NONNEGATIVE, plane, {});
      ASSERT_EQ(Ipi203(context, flatSource, destination, kx, ky, mode), 0);
      EXPECT_EQ(dataOf(destination)[2 * plane.x + 2], 0) << mode;
      ASSERT_EQ(Ipi203(context, stepSource, destination, kx, ky, mode), 0);
      // At x = 2 the right column of the first kernel lies on the step: (1 + 2 + 1) * 100 = 400,
      // clamped to 255. The second kernel's rows cancel. At x = 3 the left column lies on zeros
      // and the sum is again 400.
      EXPECT_EQ(dataOf(destination)[2 * plane.x + 2], 255) << mode;
      EXPECT_EQ(dataOf(destination)[2 * plane.x + 3], 255) << mode;
    }
  }
  {  // two 15 x 15 kernels of 32767 on white: P and Q near 1.9e9, sums beyond 32 bits, 255 in both modes
    // P and Q are each 225 * 32767 * 255 = 1,880,006,625, which still fits a signed 32-bit
    // integer, but their sum of 3,760,013,250 does not. Even a corner, with 64 elements inside the
    // plane, stays far above 255, so the whole result is white.
    const std::vector<std::int16_t> heavy(225, 32767);
    ImgObject k1 = kernel(15, 15, IPI_SIGNED, rawOf(heavy)), k2 = kernel(15, 15, IPI_SIGNED, rawOf(heavy));
    const Extents white{17, 17};
    for (std::int32_t mode : {137, 182}) {
      ImgObject source = image(IPI_NONNEGATIVE, white, Bytes(white.elements(), 255));
      ImgObject destination = image(IPI_NONNEGATIVE, white, {});
      ASSERT_EQ(Ipi203(context, source, destination, k1, k2, mode), 0);
      EXPECT_EQ(dataOf(destination), Bytes(white.elements(), 255)) << mode;
    }
    // A huge divisor: the rounding sum s + d/2 leaves 32 bits, the quotient is 1.
    ImgObject k3 = kernel(15, 15, IPI_SIGNED, rawOf(heavy), 2147483647);
    ImgObject source = image(IPI_NONNEGATIVE, white, Bytes(white.elements(), 255));
    ImgObject destination = image(IPI_NONNEGATIVE, white, {});
    ASSERT_EQ(Ipi107(context, source, destination, k3), 0);
    // At the centre the kernel lies fully inside the plane. The sum 1,880,006,625 plus half the
    // divisor, 1,073,741,823, is 2,953,748,448, beyond 2,147,483,647; divided by the divisor it
    // gives 1. A wrapped 32-bit sum would be negative.
    EXPECT_EQ(dataOf(destination)[8 * 17 + 8], 1);
  }
}

TEST_F(FilterTest, OrderStatisticEdgeCases) {
  const Extents plane{7, 6};
  auto rank = [&](const Bytes& data, ImgObject mask, std::int32_t n, std::int32_t border) {
    ImgObject source = image(IPI_NONNEGATIVE, plane, data), destination = image(IPI_NONNEGATIVE, plane, {});
    EXPECT_EQ(withBorder(border, [&] { return Ipi202(context, source, destination, mask, n); }), 0);
    return dataOf(destination);
  };
  Bytes spot(plane.elements(), 40);
  spot[3 * plane.x + 3] = 250;
  ImgObject ones = selection(3, 3, Bytes(9, 1), 9);
  {  // Ipi201: the median of nine; an isolated bright element disappears
    // No 3 x 3 neighbourhood holds more than one 250, so the fifth of the nine sorted values is 40
    // everywhere.
    ImgObject source = image(IPI_NONNEGATIVE, plane, spot), destination = image(IPI_NONNEGATIVE, plane, {});
    ASSERT_EQ(withBorder(165, [&] { return Ipi201(context, source, destination, ones); }), 0);
    EXPECT_EQ(dataOf(destination), Bytes(plane.elements(), 40));
  }
  const Bytes data = randomBytes(plane.elements(), 9);
  // Ranks count from 1 in ascending order, so 1 of 9 is the minimum and 9 of 9 the maximum.
  const Bytes minimum = rank(data, ones, 1, 165), maximum = rank(data, ones, 9, 165);
  // The plain search skips the outermost elements, which keeps the check independent of the border
  // treatment.
  for (std::int32_t y = 1; y < plane.y - 1; ++y) {
    for (std::int32_t x = 1; x < plane.x - 1; ++x) {
      std::uint8_t low = 255, high = 0;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
          low = std::min(low, data[(y + j) * plane.x + x + i]);
          high = std::max(high, data[(y + j) * plane.x + x + i]);
        }
      }
      EXPECT_EQ(minimum[y * plane.x + x], low);
      EXPECT_EQ(maximum[y * plane.x + x], high);
    }
  }
  Bytes centre(9, 0);
  centre[4] = 1;
  EXPECT_EQ(rank(data, selection(3, 3, centre), 1, 231), data) << "the centre alone copies";
  {  // the same selected elements in a 5 x 5 (list) and a 7 x 7 mask (histogram)
    Bytes five = randomBytes(25, 21, 2), seven(49, 0);
    for (int j = 0; j < 5; ++j) {
      // Places the 5 x 5 pattern in the middle of the 7 x 7 mask with an unselected ring around
      // it, so both masks select the same neighbours.
      for (int i = 0; i < 5; ++i) seven[(j + 1) * 7 + i + 1] = five[j * 5 + i];
    }
    // The centres are index 12 = 2 * 5 + 2 and index 24 = 3 * 7 + 3. The copy is already done, so
    // both have to be set.
    five[12] = seven[24] = 1;
    const Extents wide{20, 14};
    const Bytes image20 = randomBytes(wide.elements(), 4);
    for (std::int32_t n : {1, 3, 6}) {
      ImgObject source = image(IPI_NONNEGATIVE, wide, image20);
      ImgObject a = image(IPI_NONNEGATIVE, wide, {}), b = image(IPI_NONNEGATIVE, wide, {});
      ASSERT_EQ(Ipi202(context, source, a, selection(5, 5, five), n), 0);
      ASSERT_EQ(Ipi202(context, source, b, selection(7, 7, seven), n), 0);
      EXPECT_EQ(dataOf(a), dataOf(b)) << n;
    }
  }
  {  // a flat 200 under a 3 x 3 median: top edge and corner by border treatment
    struct Case {
      std::int32_t border;
      std::uint8_t edge, corner;
    };
    // With 231 the top edge sees six 200s and three zeros, so the fifth value is 200; the corner
    // sees four 200s and five zeros, so it is 0. Reflection leaves nine 200s in both places, and
    // 51 writes 0 in the band.
    for (const Case c : {Case{231, 200, 0}, Case{165, 200, 200}, Case{51, 0, 0}}) {
      ImgObject source = image(IPI_NONNEGATIVE, plane, Bytes(plane.elements(), 200));
      ImgObject destination = image(IPI_NONNEGATIVE, plane, {});
      ASSERT_EQ(withBorder(c.border, [&] { return Ipi201(context, source, destination, ones); }), 0);
      EXPECT_EQ(dataOf(destination)[3], c.edge) << c.border;
      EXPECT_EQ(dataOf(destination)[0], c.corner) << c.border;
    }
  }
}

// Each entry has one fault and a valid remainder, so the expected code can be traced to that
// fault.
TEST_F(FilterTest, RefusalsLeaveTheDestinationUntouched) {
  const Extents plane{5, 5};
  ImgObject source = image(IPI_NONNEGATIVE, plane, randomBytes(25, 1));
  // Used as a 16-bit source: 25 elements in 50 bytes.
  ImgObject words = image(IPI_SIGNED, plane, Bytes(50, 0));
  ImgObject box = kernel(3, 3, IPI_SIGNED, rawOf(std::vector<std::int16_t>(9, 1)), 9);
  ImgObject realBox = kernel(3, 3, IPI_REAL, rawOf(std::vector<float>(9, 1)));
  ImgObject ones = selection(3, 3, Bytes(9, 1), 9);
  struct Refusal {
    const char* what;
    std::function<int(ImgObject)> call;
    int code;
  };
  // Kernels and masks of refused sizes are still created successfully, as the fixture checks; the
  // refusal must come from the operator. Where a wrong data type is needed, box and ones are
  // passed in each other's place: ones as an 8-bit kernel, box as a 16-bit mask.
  const Refusal refusals[] = {
      {"17 x 3", [&](ImgObject d) { return Ipi107(context, source, d, kernel(17, 3, IPI_SIGNED, {})); },
       IPI_EXCEED_IMPLEMENTATION},
      {"3 x 17", [&](ImgObject d) { return Ipi107(context, source, d, kernel(3, 17, IPI_SIGNED, {})); },
       IPI_EXCEED_IMPLEMENTATION},
      {"4 x 3", [&](ImgObject d) { return Ipi107(context, source, d, kernel(4, 3, IPI_SIGNED, {})); },
       IPI_NOT_POSITIVE_ODD},
      {"3 x 2", [&](ImgObject d) { return Ipi200(context, source, d, kernel(3, 2, IPI_SIGNED, {}), 1, 1, 0); },
       IPI_NOT_POSITIVE_ODD},
      {"divisor 0", [&](ImgObject d) { return Ipi107(context, source, d, kernel(3, 3, IPI_SIGNED, Bytes(18, 1), 0)); },
       IPI_DIVISION_BY_ZERO},
      {"8-bit kernel", [&](ImgObject d) { return Ipi107(context, source, d, ones); }, IPI_MISMATCH_DATA_TYPE},
      {"16-bit source", [&](ImgObject d) { return Ipi107(context, words, d, box); }, IPI_MISMATCH_DATA_TYPE},
      {"mixed kernels", [&](ImgObject d) { return Ipi203(context, source, d, box, realBox, 137); },
       IPI_MISMATCH_DATA_TYPE},
      {"mode 99", [&](ImgObject d) { return Ipi203(context, source, d, box, box, 99); }, IPI_OUT_OF_RANGE},
      {"second kernel 5 x 5",
       [&](ImgObject d) { return Ipi203(context, source, d, box, kernel(5, 5, IPI_SIGNED, Bytes(50, 0)), 182); },
       IPI_OUT_OF_RANGE},
      {"mask 17 x 1", [&](ImgObject d) { return Ipi202(context, source, d, selection(17, 1, Bytes(17, 1)), 1); },
       IPI_EXCEED_IMPLEMENTATION},
      {"mask 2 x 3", [&](ImgObject d) { return Ipi202(context, source, d, selection(2, 3, Bytes(6, 1)), 1); },
       IPI_NOT_POSITIVE_ODD},
      {"n 0", [&](ImgObject d) { return Ipi202(context, source, d, ones, 0); }, IPI_OUT_OF_RANGE},
      {"n 10 of 9", [&](ImgObject d) { return Ipi202(context, source, d, ones, 10); }, IPI_OUT_OF_RANGE},
      {"16-bit mask", [&](ImgObject d) { return Ipi202(context, source, d, box, 1); }, IPI_MISMATCH_DATA_TYPE},
  };
  for (const Refusal& r : refusals) {
    // A new destination filled with 7 for each entry keeps a stray write in one case from showing
    // up in the next.
    ImgObject destination = image(IPI_NONNEGATIVE, plane, Bytes(25, 7));
    EXPECT_EQ(r.call(destination), r.code) << r.what;
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(destination), Bytes(25, 7)) << r.what;
  }
  // Empty slots show that refusals made after the operator has started leave no work space behind.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
