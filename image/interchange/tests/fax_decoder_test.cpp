// The fax decoder: TIFF pages coded by libtiff's tiffcp (and modified
// Huffman by Pillow) imported through Ipi703x give the pixels Pillow decodes
// from them; hand-made streams show the page ends, errors and line order.
#include "interchange_support.h"
#include "w32base/testapi.h"

namespace ipi_test {
namespace {

// Checks the fax decoder from two sides. The parameterised tests draw one bilevel page, recode it
// with tiffcp or Pillow, import it and compare every pixel with Pillow's decoding. The stream
// tests need no files: bits() packs code words written as text, codedStream wraps them in a coded
// object, and Ipi701 decodes that into a small destination. The destination starts with a known
// fill, so a line the decoder never wrote can be told from a decoded one.
struct FaxFixture {
  const char* name;
  const char* tiffcp;  // tiffcp's options; null: Pillow's modified Huffman
  std::int32_t compression;
};

// The options vary byte order (-B), bit order within bytes (-f lsb2msb), rows per strip (-r 8) and
// EOL fill. Each name becomes part of a test name, so it must be unique and hold only letters,
// digits and underscores.
const FaxFixture kFaxFixtures[] = {
    {"g3", "-c g3", IPI_COMPRESSION_T4_1D},
    {"g3_fill_big_endian", "-c g3:fill -B", IPI_COMPRESSION_T4_1D},
    {"g3_2d", "-c g3:2d", IPI_COMPRESSION_T4_2D},
    {"g3_2d_fill_strips", "-c g3:2d:fill -r 8", IPI_COMPRESSION_T4_2D},
    {"g3_2d_fill2", "-c g3:2d -f lsb2msb -r 8", IPI_COMPRESSION_T4_2D},
    {"g4", "-c g4", IPI_COMPRESSION_T6},
    {"g4_strips_fill2_big_endian", "-c g4 -r 8 -f lsb2msb -B", IPI_COMPRESSION_T6},
    {"mh", nullptr, IPI_COMPRESSION_MODIFIED_HUFFMAN},
};

class FaxFixtures : public InterchangeTest, public testing::WithParamInterface<FaxFixture> {};

// A 1001 × 20 page (three strips of 8, 8 and 4 rows with -r 8): long runs
// for the make-up codes, short ones, and both colours at the line ends.
TEST_P(FaxFixtures, PixelsEqualPillowsDecoding) {
  const FaxFixture& f = GetParam();
  const std::string made = folder.file("made.tif"), path = folder.file("in.tif"), oracle = folder.file("oracle");
  // The fixed seed is meant to keep the page the same from run to run. The rectangles include
  // their end rows, so rows 3 to 5 and 9 to 10 are single runs of 1001 pixels, coded
  // one-dimensionally as make-up 960 plus terminating 41.
  ASSERT_TRUE(
      shell("convert -seed 7 -size 1001x20 plasma:fractal -colorspace gray -threshold 50% -draw 'rectangle "
            "0,3 1000,5' -fill white -draw 'rectangle 0,9 1000,10' -type bilevel -depth 1 TIFF:'" +
            made + "'"));
  if (f.tiffcp) {
    ASSERT_TRUE(shell("tiffcp " + std::string(f.tiffcp) + " '" + made + "' '" + path + "'"));
  } else {
    ASSERT_TRUE(shell("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + made + "').save('" + path +
                      "', compression='tiff_ccitt')\""));
  }
  ASSERT_EQ(tool("decode '" + path + "' '" + oracle + "'"), "");
  // The file's photometric setting decides whether a sample of 1 is black or white, and the
  // comparison below needs it.
  const bool minIsWhite = runCommand("tiffinfo '" + path + "' 2>&1").find("min-is-white") != std::string::npos;
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_EQ(get(image, "compression"), 0);
  EXPECT_EQ(get(image, "bitOrder"), IPI_MSB_FIRST);
  const std::vector<std::uint8_t> rgb = bytesOf(oracle + ".rgb"), samples = samplesOf(image);
  const std::int64_t pixels = 1001 * 20;
  // One sample per pixel, 20020 in all: the 7 padding bits of each 126-byte row must not appear.
  // Both sizes are asserted before the loop indexes the vectors.
  ASSERT_EQ(static_cast<std::int64_t>(samples.size()), pixels);
  ASSERT_EQ(static_cast<std::int64_t>(rgb.size()), 3 * pixels);
  std::int64_t differing = 0;
  // The left side is true for a white pixel. With min-is-white a sample of 1 gives true != true,
  // so black, which agrees with an rgb byte of 0. One channel is enough on a bilevel page.
  for (std::int64_t p = 0; p < pixels; ++p) differing += ((samples[p] != 0) != minIsWhite) != (rgb[p] == 255);
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, FaxFixtures, testing::ValuesIn(kFaxFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// A bit string ("0" and "1", spaces ignored) packed most significant bit
// first, the last byte padded with zeros.
std::vector<std::uint8_t> bits(const std::string& text) {
  std::vector<std::uint8_t> out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    // For example "011" sets 0x40 and then 0x20 and leaves the byte 0x60.
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// Codes of eight-pixel lines.
const std::string kEol = "000000000001 ";
// A coded line starts with a white run, so one that begins black needs kWhite0 first.
const std::string kWhite8 = "10011 ", kWhite4 = "1011 ", kBlack4 = "011 ", kWhite0 = "00110101 ", kBlack8 = "000101 ";
const std::string kRtc = kEol + kEol + kEol + kEol + kEol + kEol;
// T.6 lines against the one above: all black, the same again, all white.
const std::string kT6Black = "001 " + kWhite0 + kBlack8, kT6Same = "1 1 ", kT6White = "0001 ";

class FaxStreamTest : public InterchangeTest {
 protected:
  // An 8 × rows boolean destination whose bytes all start as fill.
  ImgObject destination(std::int32_t rows, std::uint8_t fill) {
    // Eight one-bit pixels fill one byte, so each row is exactly one byte of the data.
    return imageWith(IPI_GENERIC_IMAGE, 8, rows, 1, IPI_BOOLEAN, 1, std::vector<std::uint8_t>(rows, fill));
  }
  // Codes nothing itself: it wraps the given stream, decodes it and returns the destination's
  // bytes, also after an error, so that callers can see which lines were written. An
  // interpretation of 0 leaves that attribute unset.
  std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t>& stream, ImgCompression compression,
                                    std::int32_t rows, std::uint8_t fill, int* result,
                                    std::intptr_t interpretation = 0) {
    ImgObject coded = codedStream(stream, compression, 8, rows, 1, IPI_BOOLEAN, 1);
    if (interpretation) {
      EXPECT_EQ(Ipi006a(context, coded, "pixelInterpretation", interpretation), 0);
    }
    ImgObject plain = destination(rows, fill);
    *result = Ipi701(context, coded, plain);
    EXPECT_EQ(get(plain, "bitOrder"), IPI_MSB_FIRST);
    return dataOf(plain);
  }
};

TEST_F(FaxStreamTest, PageEndsAndErrors) {
  // Four white and four black pixels give 0x0F. In T.6, "1 1" repeats both colour changes of the
  // line above, and "0001" passes over its black run, leaving white. A closing code before the
  // last row still gives 0, while data that simply stops is an error; in both cases the rows not
  // reached keep 0x55.
  const struct {
    const char* name;
    std::string stream;
    ImgCompression compression;
    std::int32_t rows;
    int result;
    std::vector<std::uint8_t> lines;  // from a destination filled with 0x55
  } rows[] = {
      {"t4 lines", kEol + kWhite4 + kBlack4 + kEol + kWhite8 + kRtc, IPI_COMPRESSION_T4_1D, 2, 0, {0x0F, 0x00}},
      {"rtc before the page end", kEol + kWhite4 + kBlack4 + kRtc, IPI_COMPRESSION_T4_1D, 3, 0, {0x0F, 0x55, 0x55}},
      {"t4 without eols refused at the data's end",
       kWhite4 + kBlack4,
       IPI_COMPRESSION_T4_1D,
       1,
       IPI_SYNTAX_ERROR,
       {0x55}},
      {"t4 2-d: tag 1, then a 2-d line",
       kEol + "1 " + kWhite4 + kBlack4 + kEol + "0 " + kT6Same + kRtc,
       IPI_COMPRESSION_T4_2D,
       2,
       0,
       {0x0F, 0x0F}},
      {"t6 with eofb", kT6Black + kT6Same + kT6White + kEol + kEol, IPI_COMPRESSION_T6, 3, 0, {0xFF, 0xFF, 0x00}},
      {"eofb before the page end", kT6Black + kEol + kEol, IPI_COMPRESSION_T6, 3, 0, {0xFF, 0x55, 0x55}},
      {"data cut before the page end", kT6Black + kT6Same, IPI_COMPRESSION_T6, 3, IPI_SYNTAX_ERROR, {0xFF, 0xFF, 0x55}},
      {"extension code", kT6Black + "0000001111", IPI_COMPRESSION_T6, 2, IPI_SYNTAX_ERROR, {0xFF, 0x55}},
      {"eol inside a horizontal mode", "001 " + kEol, IPI_COMPRESSION_T6, 1, IPI_SYNTAX_ERROR, {0x55}},
      {"modified huffman needs tiff strips",
       kWhite8,
       IPI_COMPRESSION_MODIFIED_HUFFMAN,
       1,
       IPI_NON_PERMISSIBLE_OPTION,
       {0x55}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts away from 0, so a result that was never written cannot pass for success.
    int result = -99;
    // Zero padding from bits() follows the last code: the cut stream has 19 bits, so 5 zeros
    // remain, which must not be taken for a further line.
    const std::vector<std::uint8_t> lines = decoded(bits(row.stream), row.compression, row.rows, 0x55, &result);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(lines, row.lines);
  }
}

TEST_F(FaxStreamTest, BottomUpFillsFromTheLastLine) {
  int result = -99;
  const std::vector<std::uint8_t> lines =
      decoded(bits(kT6Black + kT6Same + kT6White + kEol + kEol), IPI_COMPRESSION_T6, 3, 0x55, &result, 225);
  EXPECT_EQ(result, 0);
  // The first coded line, black, lands in the last byte; the same stream without the
  // interpretation gives FF FF 00.
  EXPECT_EQ(lines, (std::vector<std::uint8_t>{0x00, 0xFF, 0xFF}));
}

TEST_F(FaxStreamTest, NonBooleanDestinationRefused) {
  // A complete page of one black line and its closing code, so only the destination's data type
  // can cause the refusal.
  const std::vector<std::uint8_t> stream = bits(kT6Black + kEol + kEol);
  ImgObject coded = codedStream(stream, IPI_COMPRESSION_T6, 8, 1, 1, IPI_BOOLEAN, 1);
  ImgObject bytes = plainLike(8, 1, 1, IPI_NONNEGATIVE, 8);
  EXPECT_EQ(Ipi701(context, coded, bytes), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(Ipi700(context, bytes, coded), IPI_MISMATCH_DATA_TYPE);  // the coder refuses a byte image too
}

}  // namespace
}  // namespace ipi_test
