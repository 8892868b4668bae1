// The colour operators against numpy: matrix conversions (Ipi102),
// luminance (Ipi105), palette expansion (Ipi105a), CMY, CMYK and the hue
// space (Ipi103, Ipi104), on random images with and without masks and match
// points; the Parts' edge cases, file-held destinations and refusals.
#include <array>
#include <cmath>

#include "operator_support.h"

namespace ipi_ops {
namespace {

// Pairs of source and destination codes, each for one direction only. The reverse is not implied:
// 96 to 219 is listed but 219 to 96 is not, and the refusal test expects that one to be rejected.
constexpr std::int32_t kPairs[][2] = {
    {26, 27},   {26, 119}, {26, 121}, {26, 122},  {27, 26},  {27, 119}, {27, 121}, {27, 122}, {95, 219},
    {95, 220},  {95, 221}, {96, 219}, {96, 220},  {96, 221}, {119, 26}, {119, 27}, {121, 26}, {121, 27},
    {121, 122}, {122, 26}, {122, 27}, {122, 121}, {219, 95}, {220, 95}, {220, 96}, {221, 95}, {221, 96},
};

// Bytes per element. Boolean elements are packed as bits, so the 1 they would get here is not an
// element size; the callers in these tests pass 8-bit, 16-bit and real types only.
std::size_t widthOf(ImgDataType type) { return type == IPI_SIGNED ? 2 : type == IPI_REAL ? 4 : 1; }

// Here n counts elements, not bytes, and each generator is left to produce the storage for its
// type. Reals lie within -2 ... 2, which suits the old contents of a destination; real sources are
// replaced by hueSource.
Bytes randomElements(ImgDataType type, std::size_t n, unsigned seed) {
  if (type == IPI_SIGNED) return randomShorts(n, seed);
  if (type == IPI_REAL) return randomFloats(n, seed, -2, 2);
  if (type == IPI_BOOLEAN) return randomBits(n, seed);
  return randomBytes(n, seed);
}

// Hue-space planes of n elements: intensities 0 ... 1.2, hues over the
// circle, chroma 0 ... 0.9.
Bytes hueSource(std::size_t n, unsigned seed) {
  // One draw of 3 n values in 0 ... 1 fills all three planes: intensities from 0, hues from n,
  // chroma from 2 n. The loop then scales each plane to its own range.
  std::vector<float> values = valuesOf<float>(randomFloats(3 * n, seed, 0, 1));
  for (std::size_t i = 0; i < n; ++i) {
    // Going up to 1.2 takes some intensities past full scale, so the conversion back to integers
    // also has to clamp.
    values[i] *= 1.2f;
    // Centring on 0 gives hues from -pi to pi: a draw of 0.75 becomes half of pi.
    values[n + i] = static_cast<float>((values[n + i] - 0.5) * 2 * M_PI);
    values[2 * n + i] *= 0.9f;
  }
  return rawOf(values);
}

// Compares whole random frames with numpy. A test first describes all its cases, then runs the
// batch once, then calls the operator for each case and compares the bytes.
class ColourTest : public OperatorTest {
 protected:
  // A colour case: source bands taken, destination bands written; placed
  // (destination match point (2, 0), source (0, 1)) and masked when asked.
  FrameCase colourCase(const std::string& words, ImgDataType from, ImgDataType to, std::int32_t bandsIn,
                       std::int32_t bandsOut, bool placedAndMasked, unsigned seed) {
    FrameCase c;
    c.colour = true;
    // The band counts go into the text that describes the case, but not into the label, which is
    // only for failure messages.
    c.words = words + " bands=" + std::to_string(bandsIn) + " outbands=" + std::to_string(bandsOut);
    c.label = words + (placedAndMasked ? " placed, masked" : "");
    c.sourceType = from;
    c.destinationType = to;
    c.sourceExtents[0] = Extents{9, 6, 1, 1, bandsIn};
    // The placed destination is 8 by 7 against a 9 by 6 source, so with these match points 6 by 5
    // elements overlap and the rest of both frames lies outside.
    c.destinationExtents = placedAndMasked ? Extents{8, 7, 1, 1, bandsOut} : Extents{9, 6, 1, 1, bandsOut};
    c.source[0] = randomElements(from, c.sourceExtents[0].elements(), seed);
    // The destination starts with random contents, so an element that should have been left alone
    // shows up if it is written. The seeds run from seed to seed + 3, which is why callers step by
    // 4.
    c.destination = randomElements(to, c.destinationExtents.elements(), seed + 1);
    if (placedAndMasked) {
      c.sourcePoint[0][1] = 1;
      c.destinationPoint[0] = 2;
      c.sourceMask[0] = randomBytes(c.sourceExtents[0].elements(), seed + 2, 4);
      c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 3, 4);
    }
    return c;
  }
};

TEST_F(ColourTest, MatrixConversionsEqualNumpy) {
  Batch batch(folder);
  std::vector<FrameCase> cases;
  std::vector<std::array<std::int32_t, 2>> spaces;
  unsigned seed = 10;
  const ImgDataType typePairs[][2] = {
      {IPI_NONNEGATIVE, IPI_NONNEGATIVE}, {IPI_NONNEGATIVE, IPI_SIGNED}, {IPI_SIGNED, IPI_NONNEGATIVE}};
  for (const auto& pair : kPairs) {
    for (const auto& types : typePairs) {
      for (bool placed : {false, true}) {
        // Only the unplaced form is run into 16 bits, so each pair of codes gives five cases
        // rather than six, 135 in all.
        if (placed && types[1] == IPI_SIGNED) continue;
        const std::string words = "matrix from=" + std::to_string(pair[0]) + " to=" + std::to_string(pair[1]) +
                                  " outtype=" + dtypeOf(types[1]);
        cases.push_back(colourCase(words, types[0], types[1], 3, 3, placed, seed += 4));
        // Runs parallel to cases, entry for entry, so both must be pushed together. The loop below
        // picks the codes by the same index.
        spaces.push_back({pair[0], pair[1]});
        describe(batch, cases.back());
      }
    }
  }
  batch.run();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FrameCase& c = cases[i];
    const std::int32_t from = spaces[i][0], to = spaces[i][1];
    // Ipi102 takes no codes as arguments, so the callback sets them on the objects that run has
    // made, just before the call.
    const Bytes got = run(c, [&](ImgObject* s, ImgObject d) {
      set(s[0], "colourSpace", from);
      set(d, "colourSpace", to);
      return Ipi102(context, s[0], d);
    });
    EXPECT_EQ(got, batch.expected(c.index)) << c.label;
  }
}

TEST_F(ColourTest, LuminanceAndPaletteEqualNumpy) {
  Batch batch(folder);
  std::vector<FrameCase> luminance, palettes;
  unsigned seed = 500;
  for (std::int32_t space = 118; space <= 122; ++space) {
    for (bool placed : {false, true}) {
      luminance.push_back(colourCase("luminance space=" + std::to_string(space), IPI_NONNEGATIVE, IPI_NONNEGATIVE, 3, 1,
                                     placed, seed += 4));
      describe(batch, luminance.back());
    }
  }
  // Palettes of three components of 256 (or 2) entries, and one longer.
  struct PaletteCase {
    ImgDataType index;
    std::int32_t entries, bitOrder;
    Bytes table;
  };
  std::vector<PaletteCase> tables;
  for (ImgDataType index : {IPI_NONNEGATIVE, IPI_BOOLEAN}) {
    // A boolean index needs 2 entries and a byte index 256. The 300-entry palettes have a longer
    // component than either index can reach, so an operator that assumes a fixed distance between
    // components picks wrong values.
    for (std::int32_t entries : {index == IPI_BOOLEAN ? 2 : 256, 300}) {
      for (bool placed : {false, true}) {
        const Bytes table = randomBytes(3 * entries, seed += 4);
        FrameCase c =
            colourCase("palette entries=" + std::to_string(entries), index, IPI_NONNEGATIVE, 1, 3, placed, seed += 4);
        // The palette becomes part of the words, so this has to be done before the case is
        // described.
        c.words += " palette=" + batch.array(table, "u1", std::to_string(3 * entries));
        c.bitOrder = placed ? IPI_MSB_FIRST : IPI_LSB_FIRST;  // the index bits in either order
        // The index bits are packed in the same order as the one declared for the image. If the
        // two differed, the operator would read other indexes than numpy.
        c.packMsbFirst = placed;
        palettes.push_back(c);
        // The palette bytes are kept beside the case under the same index, because the image is
        // built from them only after the batch has run.
        tables.push_back({index, entries, c.bitOrder, table});
        describe(batch, palettes.back());
      }
    }
  }
  batch.run();
  for (const FrameCase& c : luminance) {
    // The code is read back from the words: in "luminance space=118 bands=3 outbands=1" the number
    // starts six characters after "space=" and stoi stops at the blank.
    const std::int32_t space = std::stoi(c.words.substr(c.words.find("space=") + 6));
    const Bytes got = run(c, [&](ImgObject* s, ImgObject d) {
      set(s[0], "colourSpace", space);
      return Ipi105(context, s[0], d);
    });
    EXPECT_EQ(got, batch.expected(c.index)) << c.label;
  }
  for (std::size_t i = 0; i < palettes.size(); ++i) {
    const FrameCase& c = palettes[i];
    // A palette is an image with one row per component, as wide as it has entries.
    const Extents lines{tables[i].entries, 3};
    ImgObject palette = image(IPI_NONNEGATIVE, lines, tables[i].table);
    const Bytes got = run(c, [&](ImgObject* s, ImgObject d) { return Ipi105a(context, s[0], d, palette); });
    EXPECT_EQ(got, batch.expected(c.index)) << c.label << " bit order " << c.bitOrder;
  }
}

TEST_F(ColourTest, PrintingAndHueSpacesEqualNumpy) {
  Batch batch(folder);
  struct Conversion {
    FrameCase c;
    std::int32_t from, to;
    double fraction;
  };
  std::vector<Conversion> conversions;
  unsigned seed = 900;
  auto add = [&](const std::string& words, std::int32_t from, std::int32_t to, ImgDataType in, ImgDataType out,
                 int bandsIn, int bandsOut, double fraction = 0) {
    for (bool placed : {false, true}) {
      FrameCase c = colourCase(words, in, out, bandsIn, bandsOut, placed, seed += 4);
      // Plain random reals would not be sensible hue-space values, so they are replaced before the
      // case is described. The extents count all three bands, hence the division by 3 to get
      // elements per plane.
      if (in == IPI_REAL) c.source[0] = hueSource(c.sourceExtents[0].elements() / 3, seed += 4);
      conversions.push_back({c, from, to, fraction});
      describe(batch, conversions.back().c);
    }
  };
  add("cmy", 214, 32, IPI_NONNEGATIVE, IPI_NONNEGATIVE, 3, 3);
  add("cmy", 32, 214, IPI_NONNEGATIVE, IPI_NONNEGATIVE, 3, 3);
  // The fraction is tried inside 0 ... 1 and far outside it, where the product with a byte value
  // fits no integer type and the operator has to clamp.
  for (double fraction : {0.0, 0.3, 0.5, 1.0, 1e300, -1e300}) {
    char words[64];
    std::snprintf(words, sizeof words, "cmyk fraction=%.17g", fraction);
    add(words, 214, 33, IPI_NONNEGATIVE, IPI_NONNEGATIVE, 3, 4, fraction);
  }
  add("fromcmyk", 33, 214, IPI_NONNEGATIVE, IPI_NONNEGATIVE, 4, 3);
  add("tohue", 214, 103, IPI_NONNEGATIVE, IPI_REAL, 3, 3);
  add("tohue", 214, 103, IPI_SIGNED, IPI_REAL, 3, 3);
  for (ImgDataType out : {IPI_NONNEGATIVE, IPI_SIGNED}) {
    add(std::string("fromhue outtype=") + dtypeOf(out), 103, 214, IPI_REAL, out, 3, 3);
  }
  batch.run();
  for (const Conversion& v : conversions) {
    const Bytes got = run(v.c, [&](ImgObject* s, ImgObject d) {
      set(s[0], "colourSpace", v.from);
      set(d, "colourSpace", v.to);
      // Code 103 on either side selects Ipi104, and the other conversions go to Ipi103. The
      // fraction is 0 for all of them except the conversions to 33.
      return v.from == 103 || v.to == 103 ? Ipi104(context, s[0], d) : Ipi103(context, s[0], d, v.fraction);
    });
    const Bytes expected = batch.expected(v.c.index);
    // Integer results must match numpy byte for byte; only real results are allowed a rounding
    // difference.
    if (v.c.destinationType != IPI_REAL) {
      EXPECT_EQ(got, expected) << v.c.label;
      continue;
    }
    const std::vector<float> a = valuesOf<float>(got), b = valuesOf<float>(expected);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      // The tolerance is absolute up to a magnitude of 1 and relative above it: 1e-6 for an
      // expected 0.5, 3e-6 for an expected 3.
      ASSERT_NEAR(a[i], b[i], 1e-6 * std::max(1.0f, std::fabs(b[i]))) << v.c.label << " element " << i;
    }
  }
}

// One colour of three (or four) bands through an operator: its bands after.
class ColourEdgeTest : public OperatorTest {
 protected:
  // Builds the source and a fresh one-element destination, tags both with their codes and returns
  // the destination's bytes. The operator is passed in as a callable, so all the edge tables can
  // share this.
  template <class Call>
  Bytes convert(std::int32_t from, std::int32_t to, const Bytes& colour, ImgDataType in, ImgDataType out,
                std::int32_t bandsOut, Call call) {
    ImgObject source = colour_(from, in, colour);
    ImgObject destination = image(out, Extents{1, 1, 1, 1, bandsOut}, {});
    set(destination, "colourSpace", to);
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning Bytes cannot do.
    EXPECT_EQ(call(source, destination), 0) << from << " -> " << to;
    return dataOf(destination);
  }
  ImgObject colour_(std::int32_t space, ImgDataType type, const Bytes& data) {
    // The number of bands follows from the data: 12 bytes of reals are three bands, four bytes of
    // 8-bit data are four. Data of the wrong length therefore changes the band count.
    const auto bands = static_cast<std::int32_t>(data.size() / widthOf(type));
    return colour(space, Extents{1, 1, 1, 1, bands}, data, type);
  }
};

TEST_F(ColourEdgeTest, MatrixAndLuminanceCases) {
  struct Case {
    std::int32_t from, to;
    Bytes colour;
    ImgDataType out;
    Bytes expected;
  };
  // The first and last rows convert the same red. The middle value -43 is stored as 256 - 43 = 213
  // in a byte, but stays -43 in 16 bits.
  const Case cases[] = {
      {95, 219, {255, 0, 0}, IPI_NONNEGATIVE, {76, 213, 128}},  // Cb -43 in two's complement, Cr 127.5 away from 0
      {27, 26, {100, 100, 100}, IPI_NONNEGATIVE, {67, 100, 150}},
      {95, 219, {255, 0, 0}, IPI_SIGNED, rawOf<std::int16_t>({76, -43, 128})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.from, c.to, c.colour, IPI_NONNEGATIVE, c.out, 3,
                      [&](ImgObject s, ImgObject d) { return Ipi102(context, s, d); }),
              c.expected)
        << c.from << " -> " << c.to;
  }
  struct Luminance {
    std::int32_t space;
    Bytes colour;
    std::uint8_t expected;
  };
  const Luminance luminance[] = {{121, {255, 255, 255}, 255}, {121, {255, 0, 0}, 76}, {118, {0, 0, 0}, 0}};
  for (const Luminance& c : luminance) {
    // The destination has a single band, and its code is simply set to 0.
    EXPECT_EQ(convert(c.space, 0, c.colour, IPI_NONNEGATIVE, IPI_NONNEGATIVE, 1,
                      [&](ImgObject s, ImgObject d) { return Ipi105(context, s, d); }),
              Bytes{c.expected})
        << c.space;
  }
}

TEST_F(ColourEdgeTest, PrintingAndHueCases) {
  struct Case {
    std::int32_t from, to;
    double fraction;
    Bytes colour, expected;
  };
  // For {100, 150, 50} the complements are 155, 105 and 205, and black is the smallest times the
  // fraction. Fraction 1 gives 105 and leaves 50, 0, 100; fraction 0.5 gives 52.5, rounded to 53,
  // and leaves 102, 52, 152. On the way back 255 - (50 + 105) is 100, and a sum above 255, such as
  // 200 + 100, gives 0.
  const Case cases[] = {
      {214, 32, 0, {10, 20, 30}, {245, 235, 225}},
      {32, 214, 0, {245, 235, 225}, {10, 20, 30}},
      {214, 33, 1, {100, 150, 50}, {50, 0, 100, 105}},
      {214, 33, 0.5, {100, 150, 50}, {102, 52, 152, 53}},
      {214, 33, 1, {255, 0, 0}, {0, 255, 255, 0}},
      {33, 214, 0, {50, 0, 100, 105}, {100, 150, 50}},
      {33, 214, 0, {200, 0, 0, 100}, {0, 155, 155}},
      // Fractions far out of range: the black value is clamped to the 64-bit
      // range before its low 8 bits are taken; not-a-number gives no black.
      {214, 33, 1e300, {0, 0, 0}, {0, 0, 0, 255}},
      {214, 33, -1e300, {0, 0, 0}, {255, 255, 255, 0}},
      {214, 33, std::nan(""), {100, 150, 50}, {155, 105, 205, 0}},
  };
  for (const Case& c : cases) {
    // Only code 33 has a fourth band, for black.
    const std::int32_t bands = c.to == 33 ? 4 : 3;
    EXPECT_EQ(convert(c.from, c.to, c.colour, IPI_NONNEGATIVE, IPI_NONNEGATIVE, bands,
                      [&](ImgObject s, ImgObject d) { return Ipi103(context, s, d, c.fraction); }),
              c.expected)
        << c.from << " -> " << c.to << " fraction " << c.fraction;
  }
  // 214 -> 103 on red, and back.
  const Bytes hue = convert(214, 103, {255, 0, 0}, IPI_NONNEGATIVE, IPI_REAL, 3,
                            [&](ImgObject s, ImgObject d) { return Ipi104(context, s, d); });
  // Red has intensity 1/3, hue 3/4 pi and chroma 1 / sqrt(3). The comparison is exact, so a change
  // in the order of the arithmetic that moves the last bit of a float fails here.
  EXPECT_EQ(valuesOf<float>(hue), (std::vector<float>{0.33333334f, 2.3561945f, 0.57735026f}));
  // Feeds the three floats just computed back in, so this also checks that the two directions
  // agree on their scaling.
  EXPECT_EQ(convert(103, 214, hue, IPI_REAL, IPI_NONNEGATIVE, 3,
                    [&](ImgObject s, ImgObject d) { return Ipi104(context, s, d); }),
            (Bytes{255, 0, 0}));
  // A grey has no hue and no chroma.
  const std::vector<float> grey =
      valuesOf<float>(convert(214, 103, {77, 77, 77}, IPI_NONNEGATIVE, IPI_REAL, 3,
                              [&](ImgObject s, ImgObject d) { return Ipi104(context, s, d); }));
  // These must be exactly 0, not a small remainder of the arithmetic.
  EXPECT_EQ(grey[1], 0.0f);
  EXPECT_EQ(grey[2], 0.0f);
  // I = 1, S = 0 into 16 bits: 255 in every band.
  EXPECT_EQ(convert(103, 214, rawOf<float>({1, 0.7f, 0}), IPI_REAL, IPI_SIGNED, 3,
                    [&](ImgObject s, ImgObject d) { return Ipi104(context, s, d); }),
            rawOf<std::int16_t>({255, 255, 255}));
  // Intensities far out of range clamp in both destination types; not-a-number gives 0.
  const Extents three{3, 1, 1, 1, 3};
  // The data is stored plane by plane: the first three values are the intensities of three
  // elements, followed by three hues and three chroma values, all 0. Each element is therefore a
  // grey with an extreme intensity.
  ImgObject extremes = colour(103, three, rawOf<float>({1e30f, -1e30f, NAN, 0, 0, 0, 0, 0, 0}), IPI_REAL);
  ImgObject words = colour(214, three, {}, IPI_SIGNED), bytes = colour(214, three, {});
  ASSERT_EQ(Ipi104(context, extremes, words), 0);
  ASSERT_EQ(Ipi104(context, extremes, bytes), 0);
  // With no chroma, all three bands of an element are equal, so the row of three results appears
  // once per band.
  EXPECT_EQ(valuesOf<std::int16_t>(dataOf(words)),
            (std::vector<std::int16_t>{32767, -32768, 0, 32767, -32768, 0, 32767, -32768, 0}));
  EXPECT_EQ(dataOf(bytes), (Bytes{255, 0, 0, 255, 0, 0, 255, 0, 0}));
}

TEST_F(ColourEdgeTest, PaletteCases) {
  const Extents lines{256, 3};
  Bytes table(3 * 256);
  // The components are a rising ramp, a constant and a falling ramp. A value taken from the wrong
  // component or the wrong entry therefore differs in at least one band.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i), table[256 + i] = 200, table[512 + i] = 255 - i;
  ImgObject palette = image(IPI_NONNEGATIVE, lines, table);
  {  // index 7 takes elements 7, Xp + 7 and 2 Xp + 7
    ImgObject source = image(IPI_NONNEGATIVE, Extents{1}, {7});
    ImgObject destination = image(IPI_NONNEGATIVE, Extents{1, 1, 1, 1, 3}, {});
    ASSERT_EQ(Ipi105a(context, source, destination, palette), 0);
    EXPECT_EQ(dataOf(destination), (Bytes{7, 200, 248}));
  }
  {  // boolean indexes through (0, 255) in each component
    ImgObject twoEntries = image(IPI_NONNEGATIVE, Extents{2, 3}, {0, 255, 0, 255, 0, 255});
    // 0xA0 is 1010 0000, so the three elements, taken from the highest bit down, have the indexes
    // 1, 0 and 1 and become 255, 0, 255 in each band.
    ImgObject source = image(IPI_BOOLEAN, Extents{3}, {0xA0});
    ImgObject destination = image(IPI_NONNEGATIVE, Extents{3, 1, 1, 1, 3}, {});
    ASSERT_EQ(Ipi105a(context, source, destination, twoEntries), 0);
    EXPECT_EQ(dataOf(destination), (Bytes{255, 0, 255, 255, 0, 255, 255, 0, 255}));
  }
  {  // a destination of precision 4 takes the context's and keeps its "inited"
    ImgObject source = image(IPI_NONNEGATIVE, Extents{1}, {1});
    ImgObject destination = image(IPI_NONNEGATIVE, Extents{1, 1, 1, 1, 3}, {9, 9, 9});
    ASSERT_EQ(set(destination, "dataPrecision", 4), 0);
    ASSERT_EQ(set(destination, "inited", 1), 0);
    ASSERT_EQ(Ipi105a(context, source, destination, palette), 0);
    // Compared with the context's own value instead of a number, so the test holds whatever
    // precision the context uses.
    EXPECT_EQ(get(destination, "dataPrecision"), Ipi007a(context, "nonnegativeIntegerPrecision"));
    EXPECT_EQ(get(destination, "inited"), 1);
    EXPECT_EQ(dataOf(destination), (Bytes{1, 200, 254}));
  }
}

TEST_F(ColourEdgeTest, FileHeldDestinationGetsTheBandsOfMemory) {
  const Extents e{5, 4, 1, 1, 3};
  const Bytes data = randomBytes(e.elements(), 77);
  // Two operators are covered: 219 goes through Ipi102 and 32 through Ipi103. Each writes once to
  // a memory image and once to a file, and the two results must agree.
  for (std::int32_t to : {219, 32}) {
    ImgObject source = colour(95, e, data);
    // Ipi103 converts to 32 from 214, so the source is tagged again. Its data stays the same.
    if (to == 32) set(source, "colourSpace", 214);
    ImgObject memory = colour(to, e, {});
    const std::string path = folder.file("colour" + std::to_string(to) + ".raw");
    // The file name is passed as the address of the characters in path, so path has to stay alive
    // and unchanged while the object is in use. The count given to Ipi000a must match the number
    // of pairs.
    const ImgAttr pairs[] = {
        {"xDimension", 5}, {"yDimension", 4}, {"bDimension", 3}, {"fileName", address(path.c_str())}};
    ImgObject file = Ipi000a(context, nullptr, nullptr, pairs, 4);
    ASSERT_EQ(set(file, "colourSpace", to), 0);
    if (to == 219) {
      ASSERT_EQ(Ipi102(context, source, memory), 0);
      ASSERT_EQ(Ipi102(context, source, file), 0);
    } else {
      ASSERT_EQ(Ipi103(context, source, memory, 0), 0);
      ASSERT_EQ(Ipi103(context, source, file, 0), 0);
    }
    const Bytes bands = dataOf(memory);
    // The file is read straight after the call, so the bands must have reached it by then. The
    // string is built from a range and so keeps zero bytes, and the comparison covers the length
    // too: 60 bytes, band after band.
    EXPECT_EQ(ipi_test::readFile(path), std::string(bands.begin(), bands.end())) << to;
  }
}

TEST_F(ColourEdgeTest, RefusalsLeaveTheDestinationUntouched) {
  // Every refusal gets its own one-element destination filled with bytes of 1, so a stray write of
  // 0 or of a converted colour is visible.
  auto destination = [&](std::int32_t space, ImgDataType type = IPI_NONNEGATIVE, std::int32_t bands = 3) {
    ImgObject object = image(type, Extents{1, 1, 1, 1, bands}, Bytes(bands * widthOf(type), 1));
    set(object, "colourSpace", space);
    return object;
  };
  ImgObject rgb = colour_(214, IPI_NONNEGATIVE, {10, 20, 30});
  ImgObject tv = colour_(95, IPI_NONNEGATIVE, {10, 20, 30});
  ImgObject ycc = colour_(219, IPI_NONNEGATIVE, {10, 20, 30});
  ImgObject twoBands = colour(95, Extents{1, 1, 1, 1, 2}, {10, 20});
  ImgObject real = colour_(95, IPI_REAL, rawOf<float>({1, 2, 3}));
  ImgObject words = colour_(95, IPI_SIGNED, rawOf<std::int16_t>({1, 2, 3}));
  ImgObject palette = image(IPI_NONNEGATIVE, Extents{256, 3}, Bytes(768, 4));
  // One entry short of what a byte index needs, while the next palette has enough entries but only
  // two components. Each is used to trigger a different refusal with the same code.
  ImgObject shortPalette = image(IPI_NONNEGATIVE, Extents{255, 3}, Bytes(765, 4));
  ImgObject twoComponents = image(IPI_NONNEGATIVE, Extents{256, 2}, Bytes(512, 4));
  ImgObject index = image(IPI_NONNEGATIVE, Extents{1}, {0});
  ImgObject bits = image(IPI_BOOLEAN, Extents{1}, {0x80});
  ImgObject shortIndex = image(IPI_SIGNED, Extents{1}, rawOf<std::int16_t>({0}));
  struct Refusal {
    const char* what;
    std::function<int(ImgObject)> call;
    ImgObject destination;
    int code;
  };
  // Each row names the call, the destination and the code it must return. The rows share the
  // source images above, so a callback that alters one has to put it back.
  const Refusal refusals[] = {
      {"equal codes", [&](ImgObject d) { return Ipi102(context, tv, d); }, destination(95), IPI_NON_PERMISSIBLE_OPTION},
      {"219 to 96", [&](ImgObject d) { return Ipi102(context, ycc, d); }, destination(96), IPI_NON_PERMISSIBLE_OPTION},
      {"16 to 16 bits", [&](ImgObject d) { return Ipi102(context, words, d); }, destination(219, IPI_SIGNED),
       IPI_MISMATCH_DATA_TYPE},
      {"real source", [&](ImgObject d) { return Ipi102(context, real, d); }, destination(219), IPI_MISMATCH_DATA_TYPE},
      {"two-band source", [&](ImgObject d) { return Ipi102(context, twoBands, d); }, destination(219),
       IPI_OUT_OF_RANGE},
      {"two-band destination", [&](ImgObject d) { return Ipi102(context, tv, d); },
       destination(219, IPI_NONNEGATIVE, 2), IPI_OUT_OF_RANGE},
      {"luminance of 95", [&](ImgObject d) { return Ipi105(context, tv, d); }, destination(0),
       IPI_NON_PERMISSIBLE_OPTION},
      {"luminance into 16 bits",
       [&](ImgObject d) {
         set(rgb, "colourSpace", 121);
         // The result is held while the shared source gets code 214 back, which later rows rely
         // on. The loop reads the context's code only after that, so it expects the refusal to be
         // still recorded there.
         int r = Ipi105(context, rgb, d);
         set(rgb, "colourSpace", 214);
         return r;
       },
       destination(0, IPI_SIGNED), IPI_MISMATCH_DATA_TYPE},
      {"16-bit index", [&](ImgObject d) { return Ipi105a(context, shortIndex, d, palette); }, destination(0),
       IPI_MISMATCH_DATA_TYPE},
      {"255 entries", [&](ImgObject d) { return Ipi105a(context, index, d, shortPalette); }, destination(0),
       IPI_OUT_OF_RANGE},
      {"two components", [&](ImgObject d) { return Ipi105a(context, bits, d, twoComponents); }, destination(0),
       IPI_OUT_OF_RANGE},
      {"two-band palette destination", [&](ImgObject d) { return Ipi105a(context, index, d, palette); },
       destination(0, IPI_NONNEGATIVE, 2), IPI_OUT_OF_RANGE},
      {"Ipi104 214 to 32", [&](ImgObject d) { return Ipi104(context, rgb, d); }, destination(32),
       IPI_NON_PERMISSIBLE_OPTION},
      {"Ipi103 214 to 214", [&](ImgObject d) { return Ipi103(context, rgb, d, 1); }, destination(214),
       IPI_NON_PERMISSIBLE_OPTION},
      {"Ipi103 into reals", [&](ImgObject d) { return Ipi103(context, rgb, d, 1); }, destination(32, IPI_REAL),
       IPI_MISMATCH_DATA_TYPE},
      {"Ipi103 into three bands of CMYK", [&](ImgObject d) { return Ipi103(context, rgb, d, 1); }, destination(33),
       IPI_OUT_OF_RANGE},
      {"Ipi104 8-bit into hue", [&](ImgObject d) { return Ipi104(context, rgb, d); }, destination(103),
       IPI_MISMATCH_DATA_TYPE},
      {"Ipi104 of a deleted source",
       [&](ImgObject d) {
         // The object is made and deleted inside the callback, so the operator receives a handle
         // whose object is already gone and has to notice it.
         ImgObject gone = colour_(214, IPI_NONNEGATIVE, {1, 2, 3});
         Ipi002(context, gone);
         return Ipi104(context, gone, d);
       },
       destination(103, IPI_REAL), IPI_INVALID_INSTANCE},
  };
  for (const Refusal& r : refusals) {
    // All destinations were built with the table, before the first call, so this copy shows the
    // contents just ahead of the refusal being tested.
    const Bytes untouched = dataOf(r.destination);
    EXPECT_EQ(r.call(r.destination), r.code) << r.what;
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(r.destination), untouched) << r.what;
  }
  // A refused palette expansion keeps the precision it set.
  ImgObject coarse = destination(0);
  ASSERT_EQ(set(coarse, "dataPrecision", 4), 0);
  // The 16-bit index is refused although the destination itself is acceptable, which shows that
  // the precision is set before the index type is checked.
  EXPECT_EQ(Ipi105a(context, shortIndex, coarse, palette), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(get(coarse, "dataPrecision"), Ipi007a(context, "nonnegativeIntegerPrecision"));
  // Checked once after all the refusals, so a work space left behind by any of them is found,
  // though not which call left it.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
