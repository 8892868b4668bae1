// Arithmetic with a constant (Ipi121) and thresholding (Ipi122) against
// numpy's element operations with the clamping and low-bit rules, constants
// near both 32-bit limits included; the Part's edge cases and refusals.
#include "operator_support.h"

namespace ipi_ops {
namespace {

// These codes run on both 8-bit and signed elements, so a code belongs here only if both types
// take it. 262 appears in the real list alone: EdgeCasesAndRefusals expects it to be refused on
// signed data.
constexpr std::int32_t kIntegerCodes[] = {7, 8, 48, 49, 141, 146, 151, 186, 187, 188, 189, 126, 127, 128, 130, 131};
constexpr std::int32_t kRealCodes[] = {7,   8,   48,  49,  141, 146, 151, 186, 187, 188,
                                       189, 262, 263, 260, 261, 126, 127, 128, 130, 131};

// The tag and the value member have to agree: IPI_SIGNED goes with value.integer here, IPI_REAL
// with value.real in the function below.
ImgTypedValue integer(std::int32_t v) {
  ImgTypedValue t{};
  t.dataType = IPI_SIGNED;
  t.value.integer = v;
  return t;
}

ImgTypedValue real(double v) {
  ImgTypedValue t{};
  t.dataType = IPI_REAL;
  t.value.real = v;
  return t;
}

// Seventeen significant digits let a double survive the trip through text, so both sides of the
// comparison start from the same constant. -12.75 prints as it stands and 1e20 as 1e+20; the
// longest result fits well inside 40 characters.
std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

class ConstantTest : public OperatorTest {
 protected:
  // Uses seed to seed + 3 for source, destination and the two masks, so callers step the seed by 5
  // to keep the streams of neighbouring cases apart. The words describe the calculation for the
  // batch, while the label only names the case in a failure message.
  FrameCase constantCase(ImgDataType type, const std::string& words, bool placedAndMasked, unsigned seed,
                         bool unitReals) {
    FrameCase c;
    c.words = words + " type=" + dtypeOf(type);
    c.label = c.words + (placedAndMasked ? " placed, masked" : "");
    c.sourceType = c.destinationType = type;
    c.bitOrder = IPI_LSB_FIRST;  // ignored: boolean data is packed most significant bit first
    c.sourceExtents[0] = Extents{16, 6};
    c.destinationExtents = placedAndMasked ? Extents{16, 8} : Extents{16, 6};
    // The data must suit the element type. unitReals narrows real elements to 0 ... 1, which the
    // test asks for with codes 260 and 261; other reals span -100 ... 100.
    auto elements = [&](const Extents& e, unsigned s) {
      const std::size_t n = e.elements();
      if (type == IPI_SIGNED) return randomShorts(n, s);
      if (type == IPI_REAL) return unitReals ? randomFloats(n, s, 0, 1) : randomFloats(n, s, -100, 100);
      if (type == IPI_BOOLEAN) return randomBits(n, s);
      Bytes b = randomBytes(n, s);
      b[0] = 0;  // a zero divisor for code 49
      return b;
    };
    c.source[0] = elements(c.sourceExtents[0], seed);
    c.destination = elements(c.destinationExtents, seed + 1);
    if (placedAndMasked) {
      c.destinationPoint[0] = 3;
      c.destinationPoint[1] = 1;
      // The limit of 4 makes zero a frequent mask value; with the full byte range it would be rare
      // in an image this small.
      c.sourceMask[0] = randomBytes(c.sourceExtents[0].elements(), seed + 2, 4);
      c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 3, 4);
    }
    return c;
  }
};

// Collects all calls first, has the batch work out every expected image in one run, then makes the
// calls and compares byte for byte.
TEST_F(ConstantTest, EveryCodeAndTypeEqualsNumpy) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    std::int32_t code;
    ImgTypedValue constant;
  };
  std::vector<Call> calls;
  unsigned seed = 1;
  // 0x10F has bits above the low eight, and 100000000 takes a product past 32 bits from an element
  // of 22 on. The lowest value is written as a difference because 2147483648 does not fit an int.
  const std::int32_t integers[] = {10, -7, 0, 3, 0x10F, 2147483647, -2147483647 - 1, 100000000};
  for (ImgDataType type : {IPI_NONNEGATIVE, IPI_SIGNED}) {
    for (std::int32_t code : kIntegerCodes) {
      for (std::int32_t K : integers) {
        // Only K = 3 is placed and masked, which gives each code one such case per type without
        // doubling the batch.
        calls.push_back({constantCase(type, "constant code=" + std::to_string(code) + " K=" + std::to_string(K), K == 3,
                                      seed += 5, false),
                         code, integer(K)});
      }
      // A real constant truncated toward zero, one beyond the 32-bit range clamped.
      for (double K : {-12.75, 1e20}) {
        // real=1 in the words marks the constant as real although the elements are integers:
        // -12.75 has to act as -12 and 1e20 as 2147483647.
        calls.push_back({constantCase(type, "constant real=1 code=" + std::to_string(code) + " K=" + number(K), false,
                                      seed += 5, false),
                         code, real(K)});
      }
    }
  }
  for (std::int32_t code : kRealCodes) {
    const bool curve = code == 260 || code == 261;
    // 3e38 lies just under the largest float, about 3.4e38, so a product with an element of 2
    // already leaves the float range.
    for (double K : {2.5, -0.75, 0.0, 1.0, 3e38}) {
      calls.push_back({constantCase(IPI_REAL, "constant code=" + std::to_string(code) + " K=" + number(K), K == 2.5,
                                    seed += 5, curve),
                       code, real(K)});
    }
    // An integer constant on real elements: the value is passed with the IPI_SIGNED tag, so the
    // operator has to convert it before use.
    calls.push_back({constantCase(IPI_REAL, "constant code=" + std::to_string(code) + " K=4", false, seed += 5, curve),
                     code, integer(4)});
  }
  // 5 counts as 1 both by its lowest bit and by being nonzero. Code 7 is not a bit operation; the
  // edge cases below expect it to leave boolean data as it was.
  for (std::int32_t code : {126, 127, 128, 130, 131, 7}) {
    for (std::int32_t K : {0, 5}) {
      calls.push_back({constantCase(IPI_BOOLEAN, "constant code=" + std::to_string(code) + " K=" + std::to_string(K),
                                    K == 5, seed += 5, false),
                       code, integer(K)});
    }
  }
  // Every case must be described before the batch runs. The loop takes a reference to the stored
  // case, since its index is what finds the expected image afterwards.
  for (Call& call : calls) describe(batch, call.c);
  batch.run();
  for (const Call& call : calls) {
    const Bytes got =
        run(call.c, [&](ImgObject* s, ImgObject d) { return Ipi121(context, s[0], d, call.code, call.constant); });
    EXPECT_EQ(got, batch.expected(call.c.index)) << call.c.label;
  }
}

TEST_F(ConstantTest, ThresholdsEqualNumpy) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    ImgTypedValue t, a, b;
  };
  std::vector<Call> calls;
  unsigned seed = 900;
  struct Numbers {
    ImgTypedValue t, a, b;
    std::string words;
  };
  // t = 0 is reached by every 8-bit element and t = 1e300 by none, so these rows exercise one
  // branch throughout. 0x1FF is 511, which no byte can hold; clamping and keeping the low eight
  // bits both make it 255.
  const Numbers numbers[] = {
      {integer(128), integer(0), integer(255), "t=128 below=0 above=255"},
      {real(127.9), integer(3), integer(0x1FF), "t=127.9 below=3 above=511"},
      {integer(0), integer(9), integer(200), "t=0 below=9 above=200"},
      {real(1e300), real(-1.5), real(1e30), "t=1e300 below=-1.5 above=1e30"},
  };
  for (const Numbers& n : numbers) {
    for (ImgDataType to : {IPI_NONNEGATIVE, IPI_BOOLEAN}) {
      for (bool placed : {false, true}) {
        FrameCase c = constantCase(IPI_NONNEGATIVE, "threshold " + n.words + (to == IPI_BOOLEAN ? " bits=1" : ""),
                                   placed, seed += 5, false);
        // constantCase made both images 8-bit. A boolean destination needs elements of 0 or 1, so
        // its type and its data are replaced together, before the case is described.
        c.destinationType = to;
        c.destination = randomBytes(c.destinationExtents.elements(), seed, to == IPI_BOOLEAN ? 2 : 256);
        calls.push_back({c, n.t, n.a, n.b});
      }
    }
  }
  for (Call& call : calls) describe(batch, call.c);
  batch.run();
  for (const Call& call : calls) {
    const Bytes got =
        run(call.c, [&](ImgObject* s, ImgObject d) { return Ipi122(context, s[0], d, call.t, call.a, call.b); });
    EXPECT_EQ(got, batch.expected(call.c.index)) << call.c.label;
  }
}

TEST_F(ConstantTest, EdgeCasesAndRefusals) {
  // Source and destination start with the same data, so a refused call has to hand that data back
  // unchanged. The result code is checked here, and the caller checks the elements.
  auto apply = [&](ImgDataType type, const Bytes& data, std::int32_t code, ImgTypedValue K, int result = 0) {
    const std::size_t width = type == IPI_SIGNED ? 2 : type == IPI_REAL ? 4 : 1;
    // The element count comes from the byte count: {0xA5} makes 8 boolean elements, and the 8
    // bytes of two floats make 2 real ones. The data must be a whole number of elements.
    const auto n = static_cast<std::int32_t>(type == IPI_BOOLEAN ? data.size() * 8 : data.size() / width);
    ImgObject source = image(type, Extents{n}, data), destination = image(type, Extents{n}, data);
    EXPECT_EQ(Ipi121(context, source, destination, code, K), result) << code;
    return dataOf(destination);
  };
  struct Case {
    ImgDataType type;
    Bytes data;
    std::int32_t code;
    ImgTypedValue K;
    Bytes expected;
  };
  // Worked by hand: 250 + 10 = 260 clamps to 255, 5 - 10 clamps to 0, the mean of -3 and 0 is -1.5
  // and goes down to -2, and 100 x 1000 clamps to 32767. For code 126 only 0x0F of 0x10F counts,
  // so 0xF3 gives 0x03. A real divisor of 0.5 truncates to 0 and so keeps -9.
  const Case cases[] = {
      {IPI_NONNEGATIVE, {250}, 7, integer(10), {255}},
      {IPI_NONNEGATIVE, {5}, 186, integer(10), {0}},
      {IPI_SIGNED, rawOf<std::int16_t>({-3}), 8, integer(0), rawOf<std::int16_t>({-2})},
      {IPI_SIGNED, rawOf<std::int16_t>({100}), 151, integer(1000), rawOf<std::int16_t>({32767})},
      {IPI_NONNEGATIVE, {0xF3}, 126, integer(0x10F), {0x03}},
      {IPI_REAL, rawOf<float>({1.5f, -2}), 48, integer(0), rawOf<float>({1.5f, -2})},
      {IPI_BOOLEAN, {0xA5}, 7, integer(1), {0xA5}},
      // Sums and products beyond 32 bits clamp instead of wrapping.
      {IPI_NONNEGATIVE, {250}, 7, integer(2147483647), {255}},
      {IPI_SIGNED, rawOf<std::int16_t>({32767}), 151, integer(100000000), rawOf<std::int16_t>({32767})},
      {IPI_NONNEGATIVE, {1}, 188, integer(-2147483647 - 1), {0}},
      // Zero divisors keep the element on the integer paths too.
      {IPI_NONNEGATIVE, {77}, 48, integer(0), {77}},
      {IPI_NONNEGATIVE, {0}, 49, integer(5), {0}},
      {IPI_SIGNED, rawOf<std::int16_t>({-9}), 48, real(0.5), rawOf<std::int16_t>({-9})},
  };
  for (const Case& c : cases) EXPECT_EQ(apply(c.type, c.data, c.code, c.K), c.expected) << c.code;
  // Unknown codes on the integer paths: 12 before anything is written; on bits nothing.
  EXPECT_EQ(apply(IPI_NONNEGATIVE, {1, 2}, 99, integer(1), IPI_NON_PERMISSIBLE_OPTION), (Bytes{1, 2}));
  // 262 is valid for real elements, so this shows that the permitted codes depend on the element
  // type.
  EXPECT_EQ(apply(IPI_SIGNED, rawOf<std::int16_t>({1}), 262, integer(1), IPI_NON_PERMISSIBLE_OPTION),
            rawOf<std::int16_t>({1}));
  EXPECT_EQ(apply(IPI_REAL, rawOf<float>({1}), 99, integer(1), IPI_NON_PERMISSIBLE_OPTION), rawOf<float>({1}));
  {  // type pairs
    ImgObject bytes = image(IPI_NONNEGATIVE, Extents{2}, {1, 2}), words = image(IPI_SIGNED, Extents{2}, Bytes(4, 7));
    EXPECT_EQ(Ipi121(context, bytes, words, 7, integer(1)), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(dataOf(words), Bytes(4, 7));
    EXPECT_EQ(Ipi122(context, words, bytes, integer(1), integer(0), integer(1)), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(Ipi122(context, bytes, words, integer(1), integer(0), integer(1)), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(dataOf(words), Bytes(4, 7));
    // The context keeps the code of the last refusal, so this query has to follow the refused
    // calls directly.
    EXPECT_EQ(Ipi003b(context), IPI_MISMATCH_DATA_TYPE);
  }
  {  // Ipi122's Part cases: 128 splits at 127 | 128; a real 127.9 is 127; 0 gives b everywhere
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(i);
    ImgObject source = image(IPI_NONNEGATIVE, Extents{256}, ramp), bytes = image(IPI_NONNEGATIVE, Extents{256}, {});
    ImgObject bits = image(IPI_BOOLEAN, Extents{256}, {});
    ASSERT_EQ(Ipi122(context, source, bytes, integer(128), integer(0), integer(255)), 0);
    ASSERT_EQ(Ipi122(context, source, bits, integer(128), integer(0), integer(255)), 0);
    // 256 bits pack into 32 bytes. Elements 128 ... 255 are the set ones, and 128 / 8 = 16, so
    // bytes 16 ... 31 are 0xFF.
    Bytes expected(256, 0), packed(32, 0);
    for (int i = 128; i < 256; ++i) expected[i] = 255;
    for (int i = 16; i < 32; ++i) packed[i] = 0xFF;
    EXPECT_EQ(dataOf(bytes), expected);
    EXPECT_EQ(dataOf(bits), packed);
    // Element 127 tells the two readings apart: against 127.9 it would be below and give 0,
    // against the truncated 127 it reaches the threshold and gives 255.
    ASSERT_EQ(Ipi122(context, source, bytes, real(127.9), integer(0), integer(255)), 0);
    EXPECT_EQ(dataOf(bytes)[127], 255);
    ASSERT_EQ(Ipi122(context, source, bytes, integer(0), integer(1), integer(2)), 0);
    EXPECT_EQ(dataOf(bytes), Bytes(256, 2));
  }
  // Accepted and refused calls alike must leave no work space taken in the context.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
