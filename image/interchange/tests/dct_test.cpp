// The library's own DCT coder (compression 114) and the DCT stream reader
// (format 235): the inverse transform beside a model of its steps, the
// tables beside T.81 and cjpeg's files, hand-made scans for the exact
// cases, and cjpeg's files decoded beside djpeg.
#include "codecs/dct.h"

#include <cmath>
#include <list>
#include <random>

#include "interchange_support.h"

namespace ipi_test {
namespace {

// Standard error is merged into standard output, so a script that fails hands its message to the
// caller as ordinary text. Callers rely on this: one compares the result with an empty string, and
// others parse it as numbers. Paths with odd characters need the single quotes that the callers
// put around them.
std::string dctTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/dct_tool.py " + arguments + " 2>&1");
}

// ---- the inverse transform ------------------------------------------------------------

TEST(DctInverse, EqualsTheModelBitForBit) {
  TempFolder folder;
  // The seed is fixed and the raw generator is reduced with a modulo instead of a library
  // distribution, so the same blocks come out on each platform and a reported block number can be
  // reproduced.
  std::mt19937 random(7);
  std::vector<std::vector<std::int32_t>> blocks;
  for (int n = 0; n < 400; ++n) {
    std::vector<std::int32_t> block(64, 0);
    // Blocks 0 to 19 span the whole range of plus or minus 131072 with all coefficients drawn.
    // Later blocks rotate through small, medium and large spreads and leave about a third of their
    // coefficients at zero, so sparse blocks are covered as well.
    const int spread = n < 20 ? 1 << 17 : n % 3 == 0 ? 40 : n % 3 == 1 ? 4000 : 30000;
    for (int k = 0; k < 64; ++k) {
      if (n < 20 || random() % 3 != 0) {
        // The modulo has 2 * spread + 1 outcomes, so both ends are reachable: with spread 40 it
        // yields 0 to 80, and the subtraction shifts that to -40 to 40.
        block[k] = static_cast<std::int32_t>(random() % (2 * spread + 1)) - spread;
      }
    }
    if (n < 10) {  // the extremes of the coefficient bound
      for (int k = 0; k < 64; ++k) block[k] = (random() & 1) ? (1 << 17) : -(1 << 17);
    }
    blocks.push_back(block);
  }
  std::ofstream in(folder.file("blocks.txt"));
  for (const auto& block : blocks) {
    for (std::int32_t v : block) in << v << ' ';
    in << '\n';
  }
  // Closed before the script runs, since text still in the stream's buffer would be missing from
  // the file it reads.
  in.close();
  // Success is silence: any output, including a Python traceback, fails the test here, before the
  // missing or partial model file is read.
  ASSERT_EQ(dctTool("idct '" + folder.file("blocks.txt") + "' '" + folder.file("model.txt") + "'"), "");
  std::istringstream model(readFile(folder.file("model.txt")));
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    std::int32_t samples[64];
    imgJpegInverseDct(blocks[n].data(), samples);
    for (int k = 0; k < 64; ++k) {
      std::int32_t expected = 0;
      // The model's values are one flat run of numbers, 64 per block in the order the blocks were
      // written. Stopping at the first failed read or mismatch avoids a flood of follow-on
      // failures.
      ASSERT_TRUE(model >> expected);
      ASSERT_EQ(samples[k], expected) << "block " << n << " sample " << k;
    }
  }
}

TEST(DctInverse, ModelIsCloseToTheExactTransform) {
  std::istringstream result(dctTool("exactness 2000 11"));
  double worst = 99, mean = 99;
  // The read has to be asserted before the bounds: a failed numeric extraction stores 0, which
  // would pass both limits and hide a script that printed an error instead of numbers.
  ASSERT_TRUE(result >> worst >> mean);
  std::printf("fixed-point against the exact inverse DCT: largest %.3f, mean %.3f\n", worst, mean);
  EXPECT_LE(worst, 6.0);
  EXPECT_LT(mean, 1.0);
}

TEST(DctInverse, DcOnlyBlockAndClampedSamples) {
  std::int32_t block[64] = {}, samples[64];
  // The transform takes coefficients already multiplied by the scaled table, so the factor 8 is
  // applied by hand here.
  block[0] = 80 * 8;  // DC 80 with Q(0,0) 1: D(0,0) is 8
  imgJpegInverseDct(block, samples);
  // A lone DC gives a flat block: 80 / 8 = 10, plus the level shift of 128 that the transform
  // itself adds, is 138 in all 64 samples.
  for (std::int32_t s : samples) EXPECT_EQ(s, 138);
}

// ---- tables ---------------------------------------------------------------------------

std::vector<std::int32_t> stepsFor(std::int32_t q, const std::uint8_t* base) {
  std::vector<std::int32_t> steps(64);
  imgJpegQuantizationFrom(q, base, steps.data());
  return steps;
}

TEST(DctTables, QuantizationFromQualityFactor) {
  for (const std::uint8_t* base : {imgJpegLuminanceBase, imgJpegChrominanceBase}) {
    // Factor 1 returns the base table, factor 2 halves it with rounding (16 becomes 17 / 2 = 8, 11
    // becomes 12 / 2 = 6), and factor 0 gives steps of 1 throughout.
    const auto one = stepsFor(1, base), two = stepsFor(2, base), zero = stepsFor(0, base);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(one[i], base[i]);
      EXPECT_EQ(two[i], (base[i] + 1) / 2);
      EXPECT_EQ(zero[i], 1);
    }
  }
  const auto minusTwo = stepsFor(-2, imgJpegLuminanceBase);
  EXPECT_EQ(minusTwo[0], 3);
  EXPECT_EQ(minusTwo[63], 31);
  // 75, the factor of an image from a JFIF file: the rounding gives 0 for
  // every base entry below 37, and a step is never below 1.
  const auto fine = stepsFor(75, imgJpegLuminanceBase);
  for (int i = 0; i < 64; ++i) {
    // Half the factor, 37 in integer division, is added before dividing. An entry of 16 gives 53 /
    // 75 = 0 and is raised to 1, while 121 gives 158 / 75 = 2.
    const int formula = (imgJpegLuminanceBase[i] + 37) / 75;
    EXPECT_EQ(fine[i], formula == 0 ? 1 : formula) << i;
  }
}

TEST(DctTables, ScaledMultipliers) {
  std::int32_t ones[64], scaled[64];
  // With unit quantization steps the scaled table shows the bare scale factors of the transform.
  std::fill(ones, ones + 64, 1);
  imgJpegScaledTable(ones, scaled);
  EXPECT_EQ(scaled[0], 8);
  EXPECT_EQ(scaled[9], 15);  // 1 / s1^2 = 16 cos^2(pi/16) = 15.39
  std::int32_t steps[64];
  for (int i = 0; i < 64; ++i) steps[i] = imgJpegLuminanceBase[i];
  imgJpegScaledTable(steps, scaled);
  // The luminance DC step is 16, and 16 x 8 = 128: the step and the scale factor are combined in
  // one multiplier.
  EXPECT_EQ(scaled[0], 128);
}

// T.81's listing of Tables K.3 to K.6: (symbol, code) pairs.
struct ListedCode {
  const ImgJpegHuffmanSpec* table;
  // For a DC table this is the magnitude category. For an AC table the high four bits are the run
  // of zeros and the low four the category, so 0x00 is the end of block and 0xF0 a run of sixteen
  // zeros.
  int symbol;
  // The code as text, first transmitted bit first, so leading zeros and the length are compared
  // too.
  const char* code;
};

TEST(DctTables, HuffmanCodesOfTheListing) {
  const ListedCode listed[] = {
      {&imgJpegLuminanceDc, 0, "00"},
      {&imgJpegLuminanceDc, 1, "010"},
      {&imgJpegLuminanceDc, 5, "110"},
      {&imgJpegLuminanceDc, 11, "111111110"},
      {&imgJpegChrominanceDc, 0, "00"},
      {&imgJpegChrominanceDc, 3, "110"},
      {&imgJpegChrominanceDc, 11, "11111111110"},
      {&imgJpegLuminanceAc, 0x00, "1010"},
      {&imgJpegLuminanceAc, 0x01, "00"},
      {&imgJpegLuminanceAc, 0x03, "100"},
      {&imgJpegLuminanceAc, 0x11, "1100"},
      {&imgJpegLuminanceAc, 0xF0, "11111111001"},
      {&imgJpegLuminanceAc, 0xFA, "1111111111111110"},
      {&imgJpegChrominanceAc, 0x00, "00"},
      {&imgJpegChrominanceAc, 0x01, "01"},
      {&imgJpegChrominanceAc, 0xF0, "1111111010"},
      {&imgJpegChrominanceAc, 0x21, "11010"},
      {&imgJpegChrominanceAc, 0xFA, "1111111111111110"},
  };
  for (const ListedCode& l : listed) {
    std::vector<ImgJpegCode> codes(static_cast<std::size_t>(l.table->count));
    ASSERT_TRUE(imgJpegBuildCodeTable(l.table->bits, l.table->count, codes.data()));
    // The built codes stand in the order of the table's values, not indexed by symbol, so the
    // symbol's position must be looked up first.
    int k = 0;
    while (k < l.table->count && l.table->values[k] != l.symbol) ++k;
    ASSERT_LT(k, l.table->count);
    std::string code;
    // Counting down from length - 1 keeps leading zeros: code 0 of length 2 becomes "00", not "0".
    for (int b = codes[k].length - 1; b >= 0; --b) code += (codes[k].code >> b & 1) ? '1' : '0';
    EXPECT_EQ(code, l.code) << "symbol " << l.symbol;
  }
  // Asks for three codes of length 1 where only two exist, 0 and 1, so the builder has to report
  // failure.
  const std::uint8_t tooMany[16] = {3};
  ImgJpegCode codes[3];
  EXPECT_FALSE(imgJpegBuildCodeTable(tooMany, 3, codes));
}

// cjpeg at quality 50 writes Tables K.1, K.2 and K.3 to K.6 themselves.
TEST(DctTables, BuiltInTablesEqualCjpegs) {
  TempFolder folder;
  const std::string path = folder.file("q50.jpg");
  // PPM input makes cjpeg write a three-component file even for a grey picture, which brings in
  // the chrominance tables as well.
  ASSERT_TRUE(shell("convert -size 16x16 xc:gray PPM:- | cjpeg -quality 50 -outfile '" + path + "'"));
  std::istringstream lines(dctTool("markers '" + path + "'"));
  std::string kind, slot;
  int checked = 0;
  while (lines >> kind) {
    std::vector<int> v;
    std::string rest;
    std::getline(lines, rest);
    std::istringstream fields(rest);
    // These kinds carry a table slot ahead of their numbers. It is taken out first so that it does
    // not end up among the values.
    if (kind == "quantization" || kind == "bits" || kind == "values") fields >> slot;
    for (int x; fields >> x;) v.push_back(x);
    if (kind == "quantization") {
      const std::uint8_t* base = slot == "0" ? imgJpegLuminanceBase : imgJpegChrominanceBase;
      // The file stores quantization steps in zigzag order while the built-in base tables are in
      // row order, so position z is mapped through the natural-order table before the comparison.
      for (int z = 0; z < 64; ++z) EXPECT_EQ(v[z], base[imgJpegNaturalOrder[z]]) << slot << " " << z;
      ++checked;
    } else if (kind == "bits" || kind == "values") {
      // The first digit of the slot is the table class, 0 for DC and 1 for AC, and the second is
      // the destination, 0 for luminance and 1 for chrominance.
      const ImgJpegHuffmanSpec* t = slot == "00"   ? &imgJpegLuminanceDc
                                    : slot == "01" ? &imgJpegChrominanceDc
                                    : slot == "10" ? &imgJpegLuminanceAc
                                                   : &imgJpegChrominanceAc;
      const std::uint8_t* bytes = kind == "bits" ? t->bits : t->values;
      // Sizes are checked before the loop because it indexes the built-in array by the parsed
      // length. A BITS list has sixteen entries, one per code length.
      ASSERT_EQ(v.size(), kind == "bits" ? 16u : static_cast<std::size_t>(t->count));
      for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], bytes[i]) << kind << slot << " " << i;
      ++checked;
    }
  }
  // Two quantization tables plus BITS and HUFFVAL lists for four Huffman tables make 2 + 4 + 4 =
  // 10. The count catches a script that prints nothing, for which the loop would pass without
  // comparing anything.
  EXPECT_EQ(checked, 10);
}

// ---- hand-made scans -------------------------------------------------------------------

// Bits of a scan, most significant first, 0xFF stuffed.
class ScanWriter {
 public:
  // Takes the low n bits of value and ignores those above. A partly filled byte stays in current_
  // until later bits complete it.
  void bits(std::uint32_t value, int n) {
    for (int b = n - 1; b >= 0; --b) {
      current_ = current_ << 1 | (value >> b & 1);
      if (++count_ == 8) flushByte();
    }
  }
  // Rebuilds the code table on each call, so the writer holds no table state and can switch
  // between luminance and chrominance at will. An unlisted symbol records a test failure and
  // writes nothing.
  void symbol(const ImgJpegHuffmanSpec& table, int symbol) {
    std::vector<ImgJpegCode> codes(static_cast<std::size_t>(table.count));
    imgJpegBuildCodeTable(table.bits, table.count, codes.data());
    for (int k = 0; k < table.count; ++k) {
      if (table.values[k] == symbol) return bits(codes[k].code, codes[k].length);
    }
    ADD_FAILURE() << "no code for " << symbol;
  }
  // A DC difference with its category, then an end of block.
  void dcBlock(const ImgJpegHuffmanSpec& dc, const ImgJpegHuffmanSpec& ac, int difference) {
    // The category s is the number of bits in the magnitude: 80 lies between 64 and 127, so s is
    // 7. A difference of 0 has category 0 and no extra bits. Magnitudes above 2047 would need
    // category 12, which the built-in DC tables lack.
    int magnitude = std::abs(difference), s = 0;
    while (magnitude >> s) ++s;
    symbol(dc, s);
    // Negative differences are sent as the low s bits of difference - 1. For -20, s is 5 and -21 &
    // 31 is 11, or 01011, the complement of 10100. The leading 0 tells the decoder that the value
    // is negative.
    if (s > 0) bits(static_cast<std::uint32_t>(difference > 0 ? difference : difference - 1) & ((1u << s) - 1), s);
    symbol(ac, 0x00);
  }
  void restartMarker(int m) {
    while (count_ != 0) bits(1, 1);
    // The marker goes straight into bytes, past flushByte, because a stuffed zero after this 0xFF
    // would turn it into data. The padding above must come first, as a marker begins on a byte
    // boundary.
    bytes.push_back(0xFF);
    bytes.push_back(static_cast<std::uint8_t>(0xD0 + m % 8));
  }
  std::vector<std::uint8_t> finish() {
    while (count_ != 0) bits(1, 1);
    // Returns a copy and leaves bytes filled, so a test can use the same scan again. Calling this
    // right after restartMarker adds no padding, since the writer is already at a byte boundary.
    return bytes;
  }
  std::vector<std::uint8_t> bytes;

 private:
  void flushByte() {
    bytes.push_back(static_cast<std::uint8_t>(current_));
    // Without the zero byte, a decoder would take a data byte of 0xFF and its successor for a
    // marker. Padding passes through here too, so a final byte of all ones is stuffed as well.
    if (current_ == 0xFF) bytes.push_back(0x00);
    current_ = 0;
    count_ = 0;
  }
  std::uint32_t current_ = 0;
  int count_ = 0;
};

class DctDecoderTest : public InterchangeTest {
 protected:
  // A coded object of format 235 over scan with the built-in Huffman tables
  // and quantization steps q (zigzag order, all components).
  ImgObject coded(const std::vector<std::uint8_t>& scan, std::int32_t x, std::int32_t y, std::int32_t bands,
                  std::int32_t sampling, std::int32_t restartInterval = 0, std::uint8_t q = 1) {
    // All objects of a test share this one buffer, and its address goes into their attributes.
    // Decode an object before calling coded again with a different q. With equal entries, the
    // zigzag order makes no difference.
    std::fill(std::begin(quantization_), std::end(quantization_), q);
    scans_.push_back(scan);  // the object's caller memory lives as long as the test
    ImgObject object =
        codedStream(scans_.back(), IPI_COMPRESSION_DCT, x, y, bands, IPI_NONNEGATIVE, 8, IPI_FILE_JPEG_STREAM);
    const ImgAttr tables[] = {
        {"samplingFactor", sampling},
        {"restartInterval", restartInterval},
        {"luminanceQuantizationTable", address(quantization_)},
        {"chrominanceQuantizationTable", address(quantization_)},
        {"luminanceDCBITS", address(imgJpegLuminanceDc.bits)},
        {"luminanceDCHUFFVAL", address(imgJpegLuminanceDc.values)},
        {"luminanceACBITS", address(imgJpegLuminanceAc.bits)},
        {"luminanceACHUFFVAL", address(imgJpegLuminanceAc.values)},
        {"chrominanceDCBITS", address(imgJpegChrominanceDc.bits)},
        {"chrominanceDCHUFFVAL", address(imgJpegChrominanceDc.values)},
        {"chrominanceACBITS", address(imgJpegChrominanceAc.bits)},
        {"chrominanceACHUFFVAL", address(imgJpegChrominanceAc.values)},
    };
    // A non-fatal check, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(Ipi006(context, object, tables, static_cast<int>(std::size(tables))), 0);
    return object;
  }
  const ImgJpegHuffmanSpec& lumaDc = imgJpegLuminanceDc;
  const ImgJpegHuffmanSpec& lumaAc = imgJpegLuminanceAc;
  const ImgJpegHuffmanSpec& chromaDc = imgJpegChrominanceDc;
  const ImgJpegHuffmanSpec& chromaAc = imgJpegChrominanceAc;
  std::uint8_t quantization_[64];
  // A list, not a vector, so that adding a scan leaves references to earlier ones valid. Objects
  // made earlier in the same test may still be decoded afterwards.
  std::list<std::vector<std::uint8_t>> scans_;
};

TEST_F(DctDecoderTest, DcOnlyBlocksAndClamping) {
  ScanWriter w;
  // The differences add up through the predictor, so the four DC values are 80, 1080, -967 and
  // -1967.
  w.dcBlock(lumaDc, lumaAc, 80);     // DC 80 with Q(0,0) 1: 128 + 80 x 1 / 8 x 8 = 138
  w.dcBlock(lumaDc, lumaAc, 1000);   // DC 1080: far above 255
  w.dcBlock(lumaDc, lumaAc, -2047);  // DC -967
  w.dcBlock(lumaDc, lumaAc, -1000);  // DC -1967: far below 0
  ImgObject source = coded(w.finish(), 32, 8, 1, 0, 0, 1);
  ImgObject image = plainLike(32, 8, 1, IPI_NONNEGATIVE, 8);
  ASSERT_EQ(Ipi701(context, source, image), 0);
  const std::vector<std::uint8_t> samples = samplesOf(image);
  // One entry per block. 1080 / 8 + 128 = 263 is held at 255, and -1967 / 8 + 128, about -118, is
  // held at 0. The -1 marks the third block as unchecked; its exact value, about 7.1, is not a
  // whole number.
  const int expected[4] = {138, 255, -1, 0};
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 32; ++c) {
      if (expected[c / 8] >= 0) {
        EXPECT_EQ(samples[32 * r + c], expected[c / 8]) << r << "," << c;
      }
    }
  }
}

TEST_F(DctDecoderTest, RestartIntervalOneResetsThePredictor) {
  ScanWriter w;
  // If the predictor ran on across the markers, the DC values would be 80, 160 and 240 and the
  // blocks 138, 148 and 158 instead of three times 138. The last marker follows the final block,
  // so a trailing one must be accepted too.
  for (int m = 0; m < 3; ++m) {
    w.dcBlock(lumaDc, lumaAc, 80);  // with the predictor at 0 each time: DC 80 in every block
    w.restartMarker(m);
  }
  ImgObject source = coded(w.finish(), 24, 8, 1, 0, 1, 1);
  ImgObject image = plainLike(24, 8, 1, IPI_NONNEGATIVE, 8);
  ASSERT_EQ(Ipi701(context, source, image), 0);
  for (std::uint8_t s : samplesOf(image)) EXPECT_EQ(s, 138);
  // Without the interval the first marker is met as data.
  ImgObject running = coded(w.bytes, 24, 8, 1, 0, 0, 1);
  ImgObject other = plainLike(24, 8, 1, IPI_NONNEGATIVE, 8);
  // The same bytes decoded with interval 0 must be refused, which shows that the interval
  // attribute, not the marker's mere presence, permits a restart.
  EXPECT_EQ(Ipi701(context, running, other), IPI_SEMANTIC_ERROR);
}

TEST_F(DctDecoderTest, PartialBlocksWriteNothingOutsideTheImage) {
  ScanWriter w;
  // A 17 x 9 image needs three blocks across and two down, with one column used in the right-hand
  // blocks and one row in the lower ones.
  for (int b = 0; b < 6; ++b) w.dcBlock(lumaDc, lumaAc, 8);  // DC 8, 16, ... 48
  ImgObject source = coded(w.finish(), 17, 9, 1, 0, 0, 8);   // Q 8: a DC-only block is 128 + DC
  // The 64 bytes after the image hold a pattern that must survive. The size attribute below covers
  // the 153 image bytes alone.
  std::vector<std::uint8_t> memory(17 * 9 + 64, 0xA5);
  const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                {"applicationAddressSpace", address(memory.data())},
                                {"size", 17 * 9},
                                {"xDimension", 17},
                                {"yDimension", 9},
                                {"dataType", IPI_NONNEGATIVE},
                                {"dataPrecision", 8}};
  ImgObject image = Ipi000b(context, nullptr, nullptr, attributes, static_cast<int>(std::size(attributes)));
  ASSERT_EQ(Ipi701(context, source, image), 0);
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 17; ++c) {
      // Blocks count along the rows: the corner pixel at row 8, column 16 lies in block 1 x 3 + 2
      // = 5 and must be 128 + 48 = 176. Rows are packed at 17 bytes, so a write past the right
      // edge would spoil the start of the next row and show up here.
      const int block = (r / 8) * 3 + c / 8;
      EXPECT_EQ(memory[17 * r + c], 128 + 8 * (block + 1)) << r << "," << c;
    }
  }
  for (std::size_t i = 17 * 9; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xA5) << i;
}

TEST_F(DctDecoderTest, OneMcuOfSampling2x2) {
  ScanWriter w;
  const int luma[4] = {40, 20, 60, 10};  // with Q 8 a DC-only block is 128 + DC
  // The four luminance blocks share one predictor, so the differences sent are 40, -20, 40 and
  // -50.
  for (int b = 0; b < 4; ++b) w.dcBlock(lumaDc, lumaAc, b == 0 ? luma[0] : luma[b] - luma[b - 1]);
  // Cb and Cr each have a predictor of their own, starting at 0, so 10 and 12 are sent as they
  // stand and not relative to the last luminance block.
  w.dcBlock(chromaDc, chromaAc, 10);  // Cb 128 + 10
  w.dcBlock(chromaDc, chromaAc, 12);  // Cr 128 + 12
  ImgObject source = coded(w.finish(), 16, 16, 3, IPI_SAMPLING_2X2, 0, 8);
  ImgObject image = plainLike(16, 16, 3, IPI_NONNEGATIVE, 8);
  ASSERT_EQ(Ipi701(context, source, image), 0);
  const std::vector<std::uint8_t> samples = samplesOf(image);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      // Chrominance is constant over the MCU, so the expected colours do not depend on how it is
      // upsampled; luminance changes by quadrant.
      const int y = 128 + luma[(r / 8) * 2 + c / 8], cb = 10, cr = 12;
      // The colour conversion in units of 1/256, with 128 added for rounding. For y = 168, red is
      // (43008 + 4308 + 128) >> 8 = 185, green 156 and blue 186. No value here reaches the limits,
      // so no clamping is modelled.
      const int expected[3] = {(256 * y + 359 * cr + 128) >> 8, (256 * y - 88 * cb - 183 * cr + 128) >> 8,
                               (256 * y + 454 * cb + 128) >> 8};
      // Bands are stored one after another, 256 samples each for a 16 x 16 image.
      for (int b = 0; b < 3; ++b) EXPECT_EQ(samples[256 * b + 16 * r + c], expected[b]) << b << r << c;
    }
  }
}

TEST_F(DctDecoderTest, DamagedScans) {
  ScanWriter w;
  for (int b = 0; b < 4; ++b) w.dcBlock(lumaDc, lumaAc, 8);
  const std::vector<std::uint8_t> whole = w.finish();
  // Cut inside the second MCU row: the first row is written, the rest stays.
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 3);
  // A block here takes 11 bits: 3 for the category, 4 for the value 8 and 4 for the end of block.
  // Three bytes hold 24 bits, so the first two blocks are complete and the third breaks off after
  // 2 bits.
  ImgObject source = coded(cut, 16, 16, 1, 0, 0, 8);
  ImgObject image = plainLike(16, 16, 1, IPI_NONNEGATIVE, 8);
  EXPECT_EQ(Ipi701(context, source, image), IPI_INSUFFICIENT_SIZE);
  const std::vector<std::uint8_t> samples = samplesOf(image);
  // The failed call still delivers the finished row: 136 and 144 come from DC 8 and 16 at step 8.
  // Row 15 keeps the 0 it had before decoding.
  EXPECT_EQ(samples[0], 136);
  EXPECT_EQ(samples[15], 144);
  EXPECT_EQ(samples[16 * 15], 0);
  // A marker inside the data.
  std::vector<std::uint8_t> marked = whole;
  // The insertion point is after 8 of the first block's 11 bits, so the decoder meets the marker
  // in the middle of a block.
  marked.insert(marked.begin() + 1, {0xFF, 0xD9});
  EXPECT_EQ(Ipi701(context, coded(marked, 16, 16, 1, 0), plainLike(16, 16, 1, IPI_NONNEGATIVE, 8)), IPI_SEMANTIC_ERROR);
  // A run past coefficient 63: ZRL four times.
  ScanWriter runs;
  runs.symbol(lumaDc, 0);
  // Coefficient positions start at 1 after the DC, and each ZRL skips 16: 17, 33, 49, then 65,
  // which is past the last position, 63.
  for (int k = 0; k < 4; ++k) runs.symbol(lumaAc, 0xF0);
  runs.symbol(lumaAc, 0x01);
  runs.bits(1, 1);
  EXPECT_EQ(Ipi701(context, coded(runs.finish(), 8, 8, 1, 0), plainLike(8, 8, 1, IPI_NONNEGATIVE, 8)),
            IPI_SYNTAX_ERROR);
  // A code of all ones is longer than 16 bits in Table K.3.
  const std::vector<std::uint8_t> ones(8, 0xFF);
  std::vector<std::uint8_t> stuffed;
  // Each 0xFF gets its stuffed zero so that the bytes are read as 64 one bits and the error comes
  // from the code lookup, not from a marker.
  for (std::uint8_t b : ones) stuffed.insert(stuffed.end(), {b, 0x00});
  EXPECT_EQ(Ipi701(context, coded(stuffed, 8, 8, 1, 0), plainLike(8, 8, 1, IPI_NONNEGATIVE, 8)), IPI_SYNTAX_ERROR);
}

TEST_F(DctDecoderTest, RefusedSetUps) {
  ScanWriter w;
  w.dcBlock(lumaDc, lumaAc, 8);
  const std::vector<std::uint8_t> scan = w.finish();
  ImgObject image = plainLike(8, 8, 3, IPI_NONNEGATIVE, 8);
  // Sampling 241 is accepted when the attribute is set; the refusal comes with the decoding call.
  ImgObject source = coded(scan, 8, 8, 3, 241);
  EXPECT_EQ(Ipi701(context, source, image), IPI_NON_PERMISSIBLE_OPTION);
  // The source still has the refused sampling factor, so this also fixes the precedence: the bad
  // last argument is reported ahead of it.
  EXPECT_EQ(imgJpegCodec(context, source, image, 5), IPI_OUT_OF_RANGE);
  // Repairs the sampling factor so that the data type is the remaining cause of refusal in the
  // next check, and so that the coding call at the end gets past it too.
  ASSERT_EQ(set(source, "samplingFactor", IPI_SAMPLING_1X1), 0);
  ImgObject wide = plainLike(8, 8, 3, IPI_SIGNED, 16);
  EXPECT_EQ(Ipi701(context, source, wide), IPI_MISMATCH_DATA_TYPE);
  // A Huffman table that the stream needs and the group lacks.
  scans_.push_back(scan);
  ImgObject bare = codedStream(scans_.back(), IPI_COMPRESSION_DCT, 8, 8, 1, IPI_NONNEGATIVE, 8, IPI_FILE_JPEG_STREAM);
  // The quantization table is supplied so that the error can be put down to the absent Huffman
  // tables.
  ASSERT_EQ(set(bare, "luminanceQuantizationTable", address(quantization_)), 0);
  EXPECT_EQ(Ipi701(context, bare, plainLike(8, 8, 1, IPI_NONNEGATIVE, 8)), IPI_SYNTAX_ERROR);
  // Coding into 114: the two bytes of the caller's block are soon full.
  EXPECT_EQ(Ipi700(context, image, source), IPI_INSUFFICIENT_SIZE);
}

// ---- cjpeg's files through the reader and the decoder, beside djpeg -----------------------

struct CjpegFixture {
  // Becomes part of the generated test name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* size;
  // Inserted unquoted into the shell command, so it may hold several options. The test also
  // searches it for -grayscale to decide how many bands to expect.
  const char* options;
  // The samplingFactor the reader must report. Colour entries without a -sample option expect 240
  // because cjpeg subsamples 2x2 by default, and grey files report 238 like 1x1.
  std::int32_t sampling;
};

// The 33x17 and 17x9 pictures leave partial blocks at the right and lower edges, while 64x48
// divides into whole MCUs even at 2x2. Restart intervals of one and two MCUs are tried with
// subsampled colour, and one also with grey.
const CjpegFixture kFixtures[] = {
    {"grey", "33x17", "-grayscale", 238},
    {"sample1x1", "33x17", "-sample 1x1", 238},
    {"sample2x1", "33x17", "-sample 2x1", 239},
    {"sample1x2", "33x17", "-sample 1x2", 273},
    {"sample2x2", "33x17", "-sample 2x2", 240},
    {"restart1", "33x17", "-sample 2x2 -restart 1B", 240},
    {"restart2", "33x17", "-sample 2x1 -restart 2B", 239},
    {"grey_restart", "17x9", "-grayscale -restart 1B", 238},
    {"quality50", "64x48", "-quality 50", 240},
    {"quality90", "64x48", "-quality 90 -sample 1x1", 238},
    {"small", "17x9", "-sample 2x2", 240},
    {"one_pixel", "1x1", "-quality 95", 240},  // coded data larger than the pixels: decoded from a file
    {"wide", "203x31", "-quality 75 -sample 2x2", 240},
};

class DctFixtures : public InterchangeTest, public testing::WithParamInterface<CjpegFixture> {};

// The attributes of the tables equal what the marker parser finds, and
// every sample is within a few units of djpeg's float transform.
TEST_P(DctFixtures, ImportsCloseToDjpeg) {
  const CjpegFixture& f = GetParam();
  const bool grey = std::string(f.options).find("-grayscale") != std::string::npos;
  const std::string picture = folder.file("in.ppm"), path = folder.file("in.jpg"), planes = folder.file("planes");
  // The seed keeps the fractal picture the same between runs, which the difference limits below
  // depend on.
  ASSERT_TRUE(shell("convert -seed 5 -size " + std::string(f.size) + " plasma:fractal -depth 8 PPM:'" + picture + "'"));
  ASSERT_TRUE(shell("cjpeg -baseline " + std::string(f.options) + " -outfile '" + path + "' '" + picture + "'"));
  std::istringstream shape(dctTool("planes '" + path + "' '" + planes + "'"));
  int width = 0, height = 0, bands = 0;
  ASSERT_TRUE(shape >> width >> height >> bands);
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_JPEG_STREAM, nullptr, 0), 0);
  EXPECT_EQ(get(image, "xDimension"), width);
  EXPECT_EQ(get(image, "yDimension"), height);
  EXPECT_EQ(get(image, "bDimension"), grey ? 1 : 3);
  EXPECT_EQ(get(image, "samplingFactor"), f.sampling);
  EXPECT_EQ(get(image, "compression"), 0);
  const std::vector<std::uint8_t> ours = samplesOf(image), theirs = bytesOf(planes);
  // Equal sizes are required before the loop indexes both arrays. The script's planes file must
  // therefore use the same band-after-band layout as samplesOf.
  ASSERT_EQ(ours.size(), theirs.size());
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const int d = std::abs(ours[i] - theirs[i]);
    worst = std::max(worst, d);
    total += d;
  }
  std::printf("%s: largest difference %d, mean %.3f\n", f.name, worst, total / ours.size());
  // "Within a few units": the transform alone comes within about 4.5 of the
  // exact one (mean 0.8); the colour conversion adds 1.40 Cr' to red and
  // 1.77 Cb' to blue, and with them their errors (up to 4.5 x 2.77).
  EXPECT_LE(worst, grey ? 6 : 10);
  EXPECT_LT(total / ours.size(), grey ? 1.0 : 1.5);

  // The header's attributes beside the marker parser's.
  ImgObject header = makeImage(nullptr);
  // A header import leaves the data coded, so compression still names the DCT, whereas the full
  // import above reported 0.
  ASSERT_EQ(Ipi703(context, path.c_str(), header, IPI_FILE_JPEG_STREAM, IPI_IMPORT_HEADER, nullptr, 0), 0);
  EXPECT_EQ(get(header, "compression"), IPI_COMPRESSION_DCT);
  EXPECT_EQ(get(header, "colourSpace"), 219);
  std::istringstream lines(dctTool("markers '" + path + "'"));
  std::string kind;
  while (lines >> kind) {
    std::string rest;
    std::getline(lines, rest);
    std::istringstream fields(rest);
    std::string slot;
    // These lines hold a single number and no slot, so they are handled before the slot is read.
    if (kind == "restart" || kind == "size") {
      long value = -1;
      fields >> value;
      EXPECT_EQ(get(header, kind == "restart" ? "restartInterval" : "size"), value) << kind;
      continue;
    }
    fields >> slot;
    std::vector<int> v;
    for (int x; fields >> x;) v.push_back(x);
    std::string name;
    if (kind == "quantization") {
      name = slot == "0" ? "luminanceQuantizationTable" : "chrominanceQuantizationTable";
    } else {
      // Builds the attribute name from the two slot digits: "10" with kind bits gives
      // luminanceACBITS, and "01" with kind values gives chrominanceDCHUFFVAL.
      name = std::string(slot[1] == '0' ? "luminance" : "chrominance") + (slot[0] == '0' ? "DC" : "AC") +
             (kind == "bits" ? "BITS" : "HUFFVAL");
    }
    // Table attributes hold an address as an integer. Just the tables listed in the file are
    // looked up, so a grey file does not demand chrominance tables.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(get(header, name.c_str()));
    ASSERT_NE(bytes, nullptr) << name;
    // Compared index by index for quantization tables too: the attribute keeps the file's zigzag
    // order, unlike the built-in base tables.
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(bytes[i], v[i]) << name << " " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DctFixtures, testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

class DctReaderTest : public InterchangeTest {
 protected:
  std::vector<std::uint8_t> cjpeg(const std::string& options, const std::string& size = "24x16") {
    // Each call overwrites the same file, so a later script run on made.jpg sees the most recent
    // picture. The fractal has no fixed seed here, so tests must not depend on particular sample
    // values.
    const std::string path = folder.file("made.jpg");
    EXPECT_TRUE(shell("convert -size " + size + " plasma:fractal -depth 8 PPM:- | cjpeg " + options + " -outfile '" +
                      path + "'"));
    return bytesOf(path);
  }
  int headerOf(const std::vector<std::uint8_t>& file, ImgObject object) {
    // A null path together with these two attributes makes the reader take the stream from memory.
    const ImgAttr place[] = {{"applicationAddressSpace", address(file.data())},
                             {"size", static_cast<std::intptr_t>(file.size())}};
    return Ipi703(context, nullptr, object, IPI_FILE_JPEG_STREAM, IPI_IMPORT_HEADER, place, 2);
  }
};

TEST_F(DctReaderTest, BytesBeforeTheStream) {
  const std::vector<std::uint8_t> plain = cjpeg("-sample 2x2");
  std::vector<std::uint8_t> prefixed(100, 0x5A);
  prefixed.insert(prefixed.end(), plain.begin(), plain.end());
  ImgObject a = makeImage(nullptr), b = makeImage(nullptr);
  ASSERT_EQ(
      Ipi703w(context, plain.data(), a, IPI_FILE_JPEG_STREAM, static_cast<std::int32_t>(plain.size()), nullptr, 0), 0);
  ASSERT_EQ(Ipi703w(context, prefixed.data(), b, IPI_FILE_JPEG_STREAM, static_cast<std::int32_t>(prefixed.size()),
                    nullptr, 0),
            0);
  // The prefix must affect nothing but the search for the start: both imports have to yield
  // identical samples.
  EXPECT_EQ(samplesOf(a), samplesOf(b));
  // Detection: FF D8 first is the JFIF reader's; bytes before it are found by trial.
  EXPECT_EQ(Ipi705w(context, plain.data(), static_cast<std::int32_t>(plain.size())), IPI_FILE_JFIF);
  EXPECT_EQ(Ipi705w(context, prefixed.data(), static_cast<std::int32_t>(prefixed.size())), IPI_FILE_JPEG_STREAM);
  // A search window border between the FF and the D8.
  std::vector<std::uint8_t> far(32766, 0x00);
  // After 32766 zeros the FF sits at offset 32766 and the D8 at 32767, so a search that looked for
  // the pair only inside single windows would miss it.
  far.insert(far.end(), plain.begin(), plain.end());
  ImgObject c = makeImage(nullptr);
  ASSERT_EQ(Ipi703w(context, far.data(), c, IPI_FILE_JPEG_STREAM, static_cast<std::int32_t>(far.size()), nullptr, 0),
            0);
  EXPECT_EQ(samplesOf(c), samplesOf(a));
}

TEST_F(DctReaderTest, HeaderCases) {
  ImgObject image = makeImage(nullptr);
  // Grey: colour space 219, no chrominance table in the file, none set.
  ASSERT_EQ(headerOf(cjpeg("-grayscale"), image), 0);
  EXPECT_EQ(get(image, "colourSpace"), 219);
  EXPECT_EQ(get(image, "bDimension"), 1);
  EXPECT_EQ(get(image, "chrominanceQuantizationTable"), 0);
  // One table for all three components: the luminance table also as chrominance.
  ImgObject shared = makeImage(nullptr);
  // The file vector is a temporary that is gone after this call, so the table addresses read next
  // must belong to the object and not point into the file's bytes.
  ASSERT_EQ(headerOf(cjpeg("-qslots 0 -quality 60"), shared), 0);
  const auto* luma = reinterpret_cast<const std::uint8_t*>(get(shared, "luminanceQuantizationTable"));
  const auto* chroma = reinterpret_cast<const std::uint8_t*>(get(shared, "chrominanceQuantizationTable"));
  ASSERT_TRUE(luma && chroma);
  EXPECT_EQ(std::vector<std::uint8_t>(luma, luma + 64), std::vector<std::uint8_t>(chroma, chroma + 64));
  // Header only: "size" runs to the end of the file, and no data is written.
  const std::vector<std::uint8_t> file = cjpeg("-sample 1x2");
  ImgObject header = makeImage(nullptr);
  ASSERT_EQ(headerOf(file, header), 0);
  EXPECT_EQ(get(header, "samplingFactor"), 273);
  // Depends on made.jpg still being the file from the cjpeg call just above; another call in
  // between would make the script measure a different stream.
  std::istringstream lines(dctTool("markers '" + folder.file("made.jpg") + "'"));
  std::string word;
  long size = -1;
  while (lines >> word) {
    if (word == "size") lines >> size;
  }
  EXPECT_EQ(get(header, "size"), size);
  EXPECT_EQ(file[file.size() - 2], 0xFF);  // the end-of-image marker is counted
}

TEST_F(DctReaderTest, RefusedStreams) {
  ImgObject image = makeImage(nullptr);
  EXPECT_EQ(headerOf(cjpeg("-progressive"), image), IPI_SYNTAX_ERROR);
  // Cb and Cr are given different sampling here, a layout that no single samplingFactor in these
  // tests describes.
  EXPECT_EQ(headerOf(cjpeg("-sample 2x2,1x1,1x2"), image), IPI_SYNTAX_ERROR);
  std::vector<std::uint8_t> none(64, 0x11);
  EXPECT_EQ(headerOf(none, image), IPI_SYNTAX_ERROR);
  // An unknown marker before the frame.
  std::vector<std::uint8_t> file = cjpeg("-sample 1x1");
  std::vector<std::uint8_t> unknown = {0xFF, 0xD8, 0xFF, 0xC8, 0x00, 0x02};
  // The original start-of-image marker is skipped because the new prefix brings its own. The
  // inserted segment has length 2, which counts just the length field itself, so it has no
  // content.
  unknown.insert(unknown.end(), file.begin() + 2, file.end());
  EXPECT_EQ(headerOf(unknown, image), IPI_SYNTAX_ERROR);
  // A Huffman table with more symbols than its slot: 17 DC symbols.
  std::vector<std::uint8_t> big = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 2 + 17 + 17, 0x00, 0, 17};
  // Fills in the remaining 14 of the 16 length counts and the 17 symbols. The segment length adds
  // up as 2 for itself, 17 for the slot byte and counts, and 17 for the symbols.
  big.resize(big.size() + 14 + 17, 0);
  big.insert(big.end(), file.begin() + 2, file.end());
  EXPECT_EQ(headerOf(big, image), IPI_SYNTAX_ERROR);
  // A colour stream into a monochrome image.
  ImgObject grey = makeImage(nullptr, IPI_MONOCHROME_IMAGE);
  // The same file's frame and tables are acceptable; what is refused is putting three components
  // into an object created as monochrome.
  EXPECT_EQ(headerOf(file, grey), IPI_MISMATCH_CLASS);
  // A cut header is a short read.
  std::vector<std::uint8_t> cut(file.begin(), file.begin() + 30);
  // Running out of bytes is reported apart from malformed content: the 30 bytes kept are valid as
  // far as they go, but stop inside the header segments.
  EXPECT_EQ(headerOf(cut, image), IPI_SYSTEM_ERROR);
}

}  // namespace
}  // namespace ipi_test
