// Dyadic operations (Ipi106) against numpy's element operations, 8-bit and
// boolean (packed by numpy.packbits, most significant bit first whatever the
// objects' bit order), with masks and match points; the Part's edge cases.
#include "operator_support.h"

namespace ipi_ops {
namespace {

constexpr std::int32_t kCodes[] = {5, 7, 8, 47, 126, 127, 128, 130, 131, 141, 146, 151, 185, 190, 99};

class DyadicTest : public OperatorTest {
 protected:
  // Two sources and a destination of different extents; with placement the
  // first source sits one column right, the second one line down.
  FrameCase dyadicCase(ImgDataType type, std::int32_t code, bool placedAndMasked, unsigned seed) {
    FrameCase c;
    c.words = "dyadic code=" + std::to_string(code);
    c.label = c.words + " type " + std::to_string(type) + (placedAndMasked ? " placed, masked" : "");
    c.sources = 2;
    c.sourceType = c.destinationType = type;
    c.bitOrder = IPI_LSB_FIRST;  // ignored by the operator: the data is packed most significant bit first
    // Lines that start inside a byte; whole images of whole bytes (the bits
    // after the last element are not data and are not copied in).
    c.sourceExtents[0] = Extents{13, 8};
    c.sourceExtents[1] = placedAndMasked ? Extents{11, 8} : Extents{13, 8};
    c.destinationExtents = placedAndMasked ? Extents{12, 6} : Extents{13, 8};
    const int modulo = type == IPI_BOOLEAN ? 2 : 256;
    for (int k = 0; k < 2; ++k) {
      // Small values in one source now and then: zero divisors, saturations both ways.
      c.source[k] = randomBytes(c.sourceExtents[k].elements(), seed + k, k == 1 && modulo == 256 ? 40 : modulo);
    }
    c.destination = randomBytes(c.destinationExtents.elements(), seed + 2, modulo);
    if (placedAndMasked) {
      c.destinationPoint[0] = 1;
      c.sourcePoint[1][0] = 1;
      c.sourcePoint[1][1] = 1;
      c.destinationPoint[1] = 0;
      c.sourceMask[0] = randomBytes(c.sourceExtents[0].elements(), seed + 3, 4);
      c.sourceMask[1] = randomBytes(c.sourceExtents[1].elements(), seed + 4, 4);
      c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 5, 4);
    }
    return c;
  }
  std::uint8_t byteResult(std::uint8_t a, std::uint8_t b, std::int32_t code, std::uint8_t before = 77) {
    ImgObject first = image(IPI_NONNEGATIVE, Extents{1}, {a}), second = image(IPI_NONNEGATIVE, Extents{1}, {b});
    ImgObject destination = image(IPI_NONNEGATIVE, Extents{1}, {before});
    EXPECT_EQ(Ipi106(context, first, second, destination, code), 0);
    return dataOf(destination)[0];
  }
};

TEST_F(DyadicTest, EveryCodeEqualsNumpy) {
  Batch batch(folder);
  std::vector<FrameCase> cases;
  unsigned seed = 1;
  for (ImgDataType type : {IPI_NONNEGATIVE, IPI_BOOLEAN}) {
    for (std::int32_t code : kCodes) {
      for (bool placed : {false, true}) {
        cases.push_back(dyadicCase(type, code, placed, seed += 8));
        describe(batch, cases.back());
      }
    }
  }
  batch.run();
  for (const FrameCase& c : cases) {
    const std::int32_t code = std::stoi(c.words.substr(12));
    const Bytes got = run(c, [&](ImgObject* s, ImgObject d) { return Ipi106(context, s[0], s[1], d, code); });
    EXPECT_EQ(got, batch.expected(c.index)) << c.label;
  }
}

TEST_F(DyadicTest, EdgeCases) {
  struct Case {
    std::int32_t code;
    std::uint8_t a, b, expected;
  };
  const Case cases[] = {
      {7, 200, 100, 255},      {151, 16, 16, 255},   {151, 15, 17, 255}, {151, 15, 15, 225}, {185, 10, 20, 0},
      {190, 21, 10, 5},        {190, 10, 11, 0},     {47, 200, 3, 66},   {47, 200, 0, 77},   {5, 3, 250, 247},
      {127, 0xF0, 0x3C, 0xCF}, {128, 0xF0, 0x0F, 0}, {8, 255, 254, 254}, {99, 1, 2, 77},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(byteResult(c.a, c.b, c.code), c.expected) << c.code << ": " << int(c.a) << ", " << int(c.b);
  }
  {  // boolean NAND: only where both bits are 1 does the destination bit become 0; 141 keeps the bits
    ImgObject first = image(IPI_BOOLEAN, Extents{8}, {0xC0}), second = image(IPI_BOOLEAN, Extents{8}, {0xA0});
    ImgObject destination = image(IPI_BOOLEAN, Extents{8}, {0x5F});
    ASSERT_EQ(Ipi106(context, first, second, destination, 141), 0);
    EXPECT_EQ(dataOf(destination), Bytes{0x5F});
    ASSERT_EQ(Ipi106(context, first, second, destination, 127), 0);
    EXPECT_EQ(dataOf(destination), Bytes{0x7F});
  }
  {  // boolean sources with different x match points are each read at their own offset
    ImgObject first = image(IPI_BOOLEAN, Extents{8}, {0xF0}), second = image(IPI_BOOLEAN, Extents{8}, {0xF0});
    ImgObject destination = image(IPI_BOOLEAN, Extents{8}, {0x00});
    ASSERT_EQ(set(second, "xMatchPoint", 2), 0);  // destination x reads second source x + 2
    ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
    ASSERT_EQ(Ipi106(context, first, second, destination, 131), 0);
    ASSERT_EQ(Ipi008a(context, "matchPointState", 0), 0);
    // x 0 ... 5: first 1 1 1 1 0 0, second (x + 2) 1 1 0 0 0 0: XOR 0 0 1 1 0 0; 6, 7 kept
    EXPECT_EQ(dataOf(destination), Bytes{0x30});
  }
  {  // refusals: 8-bit source with a boolean destination; second source of another type
    ImgObject bytes = image(IPI_NONNEGATIVE, Extents{8}, Bytes(8, 1));
    ImgObject bits = image(IPI_BOOLEAN, Extents{8}, {0x0F});
    ImgObject byteDestination = image(IPI_NONNEGATIVE, Extents{8}, Bytes(8, 9));
    EXPECT_EQ(Ipi106(context, bytes, bytes, bits, 126), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(dataOf(bits), Bytes{0x0F});
    EXPECT_EQ(Ipi106(context, bytes, bits, byteDestination, 126), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(Ipi003b(context), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(dataOf(byteDestination), Bytes(8, 9));
  }
}

}  // namespace
}  // namespace ipi_ops
