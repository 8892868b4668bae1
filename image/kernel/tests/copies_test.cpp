// Data copies: the conversion table against numpy, byte swaps, refused
// pairs, placement by match points and masks, planes, caller memory, tuples.
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace {

using ipi_test::ContextTest;
using ipi_test::runCommand;

// Builds images, copies them with Ipi601 and compares the elements that arrive. The helpers form a
// round trip: filled creates an image and loads it from caller memory with Ipi609, and contents
// reads it out with Ipi605. Those two calls honour the masks as well, so tests with roiState on
// have to switch it off before they use the helpers to reset or inspect an image.
class CopyTest : public ContextTest {
 protected:
  ImgObject image(std::intptr_t type, std::intptr_t x, std::intptr_t y = 1, std::intptr_t b = 1,
                  std::intptr_t repository = IPI_LIBRARY_MEMORY) {
    // No precision is passed, since writing dataType sets it from the context.
    const ImgAttr pairs[] = {
        {"repository", repository}, {"dataType", type}, {"xDimension", x}, {"yDimension", y}, {"bDimension", b}};
    return Ipi000b(context, nullptr, nullptr, pairs, 5);
  }
  template <class T>
  ImgObject filled(std::intptr_t type, const std::vector<T>& values) {
    // Makes one row with an element per value. Ipi609 is given no size for the caller's memory, so
    // T must have the element width of the type; a narrower T would make it read past the vector.
    ImgObject object = image(type, static_cast<std::intptr_t>(values.size()));
    EXPECT_EQ(Ipi609(context, values.data(), object, nullptr, 0), 0);
    return object;
  }
  template <class T>
  std::vector<T> contents(ImgObject object, std::size_t n) {
    // n has to cover the whole object, because Ipi605 isn't told how large the buffer is. It
    // counts values of T, so four boolean elements need one byte.
    std::vector<T> values(n);
    EXPECT_EQ(Ipi605(context, object, values.data(), nullptr, 0), 0);
    return values;
  }
};

std::string numpyList(const std::string& program) {
  // The program stands inside double quotes of a shell command, so it must contain no double
  // quote, dollar sign or backquote. That is why the Python snippets use single quotes.
  return runCommand("/usr/bin/python3 -c \"import numpy as np\n" + program + "\"");
}

template <class T>
std::string joined(const std::vector<T>& values) {
  std::ostringstream text;
  // Nine significant digits are enough to bring any float back exactly when Python parses the
  // text.
  text.precision(9);
  // The unary plus turns an 8-bit value into an int; without it the stream would print a character
  // instead of a number.
  for (std::size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << +values[i];
  return text.str();
}

// The numpy expression of what each destination type makes of x.
std::string numpyConversion(std::intptr_t from, std::intptr_t to) {
  // A set bit becomes the largest value of the destination, 255 or 32767, instead of 1. Other
  // sources are not scaled.
  const std::string scale = from == IPI_BOOLEAN ? (to == IPI_NONNEGATIVE ? "*255" : "*32767") : "";
  switch (to) {
    case IPI_BOOLEAN:
      // Any nonzero value gives a set bit, and packbits puts the first element into the highest
      // bit of the byte.
      return "np.packbits(x != 0).tobytes().hex()";
    case IPI_NONNEGATIVE:
      // The fraction is cut off towards zero, then the range is limited: 300.5 becomes 300 and
      // then 255, and -2.5 becomes -2 and then 0.
      return "' '.join(str(int(v)) for v in np.clip(np.trunc(x" + scale + "), 0, 255))";
    default:
      return "' '.join(str(int(v)) for v in np.clip(np.trunc(x" + scale + "), -32768, 32767))";
  }
}

TEST_F(CopyTest, ConversionTableMatchesNumpy) {
  // A fixed seed gives the same values in every run, so a mismatch can be repeated.
  std::mt19937 random(611);
  // A multiple of 8, so the boolean images fill whole bytes and no padding bits enter the
  // comparison.
  const int n = 64;
  const std::intptr_t pairs[][2] = {{153, 18},  {153, 174}, {174, 18}, {174, 153}, {161, 18},
                                    {161, 153}, {161, 174}, {18, 153}, {18, 174}};
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(std::to_string(from) + " > " + std::to_string(to));
    std::vector<std::uint8_t> bytes(n);
    std::vector<std::int16_t> shorts(n);
    std::vector<float> reals(n);
    std::vector<int> bits(n);
    for (int i = 0; i < n; ++i) {
      // About a quarter of the values are forced to zero, as random numbers alone would seldom
      // give a clear bit in the boolean destination.
      bytes[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
      shorts[i] = static_cast<std::int16_t>(random() % 4 == 0 ? 0 : random());
      // Gives halves from -50000 to 50000, which cover both truncation and the limits of 16 bits.
      // For example, a remainder of 150001 becomes 50001, then 25000.5, and must arrive as 25000.
      reals[i] = random() % 4 == 0 ? 0.0f : std::ldexp(static_cast<float>(random() % 200001) - 100000.0f, -1);
      bits[i] = static_cast<int>(random() & 1);
    }
    ImgObject source;
    std::string values;
    if (from == IPI_NONNEGATIVE) {
      source = filled(from, bytes);
      values = joined(bytes);
    } else if (from == IPI_SIGNED) {
      source = filled(from, shorts);
      values = joined(shorts);
    } else if (from == IPI_REAL) {
      source = filled(from, reals);
      values = joined(reals);
    } else {
      std::vector<std::uint8_t> packed(n / 8);
      // The first element goes to the highest bit: element 10 lands in byte 1, shifted left by 5.
      for (int i = 0; i < n; ++i) packed[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
      source = image(from, n);
      ASSERT_EQ(Ipi609(context, packed.data(), source, nullptr, 0), 0);
      values = joined(bits);
    }
    ImgObject destination = image(to, n);
    ASSERT_EQ(Ipi601(context, source, destination), 0);
    // The reals get the same 32-bit type as in the image, while float64 holds the integers and the
    // scaled bits exactly.
    const std::string dtype = from == IPI_REAL ? "np.float32" : "np.float64";
    const std::string expected = numpyList("x = np.array([" + values + "], dtype=" + dtype + ")\nprint(" +
                                           numpyConversion(from, to) + ", end='')");
    // Empty output would mean that the Python program printed nothing, so there would be no
    // expected values to compare with.
    ASSERT_FALSE(expected.empty());
    std::string actual;
    if (to == IPI_BOOLEAN) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(get(destination, "workSpace"));
      static const char* digits = "0123456789abcdef";
      // Writes the high half of each byte first in lower-case digits, which is the form hex()
      // gives on the numpy side.
      for (int i = 0; i < n / 8; ++i) actual += std::string{digits[data[i] >> 4], digits[data[i] & 15]};
    } else if (to == IPI_NONNEGATIVE) {
      for (std::uint8_t v : contents<std::uint8_t>(destination, n))
        actual += (actual.empty() ? "" : " ") + std::to_string(v);
    } else {
      for (std::int16_t v : contents<std::int16_t>(destination, n))
        actual += (actual.empty() ? "" : " ") + std::to_string(v);
    }
    EXPECT_EQ(actual, expected);
  }
}

TEST_F(CopyTest, EdgeValuesOfTheTable) {
  // As bytes, -5 is limited to 0 and 300 to 255. As bits, every value but the 0 is set, negative
  // ones included.
  ImgObject shorts = filled<std::int16_t>(IPI_SIGNED, {-5, 0, 300, 200});
  ImgObject bytes = image(IPI_NONNEGATIVE, 4);
  ASSERT_EQ(Ipi601(context, shorts, bytes), 0);
  EXPECT_EQ(contents<std::uint8_t>(bytes, 4), (std::vector<std::uint8_t>{0, 0, 255, 200}));
  ImgObject bits = image(IPI_BOOLEAN, 4);
  ASSERT_EQ(Ipi601(context, shorts, bits), 0);
  // Four elements fill only the upper half of the byte, so the rest is masked off: 1011 there is
  // 0xB0.
  EXPECT_EQ(contents<std::uint8_t>(bits, 1)[0] & 0xF0, 0xB0) << "set, clear, set, set";

  // NaN is tested here and not against numpy, because Python's int() raises an error for it. The
  // copy turns it into 0.
  ImgObject reals = filled<float>(IPI_REAL, {2.9f, -2.9f, 40000.0f, NAN});
  ImgObject signedValues = image(IPI_SIGNED, 4);
  ASSERT_EQ(Ipi601(context, reals, signedValues), 0);
  EXPECT_EQ(contents<std::int16_t>(signedValues, 4), (std::vector<std::int16_t>{2, -2, 32767, 0}));

  // Set bits come back as 255, not as the original numbers, and converting them to bits again
  // gives the same pattern.
  ImgObject back = image(IPI_NONNEGATIVE, 4);
  ASSERT_EQ(Ipi601(context, bits, back), 0);
  EXPECT_EQ(contents<std::uint8_t>(back, 4), (std::vector<std::uint8_t>{255, 0, 255, 255}));
  ImgObject again = image(IPI_BOOLEAN, 4);
  ASSERT_EQ(Ipi601(context, back, again), 0);
  EXPECT_EQ(contents<std::uint8_t>(again, 1)[0] & 0xF0, 0xB0);
}

TEST_F(CopyTest, SixteenBitCopiesSwapBetweenByteOrders) {
  ImgObject source = filled<std::int16_t>(IPI_SIGNED, {0x0102, -2});
  // The unmasked pass has to come first, since the masked one leaves roiState on in the context.
  for (bool masked : {false, true}) {
    ImgObject destination = image(IPI_SIGNED, 2);
    ASSERT_EQ(set(destination, "byteOrder", IPI_LSB_FIRST), 0);
    if (masked) {  // element by element instead of one run
      ImgObject mask = Ipi000j(context, nullptr, destination, nullptr, 0);
      ASSERT_EQ(set(mask, "repository", IPI_LIBRARY_MEMORY), 0);
      ASSERT_EQ(Ipi609(context, "\1\1", mask, nullptr, 0), 0);
      ASSERT_EQ(set(destination, "roi", reinterpret_cast<std::intptr_t>(mask)), 0);
      // Without this switch the mask would be ignored and the second pass would repeat the first.
      ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    }
    ASSERT_EQ(Ipi601(context, source, destination), 0);
    // The work space is read directly to see the bytes as they are stored: 0x0102 becomes 0x0201,
    // and -2, which is 0xFFFE, becomes 0xFEFF.
    const auto* data = reinterpret_cast<const std::int16_t*>(get(destination, "workSpace"));
    EXPECT_EQ(data[0], 0x0201);
    EXPECT_EQ(static_cast<std::uint16_t>(data[1]), 0xFEFFu);
  }
}

TEST_F(CopyTest, RefusedPairsLeaveTheDestinationUntouched) {
  ImgObject words = filled<std::uint32_t>(IPI_INTEGER32, {7, 8});
  ImgObject bytes = filled<std::uint8_t>(IPI_NONNEGATIVE, {1, 2});
  EXPECT_EQ(Ipi601(context, words, bytes), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(Ipi601(context, bytes, words), IPI_MISMATCH_DATA_TYPE);
  // Checked after refusals in both directions, so the bytes prove that the type test comes before
  // any writing.
  EXPECT_EQ(contents<std::uint8_t>(bytes, 2), (std::vector<std::uint8_t>{1, 2}));
  ImgObject complex = image(IPI_COMPLEX, 2);
  EXPECT_EQ(Ipi601(context, complex, bytes), IPI_MISMATCH_DATA_TYPE);
  // A source that is no object at all is reported as a data type mismatch here, not as an invalid
  // instance.
  EXPECT_EQ(Ipi601(context, reinterpret_cast<ImgObject>(12345), bytes), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(Ipi601(nullptr, bytes, bytes), IPI_INVALID_HANDLE);
}

TEST_F(CopyTest, PlacementByMatchPointsAndMasks) {
  ImgObject source = filled<std::uint8_t>(IPI_NONNEGATIVE, {1, 2, 3, 4, 5});
  ImgObject destination = filled<std::uint8_t>(IPI_NONNEGATIVE, {9, 9, 9, 9, 9});
  ASSERT_EQ(set(destination, "xMatchPoint", 2), 0);
  ASSERT_EQ(Ipi601(context, source, destination), 0);
  EXPECT_EQ(contents<std::uint8_t>(destination, 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}))
      << "match points without matchPointState: aligned at the origins";
  ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
  // \11 is an octal escape for the value 9, so this fills the five elements with nines again.
  ASSERT_EQ(Ipi609(context, "\11\11\11\11\11", destination, nullptr, 0), 0);
  ASSERT_EQ(Ipi601(context, source, destination), 0);
  // Match points are laid over each other: element 0 of the source lands on element 2 of the
  // destination, and the 4 and 5 that would fall past the end are dropped.
  EXPECT_EQ(contents<std::uint8_t>(destination, 5), (std::vector<std::uint8_t>{9, 9, 1, 2, 3}));
  // 7 lies beyond the width of 5, and a copy without any overlap counts as a success.
  ASSERT_EQ(set(destination, "xMatchPoint", 7), 0);  // no overlap: nothing written
  ASSERT_EQ(Ipi609(context, "\11\11\11\11\11", destination, nullptr, 0), 0);
  ASSERT_EQ(Ipi601(context, source, destination), 0);
  EXPECT_EQ(contents<std::uint8_t>(destination, 5), (std::vector<std::uint8_t>{9, 9, 9, 9, 9}));
  ASSERT_EQ(set(destination, "xMatchPoint", 0), 0);

  // Masks: on the destination, then on the source; ignored while roiState is
  // off. (The resets and reads run with roiState off: the caller-memory
  // copies honour the masks too.)
  auto copyOverNines = [&]() {
    EXPECT_EQ(Ipi008a(context, "roiState", 0), 0);
    EXPECT_EQ(Ipi609(context, "\11\11\11\11\11", destination, nullptr, 0), 0);
    EXPECT_EQ(Ipi008a(context, "roiState", 1), 0);
    EXPECT_EQ(Ipi601(context, source, destination), 0);
    EXPECT_EQ(Ipi008a(context, "roiState", 0), 0);
    // Leaves roiState off on return, so a later step that needs masks must switch it on again.
    return contents<std::uint8_t>(destination, 5);
  };
  ImgObject destinationMask = filled<std::uint8_t>(IPI_NONNEGATIVE, {1, 0, 1, 0, 1});
  ImgObject sourceMask = filled<std::uint8_t>(IPI_NONNEGATIVE, {0, 0, 1, 1, 1});
  ASSERT_EQ(set(destination, "roi", reinterpret_cast<std::intptr_t>(destinationMask)), 0);
  ASSERT_EQ(Ipi601(context, source, destination), 0);
  EXPECT_EQ(contents<std::uint8_t>(destination, 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5})) << "roiState off";
  // The destination mask lets elements 0, 2 and 4 through, and the others keep their 9.
  EXPECT_EQ(copyOverNines(), (std::vector<std::uint8_t>{1, 9, 3, 9, 5}));
  ASSERT_EQ(set(source, "roi", reinterpret_cast<std::intptr_t>(sourceMask)), 0);
  // With both masks an element is copied only where both are nonzero: 1 0 1 0 1 and 0 0 1 1 1
  // leave positions 2 and 4.
  EXPECT_EQ(copyOverNines(), (std::vector<std::uint8_t>{9, 9, 3, 9, 5}));
  ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
  ImgObject small = filled<std::uint8_t>(IPI_NONNEGATIVE, {1, 1});
  ASSERT_EQ(set(source, "roi", reinterpret_cast<std::intptr_t>(small)), 0);
  EXPECT_EQ(Ipi601(context, source, destination), IPI_INSUFFICIENT_SIZE) << "a mask smaller than its object";
}

TEST_F(CopyTest, ObjectOfAnotherContextLeavesNothingOpen) {
  ImgContext other = Ipi004(nullptr);
  const ImgAttr pairs[] = {{"xDimension", 4}};
  ImgObject foreign = Ipi000b(other, nullptr, nullptr, pairs, 1);
  ImgObject fileImage = Ipi000b(context, nullptr, nullptr, pairs, 1);  // its views take work-space blocks
  // The destination belongs to the other context, and a handle is valid only in the context that
  // created it.
  EXPECT_EQ(Ipi601(context, fileImage, foreign), IPI_INVALID_INSTANCE);
  // Every slot must be null again, so the failed call has released the blocks it took for the
  // source.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr) << i;
  EXPECT_EQ(Ipi001(other), 0);
}

TEST_F(CopyTest, PlanesArePlacedAndTheStateRestored) {
  std::vector<std::uint8_t> plane(100, 7);
  ImgObject source = image(IPI_NONNEGATIVE, 10, 10);
  ASSERT_EQ(Ipi609(context, plane.data(), source, nullptr, 0), 0);
  ImgObject destination = image(IPI_NONNEGATIVE, 10, 10, 3);
  const ImgAttr points[] = {{"xMatchPoint", 4}, {"yMatchPoint", 5}, {"bMatchPoint", 2}};
  // The count 2 leaves bMatchPoint out for the source, which is why it is expected to be 0 there
  // further down.
  ASSERT_EQ(Ipi006(context, source, points, 2), 0);
  ASSERT_EQ(Ipi006(context, destination, points, 3), 0);
  // The last argument picks band 1. The match points 4 and 5 must not shift the plane, so Ipi600
  // has to set its own for the copy and put the caller's back afterwards.
  ASSERT_EQ(Ipi600(context, source, destination, 0, 0, 1), 0);
  const std::vector<std::uint8_t> bands = contents<std::uint8_t>(destination, 300);
  // A band has 100 elements, so only positions 100 to 199 may hold the 7.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(bands[i], i / 100 == 1 ? 7 : 0) << i;
  EXPECT_EQ(Ipi007a(context, "matchPointState"), 0);
  for (ImgObject object : {source, destination}) {
    EXPECT_EQ(get(object, "xMatchPoint"), 4);
    EXPECT_EQ(get(object, "yMatchPoint"), 5);
    EXPECT_EQ(get(object, "bMatchPoint"), object == destination ? 2 : 0);
    EXPECT_EQ(get(object, "zMatchPoint"), 0);
  }
  // Ipi603 takes band 1 out into a plane; an injected failure still restores everything.
  ImgObject out = image(IPI_NONNEGATIVE, 10, 10);
  ASSERT_EQ(Ipi603(context, destination, out, 0, 0, 1), 0);
  EXPECT_EQ(contents<std::uint8_t>(out, 100), plane);
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  // The copy fails after it has been asked to change the placement; the match points and
  // matchPointState must be back at their old values on this path too.
  EXPECT_EQ(Ipi600(context, source, destination, 0, 0, 2), IPI_SYSTEM_ERROR);
  ZunTestClearFailures();
  EXPECT_EQ(Ipi007a(context, "matchPointState"), 0);
  EXPECT_EQ(get(destination, "bMatchPoint"), 2);
  EXPECT_EQ(get(source, "xMatchPoint"), 4);
}

TEST_F(CopyTest, CallerMemoryRoundTrip) {
  const std::uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The only image here with the file repository; loading and reading it take the same calls as
  // library memory.
  ImgObject image4x2 = image(IPI_NONNEGATIVE, 4, 2, 1, IPI_FILE);
  ASSERT_EQ(Ipi609(context, rows, image4x2, nullptr, 0), 0);
  std::uint8_t buffer[8] = {};
  ASSERT_EQ(Ipi605(context, image4x2, buffer, nullptr, 0), 0);
  EXPECT_EQ(std::memcmp(buffer, rows, 8), 0);
  std::uint8_t column[2] = {};
  // These pairs narrow the copy to one column. The caller's rows then hold one element each and
  // follow each other directly, so the 5 that begins the second row arrives at column[1].
  const ImgAttr narrow[] = {{"xDimension", 1}};
  ASSERT_EQ(Ipi605(context, image4x2, column, narrow, 1), 0);
  EXPECT_EQ(column[0], 1);
  EXPECT_EQ(column[1], 5);
}

TEST_F(ContextTest, TuplesHoldTheirValues) {
  ImgObject five = Ipi000p(context, 1, 2, 3, 4, 5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(get(five, "entries"), 5);
  std::int32_t r[5] = {};
  ASSERT_EQ(Ipi000q(context, five, &r[0], &r[1], &r[2], &r[3], &r[4]), 0);
  EXPECT_EQ(std::vector<std::int32_t>(r, r + 5), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  std::int32_t two[2] = {};
  // The array forms handle at most four values, so a tuple of five can only be read through
  // Ipi000q, even when just two are asked for.
  EXPECT_EQ(Ipi000q2(context, five, two, 2), IPI_OUT_OF_RANGE) << "five entries do not fit four words";

  const std::int32_t values[] = {10, 20, 30, 40, 50};
  EXPECT_NE(Ipi000p2(context, values, 4), nullptr);
  // Four values are accepted and five are refused with null, although the array holds enough of
  // them.
  EXPECT_EQ(Ipi000p2(context, values, 5), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_OUT_OF_RANGE);
  ImgObject three = Ipi000p2(context, values, 3);
  // Asking for fewer values than the tuple has is allowed and gives the first ones.
  ASSERT_EQ(Ipi000q2(context, three, two, 2), 0);
  EXPECT_EQ(two[0], 10);
  EXPECT_EQ(two[1], 20);
  EXPECT_EQ(Ipi000q2(context, three, two, 5), IPI_OUT_OF_RANGE);
  const float reals[] = {1.5f, 2.5f};
  ImgObject realTuple = Ipi000o(context, reals, 2, IPI_REAL);
  ASSERT_NE(realTuple, nullptr);
  EXPECT_EQ(get(realTuple, "dataType"), IPI_REAL);
}

}  // namespace
