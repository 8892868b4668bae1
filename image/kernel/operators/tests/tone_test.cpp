// The histogram (Ipi126) against numpy.bincount, and the tone curves
// (Ipi129, Ipi133, Ipi134) against their formulas in numpy on the image's
// cumulative histogram; edge cases, refusals, and the temporaries gone on
// every path, also when the k-th heap allocation fails.
#include "operator_support.h"
#include "w32base/errors.h"
#include "w32base/testapi.h"

namespace ipi_ops {
namespace {

// Calls the histogram and three tone curves on 8-bit images and checks the counts or the new
// element values. The first two tests queue reference commands in a batch, run it once, then make
// the same calls on the operators and compare byte for byte. The later tests use images whose
// result follows by arithmetic, then bad arguments and failing allocations, counting live objects
// to show that no temporary was left behind. Ipi129 takes its range limits as typed values, which
// the first two helpers build.
ImgTypedValue real(double v) {
  ImgTypedValue t{};
  t.dataType = IPI_REAL;
  t.value.real = v;
  return t;
}

// The tag and the filled member go together: IPI_SIGNED with value.integer, IPI_REAL with
// value.real.
ImgTypedValue integer(std::int32_t v) {
  ImgTypedValue t{};
  t.dataType = IPI_SIGNED;
  t.value.integer = v;
  return t;
}

class ToneTest : public OperatorTest {
 protected:
  // No counts are set here: Ipi126 must fill every bin itself. The default type is the 32-bit one
  // it accepts; the 8-bit one is for a refusal.
  ImgObject bins(std::int32_t n, ImgDataType type = IPI_INTEGER32) {
    const ImgAttr pairs[] = {{"entries", n}, {"dataType", type}};
    ImgObject object = Ipi000d(context, nullptr, nullptr, pairs, 2);
    EXPECT_NE(object, nullptr);
    return object;
  }
  // No live object and no work-space block beyond those the test holds.
  void expectNoTemporaries(std::uint32_t liveObjects) {
    // idCount covers the test's own objects too, so the caller passes the number it holds itself,
    // including objects made inside a call's arguments.
    EXPECT_EQ(context->idCount, liveObjects);
    for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
  }
};

TEST_F(ToneTest, HistogramsEqualNumpyBincount) {
  Batch batch(folder);
  const Extents e{23, 7, 1, 1, 2};
  // Mask values are 0, 1 or 2, so nonzero values other than 1 must admit an element too.
  const Bytes data = randomBytes(e.elements(), 3), mask = randomBytes(e.elements(), 4, 3);
  const std::string a = batch.array(data, "u1", "2,7,23"), ma = batch.array(mask, "u1", "2,7,23");
  struct Case {
    std::int32_t n;
    bool masked;
    int index;
  };
  std::vector<Case> cases;
  // 2 and 16 divide 256 evenly; 17 and 100 do not, so their bins cover unequal numbers of values.
  // With 300 bins for 256 values at least 44 stay empty.
  for (std::int32_t n : {256, 2, 16, 17, 100, 300}) {
    for (bool masked : {false, true}) {
      cases.push_back(
          {n, masked, batch.add("histogram bins=" + std::to_string(n) + " a=" + a + (masked ? " ma=" + ma : ""))});
    }
  }
  batch.run();
  for (const Case& c : cases) {
    ImgObject source = image(IPI_NONNEGATIVE, e, data);
    if (c.masked) {
      ASSERT_EQ(set(source, "roi", address(image(IPI_NONNEGATIVE, e, mask))), 0);
    }
    ImgObject histogram = bins(c.n);
    // On for the unmasked cases as well: a source without a roi must then be counted whole.
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    ASSERT_EQ(Ipi126(context, source, histogram), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    // Raw bytes are compared, so the reference has to use 32-bit counts in the same byte order.
    EXPECT_EQ(dataOf(histogram), batch.expected(c.index)) << c.n << " bins, mask " << c.masked;
  }
}

TEST_F(ToneTest, ToneCurvesEqualNumpy) {
  Batch batch(folder);
  struct Call {
    FrameCase c;
    std::function<int(ImgObject, ImgObject)> call;
  };
  std::vector<Call> calls;
  unsigned seed = 10;
  auto add = [&](const std::string& words, std::function<int(ImgObject, ImgObject)> call, int modulo = 256) {
    FrameCase c;
    c.words = "tone " + words;
    c.label = words;
    c.sourceExtents[0] = c.destinationExtents = Extents{19, 11};
    c.source[0] = randomBytes(c.sourceExtents[0].elements(), seed += 3, modulo);
    c.destination = randomBytes(c.destinationExtents.elements(), seed + 1);
    calls.push_back({c, call});
    describe(batch, calls.back().c);
  };
  for (std::int32_t shape : {211, 125, 43, 78, 244}) {
    for (const auto& [lo, hi, alpha] :
         {std::tuple{0.0, 255.0, 0.02}, std::tuple{10.0, 200.0, 0.05}, std::tuple{3.0, 90.5, 0.2}}) {
      if (shape == 125 && lo == 0) continue;  // refused: the logarithm needs a minimum above 0
      char words[256];
      // 17 significant digits carry a double through text unchanged, so the reference works with
      // the same 0.05 or 90.5 as the operator.
      std::snprintf(words, sizeof words, "curve=histogram shape=%d lo=%.17g hi=%.17g alpha=%.17g", shape, lo, hi,
                    alpha);
      for (int modulo : {256, 60}) {  // values spread over the whole range, or below 60 (78 and 244 stop there)
        // An integral maximum is passed as an integer, the others as reals.
        const ImgTypedValue maximum =
            hi == static_cast<std::int32_t>(hi) ? integer(static_cast<std::int32_t>(hi)) : real(hi);
        add(
            words,
            [=, this](ImgObject s, ImgObject d) { return Ipi129(context, s, d, shape, real(lo), maximum, alpha); },
            modulo);
      }
    }
  }
  struct Power {
    std::int32_t mode;
    double a, g, d, s, t;
  };
  const Power powers[] = {{242, 1.099, 0.45, -0.099, 4.5, 0.018},
                          {243, 1.099, 0.45, -0.099, 4.5, 0.018},
                          {242, 1, 2.2, 0, 1, 0},
                          {243, 1.2, 1.7, -0.1, 2, 0.05}};
  for (const Power& p : powers) {
    char words[256];
    std::snprintf(words, sizeof words, "curve=power mode=%d pa=%.17g pg=%.17g pd=%.17g ps=%.17g pt=%.17g", p.mode, p.a,
                  p.g, p.d, p.s, p.t);
    add(words, [=, this](ImgObject s, ImgObject d) { return Ipi133(context, s, d, p.mode, p.a, p.g, p.d, p.s, p.t); });
  }
  for (const auto& [k, m] : {std::pair{0.0, 0.0}, std::pair{0.5, 1.0}, std::pair{-1.0, 0.5}, std::pair{2.0, 3.0}}) {
    char words[64];
    std::snprintf(words, sizeof words, "curve=s k=%.17g m=%.17g", k, m);
    add(words, [=, this](ImgObject s, ImgObject d) { return Ipi134(context, s, d, k, m); });
  }
  batch.run();
  for (const Call& call : calls) {
    EXPECT_EQ(run(call.c, [&](ImgObject* s, ImgObject d) { return call.call(s[0], d); }), batch.expected(call.c.index))
        << call.c.label;
  }
}

TEST_F(ToneTest, EdgeCases) {
  const Extents e{16, 16};
  {  // a constant image: one full bin; a mask admitting nothing: all bins 0
    ImgObject flat = image(IPI_NONNEGATIVE, e, Bytes(256, 77));
    ImgObject histogram = bins(256);
    ASSERT_EQ(Ipi126(context, flat, histogram), 0);
    std::vector<std::uint32_t> expected(256, 0);
    expected[77] = 256;
    EXPECT_EQ(valuesOf<std::uint32_t>(dataOf(histogram)), expected);
    ASSERT_EQ(set(flat, "roi", address(image(IPI_NONNEGATIVE, e, Bytes(256, 0)))), 0);
    ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
    ASSERT_EQ(Ipi126(context, flat, histogram), 0);
    // The same object held 256 in bin 77 before, so Ipi126 must start from 0 and not add to what
    // is there.
    EXPECT_EQ(valuesOf<std::uint32_t>(dataOf(histogram)), std::vector<std::uint32_t>(256, 0));
    // Nothing admitted: the fractions are not numbers, the table is made
    // (0 throughout) and applied through the same mask, so nothing changes.
    ImgObject destination = image(IPI_NONNEGATIVE, e, Bytes(256, 5));
    for (std::int32_t shape : {211, 125, 43, 78, 244}) {
      EXPECT_EQ(Ipi129(context, flat, destination, shape, real(10), real(200), 0.1), 0) << shape;
    }
    ASSERT_EQ(Ipi008a(context, "roiState", 0), 0);
    // One check serves all five shapes: they share the destination, so an element changed by one
    // of them would show here. The minimum of 10 above lets shape 125 take part.
    EXPECT_EQ(dataOf(destination), Bytes(256, 5));
  }
  Bytes ramp(256);
  // Element i holds value i, so out[i] in the checks below is the curve's value for i, and each
  // value occurs once.
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(i);
  ImgObject source = image(IPI_NONNEGATIVE, e, ramp);
  auto curve = [&](const std::function<int(ImgObject)>& call) {
    ImgObject destination = image(IPI_NONNEGATIVE, e, {});
    EXPECT_EQ(call(destination), 0);
    return dataOf(destination);
  };
  {  // uniform over an evenly spread image: the identity within one step
    const Bytes out = curve([&](ImgObject d) { return Ipi129(context, source, d, 211, real(0), real(255), 0); });
    // Values up to i make up (i + 1) / 256 of the image; 255 times that exceeds i by (255 - i) /
    // 256, less than one step.
    for (int i = 0; i < 256; ++i) EXPECT_LE(std::abs(out[i] - i), 1) << i;
  }
  EXPECT_EQ(curve([&](ImgObject d) { return Ipi133(context, source, d, 242, 1, 1, 0, 1, 0); }), ramp) << "identity";
  {  // 242 then 243 with the same parameters: back within one step
    const Bytes forward =
        curve([&](ImgObject d) { return Ipi133(context, source, d, 242, 1.099, 0.45, -0.099, 4.5, 0.018); });
    // The first result is rounded to bytes before it goes back through mode 243, so an exact
    // return is not asked for.
    ImgObject middle = image(IPI_NONNEGATIVE, e, forward);
    const Bytes back =
        curve([&](ImgObject d) { return Ipi133(context, middle, d, 243, 1.099, 0.45, -0.099, 4.5, 0.018); });
    for (int i = 0; i < 256; ++i) EXPECT_LE(std::abs(back[i] - i), 1) << i;
  }
  {  // the S curve with k = 0, m = 0: the identity within one step, ends copied
    const Bytes out = curve([&](ImgObject d) { return Ipi134(context, source, d, 0, 0); });
    // 0 and 255 are left out because they repeat their neighbours: if out[1] is 2, out[0] is 2 as
    // well, two steps off.
    for (int i = 1; i < 255; ++i) EXPECT_LE(std::abs(out[i] - i), 1) << i;
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[255], out[254]);
  }
}

TEST_F(ToneTest, RefusalsAndTemporaries) {
  const Extents e{8, 2};
  ImgObject source = image(IPI_NONNEGATIVE, e, randomBytes(16, 1));
  ImgObject words = image(IPI_SIGNED, e, Bytes(32, 0));
  ImgObject destination = image(IPI_NONNEGATIVE, e, Bytes(16, 9));
  ImgObject oneBin = bins(1), byteBins = bins(256, IPI_NONNEGATIVE);
  // Counted once the test's own five objects exist, so later growth is due to the calls alone.
  const std::uint32_t live = context->idCount;
  struct Refusal {
    const char* what;
    std::function<int()> call;
    int code;
  };
  const Refusal refusals[] = {
      {"one bin", [&] { return Ipi126(context, source, oneBin); }, IPI_OUT_OF_RANGE},
      {"8-bit bins", [&] { return Ipi126(context, source, byteBins); }, IPI_MISMATCH_DATA_TYPE},
      {"16-bit source", [&] { return Ipi126(context, words, bins(256)); }, IPI_MISMATCH_DATA_TYPE},
      {"shape 99", [&] { return Ipi129(context, source, destination, 99, real(0), real(255), 0); }, IPI_OUT_OF_RANGE},
      {"logarithmic from 0", [&] { return Ipi129(context, source, destination, 125, real(0), real(255), 0); },
       IPI_OUT_OF_RANGE},
      {"16-bit histogram source", [&] { return Ipi129(context, words, destination, 211, real(0), real(255), 0); },
       IPI_MISMATCH_DATA_TYPE},
      {"mode 1", [&] { return Ipi133(context, source, destination, 1, 1, 1, 0, 1, 0); }, IPI_NON_PERMISSIBLE_OPTION},
      {"power of 16-bit", [&] { return Ipi133(context, words, destination, 242, 1, 1, 0, 1, 0); },
       IPI_MISMATCH_DATA_TYPE},
      {"S curve into 16-bit", [&] { return Ipi134(context, source, words, 0, 0); }, IPI_MISMATCH_DATA_TYPE},
  };
  // Each entry is called once, as a second call of the entry that makes its own bins would raise
  // the object count.
  for (const Refusal& r : refusals) {
    EXPECT_EQ(r.call(), r.code) << r.what;
    EXPECT_EQ(Ipi003b(context), r.code) << r.what;
    EXPECT_EQ(dataOf(destination), Bytes(16, 9)) << r.what;
  }
  expectNoTemporaries(live + 1);  // the histogram of "16-bit source"
  // The k-th heap allocation failed in each curve: an error, no temporary left.
  const std::uint32_t before = context->idCount;
  // A call that makes fewer than k allocations succeeds, so result 0 is as valid as the error.
  for (int k = 1; k <= 12; ++k) {
    for (int which = 0; which < 3; ++which) {
      ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
      int result = 0;
      if (which == 0) result = Ipi129(context, source, destination, 211, real(0), real(255), 0);
      if (which == 1) result = Ipi133(context, source, destination, 242, 1, 1, 0, 1, 0);
      if (which == 2) result = Ipi134(context, source, destination, 0.5, 1);
      // Disarmed before the checks: a failure not yet reached would otherwise hit a later
      // allocation.
      ZunTestClearFailures();
      EXPECT_TRUE(result == 0 || result == IPI_SYSTEM_ERROR) << k << " " << which << ": " << result;
      // Holds for success and failure alike: the curve's temporary objects must be gone either
      // way.
      EXPECT_EQ(context->idCount, before) << k << " " << which;
    }
  }
  expectNoTemporaries(before);
}

}  // namespace
}  // namespace ipi_ops
