// Blend (Ipi132), fold (Ipi135), hue, saturation and intensity (Ipi136) and
// band offsets (Ipi137) against their formulas in numpy, with masks and
// match points; the Part's edge cases and refusals.
#include "operator_support.h"

namespace ipi_ops {
namespace {

// The numpy comparison runs over random frames built by pointCase, while the other tests use small
// literal images whose results can be worked out by hand.
class AdjustmentTest : public OperatorTest {
 protected:
  // Each random array gets its own seed: the sources take seed and seed + 1, the destination seed
  // + 2, its mask seed + 3, the source masks seed + 4 onwards. A caller has to step seed by at
  // least 6 to keep the arrays of two cases different.
  FrameCase pointCase(const std::string& words, int sources, bool colour, bool placedAndMasked, unsigned seed) {
    FrameCase c;
    c.words = words + (colour ? " bands=3 outbands=3" : "");
    c.label = words + (placedAndMasked ? " placed, masked" : "");
    c.colour = colour;
    c.sources = sources;
    const std::int32_t bands = colour ? 3 : 1;
    for (int k = 0; k < sources; ++k) {
      // The first source is 10 by 6 and the second 9 by 7, so a placed case with two sources fails
      // if one source is read with the other's row length.
      c.sourceExtents[k] = Extents{10 - k, 6 + k, 1, 1, bands};
      c.source[k] = randomBytes(c.sourceExtents[k].elements(), seed + k);
      if (placedAndMasked) c.sourceMask[k] = randomBytes(c.sourceExtents[k].elements(), seed + 4 + k, 4);
    }
    c.destinationExtents = placedAndMasked ? Extents{9, 7, 1, 1, bands} : c.sourceExtents[0];
    if (!placedAndMasked && sources == 2) {  // both sources of the destination's extents
      c.sourceExtents[1] = c.sourceExtents[0];
      // The second source was filled for 9 by 7, 63 bytes, and now needs 10 by 6, 60 bytes, so
      // this only cuts off the last three.
      c.source[1].resize(c.source[0].size());
    }
    c.destination = randomBytes(c.destinationExtents.elements(), seed + 2);
    if (placedAndMasked) {
      // With source row 1 laid on destination column 1, a 10 by 6 source covers 8 by 5 elements of
      // the 9 by 7 destination. The rest of the destination is compared as well.
      c.destinationPoint[0] = 1;
      c.sourcePoint[0][1] = 1;
      c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 3, 4);
    }
    return c;
  }
};

TEST_F(AdjustmentTest, PointOperatorsEqualNumpy) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    std::function<int(ImgObject*, ImgObject)> call;
  };
  std::vector<Call> calls;
  unsigned seed = 1;
  auto add = [&](const std::string& words, int sources, bool colour, std::function<int(ImgObject*, ImgObject)> f) {
    for (bool placed : {false, true}) {
      calls.push_back({pointCase(words, sources, colour, placed, seed += 8), f});
      // The case is described from its place in the vector, because the loop after batch.run()
      // reads the index from that stored copy.
      describe(batch, calls.back().c);
    }
  };
  // The weights go beyond 0 ... 1 on purpose: -3 and 1e12 push the blend far outside the byte
  // range.
  for (double w : {0.0, 0.25, 0.5, 0.7, 1.0, -3.0, 1e12}) {
    char words[64];
    // Seventeen significant digits carry a double through text unchanged, so numpy works with
    // exactly the weight that the lambda passes.
    std::snprintf(words, sizeof words, "blend weight=%.17g", w);
    add(words, 2, false, [this, w](ImgObject* s, ImgObject d) { return Ipi132(context, s[0], s[1], d, w); });
  }
  add("fold", 1, false, [this](ImgObject* s, ImgObject d) { return Ipi135(context, s[0], d); });
  const std::int32_t changes[][3] = {{0, 0, 0},      {30, 0, 0},     {0, 50, 0},   {0, -40, 0},  {0, 0, 20},
                                     {-75, 25, -10}, {180, -100, 5}, {0, -150, 0}, {720, 300, 0}};
  for (const auto& v : changes) {
    const std::string words =
        "hsi changes=" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
    // Capturing v by value copies all three numbers into the stored lambda, which runs only after
    // this loop has ended.
    add(words, 1, true, [this, v](ImgObject* s, ImgObject d) { return Ipi136(context, s[0], d, v[0], v[1], v[2]); });
  }
  // The last row is at the edge of 32 bits, where multiplying a percentage by 255 no longer fits a
  // 32-bit integer.
  const std::int32_t percents[][3] = {
      {10, 10, 10}, {0, 0, 0}, {-100, 50, 150}, {-7, 33, -1}, {2147483647, -2147483647, 99}};
  for (const auto& p : percents) {
    const std::string words =
        "offsets percents=" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    add(words, 1, true, [this, p](ImgObject* s, ImgObject d) { return Ipi137(context, s[0], d, p[0], p[1], p[2]); });
  }
  // The numpy results exist only after this call, so every case must be described before it and
  // compared after it.
  batch.run();
  for (const Call& call : calls) EXPECT_EQ(run(call.c, call.call), batch.expected(call.c.index)) << call.c.label;
}

TEST_F(AdjustmentTest, EdgeCases) {
  // Values are laid out band after band, so the width is the byte count divided by the bands: 60
  // bytes in 3 bands give 20 elements in one row.
  auto line = [&](const Bytes& values, std::int32_t bands = 1) {
    return image(IPI_NONNEGATIVE, Extents{static_cast<std::int32_t>(values.size()) / bands, 1, 1, 1, bands}, values);
  };
  {  // blend: w 1 copies the first source, w 0 the second, 0.5 rounds the mean half up
    ImgObject a = line({10, 200, 0}), b = line({11, 100, 255}), d = line({0, 0, 0});
    ASSERT_EQ(Ipi132(context, a, b, d, 1), 0);
    EXPECT_EQ(dataOf(d), (Bytes{10, 200, 0}));
    ASSERT_EQ(Ipi132(context, a, b, d, 0), 0);
    EXPECT_EQ(dataOf(d), (Bytes{11, 100, 255}));
    // The means are 10.5, 150 and 127.5, which give 11, 150 and 128.
    ASSERT_EQ(Ipi132(context, a, b, d, 0.5), 0);
    EXPECT_EQ(dataOf(d), (Bytes{11, 150, 128}));
  }
  {  // fold
    ImgObject s = line({0, 127, 128, 255}), d = line({9, 9, 9, 9});
    ASSERT_EQ(Ipi135(context, s, d), 0);
    // Values up to 127 stay and larger ones become 255 - v, so 128 gives 127 and 255 gives 0.
    EXPECT_EQ(dataOf(d), (Bytes{0, 127, 127, 0}));
  }
  struct Hsi {
    const char* what;
    Bytes colour;
    std::int32_t degrees, saturation, intensity;
    Bytes expected;
  };
  // Intensity is a percentage of 255: 20 adds 51, taking 100 to 151. A grey has no colour to turn
  // or strengthen, so the hue and saturation rows must return it unchanged.
  const Hsi hsi[] = {
      {"intensity 20 on a grey", {100, 100, 100}, 0, 0, 20, {151, 151, 151}},
      {"hue turn of a grey", {90, 90, 90}, 120, 0, 0, {90, 90, 90}},
      {"saturation up of a grey", {90, 90, 90}, 0, 80, 0, {90, 90, 90}},
      {"no change", {200, 30, 90}, 0, 0, 0, {200, 30, 90}},
  };
  for (const Hsi& c : hsi) {
    ImgObject s = line(c.colour, 3), d = line({0, 0, 0}, 3);
    ASSERT_EQ(Ipi136(context, s, d, c.degrees, c.saturation, c.intensity), 0) << c.what;
    EXPECT_EQ(dataOf(d), c.expected) << c.what;
  }
  {  // saturation -100 makes every element grey
    const Bytes colours = randomBytes(3 * 20, 5);
    ImgObject s = line(colours, 3), d = line(Bytes(60, 0), 3);
    ASSERT_EQ(Ipi136(context, s, d, 0, -100, 0), 0);
    const Bytes out = dataOf(d);
    for (int x = 0; x < 20; ++x) {
      // The three bands of element x lie 20 bytes apart, and a grey element has the same value in
      // all of them.
      EXPECT_EQ(out[x], out[20 + x]) << x;
      EXPECT_EQ(out[x], out[40 + x]) << x;
    }
  }
  struct Offsets {
    std::int32_t p0, p1, p2;
    Bytes colour, expected;
  };
  // Each percentage is taken of 255 and the sum is rounded and clamped. For 10 percent, 25.5 is
  // added: 0 gives 26, 100 gives 126 and 240 stops at 255. In the last row 25 - 25.5 ends at 0,
  // and 2.55 and 5.1 give 3 and 5.
  const Offsets offsets[] = {
      {10, 10, 10, {0, 100, 240}, {26, 126, 255}},  {0, 0, 0, {1, 2, 3}, {1, 2, 3}},
      {-100, -100, -100, {255, 128, 1}, {0, 0, 0}}, {150, 150, 150, {0, 1, 2}, {255, 255, 255}},
      {-10, 1, 2, {25, 0, 0}, {0, 3, 5}},
  };
  for (const Offsets& c : offsets) {
    ImgObject s = line(c.colour, 3), d = line({9, 9, 9}, 3);
    ASSERT_EQ(Ipi137(context, s, d, c.p0, c.p1, c.p2), 0);
    EXPECT_EQ(dataOf(d), c.expected) << c.p0 << " " << c.p1 << " " << c.p2;
  }
}

TEST_F(AdjustmentTest, RefusalsLeaveTheDestinationUntouched) {
  ImgObject bytes = image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 3}, Bytes(6, 50));
  ImgObject words = image(IPI_SIGNED, Extents{2, 1, 1, 1, 3}, Bytes(12, 1));
  ImgObject twoBands = image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 2}, Bytes(4, 50));
  struct Refusal {
    const char* what;
    std::function<int(ImgObject)> call;
    ImgObject destination;
    int code;
  };
  const Refusal refusals[] = {
      {"blend of 16-bit", [&](ImgObject d) { return Ipi132(context, bytes, words, d, 0.5); },
       image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 3}, Bytes(6, 7)), IPI_MISMATCH_DATA_TYPE},
      {"fold into 16-bit", [&](ImgObject d) { return Ipi135(context, bytes, d); }, words, IPI_MISMATCH_DATA_TYPE},
      {"hue of 16-bit", [&](ImgObject d) { return Ipi136(context, words, d, 10, 0, 0); },
       image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 3}, Bytes(6, 7)), IPI_MISMATCH_DATA_TYPE},
      {"hue of two bands", [&](ImgObject d) { return Ipi136(context, twoBands, d, 10, 0, 0); },
       image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 3}, Bytes(6, 7)), IPI_OUT_OF_RANGE},
      {"offsets into two bands", [&](ImgObject d) { return Ipi137(context, bytes, d, 10, 0, 0); },
       image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 2}, Bytes(4, 7)), IPI_OUT_OF_RANGE},
  };
  for (const Refusal& r : refusals) {
    // The copy is taken just before the call because one row uses the shared 16-bit image as its
    // destination, and other rows use that image as a source.
    const Bytes untouched = dataOf(r.destination);
    EXPECT_EQ(r.call(r.destination), r.code) << r.what;
    // The refusal has to be reported twice, as the return value and as the code that the context
    // keeps.
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(r.destination), untouched) << r.what;
  }
  // A slot still in use here would mean that a refused call had left a work space behind.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
