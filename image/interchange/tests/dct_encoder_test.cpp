// The library's DCT encoder (compression 114) and the writers of the DCT
// stream (format 235) and the bilevel raster (format 215): the forward
// transform beside a model of its steps, streams judged by djpeg, by the
// library's own decoder and by an independent reader of their segments,
// and the exact cases of the coded data.
#include <cmath>
#include <list>
#include <random>

#include "codecs/dct.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

// The error stream is joined to the output, so a test that expects an empty string also fails on a
// Python traceback. The arguments pass through a shell, which is why callers put paths in quotes.
std::string dctTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/dct_tool.py " + arguments + " 2>&1");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, so a search for restart 2 is not satisfied by restart 20. The tests also
// use the negative result, to show that a grey stream lacks the chrominance tables.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// ---- the forward transform ----------------------------------------------------------------

TEST(DctForward, EqualsTheModelBitForBit) {
  // Blocks and divisors are written to a text file, the tool computes the model's coefficients
  // from it, and the library's transform is then run on the same numbers. Equality is exact, so
  // any change in the order or precision of the arithmetic that alters one truncated coefficient
  // fails here.
  TempFolder folder;
  std::mt19937 random(11);
  std::vector<std::vector<std::int32_t>> blocks;  // 64 samples, then 64 divisors
  const std::int32_t factors[] = {1, 2, 0, -2, 75, -20};
  // The pattern repeats every five blocks and the factor every six, so any thirty blocks in a row
  // bring each pattern together with each factor.
  for (int n = 0; n < 300; ++n) {
    std::vector<std::int32_t> block(128);
    for (int k = 0; k < 64; ++k) {
      const int r = k / 8, c = k % 8;
      switch (n % 5) {
        case 0:  // noise
          block[k] = static_cast<std::int32_t>(random() % 256);
          break;
        case 1:  // the extremes: checkerboards and stripes of 0 and 255
          // Every third block of this kind is a checkerboard; the others are stripes across rows
          // or along columns. They drive single coefficients to their largest size.
          block[k] = ((n / 5) % 3 == 0 ? (r + c) % 2 : (n / 5) % 3 == 1 ? r % 2 : c % 2) ? 255 : 0;
          break;
        case 2:  // a smooth ramp
          // The clamp is needed at the far corner: row 7 and column 7 give 140 + 63, and up to 63
          // of noise can bring the sum to 266.
          block[k] = std::clamp(static_cast<int>(random() % 64) + 20 * r + 9 * c, 0, 255);
          break;
        case 3:  // flat blocks of any level
          block[k] = (n * 37) % 256;
          break;
        default:  // two levels apart
          // The edge moves with the block number: for block 4 columns 0 to 4 are 0 and columns 5
          // to 7 are 255.
          block[k] = c < 1 + n % 7 ? 0 : 255;
      }
    }
    std::int32_t steps[64], divisors[64];
    const std::int32_t q = factors[n % 6];
    imgJpegQuantizationFrom(q, n % 2 ? imgJpegLuminanceBase : imgJpegChrominanceBase, steps);
    // A factor of -20 yields steps above 255, which a table of 8-bit entries cannot hold. They are
    // cut before the divisors are derived, as storedSteps also cuts them.
    for (std::int32_t& s : steps) s = std::min(s, 255);
    imgJpegScaledTable(steps, divisors);
    std::copy(divisors, divisors + 64, block.begin() + 64);
    blocks.push_back(block);
  }
  std::ofstream in(folder.file("blocks.txt"));
  for (const auto& block : blocks) {
    for (std::int32_t v : block) in << v << ' ';
    in << '\n';
  }
  // The stream is closed before the tool starts, since lines still in its buffer would be missing
  // from the file the tool reads.
  in.close();
  ASSERT_EQ(dctTool("fdct '" + folder.file("blocks.txt") + "' '" + folder.file("model.txt") + "'"), "");
  std::istringstream model(readFile(folder.file("model.txt")));
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    std::uint8_t samples[64];
    for (int k = 0; k < 64; ++k) samples[k] = static_cast<std::uint8_t>(blocks[n][k]);
    double reciprocals[64];
    alignas(32) std::int32_t arranged[64];
    // The divisors occupy the second half of the block, from index 64, and are turned into
    // reciprocals before the transform uses them.
    imgJpegForwardReciprocals(blocks[n].data() + 64, reciprocals);
    imgJpegForwardDct(samples, 8, reciprocals, arranged);
    for (int u = 0; u < 8; ++u) {
      for (int v = 0; v < 8; ++v) {
        std::int32_t expected = 0;
        ASSERT_TRUE(model >> expected);
        // The transform leaves its coefficients in an order of its own, so they are looked up
        // through imgJpegForwardPosition, while the model's file is read in plain order of u, then
        // v. Indexing the result directly by 8 * u + v would compare different coefficients.
        ASSERT_EQ(arranged[imgJpegForwardPosition(u, v)], expected) << "block " << n << " (" << u << "," << v << ")";
      }
    }
  }
}

// Quantization truncates toward zero: a quotient of 4.9 steps is 4, one of
// -2.7 steps -2.
TEST(DctForward, QuantizationTruncatesTowardZero) {
  // The same samples are transformed with divisors of 1 and of 10. Each row rises over its left
  // half and falls over its right, with a jump between, which gives coefficients of both signs.
  std::uint8_t samples[64];
  for (int k = 0; k < 64; ++k) samples[k] = static_cast<std::uint8_t>(k % 8 < 4 ? 40 + 3 * k : 200 - k);
  std::int32_t ones[64], tens[64];
  std::fill(ones, ones + 64, 1);
  std::fill(tens, tens + 64, 10);
  double unit[64], tenth[64];
  imgJpegForwardReciprocals(ones, unit);
  imgJpegForwardReciprocals(tens, tenth);
  alignas(32) std::int32_t whole[64], divided[64];
  imgJpegForwardDct(samples, 8, unit, whole);
  imgJpegForwardDct(samples, 8, tenth, divided);
  int negative = 0, positive = 0;
  for (int i = 0; i < 64; ++i) {
    // Integer division in C++ also truncates toward zero, so it serves as the reference.
    // Truncating twice does no harm: 49.8 becomes 49 and then 4, and 4.98 directly becomes 4.
    EXPECT_EQ(divided[i], whole[i] / 10) << i;
    // Counts the coefficients that leave a remainder, by sign. Both kinds must occur, or the loop
    // could pass without telling truncation from rounding down, which differ only for negative
    // values.
    if (whole[i] % 10 != 0) (whole[i] < 0 ? negative : positive) += 1;
  }
  EXPECT_GT(negative, 0);
  EXPECT_GT(positive, 0);
}

// ---- streams through Ipi702x ---------------------------------------------------------------

// A smooth picture of the given size: slow waves in each band.
std::vector<std::uint8_t> smoothPicture(int width, int height, int bands) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(width) * height * bands);
  for (int b = 0; b < bands; ++b) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Each band has its own wave lengths and phase, so the bands differ from one another. The
        // slope over x and y adds slowly changing levels, and at 45 x 37 the values stay between
        // about 36 and 225. The clamp matters for larger pictures, as converting a double outside
        // the byte's range is undefined.
        const double v = 128 + 70 * std::sin(x / (6.0 + 3 * b) + b) * std::cos(y / (9.0 - 2 * b)) + 0.6 * (x - y);
        data[(static_cast<std::size_t>(b) * height + y) * width + x] =
            static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return data;
}

// The peak signal-to-noise ratio in decibels for 8-bit samples; a difference of 1 in every sample
// gives about 48.1. Equal inputs would divide by zero and are reported as 99. The second vector
// must be at least as long as the first, whose length sets the loop, and the first must not be
// empty.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) total += (a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
  const double mse = total / static_cast<double>(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The steps a stream's table holds for quarityFactor q, zigzag order.
std::vector<int> storedSteps(std::int32_t q, const std::uint8_t* base) {
  std::int32_t steps[64];
  imgJpegQuantizationFrom(q, base, steps);
  std::vector<int> zigzag(64);
  // The library's table is in natural order and the stream's in zigzag order: position 2 of the
  // stream holds natural index 8, the first step of the second row. The cap of 255 is the one the
  // encoder must have applied as well.
  for (int k = 0; k < 64; ++k) zigzag[k] = std::min(steps[imgJpegNaturalOrder[k]], 255);
  return zigzag;
}

std::string joined(const std::string& head, const std::uint8_t* bytes, int n) {
  std::string line = head;
  // std::to_string takes the byte as an integer, so a count of 1 is written as the digit 1 and not
  // as a control character. The result has the shape of the tool's lines: a heading, then numbers
  // with one space before each.
  for (int i = 0; i < n; ++i) line += " " + std::to_string(bytes[i]);
  return line;
}

std::string joined(const std::string& head, const std::vector<int>& values) {
  std::string line = head;
  for (int v : values) line += " " + std::to_string(v);
  return line;
}

// Offers two ways into the encoder: exportStream gives a complete file with its segments,
// codedData only the entropy-coded bytes. Tests that state exact bits use the second, so that no
// header has to be skipped.
class DctEncoderTest : public InterchangeTest {
 protected:
  // The image exported to a 235 file with the given attributes; the result of Ipi702x.
  int exportStream(ImgObject image, const std::string& path, std::vector<ImgAttr> attributes = {}) {
    // The attributes apply to this export; with an empty list the count is 0 and the image's own
    // settings decide, which the test of the JFIF import relies on.
    return Ipi702x(context, image, path.c_str(), IPI_FILE_JPEG_STREAM, attributes.data(),
                   static_cast<int>(attributes.size()));
  }
  // The entropy-coded data of an Ipi700 run into a coded object in caller memory.
  std::vector<std::uint8_t> codedData(ImgObject image, std::int32_t sampling = IPI_SAMPLING_1X1,
                                      std::int32_t q = 0, std::int32_t restart = 0) {
    const std::int32_t x = static_cast<std::int32_t>(get(image, "xDimension"));
    const std::int32_t y = static_cast<std::int32_t>(get(image, "yDimension"));
    const std::int32_t b = static_cast<std::int32_t>(get(image, "bDimension"));
    memory_.emplace_back(static_cast<std::size_t>(x) * y * b + 4096, 0);
    const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                  {"applicationAddressSpace", address(memory_.back().data())},
                                  {"xDimension", x + 64},  // room for data larger than the samples
                                  {"yDimension", y + 64},
                                  {"bDimension", b},
                                  {"dataType", IPI_NONNEGATIVE},
                                  {"dataPrecision", 8},
                                  {"fileFormat", IPI_FILE_JPEG_STREAM},
                                  {"compression", IPI_COMPRESSION_DCT}};
    ImgObject coded = Ipi000b(context, nullptr, nullptr, attributes, static_cast<int>(std::size(attributes)));
    EXPECT_EQ(set(coded, "samplingFactor", sampling), 0);
    EXPECT_EQ(set(coded, "quarityFactor", q), 0);
    EXPECT_EQ(set(coded, "restartInterval", restart), 0);
    // The coder reads the extents of the source: the larger coded object only gives room.
    EXPECT_EQ(Ipi700(context, image, coded), 0);
    // After the coding, size holds the number of bytes produced, not the room that was offered, so
    // the copy ends with the last coded byte.
    const auto size = static_cast<std::size_t>(get(coded, "size"));
    return std::vector<std::uint8_t>(memory_.back().begin(), memory_.back().begin() + size);
  }
  // The coded objects hold addresses into these buffers. A list does not move its elements when
  // more are added, so the buffers of earlier objects stay where they are until the fixture is
  // destroyed.
  std::list<std::vector<std::uint8_t>> memory_;
};

struct StreamCase {
  const char* name;
  int bands;
  std::int32_t sampling;
  std::int32_t quality;
  std::int32_t restart;
  double leastPsnr;  // of djpeg's decoding against the source
};

// The least ratio falls as the steps grow and as the colour bands are sampled more coarsely: 50
// for grey with factor 0, but 30 for 2x2 sampling with factor 1. Grey rows have 0 as sampling,
// which the test does not pass on.
const StreamCase kStreams[] = {
    {"grey_q1", 1, 0, 1, 0, 36},
    {"grey_q2_restart2", 1, 0, 2, 2, 40},
    {"grey_q0", 1, 0, 0, 0, 50},
    {"grey_qminus2", 1, 0, -2, 2, 40},
    {"grey_q75", 1, 0, 75, 0, 50},
    {"colour238_q1", 3, IPI_SAMPLING_1X1, 1, 0, 34},
    {"colour238_q2_restart2", 3, IPI_SAMPLING_1X1, 2, 2, 36},
    {"colour239_q1_restart2", 3, IPI_SAMPLING_2X1, 1, 2, 32},
    {"colour239_q0", 3, IPI_SAMPLING_2X1, 0, 0, 36},
    {"colour240_q1", 3, IPI_SAMPLING_2X2, 1, 0, 30},
    {"colour240_qminus2_restart2", 3, IPI_SAMPLING_2X2, -2, 2, 32},
    {"colour240_q75", 3, IPI_SAMPLING_2X2, 75, 0, 32},
};

class DctStreams : public DctEncoderTest, public testing::WithParamInterface<StreamCase> {};

// djpeg decodes the file close to the source, the library's decoder gives
// what djpeg's float transform gives, and the segments hold the tables,
// the interval and the frame the encoder was given.
TEST_P(DctStreams, DecodedAndReadBack) {
  const StreamCase& c = GetParam();
  // With 8 x 8 units this size takes 6 x 5 of them, with 16 x 8 it takes 3 x 5 and with 16 x 16 it
  // takes 3 x 3. In each case the last column and the last row of units are only partly covered.
  const int width = 45, height = 37;  // not whole MCUs either way
  const bool colour = c.bands == 3;
  const std::vector<std::uint8_t> source = smoothPicture(width, height, c.bands);
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, width, height, c.bands, IPI_NONNEGATIVE, 8, source);
  const std::string path = folder.file("out.jpg"), planes = folder.file("planes");
  std::vector<ImgAttr> attributes = {{"quarityFactor", c.quality}, {"restartInterval", c.restart}};
  if (colour) attributes.push_back({"samplingFactor", c.sampling});
  ASSERT_EQ(exportStream(image, path, attributes), 0);

  // djpeg, with warnings taken as errors.
  ASSERT_TRUE(shell(withPath("djpeg -strict -outfile /dev/null %s", path)));
  // The tool writes djpeg's decoded samples to the planes file and prints the shape, which is
  // checked before the samples are compared.
  std::istringstream shape(dctTool("planes '" + path + "' '" + planes + "'"));
  int w = 0, h = 0, b = 0;
  ASSERT_TRUE(shape >> w >> h >> b);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(b, c.bands);
  // Pillow and ImageMagick read it too.
  const std::string mode = colour ? "RGB" : "L";
  EXPECT_EQ(runCommand(withPath("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                "im.load(); print(im.format, im.mode, *im.size)\" %s",
                                path)),
            "JPEG " + mode + " 45 37\n");
  EXPECT_EQ(runCommand(withPath("identify -regard-warnings -format '%m %w %h' %s", path)), "JPEG 45 37");
  const std::vector<std::uint8_t> theirs = bytesOf(planes);
  const double quality = psnr(source, theirs);
  std::printf("%s: PSNR %.2f dB, %zu bytes\n", c.name, quality, bytesOf(path).size());
  EXPECT_GE(quality, c.leastPsnr);

  // The library's own reader and decoder beside djpeg's float transform.
  ImgObject back = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), back, IPI_FILE_JPEG_STREAM, nullptr, 0), 0);
  const std::vector<std::uint8_t> ours = samplesOf(back);
  ASSERT_EQ(ours.size(), theirs.size());
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // The bytes are widened to int before the subtraction, so the difference can be negative
    // without wrapping. Both the largest and the mean difference are bounded: one catches a single
    // bad block, the other a small error spread over the whole picture.
    worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    total += std::abs(ours[i] - theirs[i]);
  }
  EXPECT_LE(worst, colour ? 10 : 6);
  EXPECT_LT(total / ours.size(), colour ? 1.5 : 1.0);

  // The tables, by the marker reader.
  const std::vector<std::string> markers = linesOf(dctTool("markers '" + path + "'"));
  EXPECT_TRUE(hasLine(markers, joined("quantization 0", storedSteps(c.quality, imgJpegLuminanceBase))));
  // Compared with colour and not just expected to be true, so a grey stream that carries an
  // unneeded second table fails as well.
  EXPECT_EQ(hasLine(markers, joined("quantization 1", storedSteps(c.quality, imgJpegChrominanceBase))), colour);
  EXPECT_TRUE(hasLine(markers, joined("bits 00", imgJpegLuminanceDc.bits, 16)));
  EXPECT_TRUE(hasLine(markers, joined("values 00", imgJpegLuminanceDc.values, 12)));
  EXPECT_TRUE(hasLine(markers, joined("bits 10", imgJpegLuminanceAc.bits, 16)));
  EXPECT_TRUE(hasLine(markers, joined("values 10", imgJpegLuminanceAc.values, 162)));
  EXPECT_EQ(hasLine(markers, joined("values 01", imgJpegChrominanceDc.values, 12)), colour);
  EXPECT_EQ(hasLine(markers, joined("values 11", imgJpegChrominanceAc.values, 162)), colour);
  // The interval is stated even when it is 0: the list of segments below expects DD in every
  // stream.
  EXPECT_TRUE(hasLine(markers, "restart " + std::to_string(c.restart)));

  // The segments in order, the frame and the scan, the restart markers.
  const std::vector<std::string> segments = linesOf(dctTool("segments '" + path + "'"));
  std::vector<std::string> order;
  for (const std::string& line : segments) {
    if (line.rfind("segment ", 0) == 0) order.push_back(line);
  }
  // One DHT segment holds all the tables: 2 bytes of length, then for each DC and AC pair two
  // headings of 17 bytes (class and number, then 16 counts) with 12 and 162 values. That is 2 +
  // 208 = 210 for grey and 2 + 416 = 418 for colour.
  const int huffman = 2 + (colour ? 2 : 1) * (2 * 17 + 12 + 162);
  // The lengths include their own two bytes. DB is 2 + 65 for one table and 2 + 130 for two; C0 is
  // 8 plus 3 for each component; DA is 6 plus 2 for each component.
  const std::vector<std::string> expected = {
      "segment E0 16", colour ? "segment DB 132" : "segment DB 67", "segment C4 " + std::to_string(huffman),
      "segment DD 4",  colour ? "segment C0 17" : "segment C0 11",  colour ? "segment DA 12" : "segment DA 8"};
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(hasLine(segments, "app0 74 70 73 70 0 1 1 0 0 1 0 1 0 0"));
  EXPECT_TRUE(hasLine(segments, "frame 8 37 45 " + std::to_string(c.bands)));
  // Only the first component carries the larger factors; the third stays at 11 whatever the
  // sampling.
  const char* factors = !colour || c.sampling == IPI_SAMPLING_1X1 ? "11" : c.sampling == IPI_SAMPLING_2X1 ? "21" : "22";
  EXPECT_TRUE(hasLine(segments, std::string("component 1 ") + factors + " 0"));
  EXPECT_EQ(hasLine(segments, "component 3 11 1"), colour);
  EXPECT_TRUE(hasLine(segments, "scan 1 00"));
  EXPECT_EQ(hasLine(segments, "scan 2 11"), colour);
  EXPECT_TRUE(hasLine(segments, "spectral 0 63 0"));
  EXPECT_TRUE(hasLine(segments, "end FFD9"));
  const int mcuWidth = colour && c.sampling != IPI_SAMPLING_1X1 ? 16 : 8;
  const int mcuHeight = colour && c.sampling == IPI_SAMPLING_2X2 ? 16 : 8;
  const int mcus = ((width + mcuWidth - 1) / mcuWidth) * ((height + mcuHeight - 1) / mcuHeight);
  std::string restarts = "restarts";
  // A marker also follows the last unit when the count is a multiple of the interval: 30 grey
  // units with interval 2 give 15 markers, D0 to D7 and then D0 to D6, while 9 units give 4.
  // Testing the interval first keeps the division away from 0.
  for (int m = 0; c.restart > 0 && m < mcus / c.restart; ++m) restarts += " D" + std::to_string(m % 8);
  EXPECT_TRUE(hasLine(segments, restarts)) << restarts;
}

INSTANTIATE_TEST_SUITE_P(Files, DctStreams, testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the exact cases of the coded data ---------------------------------------------------------

TEST_F(DctEncoderTest, UniformGreyCodesCategoryZeroAndEndOfBlock) {
  // Level 128 becomes 0 once the samples are centred, so every coefficient is 0 and every DC
  // difference too. The result then depends only on the code tables and on how bits are packed,
  // and the four codes of six bits fill exactly three bytes.
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, 16, 16, 1, IPI_NONNEGATIVE, 8, std::vector<std::uint8_t>(256, 128));
  // Four blocks of DC category 0 (00) and EOB (1010): 001010 four times.
  EXPECT_EQ(codedData(image, 0, 1), (std::vector<std::uint8_t>{0x28, 0xA2, 0x8A}));
  // One block: six bits, the last byte completed with 0 bits.
  ImgObject one = imageWith(IPI_GENERIC_IMAGE, 8, 8, 1, IPI_NONNEGATIVE, 8, std::vector<std::uint8_t>(64, 128));
  EXPECT_EQ(codedData(one, 0, 1), (std::vector<std::uint8_t>{0x28}));
}

// Blocks past the image's last column and row repeat them: an image coded
// as one whose extra columns and rows are those copies.
TEST_F(DctEncoderTest, PartialMcusRepeatTheLastColumnAndRow) {
  struct Case {
    int width, height, bands;
    std::int32_t sampling;
    int paddedWidth, paddedHeight;
  };
  // The padded sizes are the next multiples of the unit: 17 x 9 with 2x1 sampling has units of 16
  // x 8 and becomes 32 x 16. Both images therefore have the same number of units, and their
  // streams can be compared byte for byte.
  const Case cases[] = {{9, 9, 1, 0, 16, 16},
                        {17, 9, 3, IPI_SAMPLING_2X1, 32, 16},
                        {17, 17, 3, IPI_SAMPLING_2X2, 32, 32},
                        {11, 13, 3, IPI_SAMPLING_1X1, 16, 16}};
  std::mt19937 random(3);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> small(static_cast<std::size_t>(c.width) * c.height * c.bands);
    for (std::uint8_t& v : small) v = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(c.paddedWidth) * c.paddedHeight * c.bands);
    for (int b = 0; b < c.bands; ++b) {
      for (int y = 0; y < c.paddedHeight; ++y) {
        for (int x = 0; x < c.paddedWidth; ++x) {
          // Coordinates past the edge are held at the last column and row: with width 9, x = 12
          // reads column 8. The samples are noise, so repeating any other column would change the
          // stream.
          padded[(static_cast<std::size_t>(b) * c.paddedHeight + y) * c.paddedWidth + x] =
              small[(static_cast<std::size_t>(b) * c.height + std::min(y, c.height - 1)) * c.width +
                    std::min(x, c.width - 1)];
        }
      }
    }
    ImgObject a = imageWith(IPI_GENERIC_IMAGE, c.width, c.height, c.bands, IPI_NONNEGATIVE, 8, small);
    ImgObject b = imageWith(IPI_GENERIC_IMAGE, c.paddedWidth, c.paddedHeight, c.bands, IPI_NONNEGATIVE, 8, padded);
    const std::vector<std::uint8_t> coded = codedData(a, c.sampling, 2);
    // Checked first because two empty results would be equal and pass the comparison.
    EXPECT_FALSE(coded.empty());
    EXPECT_EQ(coded, codedData(b, c.sampling, 2)) << c.width << "x" << c.height;
  }
}

// Restart markers after every second MCU, counted over the whole stream:
// also after the last one, and across the z planes.
TEST_F(DctEncoderTest, RestartMarkersAfterEveryNthMcu) {
  std::mt19937 random(5);
  std::vector<std::uint8_t> samples(32 * 8);
  for (std::uint8_t& v : samples) v = static_cast<std::uint8_t>(random());
  // An image of 32 x 8 is four units, so with interval 2 one marker follows the second unit and
  // one the fourth, numbered D0 and D1. The second is the very end of the data.
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, 32, 8, 1, IPI_NONNEGATIVE, 8, samples);
  const std::vector<std::uint8_t> coded = codedData(image, 0, 1, 2);
  ASSERT_GE(coded.size(), 4u);
  EXPECT_EQ(coded[coded.size() - 2], 0xFF);
  EXPECT_EQ(coded[coded.size() - 1], 0xD1);
  int markers = 0;
  for (std::size_t i = 0; i + 1 < coded.size(); ++i) {
    // Within coded data a byte FF is followed by a stuffed 00, so FF before anything else is a
    // marker. Without this condition ordinary data bytes would be counted.
    if (coded[i] == 0xFF && coded[i + 1] != 0x00) {
      EXPECT_EQ(coded[i + 1], 0xD0 + markers) << i;
      ++markers;
    }
  }
  EXPECT_EQ(markers, 2);
  // Three z planes of three MCUs each, interval 2: markers after MCUs 2, 4, 6 and 8.
  const ImgAttr planes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 24}, {"yDimension", 8},
                            {"zDimension", 3}, {"dataType", IPI_NONNEGATIVE}, {"dataPrecision", 8}};
  ImgObject stack = Ipi000b(context, nullptr, nullptr, planes, 6);
  std::vector<std::uint8_t> data(24 * 8 * 3);
  for (std::uint8_t& v : data) v = static_cast<std::uint8_t>(random());
  ASSERT_EQ(Ipi609(context, data.data(), stack, nullptr, 0), 0);
  // There are nine units in all. The second marker falls after unit 4, the first one of the second
  // plane, so a count begun afresh for each plane would give other positions. The ninth unit is
  // left without a marker.
  const std::vector<std::uint8_t> stream = codedData(stack, 0, 1, 2);
  std::string found;
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] != 0x00) found += std::to_string(stream[i + 1] - 0xD0);
  }
  EXPECT_EQ(found, "0123");
}

// A source held in a file is read line by line through its window: the
// stream is the one of the same samples in memory.
TEST_F(DctEncoderTest, SourceInAFile) {
  for (const int bands : {1, 3}) {
    // The size 21 x 19 is not a whole number of units in either direction, so the reading through
    // the window must also supply the repeated last line and column correctly for the two streams
    // to agree.
    const std::vector<std::uint8_t> samples = smoothPicture(21, 19, bands);
    ImgObject memory = imageWith(IPI_GENERIC_IMAGE, 21, 19, bands, IPI_NONNEGATIVE, 8, samples);
    const ImgAttr attributes[] = {{"repository", IPI_FILE}, {"xDimension", 21}, {"yDimension", 19},
                                  {"bDimension", bands},    {"dataType", IPI_NONNEGATIVE}, {"dataPrecision", 8}};
    ImgObject file = Ipi000b(context, nullptr, nullptr, attributes, 6);
    ASSERT_EQ(Ipi609(context, samples.data(), file, nullptr, 0), 0);
    const std::string a = folder.file("memory.jpg"), b = folder.file("file.jpg");
    const std::vector<ImgAttr> coding = {{"samplingFactor", IPI_SAMPLING_2X2}, {"quarityFactor", 2}};
    ASSERT_EQ(exportStream(memory, a, coding), 0);
    ASSERT_EQ(exportStream(file, b, coding), 0);
    EXPECT_EQ(bytesOf(a), bytesOf(b)) << bands;
    EXPECT_GT(bytesOf(b).size(), 300u);
  }
}

// quarityFactor below -16 asks for steps above 255: they are held at 255,
// so that the stored table and the coding agree; values beyond the
// baseline categories (steps of 1 on a checkerboard) are held within them.
TEST_F(DctEncoderTest, ClampedStepsAndCategories) {
  const std::vector<std::uint8_t> source = smoothPicture(40, 24, 1);
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, 40, 24, 1, IPI_NONNEGATIVE, 8, source);
  const std::string coarse = folder.file("coarse.jpg");
  ASSERT_EQ(exportStream(image, coarse, {{"quarityFactor", -20}}), 0);
  const std::vector<std::string> markers = linesOf(dctTool("markers '" + coarse + "'"));
  const std::vector<int> steps = storedSteps(-20, imgJpegLuminanceBase);
  // The first step, 1 + 1 x 20, lies under the cap and shows that the formula is still followed;
  // the last would be 301 and is cut. Without this pair a table filled with 255 could agree with
  // itself.
  EXPECT_EQ(steps[0], 21);
  EXPECT_EQ(steps[63], 255);  // 1 + 15 x 20
  EXPECT_TRUE(hasLine(markers, joined("quantization 0", steps)));
  ASSERT_TRUE(shell(withPath("djpeg -strict -outfile /dev/null %s", coarse)));
  ImgObject back = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, coarse.c_str(), back, IPI_FILE_JPEG_STREAM, nullptr, 0), 0);
  EXPECT_GE(psnr(source, samplesOf(back)), 20);

  // Neighbouring samples differ by the full range, which with steps of 1 gives the largest
  // coefficients a picture can cause. The file must still pass the strict decoder, and the loss
  // from holding values within the categories must stay small enough for 30 dB.
  std::vector<std::uint8_t> board(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) board[64 * y + x] = ((x + y) % 2) ? 255 : 0;
  }
  ImgObject checkers = imageWith(IPI_GENERIC_IMAGE, 64, 64, 1, IPI_NONNEGATIVE, 8, board);
  const std::string fine = folder.file("fine.jpg");
  ASSERT_EQ(exportStream(checkers, fine, {{"quarityFactor", 0}}), 0);
  ASSERT_TRUE(shell(withPath("djpeg -strict -outfile /dev/null %s", fine)));
  // The library's decoder multiplies by the divisors the encoder divided by.
  ImgObject decoded = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, fine.c_str(), decoded, IPI_FILE_JPEG_STREAM, nullptr, 0), 0);
  EXPECT_GE(psnr(board, samplesOf(decoded)), 30);
}

TEST_F(DctEncoderTest, RefusalsAndAFullDestination) {
  // A 16-bit source.
  ImgObject wide = plainLike(8, 8, 1, IPI_SIGNED, 16);
  const std::string path = folder.file("wide.jpg");
  EXPECT_EQ(exportStream(wide, path), IPI_MISMATCH_DATA_TYPE);
  // Noise with steps of 1 codes into more bytes than its samples: a
  // destination in memory holds the samples' size, then 8.
  std::mt19937 random(9);
  std::vector<std::uint8_t> noise(64 * 64);
  for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(random());
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, 64, 64, 1, IPI_NONNEGATIVE, 8, noise);
  // The object is declared as 64 x 64, so it offers 4096 bytes; the 16 bytes behind it belong to
  // the test and show by their filling whether the coder wrote past the end.
  std::vector<std::uint8_t> memory(64 * 64 + 16, 0xA5);
  const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                {"applicationAddressSpace", address(memory.data())},
                                {"xDimension", 64},
                                {"yDimension", 64},
                                {"dataType", IPI_NONNEGATIVE},
                                {"dataPrecision", 8},
                                {"fileFormat", IPI_FILE_JPEG_STREAM},
                                {"compression", IPI_COMPRESSION_DCT}};
  ImgObject coded = Ipi000b(context, nullptr, nullptr, attributes, static_cast<int>(std::size(attributes)));
  ASSERT_EQ(set(coded, "quarityFactor", 0), 0);
  EXPECT_EQ(Ipi700(context, image, coded), IPI_INSUFFICIENT_SIZE);
  const std::string file = folder.file("noise.jpg");
  // The same coding goes to a file, where the room is not limited, and gives the full stream
  // against which the cut-off one is compared.
  ASSERT_EQ(exportStream(image, file, {{"quarityFactor", 0}}), 0);
  const std::vector<std::uint8_t> stream = bytesOf(file);
  // The stream's data follows the segments: SOI and APP0, DQT, DHT, DRI, SOF0 and SOS of a grey stream.
  const std::size_t at = 20 + 69 + 2 + 2 + 2 * 17 + 12 + 162 + 6 + 13 + 10;
  ASSERT_GT(stream.size(), at + 64 * 64 + 2);
  // The refusal comes only when the room is used up: the 4096 bytes already written are the true
  // beginning of the stream, so a caller finds the destination changed after the error.
  EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 64 * 64, stream.begin() + static_cast<std::ptrdiff_t>(at)));
  for (std::size_t i = 64 * 64; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xA5) << i;
}

// An image imported from a JFIF file carries quarityFactor 75: every step
// that the formula rounds to 0 is 1.
TEST_F(DctEncoderTest, ImageFromAJfifFile) {
  const std::string jfif = folder.file("in.jpg"), out = folder.file("out.jpg");
  ASSERT_TRUE(shell("convert -seed 4 -size 40x30 plasma:fractal -depth 8 PPM:- | cjpeg -outfile '" + jfif + "'"));
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, jfif.c_str(), image, IPI_FILE_JFIF, nullptr, 0), 0);
  // cjpeg uses quality 75 when told nothing else. The export below is given no attributes, so the
  // factor that reaches the stored table can only be the one the import put on the image.
  EXPECT_EQ(get(image, "quarityFactor"), 75);
  ASSERT_EQ(exportStream(image, out), 0);
  ASSERT_TRUE(shell(withPath("djpeg -strict -outfile /dev/null %s", out)));
  const std::vector<std::string> markers = linesOf(dctTool("markers '" + out + "'"));
  EXPECT_TRUE(hasLine(markers, joined("quantization 0", storedSteps(75, imgJpegLuminanceBase))));
  ImgObject back = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, out.c_str(), back, IPI_FILE_JPEG_STREAM, nullptr, 0), 0);
  const double quality = psnr(samplesOf(image), samplesOf(back));
  std::printf("JFIF image coded again with its factor 75: PSNR %.2f dB\n", quality);
  EXPECT_GE(quality, 30);
}

// ---- the format-235 writer ------------------------------------------------------------------------

class JpegStreamWriterTest : public DctEncoderTest {
 protected:
  // A coded object of format 235 over data with the built-in tables.
  ImgObject coded(const std::vector<std::uint8_t>& data, std::int32_t bands, std::int32_t sampling,
                  const std::uint8_t* acBits = imgJpegLuminanceAc.bits) {
    memory_.push_back(data);
    ImgObject object = codedStream(memory_.back(), IPI_COMPRESSION_DCT, 16, 8, bands, IPI_NONNEGATIVE, 8,
                                   IPI_FILE_JPEG_STREAM);
    // Steps of 1 in both tables will do, since the data given to these objects is never decoded.
    // The array is a member, and the Huffman tables are the library's own, so the addresses passed
    // below still hold when write is called.
    std::fill(std::begin(steps_), std::end(steps_), 1);
    const ImgAttr tables[] = {
        {"samplingFactor", sampling},
        {"colourSpace", 219},
        {"luminanceQuantizationTable", address(steps_)},
        {"chrominanceQuantizationTable", address(steps_)},
        {"luminanceDCBITS", address(imgJpegLuminanceDc.bits)},
        {"luminanceDCHUFFVAL", address(imgJpegLuminanceDc.values)},
        {"luminanceACBITS", address(acBits)},
        {"luminanceACHUFFVAL", address(imgJpegLuminanceAc.values)},
        {"chrominanceDCBITS", address(imgJpegChrominanceDc.bits)},
        {"chrominanceDCHUFFVAL", address(imgJpegChrominanceDc.values)},
        {"chrominanceACBITS", address(imgJpegChrominanceAc.bits)},
        {"chrominanceACHUFFVAL", address(imgJpegChrominanceAc.values)},
    };
    EXPECT_EQ(Ipi006(context, object, tables, static_cast<int>(std::size(tables))), 0);
    return object;
  }
  // Uses Ipi702, which takes the object as already coded, where exportStream uses Ipi702x and has
  // the samples coded first.
  int write(ImgObject object, const std::string& path) {
    return Ipi702(context, object, path.c_str(), IPI_FILE_JPEG_STREAM, nullptr, 0);
  }
  std::uint8_t steps_[64];
};

TEST_F(JpegStreamWriterTest, EmptyDataGivesTheSegmentsAndTheEnd) {
  const std::string path = folder.file("empty.jpg");
  ImgObject empty = coded({0}, 1, 0);  // caller memory of one byte, none of it coded data
  ASSERT_EQ(set(empty, "size", 0), 0);
  ASSERT_EQ(write(empty, path), 0);
  const std::vector<std::string> segments = linesOf(dctTool("segments '" + path + "'"));
  EXPECT_TRUE(hasLine(segments, "segment DB 67"));
  EXPECT_TRUE(hasLine(segments, "segment C0 11"));
  EXPECT_TRUE(hasLine(segments, "component 1 11 0"));
  EXPECT_TRUE(hasLine(segments, "end FFD9"));
  const std::vector<std::uint8_t> file = bytesOf(path);
  // The offset of the SOS segment, 320: the grey segments before it without the 10 bytes of SOS
  // itself. The file is then 332 bytes, ending with SOS and the two bytes of the end marker.
  const std::size_t sos = 20 + 69 + 2 + 2 + 2 * 17 + 12 + 162 + 6 + 13;
  ASSERT_EQ(file.size(), sos + 10 + 2);
  EXPECT_EQ(file[sos], 0xFF);
  EXPECT_EQ(file[sos + 1], 0xDA);
}

TEST_F(JpegStreamWriterTest, RefusedObjects) {
  const std::string path = folder.file("refused.jpg");
  // Each of the two refusals is tried alone, so the colour space is left at an accepted value here
  // and the sampling at an accepted one below.
  EXPECT_EQ(write(coded({1, 2, 3}, 3, IPI_SAMPLING_1X2), path), IPI_NON_PERMISSIBLE_OPTION);
  ImgObject other = coded({1, 2, 3}, 3, IPI_SAMPLING_2X2);
  ASSERT_EQ(set(other, "colourSpace", 121), 0);
  EXPECT_EQ(write(other, path), IPI_NON_PERMISSIBLE_OPTION);
  // Through Ipi702x: a colour image with either choice.
  ImgObject image =
      imageWith(IPI_GENERIC_IMAGE, 16, 16, 3, IPI_NONNEGATIVE, 8, smoothPicture(16, 16, 3));
  EXPECT_EQ(exportStream(image, path, {{"samplingFactor", IPI_SAMPLING_1X2}}), IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_EQ(exportStream(image, path, {{"colourSpace", 121}}), IPI_NON_PERMISSIBLE_OPTION);
  // AC counts adding up to more than 256 symbols: refused before a byte is written.
  std::uint8_t tooMany[16] = {};
  // One count is a byte and reaches 255 at most, so it takes two of them to pass 256: 255 + 2 =
  // 257. The other tables stay valid, which leaves this sum as the reason for the refusal.
  tooMany[15] = 255;
  tooMany[14] = 2;
  const std::string big = folder.file("big.jpg");
  EXPECT_EQ(write(coded({1, 2, 3}, 1, 0, tooMany), big), IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_TRUE(bytesOf(big).empty());
}

// ---- the format-215 writer --------------------------------------------------------------------------

TEST_F(DctEncoderTest, BilevelRasterHeaderAndRoundTrip) {
  // The bytes need not be a real page, because Ipi702 copies coded data without decoding it. The
  // header must give the object's own figures, high byte first: 5000 is 0x1388, 2200 is 0x0898 and
  // 1728 is 0x06C0, so the expected bytes change with them.
  std::vector<std::uint8_t> data(5000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ImgObject coded = codedStream(data, IPI_COMPRESSION_LINE_CODE, 1728, 2200, 1, IPI_BOOLEAN, 1, IPI_FILE_LINE_RASTER);
  const std::string path = folder.file("page.kol");
  ASSERT_EQ(Ipi702(context, coded, path.c_str(), IPI_FILE_LINE_RASTER, nullptr, 0), 0);
  const std::vector<std::uint8_t> file = bytesOf(path);
  ASSERT_EQ(file.size(), 5027u);
  const std::vector<std::uint8_t> header(file.begin(), file.begin() + 27);
  const std::vector<std::uint8_t> expected = {0x4B, 0x4F, 0x4C, 0x31, 0x00, 0x00, 0x13, 0x88, 0x08, 0x98,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC1, 0x00, 0x01, 0x06, 0xC0, 0, 0};
  EXPECT_EQ(header, expected);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 27));

  // A drawn page through Ipi702x, found by trial and read back the same.
  std::mt19937 random(2);
  const int width = 203, height = 61;
  std::vector<std::uint8_t> bits((width * height + 7) / 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Blocks of 9 x 5 pixels give long runs, and scattered black pixels, about one in 41 of the
      // rest, break them up, so the coder meets both long and very short runs.
      const bool black = (x / 9 + y / 5) % 3 == 0 || random() % 41 == 0;
      const int i = y * width + x;
      if (black) bits[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
  }
  ImgObject page = imageWith(IPI_MONOCHROME_IMAGE, width, height, 1, IPI_BOOLEAN, 1, bits);
  const std::string out = folder.file("drawn.kol");
  ASSERT_EQ(Ipi702x(context, page, out.c_str(), IPI_FILE_LINE_RASTER, nullptr, 0), 0);
  EXPECT_EQ(Ipi705(context, out.c_str()), IPI_FILE_LINE_RASTER);
  ImgObject back = makeImage(makeTable(), IPI_MONOCHROME_IMAGE);
  ASSERT_EQ(Ipi703x(context, out.c_str(), back, IPI_FILE_LINE_RASTER, nullptr, 0), 0);
  EXPECT_EQ(get(back, "xDimension"), width);
  EXPECT_EQ(get(back, "yDimension"), height);
  // Both sides go through samplesOf, so the comparison is of pixels and does not depend on how the
  // imported image packs its lines.
  EXPECT_EQ(samplesOf(back), samplesOf(page));
  // Plain data is not the format's.
  EXPECT_EQ(Ipi702(context, page, out.c_str(), IPI_FILE_LINE_RASTER, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

}  // namespace
}  // namespace ipi_test
