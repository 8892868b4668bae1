// The generators: ramps, Gaussian spots and the marks of colours outside a
// box (Ipi509) against numpy formulas, with and without a mask; the edge
// cases and refusals.
#include <array>

#include "operator_support.h"

namespace ipi_ops {
namespace {

// The tag and the union member have to be set together: dataType tells a reader which member of
// value holds the number. Starting from t{} leaves no field uninitialised.
ImgTypedValue real(double v) {
  ImgTypedValue t{};
  t.dataType = IPI_REAL;
  t.value.real = v;
  return t;
}

ImgTypedValue integer(std::int32_t v) {
  ImgTypedValue t{};
  t.dataType = IPI_SIGNED;
  t.value.integer = v;
  return t;
}

// Seventeen significant digits are enough for a double to survive the trip through text, so the
// reference computes with exactly the amplitude and widths passed to the operator. Fewer digits
// could shift a result across a rounding boundary and fail the byte-for-byte comparison.
std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

class GeneratorTest : public OperatorTest {};

TEST_F(GeneratorTest, RampsAndSpotsEqualNumpy) {
  Batch batch(folder);
  // One call, described in advance and run later. An empty mask means that no mask is attached,
  // and index finds the reference's answer once the batch has run.
  struct Case {
    Extents e;
    Bytes before, mask;
    std::function<int(ImgObject)> call;
    int index;
  };
  std::vector<Case> cases;
  unsigned seed = 1;
  // Draws the random data, writes it out for the reference and keeps the same bytes for the
  // operator. The members in the braces are initialised from left to right, so the seeds are
  // handed out in a fixed order and a failing index reproduces. Mask bytes are 0, 1 or 2, which
  // mixes excluded elements with two different nonzero values.
  auto add = [&](const Extents& e, bool masked, const std::string& words, std::function<int(ImgObject)> call) {
    Case c{e, randomBytes(e.elements(), seed++), masked ? randomBytes(e.elements(), seed++, 3) : Bytes{}, call, -1};
    const std::string shape = std::to_string(e.y) + "," + std::to_string(e.x);
    c.index = batch.add("generate " + words + " d=" + batch.array(c.before, "u1", shape) +
                        (masked ? " md=" + batch.array(c.mask, "u1", shape) : ""));
    cases.push_back(c);
  };
  // The amplitudes include a fraction and values on both sides of the byte range (300 and -7), so
  // the conversion to 8 bits is compared as well as the slope. The 1 x 1 extents cover a ramp that
  // has no length to rise over.
  for (std::int32_t code : {117, 168, 208, 19}) {
    for (double amplitude : {255.0, 100.5, 300.0, -7.0}) {
      for (const Extents& e : {Extents{256, 3}, Extents{13, 9}, Extents{1, 1}}) {
        for (bool masked : {false, true}) {
          // The closure runs after these loops have ended, so it must hold copies of code and
          // amplitude; references to the loop variables would dangle by then.
          add(e, masked, "shape=ramp code=" + std::to_string(code) + " amplitude=" + number(amplitude),
              [=, this](ImgObject o) { return Ipi502(context, o, code, real(amplitude)); });
        }
      }
    }
  }
  struct Spot {
    std::int32_t cx, cy;
    double wx, wy, amplitude;
  };
  // The third spot has its centre at (-3, 20), outside the 17 x 11 image, so just a flank of it
  // falls on the elements, and its amplitude of 511 exceeds a byte.
  for (const Spot& s : {Spot{6, 4, 2.5, 1.5, 255}, Spot{0, 0, 10, 10, 200}, Spot{-3, 20, 4, 7.25, 511}}) {
    for (bool masked : {false, true}) {
      add(Extents{17, 11}, masked,
          "shape=spot cx=" + std::to_string(s.cx) + " cy=" + std::to_string(s.cy) + " wx=" + number(s.wx) +
              " wy=" + number(s.wy) + " amplitude=" + number(s.amplitude),
          [=, this](ImgObject o) { return Ipi508(context, o, s.cx, s.cy, s.wx, s.wy, real(s.amplitude)); });
    }
  }
  // The reference answers every registered case in one process. This has to come after the last
  // add and before the first expected, which reads the files the run writes.
  batch.run();
  for (const Case& c : cases) {
    // The object starts with the same random bytes the reference was given, so an element that the
    // mask should protect shows up as a difference if it is overwritten.
    ImgObject object = image(IPI_NONNEGATIVE, c.e, c.before);
    if (!c.mask.empty()) {
      ASSERT_EQ(set(object, "roi", address(image(IPI_NONNEGATIVE, c.e, c.mask))), 0);
    }
    // The mask counts while roiState is 1. The state is set for unmasked cases too, and goes back
    // to 0 before dataOf copies the result out. The call between is checked with EXPECT, so a
    // wrong return code does not skip the reset.
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    EXPECT_EQ(c.call(object), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    EXPECT_EQ(dataOf(object), batch.expected(c.index)) << c.index;
  }
}

TEST_F(GeneratorTest, ColourBoxMarksEqualNumpy) {
  Batch batch(folder);
  struct Case {
    Extents source, destination;
    ImgDataType type;
    std::int32_t lo[3], hi[3];
    Bytes colours, before;
    int index;
  };
  std::vector<Case> cases;
  unsigned seed = 70;
  // The first pair has equal extents. In the second the source is wider but has fewer lines than
  // the destination and carries a fourth band; in the third the destination is larger both ways.
  // Comparing the whole destination therefore also checks the elements that have no source element
  // at their position.
  const Extents shapes[][2] = {{Extents{16, 5, 1, 1, 3}, Extents{16, 5, 1, 1, 3}},
                               {Extents{13, 7, 1, 1, 4}, Extents{8, 9, 1, 1, 3}},
                               {Extents{5, 3, 1, 1, 3}, Extents{8, 4, 1, 1, 3}}};
  for (const auto& shape : shapes) {
    for (ImgDataType type : {IPI_NONNEGATIVE, IPI_BOOLEAN}) {
      // The second box spans the full byte range in every band. In the third, lo 128 exceeds hi
      // 127 in the first band, so no value can satisfy both bounds there and every colour counts
      // as outside.
      for (const auto& [lo, hi] : {std::pair{std::array{40, 0, 100}, std::array{200, 255, 180}},
                                   std::pair{std::array{0, 0, 0}, std::array{255, 255, 255}},
                                   std::pair{std::array{128, 128, 128}, std::array{127, 255, 255}}}) {
        Case c{shape[0], shape[1], type, {lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, {}, {}, -1};
        c.colours = randomBytes(c.source.elements(), seed++);
        // Boolean marks stay unpacked here, one 0/1 byte an element, which is the form handed to
        // the reference. They are packed when the object is made, and the expected bytes are
        // compared with the object's packed data.
        c.before = type == IPI_BOOLEAN ? randomBits(c.destination.elements(), seed++)
                                       : randomBytes(c.destination.elements(), seed++);
        char bounds[80];
        std::snprintf(bounds, sizeof bounds, " lo=%d,%d,%d hi=%d,%d,%d", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        c.index = batch.add("marks a=" + batch.array(c.colours, "u1", c.source.shape()) + " d=" +
                            batch.array(c.before, type == IPI_BOOLEAN ? "bit" : "u1", c.destination.shape()) + bounds);
        cases.push_back(c);
      }
    }
  }
  batch.run();
  for (const Case& c : cases) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY},
                             {"xDimension", c.source.x},
                             {"yDimension", c.source.y},
                             {"bDimension", c.source.b}};
    ImgObject source = Ipi000a(context, nullptr, nullptr, pairs, 4);
    ASSERT_EQ(Ipi609(context, c.colours.data(), source, nullptr, 0), 0);
    ImgObject destination =
        image(c.type, c.destination, c.type == IPI_BOOLEAN ? packBits(c.before) : c.before, IPI_MSB_FIRST);
    // Three bounds are passed for the four-band source as well, so its fourth band has no bound of
    // its own.
    ImgObject lower = Ipi000p2(context, c.lo, 3), upper = Ipi000p2(context, c.hi, 3);
    ASSERT_EQ(Ipi509(context, source, destination, nullptr, lower, upper), 0);
    EXPECT_EQ(dataOf(destination), batch.expected(c.index)) << c.index;
  }
}

TEST_F(GeneratorTest, EdgeCasesAndRefusals) {
  {  // Ipi501: 256 clears bits; a real 1.9 gives 1; bits go through the object's bit order
    ImgObject bits = image(IPI_BOOLEAN, Extents{8}, {0xFF}, IPI_LSB_FIRST);
    ASSERT_EQ(Ipi501(context, bits, integer(256)), 0);
    EXPECT_EQ(dataOf(bits), Bytes{0});
    // The bits are all 0 at this point, so what is set afterwards comes from the masked call
    // alone. With the low bit first, elements 0 and 1 give 0x01 + 0x02 = 0x03; the high bit first
    // would give 0xC0.
    ASSERT_EQ(set(bits, "roi", address(image(IPI_NONNEGATIVE, Extents{8}, {1, 1, 0, 0, 0, 0, 0, 0}))), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    ASSERT_EQ(Ipi501(context, bits, integer(3)), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    EXPECT_EQ(dataOf(bits), Bytes{0x03}) << "elements 0 and 1 are the low bits";
    ImgObject bytes = image(IPI_NONNEGATIVE, Extents{3}, {9, 9, 9});
    // The fraction is dropped, as rounding would give 2. For 1e300 the clamp yields the largest
    // signed 64-bit integer, whose low byte is 0xFF, hence 255.
    ASSERT_EQ(Ipi501(context, bytes, real(1.9)), 0);
    EXPECT_EQ(dataOf(bytes), (Bytes{1, 1, 1}));
    ASSERT_EQ(Ipi501(context, bytes, real(1e300)), 0);
    EXPECT_EQ(dataOf(bytes), (Bytes{255, 255, 255})) << "clamped to 64 bits, then the low 8 bits";
  }
  {  // Ipi503: 8-bit ones with scaleFactor X Y; reals 1/(X Y) with scaleFactor kept
    const ImgAttr pairs[] = {{"dataType", IPI_NONNEGATIVE}};
    // No extents are given, so the nine elements expected below come from the default size of the
    // array.
    ImgObject kernel = Ipi000h(context, nullptr, nullptr, pairs, 1);
    ASSERT_EQ(Ipi503(context, kernel), 0);
    EXPECT_EQ(dataOf(kernel), Bytes(9, 1));
    EXPECT_EQ(get(kernel, "scaleFactor"), 9);
    ImgObject words = image(IPI_SIGNED, Extents{2, 2, 1, 1, 2}, Bytes(16, 0));
    ASSERT_EQ(Ipi503(context, words), 0);
    EXPECT_EQ(valuesOf<std::int16_t>(dataOf(words)), std::vector<std::int16_t>(8, 1)) << "every plane and band";
    ImgObject reals = image(IPI_REAL, Extents{3, 3}, Bytes(36, 0));
    // The 5 is a marker: it differs from the 9 that the integer form would store, so an unwanted
    // write is noticed.
    ASSERT_EQ(set(reals, "scaleFactor", 5), 0);
    ASSERT_EQ(Ipi503(context, reals), 0);
    EXPECT_EQ(valuesOf<float>(dataOf(reals)), std::vector<float>(9, static_cast<float>(1.0 / 9)));
    EXPECT_EQ(get(reals, "scaleFactor"), 5);
  }
  {  // Ipi502: x on a line 256 wide; an unknown direction leaves everything
    // With 256 columns and amplitude 255 the ramp climbs by exactly 1 a column, so element x must
    // equal x. The initial 7s would expose a column left unwritten.
    ImgObject line = image(IPI_NONNEGATIVE, Extents{256}, Bytes(256, 7));
    ASSERT_EQ(Ipi502(context, line, 117, integer(255)), 0);
    Bytes ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(dataOf(line), ramp);
    ASSERT_EQ(Ipi502(context, line, 5, integer(255)), 0);
    EXPECT_EQ(dataOf(line), ramp);
  }
  {  // Ipi506: a disc of size 11 about (5, 5) touches the middle of each border; size 0 sets nothing
    ImgObject disc = image(IPI_BOOLEAN, Extents{11, 11}, {});
    ASSERT_EQ(Ipi506(context, disc, 210, Ipi000p(context, 5, 5, 0, 0, 0), Ipi000p(context, 11, 11, 0, 0, 0)), 0);
    ImgObject bytes = image(IPI_NONNEGATIVE, Extents{11, 11}, {});
    ASSERT_EQ(Ipi501(context, bytes, integer(0)), 0);
    ASSERT_EQ(Ipi506(context, bytes, 210, Ipi000p(context, 5, 5, 0, 0, 0), Ipi000p(context, 11, 11, 0, 0, 0)), 0);
    const Bytes out = dataOf(bytes);
    for (std::int32_t y = 0; y < 11; ++y) {
      for (std::int32_t x = 0; x < 11; ++x) {
        // The ellipse equation with both diameters 11. At (5, 0) it gives 100/121, inside; at (9,
        // 1) it gives 128/121, outside. The numerator is a multiple of 4 and 121 is odd, so no
        // element lies exactly on the edge and rounding cannot decide the comparison.
        const double d = 4.0 * (x - 5) * (x - 5) / 121 + 4.0 * (y - 5) * (y - 5) / 121;
        EXPECT_EQ(out[y * 11 + x], d <= 1 ? 255 : 0) << x << "," << y;
      }
    }
    EXPECT_EQ(out[5], 255) << "the middle of the top border";
    EXPECT_EQ(out[0], 0) << "not the corner";
    // The boolean disc must have the same shape as the byte disc just verified. Its lines of 11
    // bits follow each other without padding: 121 bits fill 15 bytes and one bit of a sixteenth,
    // whose other bits must be 0.
    EXPECT_EQ(dataOf(disc), packBits([&] {
                Bytes bits(121);
                for (int i = 0; i < 121; ++i) bits[i] = out[i] ? 1 : 0;
                return bits;
              }()));
    ImgObject none = image(IPI_NONNEGATIVE, Extents{5, 5}, Bytes(25, 1));
    ASSERT_EQ(Ipi506(context, none, 210, Ipi000p(context, 2, 2, 0, 0, 0), Ipi000p(context, 0, 5, 0, 0, 0)), 0);
    EXPECT_EQ(dataOf(none), Bytes(25, 1));
    // The code is looked at before the data type and the two pointers: 99 with null pointers
    // succeeds on reals, while the known code 210 is refused for the type.
    ImgObject reals = image(IPI_REAL, Extents{2}, Bytes(8, 0));
    EXPECT_EQ(Ipi506(context, reals, 99, nullptr, nullptr), 0) << "an unknown code does nothing, even on reals";
    EXPECT_EQ(Ipi506(context, reals, 210, Ipi000p(context, 0, 0, 0, 0, 0), Ipi000p(context, 1, 1, 0, 0, 0)),
              IPI_MISMATCH_DATA_TYPE);
  }
  {  // Ipi507: origin (-2, -2), size (4, 4) fills the 2 x 2 corner; an unknown code the whole object
    ImgObject box = image(IPI_NONNEGATIVE, Extents{4, 3}, Bytes(12, 0));
    ASSERT_EQ(Ipi507(context, box, 210, Ipi000p(context, -2, -2, 0, 0, 0), Ipi000p(context, 4, 4, 0, 0, 0)), 0);
    EXPECT_EQ(dataOf(box), (Bytes{255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0}));
    ImgObject row = image(IPI_BOOLEAN, Extents{8, 2}, {0, 0});
    // Columns 2 to 4 are bits 0x20, 0x10 and 0x08 of a line, together 0x38. The height of 0 is
    // ignored for this code.
    ASSERT_EQ(Ipi507(context, row, 154, Ipi000p(context, 2, 0, 0, 0, 0), Ipi000p(context, 3, 0, 0, 0, 0)), 0);
    EXPECT_EQ(dataOf(row), (Bytes{0x38, 0x38})) << "x bounded, every line";
    ASSERT_EQ(Ipi507(context, box, 1, Ipi000p(context, 0, 0, 0, 0, 0), Ipi000p(context, 0, 0, 0, 0, 0)), 0);
    EXPECT_EQ(dataOf(box), Bytes(12, 255));
  }
  {  // Ipi500: grey steps 0, 36, 73, 109, 146, 182, 219, 255 on 8 columns; colour bars keep band 3
    const ImgAttr grey[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 8}, {"yDimension", 2}};
    ImgObject mono = Ipi000c(context, nullptr, nullptr, grey, 3);
    // Step k of the eight is 255 k / 7 rounded to the nearest integer: k = 2 gives 72.86, stored
    // as 73.
    ASSERT_EQ(Ipi500(context, mono, integer(255)), 0);
    const Bytes steps = {0, 36, 73, 109, 146, 182, 219, 255};
    Bytes twice = steps;
    twice.insert(twice.end(), steps.begin(), steps.end());
    EXPECT_EQ(dataOf(mono), twice);
    const ImgAttr four[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 16}, {"bDimension", 4}};
    ImgObject bars = Ipi000a(context, nullptr, nullptr, four, 3);
    ASSERT_EQ(Ipi609(context, Bytes(64, 7).data(), bars, nullptr, 0), 0);
    ASSERT_EQ(Ipi500(context, bars, real(199.6)), 0);
    const Bytes out = dataOf(bars);
    // One row a band, one entry for each bar of two columns. Bar 0 has no band on, bar 2 has bands
    // 0 and 1, bar 7 has all three. The level 199.6 is rounded to 200 here, whereas Ipi501
    // truncates.
    const int on[3][8] = {{0, 1, 1, 0, 0, 0, 1, 1}, {0, 0, 1, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 1, 1, 1}};
    for (int band = 0; band < 3; ++band) {
      for (int x = 0; x < 16; ++x) EXPECT_EQ(out[band * 16 + x], on[band][x / 2] ? 200 : 0) << band << " " << x;
    }
    EXPECT_EQ(Bytes(out.begin() + 48, out.end()), Bytes(16, 7)) << "band 3 kept";
    // Same data type and width as an accepted grey image, but made by the generic constructor, so
    // the refusal is about the class of the object.
    ImgObject generic = image(IPI_NONNEGATIVE, Extents{8}, Bytes(8, 1));
    EXPECT_EQ(Ipi500(context, generic, integer(255)), IPI_MISMATCH_CLASS);
    EXPECT_EQ(dataOf(generic), Bytes(8, 1));
  }
  // Refusals, nothing written.
  ImgObject bits = image(IPI_BOOLEAN, Extents{8}, {0x5A});
  ImgObject words = image(IPI_SIGNED, Extents{2}, Bytes(4, 3));
  ImgObject bytes = image(IPI_NONNEGATIVE, Extents{2}, Bytes(2, 3));
  const Extents three{2, 1, 1, 1, 3};
  ImgObject twoBands = image(IPI_NONNEGATIVE, Extents{2, 1, 1, 1, 2}, Bytes(4, 0));
  ImgObject colours = image(IPI_NONNEGATIVE, three, Bytes(6, 0));
  ImgObject wordColours = image(IPI_SIGNED, three, Bytes(12, 0));
  ImgObject marks = image(IPI_NONNEGATIVE, three, Bytes(6, 5));
  ImgObject wordMarks = image(IPI_SIGNED, three, Bytes(12, 5));
  const ImgAttr monoPairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 2}, {"bDimension", 3}};
  ImgObject mono = Ipi000c(context, nullptr, nullptr, monoPairs, 3);
  const std::int32_t ones[] = {1, 1, 1};
  ImgObject box = Ipi000p2(context, ones, 3);  // every 0 lies outside
  // The object named here is the one the call would write to, so for the marks it is the
  // destination and not the source of colours.
  struct Refusal {
    const char* what;
    std::function<int()> call;
    ImgObject object;
    int code;
  };
  // Each row breaks one condition and keeps the other arguments acceptable. The monochrome source
  // has three bands, so its band count cannot be the reason. NaN has its own row because a plain
  // test for width <= 0 is false for it.
  const Refusal refusals[] = {
      {"constant into 16 bits", [&] { return Ipi501(context, words, integer(1)); }, words, IPI_MISMATCH_DATA_TYPE},
      {"ramp of bits", [&] { return Ipi502(context, bits, 117, integer(1)); }, bits, IPI_MISMATCH_DATA_TYPE},
      {"impulse of bits", [&] { return Ipi503(context, bits); }, bits, IPI_MISMATCH_DATA_TYPE},
      {"spot into 16 bits", [&] { return Ipi508(context, words, 0, 0, 1, 1, integer(1)); }, words,
       IPI_MISMATCH_DATA_TYPE},
      {"width 0", [&] { return Ipi508(context, bytes, 0, 0, 0, 1, integer(1)); }, bytes, IPI_OUT_OF_RANGE},
      {"width not a number", [&] { return Ipi508(context, bytes, 0, 0, 1, std::nan(""), integer(1)); }, bytes,
       IPI_OUT_OF_RANGE},
      {"marks of a two-band generic image", [&] { return Ipi509(context, twoBands, marks, nullptr, box, box); }, marks,
       IPI_MISMATCH_DATA_TYPE},
      {"marks of a monochrome image", [&] { return Ipi509(context, mono, marks, nullptr, box, box); }, marks,
       IPI_MISMATCH_DATA_TYPE},
      {"marks of 16-bit colours", [&] { return Ipi509(context, wordColours, marks, nullptr, box, box); }, marks,
       IPI_MISMATCH_DATA_TYPE},
      {"marks into 16 bits", [&] { return Ipi509(context, colours, wordMarks, nullptr, box, box); }, wordMarks,
       IPI_MISMATCH_DATA_TYPE},
      {"marks into one band", [&] { return Ipi509(context, colours, bytes, nullptr, box, box); }, bytes,
       IPI_OUT_OF_RANGE},
  };
  for (const Refusal& r : refusals) {
    const Bytes before = dataOf(r.object);
    EXPECT_EQ(r.call(), r.code) << r.what;
    // The context has to remember the same code that was returned. It is read before dataOf, which
    // makes another library call on this context.
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(r.object), before) << r.what;
  }
  // An occupied slot would mean that one of the calls above returned while still holding a work
  // space block.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

}  // namespace
}  // namespace ipi_ops
