// Ordered dithering (Ipi125) against numpy's comparisons of the thresholds,
// and error diffusion (Ipi125a) against the rule taken element by element
// in Python, on random images with masks and match points; the hand-worked
// cases, the edge cases, the refusals and the diffusion rows given back.
#include "operator_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace ipi_ops {
namespace {

// Commas go between the values only: {5, 3} becomes "5,3", and an empty list becomes an empty
// string.
std::string joined(const std::vector<std::int32_t>& values) {
  std::string text;
  for (std::int32_t v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

// Helpers for both dithering methods. The ordered one takes its thresholds as an array object,
// whereas the diffusion kernel is a setting of the context; both take level counts as a tuple, or
// null for boolean destinations.
class DitherTest : public OperatorTest {
 protected:
  // values holds W x H thresholds line by line, and F is stored with the array as its scale
  // factor. Empty values skip the copy, which serves the arrays that exist only to be refused for
  // their type or extent.
  ImgObject thresholds(std::int32_t W, std::int32_t H, const Bytes& values, std::int32_t F,
                       ImgDataType type = IPI_NONNEGATIVE) {
    const ImgAttr pairs[] = {{"dataType", type}, {"xDimension", W}, {"yDimension", H}, {"scaleFactor", F}};
    ImgObject array = Ipi000g(context, nullptr, nullptr, pairs, 4);
    EXPECT_NE(array, nullptr);
    if (!values.empty()) {
      EXPECT_EQ(Ipi609(context, values.data(), array, nullptr, 0), 0);
    }
    return array;
  }
  // One count per band, in band order; the two-band cases therefore pass two counts.
  ImgObject levels(const std::vector<std::int32_t>& counts) {
    return Ipi000p2(context, counts.data(), static_cast<std::int32_t>(counts.size()));
  }
  // The kernel stays set in the context after the call, so it is set anew before each diffusion
  // instead of relying on what an earlier case left.
  int diffuse(std::int32_t kernel, ImgObject source, ImgObject destination, ImgObject tuple) {
    EXPECT_EQ(Ipi008a(context, "errorDiffusion", kernel), 0);
    return Ipi125a(context, source, destination, tuple);
  }
  // A failed ASSERT here ends only this helper; the calling test goes on.
  void expectNoWorkSpace() {
    for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
  }
};

// One random case of two bands: the destination boolean (an object whose
// own bit order is least significant first) or 8-bit with level counts.
FrameCase randomCase(unsigned seed, bool bits, bool masked, bool shifted, const std::string& words) {
  FrameCase c;
  c.colour = true;
  // The source is one column wider and the destination one line taller, so neither covers the
  // other. The destination's 240 bits fill 30 bytes, and with 12 bits to a line every second line
  // starts in the middle of a byte.
  c.sourceExtents[0] = Extents{13, 9, 1, 1, 2};
  c.destinationExtents = Extents{12, 10, 1, 1, 2};  // whole bytes: the data is copied in as raw bytes
  c.source[0] = randomBytes(c.sourceExtents[0].elements(), seed);
  c.destinationType = bits ? IPI_BOOLEAN : IPI_NONNEGATIVE;
  c.destination = bits ? randomBits(c.destinationExtents.elements(), seed + 1)
                       : randomBytes(c.destinationExtents.elements(), seed + 1);
  c.bitOrder = IPI_LSB_FIRST;
  if (masked) {
    c.sourceMask[0] = randomBytes(c.sourceExtents[0].elements(), seed + 2, 4);
    c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 3, 4);
  }
  if (shifted) {
    c.sourcePoint[0][0] = 3;
    c.sourcePoint[0][1] = 1;
    c.destinationPoint[0] = 1;
    c.destinationPoint[1] = 2;
  }
  c.words = words;
  c.label = words + (bits ? " bits" : " bytes") + (masked ? " masked" : "") + (shifted ? " shifted" : "");
  return c;
}

TEST_F(DitherTest, OrderedDitherEqualsNumpy) {
  Batch batch(folder);
  struct Matrix {
    std::int32_t W, H, F;
    Bytes values;
  };
  Bytes bayer(16);
  // 7 and 16 share no factor, so each threshold from 0 to 15 occurs exactly once, in mixed order.
  for (int i = 0; i < 16; ++i) bayer[i] = static_cast<std::uint8_t>((i * 7) % 16);
  // An element v is set where v F > d 256. With F = 100000000 the product passes the signed 32-bit
  // range from v = 22 on. The last matrix has 90000 lines against an image of 10, so most of its
  // thresholds are never met.
  const Matrix matrices[] = {{4, 4, 16, bayer},
                             {3, 2, 1, randomBytes(6, 5)},
                             {1, 1, 200, {100}},
                             {5, 3, 100000000, randomBytes(15, 6)},  // v F beyond 32 bits
                             // thresholds too many lines to lay along the source lines
                             {1, 90000, 3, randomBytes(90000, 8)}};
  struct Call {
    FrameCase c;
    int matrix;
    std::vector<std::int32_t> counts;
  };
  std::vector<Call> calls;
  unsigned seed = 20;
  // The bound has to follow the number of matrices above, since the loop indexes them directly.
  for (int m = 0; m < 5; ++m) {
    // The shape is given lines first, as numpy expects, so H comes before W. The array is written
    // once per matrix and shared by its eight cases.
    const std::string D =
        batch.array(matrices[m].values, "u1", std::to_string(matrices[m].H) + "," + std::to_string(matrices[m].W));
    for (bool bits : {true, false}) {
      for (bool masked : {false, true}) {
        for (bool shifted : {false, true}) {
          // Boolean destinations take no level counts. Odd matrices use the two extremes, 2 and
          // 256 levels, and even ones use 5 and 3, so the two bands of an image always differ in
          // their steps.
          const std::vector<std::int32_t> counts = bits    ? std::vector<std::int32_t>{}
                                                   : m % 2 ? std::vector{2, 256}
                                                           : std::vector{5, 3};
          std::string words = "dither method=ordered D=" + D + " F=" + std::to_string(matrices[m].F);
          if (!bits) words += " levels=" + joined(counts);
          calls.push_back({randomCase(seed += 5, bits, masked, shifted, words), m, counts});
          // Describes the copy held in the vector, not a temporary, because its index is read
          // again after the batch has run.
          describe(batch, calls.back().c);
        }
      }
    }
  }
  batch.run();
  for (const Call& call : calls) {
    const Matrix& m = matrices[call.matrix];
    ImgObject array = thresholds(m.W, m.H, m.values, m.F);
    // A null tuple goes with a boolean destination, matching the missing levels in the words.
    ImgObject tuple = call.counts.empty() ? nullptr : levels(call.counts);
    EXPECT_EQ(run(call.c, [&](ImgObject* s, ImgObject d) { return Ipi125(context, s[0], d, array, tuple); }),
              batch.expected(call.c.index))
        << call.c.label;
  }
  expectNoWorkSpace();
}

TEST_F(DitherTest, ErrorDiffusionEqualsTheRuleElementByElement) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    std::int32_t kernel;
    std::vector<std::int32_t> counts;
  };
  std::vector<Call> calls;
  unsigned seed = 40;
  // Each kernel meets both destination types with and without masks and shifts, eight cases in
  // all.
  for (std::int32_t kernel : {85, 112, 184}) {
    for (bool bits : {true, false}) {
      for (bool masked : {false, true}) {
        for (bool shifted : {false, true}) {
          // 4 levels lie 255 / 3 = 85 apart, a whole step; 7 levels would lie 42.5 apart, so the
          // second band tests a step that does not divide evenly.
          const std::vector<std::int32_t> counts = bits ? std::vector<std::int32_t>{} : std::vector{4, 7};
          std::string words = "dither method=diffusion kernel=" + std::to_string(kernel);
          if (!bits) words += " levels=" + joined(counts);
          calls.push_back({randomCase(seed += 5, bits, masked, shifted, words), kernel, counts});
          describe(batch, calls.back().c);
        }
      }
    }
  }
  batch.run();
  for (const Call& call : calls) {
    ImgObject tuple = call.counts.empty() ? nullptr : levels(call.counts);
    // The kernel is set inside the callback, right before the operator, so each case runs with the
    // one its words name.
    EXPECT_EQ(run(call.c, [&](ImgObject* s, ImgObject d) { return diffuse(call.kernel, s[0], d, tuple); }),
              batch.expected(call.c.index))
        << call.c.label;
  }
  expectNoWorkSpace();
}

TEST_F(DitherTest, HandWorkedAndEdgeCases) {
  const Extents e{4, 4};
  ImgObject bits = image(IPI_BOOLEAN, e, {});
  {  // 128 throughout, kernel 85: 0, 1, 0, 1 along the first line
    ImgObject grey = image(IPI_NONNEGATIVE, e, Bytes(16, 128));
    // The first 128 gives 0 and passes 7/16 of its error, 56, to the right. 184 then gives 1 and
    // passes about -31 on, 97 gives 0 and passes 42, and 170 gives 1.
    ASSERT_EQ(diffuse(85, grey, bits, nullptr), 0);
    // The first element is in the highest bit and a line has four elements, so the shift leaves
    // just the first line.
    EXPECT_EQ(dataOf(bits)[0] >> 4, 0x5) << "0101 in the first line's four bits";
  }
  Bytes ramp16(16);
  for (int i = 0; i < 16; ++i) ramp16[i] = static_cast<std::uint8_t>(i);
  for (std::uint8_t flat : {0, 255}) {  // flat images stay flat for every kernel and for the 0 ... 15 matrix
    ImgObject source = image(IPI_NONNEGATIVE, e, Bytes(16, flat));
    const Bytes expected(2, flat ? 0xFF : 0x00);
    for (std::int32_t kernel : {85, 112, 184}) {
      ASSERT_EQ(diffuse(kernel, source, bits, nullptr), 0);
      EXPECT_EQ(dataOf(bits), expected) << kernel << " " << int(flat);
      // Filled with 9, which is none of the four levels 0, 85, 170 and 255, so an element left
      // unwritten shows up.
      ImgObject bytes = image(IPI_NONNEGATIVE, e, Bytes(16, 9));
      ASSERT_EQ(diffuse(kernel, source, bytes, levels({4})), 0);  // steps of 85 reach 255
      EXPECT_EQ(dataOf(bytes), Bytes(16, flat)) << kernel << " " << int(flat);
    }
    // With F = 16, 255 gives 4080, above even the largest threshold 15 x 256 = 3840. 0 gives 0,
    // which does not exceed even threshold 0, because the comparison is strict.
    ASSERT_EQ(Ipi125(context, source, bits, thresholds(4, 4, ramp16, 16), nullptr), 0);
    EXPECT_EQ(dataOf(bits), expected) << "ordered " << int(flat);
  }
  const Bytes noise = randomBytes(16, 7);
  ImgObject source = image(IPI_NONNEGATIVE, e, noise);
  for (std::int32_t kernel : {85, 112, 184}) {
    ImgObject two = image(IPI_NONNEGATIVE, e, {});
    ASSERT_EQ(diffuse(kernel, source, two, levels({2})), 0);
    // Two levels leave only the ends of the range, whatever error has been passed along.
    for (std::uint8_t v : dataOf(two)) EXPECT_TRUE(v == 0 || v == 255) << kernel << " " << int(v);
    ImgObject all = image(IPI_NONNEGATIVE, e, {});
    ASSERT_EQ(diffuse(kernel, source, all, levels({256})), 0);
    EXPECT_EQ(dataOf(all), noise) << "256 levels: step 1, no error";
  }
  {  // half a step goes down: 128 levels, S = 2, a value of 1 gives 0; a value of 3 gives 2
    ImgObject ones = image(IPI_NONNEGATIVE, Extents{2}, {1, 3});
    ImgObject out = image(IPI_NONNEGATIVE, Extents{2}, Bytes(2, 9));
    ASSERT_EQ(Ipi008a(context, "errorDiffusion", 85), 0);
    ASSERT_EQ(Ipi125a(context, ones, out, levels({128})), 0);
    EXPECT_EQ(dataOf(out), (Bytes{0, 2})) << "1 -> 0, and its error 7/16 truncates to nothing: 3 -> 2";
  }
  {  // a 1 x 1 matrix thresholds every element against the same d: v F > d 256
    ImgObject line = image(IPI_NONNEGATIVE, Extents{4}, {99, 100, 101, 250});
    ImgObject out = image(IPI_BOOLEAN, Extents{4}, {});
    // F = 256 cancels the 256 on the other side, leaving v > 100. The result 0, 0, 1, 1 sits in
    // the upper half of the byte, which gives 0x30.
    ASSERT_EQ(Ipi125(context, line, out, thresholds(1, 1, {100}, 256), nullptr), 0);
    EXPECT_EQ(dataOf(out), Bytes{0x30}) << "101 and 250 above 100";
  }
  expectNoWorkSpace();
}

TEST_F(DitherTest, RefusalsAndRowsGivenBack) {
  const Extents e{6, 3};
  ImgObject source = image(IPI_NONNEGATIVE, e, randomBytes(18, 3));
  ImgObject words = image(IPI_SIGNED, e, Bytes(36, 0));
  ImgObject destination = image(IPI_NONNEGATIVE, e, Bytes(18, 9));
  ImgObject fiveBands = image(IPI_NONNEGATIVE, Extents{6, 3, 1, 1, 5}, Bytes(90, 1));
  ImgObject bytesOut = image(IPI_NONNEGATIVE, Extents{6, 3, 1, 1, 5}, Bytes(90, 9));
  ImgObject matrix = thresholds(2, 2, {1, 2, 3, 4}, 16);
  // Left unfilled because the call is to be refused for the element type before any threshold
  // matters.
  ImgObject wideMatrix = thresholds(2, 2, {}, 16, IPI_SIGNED);
  // Holds the call as a function so that the loop can save the data of the object first. That
  // object is the destination, which a refusal must leave untouched.
  struct Refusal {
    const char* what;
    std::function<int()> call;
    ImgObject object;
    int code;
  };
  // Kernel 7 is accepted as a setting, since diffuse expects that step to succeed, and is refused
  // only when the operator runs. A single level has no step, as 255 would be divided by 1 - 1 = 0.
  // The five-band case comes with four counts.
  const Refusal refusals[] = {
      {"kernel 7", [&] { return diffuse(7, source, destination, levels({2})); }, destination,
       IPI_NON_PERMISSIBLE_OPTION},
      {"one level", [&] { return diffuse(85, source, destination, levels({1})); }, destination, IPI_OUT_OF_RANGE},
      {"one level, ordered", [&] { return Ipi125(context, source, destination, matrix, levels({1})); }, destination,
       IPI_OUT_OF_RANGE},
      {"five bands",
       [&] {
         return diffuse(85, fiveBands, bytesOut, levels({2, 2, 2, 2}));
       },
       bytesOut, IPI_OUT_OF_RANGE},
      {"16-bit source", [&] { return diffuse(112, words, destination, levels({2})); }, destination,
       IPI_MISMATCH_DATA_TYPE},
      {"16-bit destination", [&] { return diffuse(184, source, words, levels({2})); }, words, IPI_MISMATCH_DATA_TYPE},
      {"16-bit source, ordered", [&] { return Ipi125(context, words, destination, matrix, levels({2})); }, destination,
       IPI_MISMATCH_DATA_TYPE},
      {"16-bit thresholds", [&] { return Ipi125(context, source, destination, wideMatrix, levels({2})); }, destination,
       IPI_MISMATCH_DATA_TYPE},
      {"no thresholds", [&] { return Ipi125(context, source, destination, thresholds(0, 2, {}, 1), levels({2})); },
       destination, IPI_OUT_OF_RANGE},
  };
  for (const Refusal& r : refusals) {
    const Bytes before = dataOf(r.object);
    EXPECT_EQ(r.call(), r.code) << r.what;
    // Asked straight after the call, so the code kept by the context is the one this refusal left.
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(r.object), before) << r.what;
  }
  expectNoWorkSpace();
  // The k-th heap allocation failed: an error, and no rows or limits left taken.
  ImgObject tuple = levels({3});
  ImgObject bitsOut = image(IPI_BOOLEAN, e, {});
  for (int k = 1; k <= 8; ++k) {
    // 0 is not a kernel but stands for the ordered method, which puts both operators through the
    // same failures.
    for (std::int32_t kernel : {85, 112, 0}) {
      ASSERT_EQ(Ipi008a(context, "errorDiffusion", kernel ? kernel : 85), 0);
      // Armed after the objects and the kernel are set up, so that their allocations are not the
      // ones counted.
      ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
      const int result =
          kernel ? Ipi125a(context, source, destination, tuple) : Ipi125(context, source, bitsOut, matrix, nullptr);
      // Cleared before any check: when the operator makes fewer than k allocations the failure is
      // still pending and would hit later code.
      ZunTestClearFailures();
      // 0 is right when the k-th allocation was never reached or could be done without; otherwise
      // the failure must come back as IPI_SYSTEM_ERROR. Either way the work space has to be free
      // again.
      EXPECT_TRUE(result == 0 || result == IPI_SYSTEM_ERROR) << k << ": " << result;
      expectNoWorkSpace();
    }
  }
}

}  // namespace
}  // namespace ipi_ops
