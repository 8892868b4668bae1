// Extrema (Ipi101) against numpy's minimum and maximum over the axes of each
// mode, with and without a mask; the Part's edge cases and refusals.
#include <cfloat>

#include "operator_support.h"

namespace ipi_ops {
namespace {

// Each test builds source images and result arrays, calls Ipi101 on them and checks the bytes it
// writes or the code it returns. The numpy comparison has two passes: reference commands are
// queued on a Batch and run together, then the operator is called for each stored run and checked
// against the output with that run's index. The other tests use values small enough to work out by
// hand. Masking depends on state in the context: a source's "roi" is set while "roiState" is 1,
// and the edge cases return the state to 0 before their unmasked blocks.
constexpr std::int32_t kModes[] = {84, 87, 206, 210, 154};

// Number of (minimum, maximum) pairs a mode yields, which sizes the result arrays. For x 7, y 5, z
// 3, t 2, b 2 the counts are 1 for mode 84, 2 for 87, 4 for 206, 12 for 210 and 60 for 154.
std::int64_t pairsOf(std::int32_t mode, const Extents& e) {
  switch (mode) {
    case 84:
      return 1;
    case 87:
      return e.b;
    case 206:
      return e.b * e.t;
    case 210:
      return e.b * e.t * e.z;
    default:
      // The cast on the first factor carries the whole product in 64 bits.
      return static_cast<std::int64_t>(e.b) * e.t * e.z * e.y;
  }
}

class ExtremaTest : public OperatorTest {
 protected:
  // A result array of n elements of type, holding 0x5A bytes.
  ImgObject results(ImgDataType type, std::int32_t n) {
    // Bytes per element. Any type but the first two gets 4, so the helper fits just the three
    // types used here.
    const std::size_t width = type == IPI_NONNEGATIVE ? 1 : type == IPI_SIGNED ? 2 : 4;
    return image(type, Extents{n}, Bytes(n * width, 0x5A));
  }
};

TEST_F(ExtremaTest, EveryModeAndTypeEqualsNumpy) {
  const Extents e{7, 5, 3, 2, 2};
  const std::size_t n = e.elements();
  struct Source {
    ImgDataType type;
    Bytes data;
  };
  // The last source guards the starting value of the maximum: one that began at 0 would stay 0,
  // since no element exceeds -1.
  const Source sources[] = {{IPI_NONNEGATIVE, randomBytes(n, 1)},
                            {IPI_SIGNED, randomShorts(n, 2)},
                            {IPI_REAL, randomFloats(n, 3, -1e6f, 1e6f)},
                            {IPI_REAL, randomFloats(n, 4, -50.0f, -1.0f)}};  // all negative
  Batch batch(folder);
  struct Run {
    int index;
    ImgDataType type;
    std::int32_t mode;
    bool masked;
    Bytes data;
  };
  std::vector<Run> runs;
  const std::string shape = "2,2,3,5,7";  // b, t, z, y, x
  const Bytes mask = randomBytes(n, 5, 4);
  const std::string maskSpec = batch.array(mask, "u1", shape);
  for (const Source& source : sources) {
    const std::string a = batch.array(source.data, dtypeOf(source.type), shape);
    for (std::int32_t mode : kModes) {
      for (bool masked : {false, true}) {
        const std::string words =
            "extrema a=" + a + " mode=" + std::to_string(mode) + (masked ? " ma=" + maskSpec : "");
        // The index returned by add is the key to the expected bytes, which can be fetched once
        // the batch has run.
        runs.push_back({batch.add(words), source.type, mode, masked, source.data});
      }
    }
  }
  batch.run();
  ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
  for (const Run& run : runs) {
    // A new source object for each run keeps the mask of one run from reaching the unmasked run
    // after it.
    ImgObject source = image(run.type, e, run.data);
    if (run.masked) {
      ImgObject roi = image(IPI_NONNEGATIVE, e, mask);
      ASSERT_EQ(set(source, "roi", address(roi)), 0);
    }
    const auto pairs = static_cast<std::int32_t>(pairsOf(run.mode, e));
    ImgObject minimum = results(run.type, pairs), maximum = results(run.type, pairs);
    ASSERT_EQ(Ipi101(context, source, minimum, maximum, run.mode), 0);
    Bytes got = dataOf(minimum);
    const Bytes high = dataOf(maximum);
    // The reference output holds the minima followed by the maxima, so the two arrays are joined
    // in that order. Mode 210 on 16-bit data compares 12 + 12 elements, 48 bytes.
    got.insert(got.end(), high.begin(), high.end());
    EXPECT_EQ(got, batch.expected(run.index)) << "type " << run.type << " mode " << run.mode << " mask " << run.masked;
  }
}

TEST_F(ExtremaTest, EdgeCases) {
  {  // the first element is the largest
    // A scan that looked for a new maximum only when the element was not a new minimum would fail
    // here: 200 would be taken as the minimum alone, and 150 reported as the maximum.
    ImgObject source = image(IPI_NONNEGATIVE, Extents{3}, {200, 100, 150});
    ImgObject minimum = results(IPI_NONNEGATIVE, 1), maximum = results(IPI_NONNEGATIVE, 1);
    ASSERT_EQ(Ipi101(context, source, minimum, maximum, 84), 0);
    EXPECT_EQ(dataOf(minimum), Bytes{100});
    EXPECT_EQ(dataOf(maximum), Bytes{200});
  }
  {  // a plane whose elements all lie outside the mask reports the starting values, per type
    struct Case {
      ImgDataType type;
      Bytes data;
      Bytes minimum, maximum;  // of plane 1
    };
    const float big = FLT_MAX;
    const Case cases[] = {
        {IPI_NONNEGATIVE, {1, 2, 3, 4}, {255}, {0}},
        {IPI_SIGNED, rawOf<std::int16_t>({-5, 7, 9, 11}), rawOf<std::int16_t>({32767}), rawOf<std::int16_t>({-32768})},
        {IPI_REAL, rawOf<float>({-1, -2, -3, -4}), rawOf<float>({big}), rawOf<float>({-big})},
    };
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    for (const Case& c : cases) {
      ImgObject source = image(c.type, Extents{2, 1, 2}, c.data);
      // The mask selects both elements of plane 0 and none of plane 1, so nothing replaces the
      // starting values there: the type's largest value for the minimum, its smallest for the
      // maximum.
      ImgObject roi = image(IPI_NONNEGATIVE, Extents{2, 1, 2}, {1, 1, 0, 0});
      ASSERT_EQ(set(source, "roi", address(roi)), 0);
      ImgObject minimum = results(c.type, 2), maximum = results(c.type, 2);
      ASSERT_EQ(Ipi101(context, source, minimum, maximum, 210), 0);
      // The offset of one element skips the result of plane 0.
      const std::size_t width = c.minimum.size();
      const Bytes low = dataOf(minimum), high = dataOf(maximum);
      EXPECT_EQ(Bytes(low.begin() + width, low.end()), c.minimum) << c.type;
      EXPECT_EQ(Bytes(high.begin() + width, high.end()), c.maximum) << c.type;
    }
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
  }
  {  // all negative reals: the largest negative element is the maximum
    ImgObject source = image(IPI_REAL, Extents{3}, rawOf<float>({-3.5f, -0.25f, -7}));
    ImgObject minimum = results(IPI_REAL, 1), maximum = results(IPI_REAL, 1);
    ASSERT_EQ(Ipi101(context, source, minimum, maximum, 84), 0);
    EXPECT_EQ(valuesOf<float>(dataOf(minimum)), std::vector<float>{-7});
    EXPECT_EQ(valuesOf<float>(dataOf(maximum)), std::vector<float>{-0.25f});
  }
  {  // mode 154 writes one pair per line of every plane, mode 210 one per plane
    // The lines are (1, 9), (4, 3), (8, 2) and (6, 7). The second call reuses the four-element
    // results on purpose: mode 210 overwrites the first two, and elements 2 and 3 must still hold
    // what mode 154 wrote.
    ImgObject source = image(IPI_NONNEGATIVE, Extents{2, 2, 2}, {1, 9, 4, 3, 8, 2, 6, 7});
    ImgObject minimum = results(IPI_NONNEGATIVE, 4), maximum = results(IPI_NONNEGATIVE, 4);
    ASSERT_EQ(Ipi101(context, source, minimum, maximum, 154), 0);
    EXPECT_EQ(dataOf(minimum), (Bytes{1, 3, 2, 6}));
    EXPECT_EQ(dataOf(maximum), (Bytes{9, 4, 8, 7}));
    ASSERT_EQ(Ipi101(context, source, minimum, maximum, 210), 0);
    EXPECT_EQ(dataOf(minimum), (Bytes{1, 2, 2, 6})) << "two pairs; the rest kept";
    EXPECT_EQ(dataOf(maximum), (Bytes{9, 8, 8, 7}));
  }
}

TEST_F(ExtremaTest, RefusalsLeaveTheResultsUntouched) {
  ImgObject source = image(IPI_NONNEGATIVE, Extents{4, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
  ImgObject minimum = results(IPI_NONNEGATIVE, 2), maximum = results(IPI_NONNEGATIVE, 2);
  const Bytes untouched(2, 0x5A);
  // An unknown mode returns 0 and must not change the recorded code either, so the code is
  // compared with its earlier value, not with 0.
  const int before = Ipi003b(context);
  EXPECT_EQ(Ipi101(context, source, minimum, maximum, 99), 0) << "unknown mode: nothing done";
  EXPECT_EQ(Ipi003b(context), before) << "nothing recorded";
  struct Refusal {
    const char* what;
    ImgObject source, minimum, maximum;
    std::int32_t mode;
    int code;
  };
  const Refusal refusals[] = {
      {"boolean source", image(IPI_BOOLEAN, Extents{8}, {0xF0}), minimum, maximum, 84, IPI_MISMATCH_DATA_TYPE},
      {"16-bit minimum", source, results(IPI_SIGNED, 2), maximum, 84, IPI_MISMATCH_DATA_TYPE},
      {"real maximum", source, minimum, results(IPI_REAL, 2), 84, IPI_MISMATCH_DATA_TYPE},
      {"three pairs, two wide", image(IPI_NONNEGATIVE, Extents{1, 3}, {1, 2, 3}), minimum, maximum, 154,
       IPI_OUT_OF_RANGE},
      {"no such source", reinterpret_cast<ImgObject>(std::uintptr_t{0x7FFFFFF0}), minimum, maximum, 84,
       IPI_INVALID_INSTANCE},
  };
  // Both the returned and the recorded code are checked. Where an entry supplies its own array,
  // the shared one beside it must still hold its 0x5A bytes.
  for (const Refusal& r : refusals) {
    EXPECT_EQ(Ipi101(context, r.source, r.minimum, r.maximum, r.mode), r.code) << r.what;
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(minimum), untouched) << r.what;
    EXPECT_EQ(dataOf(maximum), untouched) << r.what;
  }
  EXPECT_EQ(Ipi101(nullptr, source, minimum, maximum, 84), IPI_INVALID_HANDLE);
  // An empty table shows that the refused calls kept no work space.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

// A file-held destination receives its pairs by the final commit.
TEST_F(ExtremaTest, FileHeldResults) {
  const std::string minimumPath = folder.file("minimum.raw"), maximumPath = folder.file("maximum.raw");
  auto fileArray = [&](const std::string& path) {
    // The attribute carries the address of the path's characters, so the path strings are named
    // variables that outlive the operator call.
    const ImgAttr pairs[] = {{"xDimension", 3}, {"fileName", address(path.c_str())}};
    return Ipi000b(context, nullptr, nullptr, pairs, 2);
  };
  // Mode 87 gives one pair for each of the three b positions: (5, 1), (9, 9) and (0, 255). The
  // expected strings need an explicit length of 3 because the minima end in a zero byte.
  ImgObject source = image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 3}, {5, 1, 9, 9, 0, 255});
  ASSERT_EQ(Ipi101(context, source, fileArray(minimumPath), fileArray(maximumPath), 87), 0);
  EXPECT_EQ(ipi_test::readFile(minimumPath), std::string("\1\11\0", 3));
  EXPECT_EQ(ipi_test::readFile(maximumPath), std::string("\5\11\377", 3));
}

}  // namespace
}  // namespace ipi_ops
