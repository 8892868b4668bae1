// The filter impulse-response arrays (Ipi561 ... Ipi568) against numpy
// evaluations of their formulas, in 16-bit and real arrays of odd, even and
// several planes; the sums the normalisations promise, the worked arrays,
// the refusals, and the temporary real child of Ipi562 and Ipi565 gone on
// every path, also when the k-th heap allocation fails.
#include <cmath>

#include "operator_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace ipi_ops {
namespace {

class ImpulseTest : public OperatorTest {
 protected:
  // An "ImpulseResponseArray", or an image where it has several planes (the
  // small arrays hold one plane).
  ImgObject array(ImgDataType type, Extents e) {
    // The scaleFactor of -12345 is a marker that none of the filters is expected to produce. A
    // successful call must replace it where the reference says so, and a refused one must leave it
    // alone.
    const ImgAttr pairs[] = {
        {"dataType", type},  {"xDimension", e.x}, {"yDimension", e.y},     {"zDimension", e.z},
        {"tDimension", e.t}, {"bDimension", e.b}, {"scaleFactor", -12345}, {"repository", IPI_LIBRARY_MEMORY}};
    ImgObject object = e.z * e.t * e.b > 1 ? Ipi000b(context, nullptr, nullptr, pairs, 8)
                                           : Ipi000h(context, nullptr, nullptr, pairs, 8);
    EXPECT_NE(object, nullptr);
    return object;
  }
  // The elements as doubles, whatever the type.
  std::vector<double> elementsOf(ImgObject object) {
    // The callers pass 8-bit, 16-bit or real arrays. Boolean data would reach the default branch
    // and come back as packed bytes rather than elements.
    const Bytes data = dataOf(object);
    std::vector<double> values;
    switch (get(object, "dataType")) {
      case IPI_SIGNED:
        for (std::int16_t v : valuesOf<std::int16_t>(data)) values.push_back(v);
        break;
      case IPI_REAL:
        for (float v : valuesOf<float>(data)) values.push_back(v);
        break;
      default:
        for (std::uint8_t v : data) values.push_back(v);
    }
    return values;
  }
  // The caller passes the number of live objects it expects, normally counted before the calls
  // under test. The function returns void because ASSERT_EQ may leave it early.
  void expectNoTemporaries(std::uint32_t liveObjects) {
    EXPECT_EQ(context->idCount, liveObjects);
    for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
  }
};

// The text must read back as the identical double, since the reference gets its widths and limits
// from it.
std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The code is 0 for operators that take none. The numbers in p go to the reference while call
// carries its own literals, so the two must be changed together.
struct Filter {
  const char* name;  // the reference's word
  std::int32_t code;
  std::vector<double> p;
  std::function<int(ImgContext, ImgObject)> call;
};

TEST_F(ImpulseTest, ArraysEqualNumpy) {
  const Filter filters[] = {
      {"difference", 101, {}, [](ImgContext c, ImgObject o) { return Ipi561(c, o, 101); }},
      {"difference", 218, {}, [](ImgContext c, ImgObject o) { return Ipi561(c, o, 218); }},
      {"derivative", 101, {1.5, 2.0}, [](ImgContext c, ImgObject o) { return Ipi562(c, o, 101, 1.5, 2.0); }},
      {"derivative", 218, {0.8, 1.25}, [](ImgContext c, ImgObject o) { return Ipi562(c, o, 218, 0.8, 1.25); }},
      {"dog", 0, {1.0, 1.5, 2.5, 2.0}, [](ImgContext c, ImgObject o) { return Ipi563(c, o, 1.0, 1.5, 2.5, 2.0); }},
      {"disc", 0, {}, [](ImgContext c, ImgObject o) { return Ipi564(c, o); }},
      {"gaussian", 0, {1.2, 0.9}, [](ImgContext c, ImgObject o) { return Ipi565(c, o, 1.2, 0.9); }},
      {"log", 0, {1.4}, [](ImgContext c, ImgObject o) { return Ipi566(c, o, 1.4); }},
      {"pyramid", 178, {}, [](ImgContext c, ImgObject o) { return Ipi567(c, o, 178); }},
      {"pyramid", 101, {}, [](ImgContext c, ImgObject o) { return Ipi567(c, o, 101); }},
      {"pyramid", 218, {}, [](ImgContext c, ImgObject o) { return Ipi567(c, o, 218); }},
      {"sinc", 0, {0.3, 0.45}, [](ImgContext c, ImgObject o) { return Ipi568(c, o, 0.3, 0.45); }},
  };
  // These are the types each operator accepts, and RefusalsAndTemporaries checks types outside
  // them. A pair that is not accepted would stop this test at the ASSERT on the call.
  auto typesOf = [](const std::string& name) {
    if (name == "disc") return std::vector<ImgDataType>{IPI_NONNEGATIVE, IPI_SIGNED, IPI_REAL};
    if (name == "dog" || name == "log" || name == "sinc") return std::vector<ImgDataType>{IPI_REAL};
    return std::vector<ImgDataType>{IPI_SIGNED, IPI_REAL};
  };
  Batch batch(folder);
  // The pointer refers to an element of filters above, which outlives the calls.
  struct Call {
    const Filter* filter;
    ImgDataType type;
    Extents e;
    int index;
  };
  std::vector<Call> calls;
  for (const Filter& f : filters) {
    for (ImgDataType type : typesOf(f.name)) {
      // Even extents have no middle element, so they check where the centre is put. The last two
      // shapes have two planes, one pair along b and one along z; the reference is told just the
      // product, because both are stored as consecutive planes.
      for (const Extents& e : {Extents{7, 5}, Extents{8, 6}, Extents{9, 9, 1, 1, 2}, Extents{15, 11, 2}}) {
        std::string p;
        for (double v : f.p) p += (p.empty() ? "" : ",") + number(v);
        const char* dtype = type == IPI_REAL ? "f4" : type == IPI_SIGNED ? "i2" : "u1";
        calls.push_back({&f, type, e,
                         batch.add(std::string("impulse filter=") + f.name + " code=" + std::to_string(f.code) +
                                   (p.empty() ? "" : " p=" + p) + " type=" + dtype + " X=" + std::to_string(e.x) +
                                   " Y=" + std::to_string(e.y) + " planes=" + std::to_string(e.z * e.t * e.b))});
      }
    }
  }
  batch.run();
  for (const Call& call : calls) {
    const std::string label = std::string(call.filter->name) + " " + std::to_string(call.filter->code) + " type " +
                              std::to_string(call.type) + " " + std::to_string(call.e.x) + "x" +
                              std::to_string(call.e.y);
    ImgObject object = array(call.type, call.e);
    ASSERT_EQ(call.filter->call(context, object), 0) << label;
    std::vector<double> expected = valuesOf<double>(batch.expected(call.index));
    // The reference writes doubles: the elements first and the expected scaleFactor as one extra
    // value at the end. It must be taken off before the sizes and elements are compared.
    const double scale = expected.back();
    expected.pop_back();
    const std::vector<double> out = elementsOf(object);
    ASSERT_EQ(out.size(), expected.size()) << label;
    if (call.type == IPI_REAL) {
      // The tolerance follows the largest magnitude in the array. Measured against each element
      // itself, values near a zero crossing would fail on float rounding alone. Integer arrays
      // have no such excuse and must match exactly.
      double largest = 0;
      for (double v : expected) largest = std::max(largest, std::fabs(v));
      for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6 * largest) << label << " " << i;
    } else {
      EXPECT_EQ(out, expected) << label;
    }
    EXPECT_EQ(get(object, "scaleFactor"), static_cast<std::intptr_t>(scale)) << label;
  }
  expectNoTemporaries(context->idCount);
}

TEST_F(ImpulseTest, WorkedArraysAndSums) {
  {  // Ipi561, 101 on a 16-bit 5 x 3 array: 2 2 0 -2 -2, scaleFactor 12; on 4 wide: 2 0 -2 -2
    ImgObject five = array(IPI_SIGNED, Extents{5, 3});
    ASSERT_EQ(Ipi561(context, five, 101), 0);
    // The zero sits at column (X - 1) / 2: column 2 of 5, but column 1 of 4, which leaves the even
    // line lopsided. The scaleFactor of 12 equals the sum of the positive elements, 2 + 2 on each
    // of three lines.
    std::vector<double> line = {2, 2, 0, -2, -2}, expected;
    for (int y = 0; y < 3; ++y) expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(elementsOf(five), expected);
    EXPECT_EQ(get(five, "scaleFactor"), 12);
    ImgObject four = array(IPI_SIGNED, Extents{4, 1});
    ASSERT_EQ(Ipi561(context, four, 101), 0);
    EXPECT_EQ(elementsOf(four), (std::vector<double>{2, 0, -2, -2}));
  }
  {  // Ipi564 on an 8-bit 5 x 5 array: 13 ones, scaleFactor 13
    ImgObject disc = array(IPI_NONNEGATIVE, Extents{5, 5});
    ASSERT_EQ(Ipi564(context, disc), 0);
    const std::vector<double> out = elementsOf(disc);
    for (int y = 0; y < 5; ++y) {
      // A disc of radius 2 about (2, 2). Squared distances 0, 1, 2 and 4 occur 1, 4, 4 and 4
      // times, which makes the 13; the next one, 5, is outside.
      for (int x = 0; x < 5; ++x) EXPECT_EQ(out[y * 5 + x], (x - 2) * (x - 2) + (y - 2) * (y - 2) <= 4 ? 1 : 0);
    }
    EXPECT_EQ(get(disc, "scaleFactor"), 13);
  }
  {  // Ipi565: a real array sums to 1; a 16-bit one's scaleFactor is the sum of its values, near 256
    ImgObject real = array(IPI_REAL, Extents{9, 7});
    ASSERT_EQ(Ipi565(context, real, 1.5, 1.0), 0);
    double sum = 0;
    for (double v : elementsOf(real)) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    ImgObject words = array(IPI_SIGNED, Extents{9, 7});
    ASSERT_EQ(Ipi565(context, words, 1.5, 1.0), 0);
    sum = 0;
    for (double v : elementsOf(words)) sum += v;
    EXPECT_EQ(get(words, "scaleFactor"), static_cast<std::intptr_t>(sum));
    // Each 16-bit element is rounded separately, so the total drifts from 256. The scaleFactor
    // must be the total actually stored, because dividing by 256 would not normalise the filter
    // exactly.
    EXPECT_NEAR(sum, 256, 8);
  }
  for (std::int32_t direction : {101, 218}) {  // Ipi562: lobes of +1 and -1, zeros on the centre line
    ImgObject real = array(IPI_REAL, Extents{9, 7});
    ASSERT_EQ(Ipi562(context, real, direction, 1.5, 1.2), 0);
    const std::vector<double> out = elementsOf(real);
    // The lobes are summed apart because they cancel: a total of 0 would hold for any
    // antisymmetric array, whatever its scale.
    double positive = 0, negative = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      (out[i] > 0 ? positive : negative) += out[i];
      if (direction == 101 ? i % 9 == 4 : i / 9 == 3) EXPECT_EQ(out[i], 0) << i;
    }
    EXPECT_NEAR(positive, 1, 1e-6) << direction;
    EXPECT_NEAR(negative, -1, 1e-6) << direction;
  }
  {  // Ipi567, 178 on a 16-bit 5 x 5 array: the pyramid, scaleFactor 35
    ImgObject pyramid = array(IPI_SIGNED, Extents{5, 5});
    // Sixteen ones on the border, eight twos around the centre and one three add up to 35.
    ASSERT_EQ(Ipi567(context, pyramid, 178), 0);
    EXPECT_EQ(elementsOf(pyramid),
              (std::vector<double>{1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 3, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(get(pyramid, "scaleFactor"), 35);
  }
  {  // Ipi568: a = b = 1 gives 1 at the centre and about 0 elsewhere; 0.5 gives 0.25 at the centre
    ImgObject sinc = array(IPI_REAL, Extents{5, 5});
    ASSERT_EQ(Ipi568(context, sinc, 1, 1), 0);
    std::vector<double> out = elementsOf(sinc);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], i == 12 ? 1 : 0, 1e-6) << i;
    ASSERT_EQ(Ipi568(context, sinc, 0.5, 0.5), 0);
    EXPECT_EQ(elementsOf(sinc)[12], 0.25);
  }
  {  // Ipi566 at the centre: 1 / (w^4 pi)
    ImgObject log = array(IPI_REAL, Extents{5, 5});
    ASSERT_EQ(Ipi566(context, log, 2), 0);
    // With w = 2 the power w^4 is 16. The expected value is rounded to float before comparing, as
    // the array stores floats.
    EXPECT_EQ(elementsOf(log)[12], static_cast<float>(1 / (16 * 3.1415926535897922)));
  }
}

TEST_F(ImpulseTest, RefusalsAndTemporaries) {
  ImgObject bits = array(IPI_BOOLEAN, Extents{3, 3});
  ImgObject words = array(IPI_SIGNED, Extents{5, 5});
  ImgObject bytes = array(IPI_NONNEGATIVE, Extents{5, 5});
  ImgObject narrow = array(IPI_SIGNED, Extents{2, 5});
  // Known nonzero contents, so that a refused call which had already begun to write or clear the
  // array would be caught.
  ASSERT_EQ(Ipi609(context, Bytes(50, 7).data(), words, nullptr, 0), 0);
  ASSERT_EQ(Ipi609(context, Bytes(25, 7).data(), bytes, nullptr, 0), 0);
  const double nan = std::nan("");
  struct Refusal {
    const char* what;
    std::function<int()> call;
    ImgObject object;
    int code;
  };
  // Some rows break two conditions and thereby fix the order of the checks. The NaN width of 563,
  // the width 0 of 566 and the limit 0 of 568 are tried on 16-bit arrays, a type these operators
  // refuse, yet the range error must be the one reported.
  const Refusal refusals[] = {
      {"561 on bits", [&] { return Ipi561(context, bits, 101); }, bits, IPI_MISMATCH_DATA_TYPE},
      {"561 on bytes", [&] { return Ipi561(context, bytes, 101); }, bytes, IPI_MISMATCH_DATA_TYPE},
      {"561 code 178", [&] { return Ipi561(context, words, 178); }, words, IPI_NON_PERMISSIBLE_OPTION},
      {"562 code 5", [&] { return Ipi562(context, words, 5, 1, 1); }, words, IPI_NON_PERMISSIBLE_OPTION},
      {"562 width 0", [&] { return Ipi562(context, words, 101, 0, 1); }, words, IPI_OUT_OF_RANGE},
      {"562 on bytes", [&] { return Ipi562(context, bytes, 101, 1, 1); }, bytes, IPI_MISMATCH_DATA_TYPE},
      {"563 on 16 bits", [&] { return Ipi563(context, words, 1, 1, 2, 2); }, words, IPI_MISMATCH_DATA_TYPE},
      {"563 width not a number", [&] { return Ipi563(context, words, 1, nan, 2, 2); }, words, IPI_OUT_OF_RANGE},
      {"564 on bits", [&] { return Ipi564(context, bits); }, bits, IPI_MISMATCH_DATA_TYPE},
      {"564 two wide", [&] { return Ipi564(context, narrow); }, narrow, IPI_OUT_OF_RANGE},
      {"565 width -1", [&] { return Ipi565(context, words, 1, -1); }, words, IPI_OUT_OF_RANGE},
      {"565 on bits", [&] { return Ipi565(context, bits, 1, 1); }, bits, IPI_MISMATCH_DATA_TYPE},
      {"566 width 0", [&] { return Ipi566(context, words, 0); }, words, IPI_OUT_OF_RANGE},
      {"566 on 16 bits", [&] { return Ipi566(context, words, 1); }, words, IPI_MISMATCH_DATA_TYPE},
      {"567 code 5", [&] { return Ipi567(context, words, 5); }, words, IPI_NON_PERMISSIBLE_OPTION},
      {"567 on bytes", [&] { return Ipi567(context, bytes, 178); }, bytes, IPI_MISMATCH_DATA_TYPE},
      {"568 limit 0", [&] { return Ipi568(context, words, 0, 1); }, words, IPI_OUT_OF_RANGE},
      {"568 on 16 bits", [&] { return Ipi568(context, words, 1, 1); }, words, IPI_MISMATCH_DATA_TYPE},
  };
  // Counted once every array of the test exists, so any later increase is an object that an
  // operator left behind.
  const std::uint32_t live = context->idCount;
  for (const Refusal& r : refusals) {
    const Bytes before = dataOf(r.object);
    EXPECT_EQ(r.call(), r.code) << r.what;
    // Read straight after the call, before dataOf and get go through the library again.
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(r.object), before) << r.what;
    EXPECT_EQ(get(r.object, "scaleFactor"), -12345) << r.what;
  }
  expectNoTemporaries(live);
  // The k-th heap allocation failed in the two-step forms: an error, and
  // neither the child nor a block left behind.
  for (int k = 1; k <= 16; ++k) {
    for (int which = 0; which < 2; ++which) {
      // The failure is armed just before the operator and cleared just after it, so allocations
      // made by the checks are not affected. Going up through k makes each allocation in turn the
      // failing one.
      ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
      const int result = which == 0 ? Ipi562(context, words, 218, 1.5, 1) : Ipi565(context, words, 1, 2);
      ZunTestClearFailures();
      // Success is allowed because k may be larger than the number of allocations the call makes,
      // in which case nothing fails. The count of live objects must be the same either way, since
      // the temporary child is also released after a successful call.
      EXPECT_TRUE(result == 0 || result == IPI_SYSTEM_ERROR) << k << " " << which << ": " << result;
      expectNoTemporaries(live);
    }
  }
}

}  // namespace
}  // namespace ipi_ops
