// Colour quantization (Ipi127): the uniform palette and its mapping against
// numpy, the popularity rule against the rule taken step by step in Python
// (random images, masks, match points, a cell with eight tied candidates);
// the edge cases, the refusals and the grid given back.
#include "operator_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace ipi_ops {
namespace {

// Runs Ipi127 on small three-band images and compares both of its outputs, the index image and the
// colour table, with what is expected. The first test queues its cases in one batch, runs the
// batch once and only then calls the operator, since the expected bytes are found by the index a
// case got when queued. The other two use images small enough to work out by hand, inputs that
// must be refused, and heap allocations made to fail. The method and roiState live in the shared
// context, so a call depends on what was set there last.
constexpr std::int32_t kEntries = 256;

class QuantizeTest : public OperatorTest {
 protected:
  // Entries are stored as one row per component, so a full table is 3 * 256 = 768 bytes. Empty
  // data skips the write, which will do for a table that must be refused for its type.
  ImgObject table(const Bytes& data, std::int32_t entries = kEntries, std::int32_t bands = 3,
                  ImgDataType type = IPI_NONNEGATIVE) {
    const ImgAttr pairs[] = {{"entries", entries}, {"bDimension", bands}, {"dataType", type}};
    ImgObject object = Ipi000e(context, nullptr, nullptr, pairs, 3);
    EXPECT_NE(object, nullptr);
    if (!data.empty()) {
      EXPECT_EQ(Ipi609(context, data.data(), object, nullptr, 0), 0);
    }
    return object;
  }
  // The method is stored in the context first, and that store must succeed even for the unknown
  // method 7, so the refusal has to come from Ipi127.
  int quantize(std::int32_t method, ImgObject source, ImgObject destination, ImgObject colours,
               std::vector<std::int32_t> levels) {
    EXPECT_EQ(Ipi008a(context, "colourQuantization", method), 0);
    return Ipi127(context, source, destination, colours, Ipi000p2(context, levels.data(), 3));
  }
  void expectNoWorkSpace() {
    for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
  }
};

// Eight popular colours at the corners of a grid cube about the cell of
// (136, 136, 136), three elements each in every 25, and one element in 25 of
// an off-centre colour in that cell: the threshold T / 9 passes the corners
// only, and the cell's candidates are all eight corners.
Bytes cornersImage(const Extents& e) {
  Bytes data(e.elements());
  const std::size_t plane = static_cast<std::size_t>(e.x) * e.y;
  for (std::size_t i = 0; i < plane; ++i) {
    const int corner = static_cast<int>(i % 25) / 3;
    for (int c = 0; c < 3; ++c) {
      const int offcentre[3] = {139, 134, 137};
      // Bit c of corner chooses the higher value for component c: corner 5 is binary 101 and gives
      // (153, 119, 153).
      data[c * plane + i] = static_cast<std::uint8_t>(corner == 8 ? offcentre[c] : (corner >> c & 1) ? 153 : 119);
    }
  }
  return data;
}

TEST_F(QuantizeTest, PalettesAndIndicesEqualTheReferences) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    std::int32_t method;
    std::vector<std::int32_t> levels;
    Bytes table;
  };
  std::vector<Call> calls;
  unsigned seed = 60;
  auto add = [&](std::int32_t method, std::vector<std::int32_t> levels, int modulo, bool masked, bool shifted,
                 bool corners = false) {
    FrameCase c;
    c.colour = true;
    c.sourceExtents[0] = Extents{21, 13, 1, 1, 3};
    c.destinationExtents = Extents{19, 14};
    c.source[0] =
        corners ? cornersImage(c.sourceExtents[0]) : randomBytes(c.sourceExtents[0].elements(), seed += 4, modulo);
    c.destination = randomBytes(c.destinationExtents.elements(), seed + 1);
    if (masked) {
      c.sourceMask[0] = randomBytes(c.sourceExtents[0].elements(), seed + 2, 5);
      c.destinationMask = randomBytes(c.destinationExtents.elements(), seed + 3, 5);
    }
    if (shifted) {
      c.sourcePoint[0][0] = 2;
      c.destinationPoint[1] = 1;
    }
    const std::string counts =
        std::to_string(levels[0]) + "," + std::to_string(levels[1]) + "," + std::to_string(levels[2]);
    // The table starts as random bytes that the reference gets too, so entries the operator must
    // leave alone are compared as well as those it writes.
    const Bytes before = randomBytes(3 * kEntries, seed + 7);
    c.words = std::string("quantize method=") + (method == 158 ? "popularity" : "uniform") + " levels=" + counts +
              " t=" + batch.array(before, "u1", "3," + std::to_string(kEntries));
    // Forty characters reach about to the end of the levels: popularity with 17,3,5 is exactly 40
    // long.
    c.label = c.words.substr(0, 40) + " modulo " + std::to_string(modulo) + (masked ? " masked" : "") +
              (shifted ? " shifted" : "") + (corners ? " corners" : "");
    calls.push_back({c, method, levels, before});
    // Passes the stored copy, not the local c, because its index is read after the batch has run.
    describe(batch, calls.back().c);
  };
  for (bool masked : {false, true}) {
    for (bool shifted : {false, true}) {
      // The products are 8, 216, 256 and 255, so the table is once filled exactly and once left
      // one entry short.
      for (const auto& levels :
           {std::vector{2, 2, 2}, std::vector{6, 6, 6}, std::vector{4, 8, 8}, std::vector{17, 3, 5}}) {
        add(211, levels, 256, masked, shifted);
        add(158, levels, 256, masked, shifted);
        add(158, levels, 40, masked, shifted);  // few cells, much alike
      }
      add(158, {2, 2, 2}, 256, masked, shifted, true);
    }
  }
  batch.run();
  for (const Call& call : calls) {
    ImgObject colours = table(call.table);
    const Bytes out =
        run(call.c, [&](ImgObject* s, ImgObject d) { return quantize(call.method, s[0], d, colours, call.levels); });
    const Bytes expected = batch.expected(call.c.index);
    // The reference returns the index image first and the table's 768 bytes after it. This must
    // hold before the iterators below cut the block at out.size().
    ASSERT_EQ(expected.size(), out.size() + 3 * kEntries) << call.c.label;
    EXPECT_EQ(out, Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(out.size()))) << call.c.label;
    EXPECT_EQ(dataOf(colours), Bytes(expected.begin() + static_cast<std::ptrdiff_t>(out.size()), expected.end()))
        << call.c.label;
  }
  expectNoWorkSpace();
}

TEST_F(QuantizeTest, EdgeCases) {
  const Extents e{4, 4, 1, 1, 3};
  const Bytes before = randomBytes(3 * kEntries, 9);
  auto entry = [](const Bytes& t, int n) { return std::vector<int>{t[n], t[kEntries + n], t[2 * kEntries + n]}; };
  {  // one colour: one entry, the centre of its cell; every element index 0; the rest of the table kept
    Bytes data(48);
    for (int i = 0; i < 16; ++i) data[i] = 100, data[16 + i] = 30, data[32 + i] = 250;
    ImgObject colours = table(before);
    ImgObject out = image(IPI_NONNEGATIVE, Extents{4, 4}, Bytes(16, 9));
    ASSERT_EQ(quantize(158, image(IPI_NONNEGATIVE, e, data), out, colours, {6, 6, 6}), 0);
    EXPECT_EQ(dataOf(out), Bytes(16, 0));
    const Bytes t = dataOf(colours);
    // Each centre is the multiple of 17 nearest the component: 100 / 17 is 5.9, so 6 * 17 = 102;
    // 30 gives 2 * 17 = 34 and 250 gives 15 * 17 = 255.
    EXPECT_EQ(entry(t, 0), (std::vector<int>{102, 34, 255}));
    for (int n = 1; n < kEntries; ++n) EXPECT_EQ(entry(t, n), entry(before, n)) << n;
  }
  {  // three occupied cells and 8 colours asked for: three entries
    Bytes data(48, 0);
    // Six elements get 0, five get 128 and five get 255, with the other two components 0. The
    // entries are expected in rising order, also for the two cells tied at five.
    for (int i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 128 : 255);
    ImgObject colours = table(before);
    ImgObject out = image(IPI_NONNEGATIVE, Extents{4, 4}, {});
    ASSERT_EQ(quantize(158, image(IPI_NONNEGATIVE, e, data), out, colours, {2, 2, 2}), 0);
    const Bytes t = dataOf(colours);
    std::vector<int> firsts;
    for (int n = 0; n < 3; ++n) firsts.push_back(t[n]);
    EXPECT_EQ(firsts, (std::vector<int>{0, 136, 255}));
    EXPECT_EQ(entry(t, 3), entry(before, 3)) << "P is 3";
    const Bytes indices = dataOf(out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(indices[i], i % 3) << i;
  }
  {  // eight tied candidates: the off-centre colour takes the corner nearest itself
    const Extents line{25, 1, 1, 1, 3};
    ImgObject colours = table(before);
    ImgObject out = image(IPI_NONNEGATIVE, Extents{25}, {});
    ASSERT_EQ(quantize(158, image(IPI_NONNEGATIVE, line, cornersImage(line)), out, colours, {2, 2, 2}), 0);
    const Bytes t = dataOf(colours);
    EXPECT_EQ(entry(t, 8), entry(before, 8)) << "eight entries";
    // Element 24 is the one off-centre element of the line. Its entry is looked up through the
    // index, so the order of the eight corners in the table is left open.
    const std::uint8_t index = dataOf(out)[24];
    // From (139, 134, 137) the distances are 14 to 153 against 20 to 119, then 15 to 119 against
    // 19 to 153, then 16 to 153 against 18 to 119.
    EXPECT_EQ(entry(t, index), (std::vector<int>{153, 119, 153}));
    expectNoWorkSpace();
  }
  {  // uniform 2, 2, 2: entries of 0 and 255; index 0 unless a component is 255
    ImgObject colours = table(before);
    Bytes data(48, 254);
    // Three elements get one component of 255 each. The rest stay at 254, which must still map to
    // level 0: levels are cut down, not rounded to the nearest.
    data[5] = 255, data[16 + 6] = 255, data[32 + 7] = 255;
    ImgObject out = image(IPI_NONNEGATIVE, Extents{4, 4}, {});
    ASSERT_EQ(quantize(211, image(IPI_NONNEGATIVE, e, data), out, colours, {2, 2, 2}), 0);
    const Bytes t = dataOf(colours);
    for (int n = 0; n < 8; ++n) {
      // The first component varies fastest: bit 0 of n is its level, bit 1 the second's and bit 2
      // the third's.
      EXPECT_EQ(entry(t, n), (std::vector<int>{n & 1 ? 255 : 0, n & 2 ? 255 : 0, n & 4 ? 255 : 0})) << n;
    }
    Bytes expected(16, 0);
    expected[5] = 1, expected[6] = 2, expected[7] = 4;
    EXPECT_EQ(dataOf(out), expected);
  }
  {  // uniform 6, 6, 6: steps of 51, white is entry 215
    ImgObject out = image(IPI_NONNEGATIVE, Extents{4, 4}, {});
    ASSERT_EQ(quantize(211, image(IPI_NONNEGATIVE, e, Bytes(48, 255)), out, table(before), {6, 6, 6}), 0);
    // Level 255 / 51 = 5 in each component gives 5 + 6 * 5 + 36 * 5 = 215.
    EXPECT_EQ(dataOf(out), Bytes(16, 215));
  }
  {  // a mask admitting nothing: nothing counted or written, result 0
    ImgObject source = image(IPI_NONNEGATIVE, e, randomBytes(48, 4));
    ASSERT_EQ(set(source, "roi", address(image(IPI_NONNEGATIVE, e, Bytes(48, 0)))), 0);
    ImgObject colours = table(before);
    ImgObject out = image(IPI_NONNEGATIVE, Extents{4, 4}, Bytes(16, 9));
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    EXPECT_EQ(quantize(158, source, out, colours, {2, 2, 2}), 0);
    // Switched off again at once, as roiState stays in the context and would act on later calls.
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    EXPECT_EQ(dataOf(out), Bytes(16, 9));
    EXPECT_EQ(dataOf(colours), before);
  }
  expectNoWorkSpace();
}

TEST_F(QuantizeTest, RefusalsAndGridGivenBack) {
  const Extents e{5, 2, 1, 1, 3};
  ImgObject source = image(IPI_NONNEGATIVE, e, randomBytes(30, 1));
  ImgObject twoBands = image(IPI_NONNEGATIVE, Extents{5, 2, 1, 1, 2}, randomBytes(20, 2));
  ImgObject words = image(IPI_SIGNED, e, Bytes(60, 0));
  ImgObject destination = image(IPI_NONNEGATIVE, Extents{5, 2}, Bytes(10, 9));
  ImgObject colours = table(Bytes(3 * kEntries, 7));
  ImgObject small = table(Bytes(12, 7), 4);
  ImgObject oneRow = table(Bytes(kEntries, 7), kEntries, 1);
  ImgObject wide = table({}, kEntries, 3, IPI_SIGNED);
  struct Refusal {
    const char* what;
    std::function<int()> call;
    int code;
  };
  const Refusal refusals[] = {
      {"a count of 1",
       [&] {
         return quantize(158, source, destination, colours, {2, 1, 2});
       },
       IPI_OUT_OF_RANGE},
      {"method 7",
       [&] {
         return quantize(7, source, destination, colours, {2, 2, 2});
       },
       IPI_NON_PERMISSIBLE_OPTION},
      {"16-bit source",
       [&] {
         return quantize(211, words, destination, colours, {2, 2, 2});
       },
       IPI_MISMATCH_DATA_TYPE},
      {"16-bit table",
       [&] {
         return quantize(158, source, destination, wide, {2, 2, 2});
       },
       IPI_MISMATCH_DATA_TYPE},
      {"512 colours",
       [&] {
         return quantize(211, source, destination, colours, {8, 8, 8});
       },
       IPI_OUT_OF_RANGE},
      {"more colours than entries",
       [&] {
         return quantize(158, source, destination, small, {2, 2, 2});
       },
       IPI_OUT_OF_RANGE},
      {"two bands",
       [&] {
         return quantize(158, twoBands, destination, colours, {2, 2, 2});
       },
       IPI_OUT_OF_RANGE},
      {"a table of one row",
       [&] {
         return quantize(211, source, destination, oneRow, {2, 2, 2});
       },
       IPI_OUT_OF_RANGE},
  };
  // A refusal must both return its code and leave it as the context's last error, with indices and
  // table untouched.
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.call(), r.code) << r.what;
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(destination), Bytes(10, 9)) << r.what;
    EXPECT_EQ(dataOf(colours), Bytes(3 * kEntries, 7)) << r.what;
  }
  expectNoWorkSpace();
  // The k-th heap allocation failed: an error, and nothing left taken.
  ImgObject corners = image(IPI_NONNEGATIVE, Extents{25, 1, 1, 1, 3}, cornersImage(Extents{25, 1, 1, 1, 3}));
  ImgObject out = image(IPI_NONNEGATIVE, Extents{25}, {});
  const std::int32_t eight[] = {2, 2, 2};
  // Made before a failure is armed, and passed to Ipi127 directly instead of through quantize, so
  // that the k-th allocation counted is the operator's own.
  ImgObject levels = Ipi000p2(context, eight, 3);
  // Once k is beyond the number of allocations a call makes, nothing fails and the result is 0, so
  // both outcomes are accepted.
  for (int k = 1; k <= 14; ++k) {
    for (std::int32_t method : {158, 211}) {
      ASSERT_EQ(Ipi008a(context, "colourQuantization", method), 0);
      ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
      const int result = Ipi127(context, corners, out, colours, levels);
      // Disarmed before the checks, so a failure still pending cannot strike later code.
      ZunTestClearFailures();
      EXPECT_TRUE(result == 0 || result == IPI_SYSTEM_ERROR) << k << ": " << result;
      expectNoWorkSpace();
    }
  }
}

}  // namespace
}  // namespace ipi_ops
