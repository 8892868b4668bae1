// Quarter turns and flips (Ipi108) against numpy's rot90, flip and
// transpose; the complement (Ipi130) and the lookup table (Ipi120).
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interchange_support.h"

namespace ipi_test {
namespace {

constexpr std::int32_t kTypes[] = {1, 117, 208, 2, 3, 213, 132};

// True for the types that swap width and height, so that a w x h source needs an h x w destination
// to hold the whole result.
bool exchanges(std::int32_t type) { return type == 2 || type == 3 || type == 213 || type == 132; }

class TurnTest : public InterchangeTest {
 protected:
  // An image of one byte per sample given, or of bits packed in bitOrder.
  ImgObject image(std::int32_t w, std::int32_t h, ImgDataType type, std::int32_t bitOrder,
                  const std::vector<std::uint8_t>& samples) {
    // Precision follows from the type, 1 bit or 8. Both the image and the packing below use
    // bitOrder, so the same samples describe the same picture in either order.
    const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY},
                                  {"xDimension", w},
                                  {"yDimension", h},
                                  {"dataType", type},
                                  {"dataPrecision", type == IPI_BOOLEAN ? 1 : 8},
                                  {"bitOrder", bitOrder}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, attributes, 6);
    EXPECT_NE(object, nullptr);
    // An empty list creates the image without giving it data, for destinations the call under test
    // fills completely. Tests that check for untouched pixels must pass samples.
    if (samples.empty()) return object;
    std::vector<std::uint8_t> data = samples;
    if (type == IPI_BOOLEAN) {
      data.assign((samples.size() + 7) / 8, 0);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // Bits run on across lines without padding. Sample 9 goes to byte 1, as 0x02 with the
        // least significant bit first and as 0x40 with the most significant first.
        if (samples[i]) data[i / 8] |= bitOrder == IPI_LSB_FIRST ? 1 << (i % 8) : 0x80 >> (i % 8);
      }
    }
    EXPECT_EQ(Ipi609(context, data.data(), object, nullptr, 0), 0);
    return object;
  }
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same samples on any
  // platform. The standard distributions lack that guarantee, hence the plain remainder. A modulo
  // of 2 gives samples for boolean images.
  std::vector<std::uint8_t> randomSamples(std::size_t n, int modulo, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> samples(n);
    for (auto& s : samples) s = static_cast<std::uint8_t>(random() % modulo);
    return samples;
  }
};

TEST_F(TurnTest, SevenTypesEqualNumpyOnBothDataTypesAndBitOrders) {
  const std::int32_t w = 13, h = 7;  // boolean lines that do not start on a byte
  for (ImgDataType type : {IPI_NONNEGATIVE, IPI_BOOLEAN}) {
    const std::vector<std::uint8_t> samples = randomSamples(w * h, type == IPI_BOOLEAN ? 2 : 256, type);
    const std::string in = folder.file("turn_in");
    // The tool reads one byte per sample for both data types; packing is left to image(). One run
    // produces the results for the whole type list, each in a file ending in the type's number.
    writeBytes(in, samples);
    // Error output is merged in, so an empty string means the tool had nothing to complain about.
    // Fatal, since the loops below depend on its files.
    ASSERT_EQ(runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/turn_tool.py turn " + in + " 13 7 " +
                         folder.file("turn_out") + " 2>&1"),
              "");
    for (std::int32_t fromOrder : {IPI_MSB_FIRST, IPI_LSB_FIRST}) {
      for (std::int32_t toOrder : {IPI_MSB_FIRST, IPI_LSB_FIRST}) {
        ImgObject source = image(w, h, type, fromOrder, samples);
        for (std::int32_t t : kTypes) {
          const bool swap = exchanges(t);
          // The destination has exactly the size of the turned image, 7 x 13 for the exchanging
          // types. It gets no samples because each pixel is due to be written.
          ImgObject destination = image(swap ? h : w, swap ? w : h, type, toOrder, {});
          ASSERT_EQ(Ipi108(context, source, destination, t), 0) << t;
          // samplesOf gives one byte per sample, so one reference file serves all four
          // combinations of bit orders.
          EXPECT_EQ(samplesOf(destination), bytesOf(folder.file("turn_out." + std::to_string(t))))
              << "type " << t << " data type " << type << " orders " << fromOrder << " " << toOrder;
          Ipi002(context, destination);
        }
        Ipi002(context, source);
      }
    }
  }
}

TEST_F(TurnTest, TurnsUndoEachOther) {
  const std::vector<std::uint8_t> samples = randomSamples(5 * 3, 256, 7);
  ImgObject source = image(5, 3, IPI_NONNEGATIVE, IPI_MSB_FIRST, samples);
  ImgObject half = image(5, 3, IPI_NONNEGATIVE, IPI_MSB_FIRST, {});
  ImgObject back = image(5, 3, IPI_NONNEGATIVE, IPI_MSB_FIRST, {});
  // A quarter turn of 5 x 3 gives 3 x 5, so the intermediate image needs the sides exchanged; the
  // half turn keeps them.
  ImgObject quarter = image(3, 5, IPI_NONNEGATIVE, IPI_MSB_FIRST, {});
  ASSERT_EQ(Ipi108(context, source, half, 1), 0);
  ASSERT_EQ(Ipi108(context, half, back, 1), 0);
  EXPECT_EQ(samplesOf(back), samples);
  ASSERT_EQ(Ipi108(context, source, quarter, 2), 0);
  ASSERT_EQ(Ipi108(context, quarter, back, 3), 0);
  EXPECT_EQ(samplesOf(back), samples);
}

TEST_F(TurnTest, EdgeCases) {
  {  // 3 x 2 turned clockwise: p4 p1, p5 p2, p6 p3
    ImgObject source = image(3, 2, IPI_NONNEGATIVE, IPI_MSB_FIRST, {1, 2, 3, 4, 5, 6});
    ImgObject destination = image(2, 3, IPI_NONNEGATIVE, IPI_MSB_FIRST, {});
    ASSERT_EQ(Ipi108(context, source, destination, 2), 0);
    EXPECT_EQ(samplesOf(destination), (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
  }
  {  // a larger destination keeps what has no source; a smaller one takes its own pixels
    ImgObject source = image(2, 2, IPI_NONNEGATIVE, IPI_MSB_FIRST, {1, 2, 3, 4});
    ImgObject larger = image(3, 3, IPI_NONNEGATIVE, IPI_MSB_FIRST, std::vector<std::uint8_t>(9, 9));
    ASSERT_EQ(Ipi108(context, source, larger, 2), 0);
    // The turned 2 x 2 block, 3 1 over 4 2, sits in the top left corner, and the 9s around it are
    // the old contents.
    EXPECT_EQ(samplesOf(larger), (std::vector<std::uint8_t>{3, 1, 9, 4, 2, 9, 9, 9, 9}));
    ImgObject smaller = image(1, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {0});
    ASSERT_EQ(Ipi108(context, source, smaller, 1), 0);
    // The half turn is reckoned over the whole source and then cut to the destination. Its first
    // pixel is the source's last, 4; cutting the source first would have given 1.
    EXPECT_EQ(samplesOf(smaller), (std::vector<std::uint8_t>{4}));
  }
  {  // a source match point one greater: the mirror moves one column left
    ImgObject source = image(4, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {1, 2, 3, 4});
    ImgObject destination = image(4, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {9, 9, 9, 9});
    // The full mirror is 4 3 2 1. Moved one column left, the 4 falls outside, 3 2 1 remain, and
    // the last column has no source and keeps its 9.
    ASSERT_EQ(set(source, "xMatchPoint", 1), 0);
    ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
    ASSERT_EQ(Ipi108(context, source, destination, 117), 0);
    EXPECT_EQ(samplesOf(destination), (std::vector<std::uint8_t>{3, 2, 1, 9}));
    // The context is shared by the whole test, so a state switched on for one block has to be
    // switched off again or it would shift the results of the blocks after it.
    ASSERT_EQ(Ipi008a(context, "matchPointState", 0), 0);
  }
  for (std::int32_t t : {117, 213}) {  // a source mask on the right half
    // Samples stay below 200 while the destination is filled with 255, so a pixel that was left
    // alone cannot be mistaken for a copied one.
    ImgObject source = image(4, 4, IPI_NONNEGATIVE, IPI_MSB_FIRST, randomSamples(16, 200, 3));
    ImgObject mask = image(4, 4, IPI_NONNEGATIVE, IPI_MSB_FIRST, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1});
    ASSERT_EQ(set(source, "roi", address(mask)), 0);
    ImgObject destination = image(4, 4, IPI_NONNEGATIVE, IPI_MSB_FIRST, std::vector<std::uint8_t>(16, 255));
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    ASSERT_EQ(Ipi108(context, source, destination, t), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    const std::vector<std::uint8_t> from = samplesOf(source), to = samplesOf(destination);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const int column = t == 117 ? 3 - x : y, line = t == 117 ? y : x;
        // The mask is judged at the source position, not at the destination. So type 117 writes
        // the left half of the destination and type 213 its lower two lines.
        const bool admitted = column >= 2;
        EXPECT_EQ(to[y * 4 + x], admitted ? from[line * 4 + column] : 255) << t << " " << x << "," << y;
      }
    }
  }
  {  // an 8-bit source into a boolean destination: 10, the destination unchanged
    ImgObject source = image(8, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, std::vector<std::uint8_t>(8, 1));
    ImgObject destination = image(8, 1, IPI_BOOLEAN, IPI_MSB_FIRST, {0, 1, 0, 1, 0, 1, 0, 1});
    EXPECT_EQ(Ipi108(context, source, destination, 2), IPI_MISMATCH_DATA_TYPE);
    // The mismatch is recorded in the context as well as returned, unlike the unknown type in the
    // next block.
    EXPECT_EQ(Ipi003b(context), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(samplesOf(destination), (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 1, 0, 1}));
  }
  {  // an unknown type does nothing and records nothing
    ImgObject source = image(2, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {1, 2});
    ImgObject destination = image(2, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {7, 7});
    // The earlier mismatch may still be on record here, so the test compares with the value before
    // the call and not with 0.
    const int before = Ipi003b(context);
    EXPECT_EQ(Ipi108(context, source, destination, 0), IPI_NON_PERMISSIBLE_OPTION);
    EXPECT_EQ(Ipi003b(context), before);
    EXPECT_EQ(samplesOf(destination), (std::vector<std::uint8_t>{7, 7}));
  }
}

TEST_F(TurnTest, ComplementWritesExactlyTheRange) {
  // A boolean destination 11 wide whose match point places a 3-wide source
  // at columns 2 to 4 of line 1 (bits 13 to 15, inside one byte): the other
  // bits keep theirs.
  for (std::int32_t order : {IPI_MSB_FIRST, IPI_LSB_FIRST}) {
    ImgObject source = image(3, 1, IPI_BOOLEAN, order, {1, 0, 1});
    std::vector<std::uint8_t> before = randomSamples(22, 2, order);
    ImgObject destination = image(11, 2, IPI_BOOLEAN, order, before);
    const ImgAttr place[] = {{"xMatchPoint", 2}, {"yMatchPoint", 1}};
    ASSERT_EQ(Ipi006(context, destination, place, 2), 0);
    ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
    ASSERT_EQ(Ipi130(context, source, destination), 0);
    ASSERT_EQ(Ipi008a(context, "matchPointState", 0), 0);
    // The complement of the source 1, 0, 1. The other 19 samples keep their random values in the
    // expectation, so a write that touches a neighbouring bit fails the comparison.
    before[13] = 0;
    before[14] = 1;
    before[15] = 0;
    EXPECT_EQ(samplesOf(destination), before) << order;
  }
  // Twice restores the data, for both types; an 8-bit pixel becomes 255 - v.
  for (ImgDataType type : {IPI_BOOLEAN, IPI_NONNEGATIVE}) {
    // For the boolean type, 21 pixels take 3 bytes with 3 bits left over, and the 7-pixel lines
    // start inside bytes.
    const std::vector<std::uint8_t> samples = randomSamples(21, type == IPI_BOOLEAN ? 2 : 256, 11);
    ImgObject source = image(7, 3, type, IPI_MSB_FIRST, samples);
    ImgObject once = image(7, 3, type, IPI_MSB_FIRST, {}), twice = image(7, 3, type, IPI_MSB_FIRST, {});
    ASSERT_EQ(Ipi130(context, source, once), 0);
    ASSERT_EQ(Ipi130(context, once, twice), 0);
    const std::vector<std::uint8_t> inverted = samplesOf(once);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(inverted[i], type == IPI_BOOLEAN ? 1 - samples[i] : 255 - samples[i]);
    }
    EXPECT_EQ(samplesOf(twice), samples);
  }
  {  // no overlap: nothing written, 0; a boolean source with an 8-bit destination: 10
    ImgObject source = image(2, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {1, 2});
    ImgObject destination = image(2, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {7, 7});
    // Column 5 lies beyond a destination 2 pixels wide, so none of the source's pixels falls on
    // it. That counts as success, not as an error.
    ASSERT_EQ(set(destination, "xMatchPoint", 5), 0);
    ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
    EXPECT_EQ(Ipi130(context, source, destination), 0);
    // Switched off before the mismatch check: the destination still has its match point of 5, and
    // with the state on the two images would not overlap.
    ASSERT_EQ(Ipi008a(context, "matchPointState", 0), 0);
    EXPECT_EQ(samplesOf(destination), (std::vector<std::uint8_t>{7, 7}));
    ImgObject bits = image(2, 1, IPI_BOOLEAN, IPI_MSB_FIRST, {1, 0});
    EXPECT_EQ(Ipi130(context, bits, destination), IPI_MISMATCH_DATA_TYPE);
    EXPECT_EQ(samplesOf(destination), (std::vector<std::uint8_t>{7, 7}));
  }
}

TEST_F(TurnTest, LookupTable) {
  // Both ends of the range and the values around 128, where an index wrongly taken as a signed
  // byte would turn negative.
  const std::vector<std::uint8_t> samples = {0, 1, 127, 128, 254, 255};
  ImgObject source = image(6, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, samples);
  // Builds a one-band table by calling value for each index. Signed tables take 2 bytes an entry,
  // the others 1, so the byte buffer is sized by the type.
  auto table = [&](ImgDataType type, std::int32_t entries, auto value) {
    const ImgAttr attributes[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"entries", entries}, {"dataType", type}, {"bDimension", 1}};
    ImgObject lut = Ipi000e(context, nullptr, nullptr, attributes, 4);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(entries) * (type == IPI_SIGNED ? 2 : 1));
    for (std::int32_t v = 0; v < entries; ++v) {
      if (type == IPI_SIGNED) {
        const std::int16_t e = static_cast<std::int16_t>(value(v));
        // Copies the entry in the machine's own byte order, with no need for the byte buffer to be
        // aligned for 16-bit access.
        std::memcpy(data.data() + 2 * v, &e, 2);
      } else {
        data[v] = static_cast<std::uint8_t>(value(v));
      }
    }
    EXPECT_EQ(Ipi609(context, data.data(), lut, nullptr, 0), 0);
    return lut;
  };
  ImgObject identity = table(IPI_NONNEGATIVE, 256, [](int v) { return v; });
  ImgObject destination = image(6, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, {});
  ASSERT_EQ(Ipi120(context, source, destination, identity), 0);
  EXPECT_EQ(samplesOf(destination), samples);
  // The outer entries exceed 16 bits and wrap in the cast: index 0 gives 38400, stored as -27136.
  // The expectation further down uses the same cast, so it wraps alike; index 127 gives a plain
  // 300.
  ImgObject wide = table(IPI_SIGNED, 256, [](int v) { return -300 * (v - 128); });
  const ImgAttr signedImage[] = {{"repository", IPI_LIBRARY_MEMORY},
                                 {"xDimension", 6},
                                 {"yDimension", 1},
                                 {"dataType", IPI_SIGNED},
                                 {"dataPrecision", 16}};
  // A 16-bit signed destination to match the table's type; the source stays 8-bit, since its
  // pixels serve as indices.
  ImgObject words = Ipi000b(context, nullptr, nullptr, signedImage, 5);
  ASSERT_EQ(Ipi120(context, source, words, wide), 0);
  std::vector<std::int16_t> out(6);
  ASSERT_EQ(Ipi605(context, words, out.data(), nullptr, 0), 0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(out[i], static_cast<std::int16_t>(-300 * (samples[i] - 128)));
  }
  std::vector<std::uint8_t> kept = {9, 9, 9, 9, 9, 9};
  ImgObject untouched = image(6, 1, IPI_NONNEGATIVE, IPI_MSB_FIRST, kept);
  EXPECT_EQ(Ipi120(context, source, untouched, wide), IPI_MISMATCH_DATA_TYPE);  // 8-bit into 8-bit, 16-bit table
  // With 100 entries, the samples 127 and above have no entry. The call is refused although 0 and
  // 1 could have been looked up.
  ImgObject short_table = table(IPI_NONNEGATIVE, 100, [](int v) { return v; });
  EXPECT_EQ(Ipi120(context, source, untouched, short_table), IPI_OUT_OF_RANGE);
  // One comparison covers both refusals: neither the type mismatch nor the short table may have
  // changed a pixel.
  EXPECT_EQ(samplesOf(untouched), kept);
}

}  // namespace
}  // namespace ipi_test
