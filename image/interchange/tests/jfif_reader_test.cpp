// The JFIF reader through Ipi703x, judged by djpeg (the same JPEG library
// with its defaults) on files that cjpeg writes from pictures ImageMagick
// makes.
#include "interchange_support.h"

namespace ipi_test {
namespace {

// The samples of a binary PNM file (P5 grey, P6 colour), bands as planes.
std::vector<std::uint8_t> pnmPlanes(const std::string& path, int* width, int* height, int* bands) {
  // Callers tell failure by an empty result: a file that can't be read, a kind other than P5 or
  // P6, or fewer sample bytes than the header promises all end in {}. The header is parsed from a
  // stream, the samples are taken from text by index.
  const std::string text = readFile(path);
  std::istringstream in(text);
  std::string magic;
  // Read only to step past it. The samples are taken as one byte each, which holds for a maxval up
  // to 255.
  int maxval = 0;
  in >> magic >> *width >> *height >> maxval;
  // Exactly one whitespace byte parts maxval from the samples. Skipping whitespace in general
  // would also swallow leading samples that happen to equal 10 or 32.
  in.get();
  *bands = magic == "P6" ? 3 : 1;
  const std::size_t pixels = static_cast<std::size_t>(*width) * *height;
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  std::vector<std::uint8_t> planes(pixels * *bands);
  if (magic != "P5" && magic != "P6") return {};
  if (text.size() < start + planes.size()) return {};
  for (std::size_t p = 0; p < pixels; ++p) {
    // Pixel-interleaved to planar: in a P6 file of 4 pixels, band 2 of pixel 1 comes from start +
    // 5 and goes to planes[9].
    for (int b = 0; b < *bands; ++b) planes[b * pixels + p] = static_cast<std::uint8_t>(text[start + p * *bands + b]);
  }
  return planes;
}

// One row of the parameterized test: the picture to make, the cjpeg switches to code it with, and
// the attribute values the reader must report for it.
struct JpegFixture {
  const char* name;
  const char* size;
  bool grey;
  const char* cjpeg;
  std::int32_t sampling;
  bool progressive;
};

// Rows without -sample expect the same 240 as the 2x2 row, because cjpeg halves the chroma both
// ways by default; grey files expect 238 like 1x1. 37x23 is no multiple of 8 or 16, so the last
// blocks of rows and columns are only partly picture and must be clipped.
const JpegFixture kJpegFixtures[] = {
    {"grey", "37x23", true, "-grayscale", 238, false},
    {"sample1x1", "37x23", false, "-sample 1x1", 238, false},
    {"sample2x1", "37x23", false, "-sample 2x1", 239, false},
    {"sample1x2", "37x23", false, "-sample 1x2", 273, false},
    {"sample2x2", "37x23", false, "-sample 2x2", 240, false},
    {"progressive", "37x23", false, "-progressive", 240, true},
    {"progressive_grey", "20x9", true, "-progressive", 238, true},
    {"restart", "37x23", false, "-restart 1", 240, false},
    {"one_pixel", "1x1", false, "-quality 95", 240, false},
    {"wide_odd", "301x3", false, "-optimize", 240, false},
};

class JfifReaderFixtures : public InterchangeTest, public testing::WithParamInterface<JpegFixture> {};

TEST_P(JfifReaderFixtures, SamplesEqualDjpegs) {
  const JpegFixture& f = GetParam();
  const std::string picture = folder.file("in.pnm"), path = folder.file("in.jpg"), oracle = folder.file("out.pnm");
  ASSERT_TRUE(shell("convert -size " + std::string(f.size) + " plasma:fractal -depth 8 " +
                    (f.grey ? "-colorspace Gray PGM:'" : "PPM:'") + picture + "'"));
  ASSERT_TRUE(shell("cjpeg " + std::string(f.cjpeg) + " -outfile '" + path + "' '" + picture + "'"));
  // With -pnm djpeg picks P5 or P6 by the file's own components, so the band count is an
  // independent check too.
  ASSERT_TRUE(shell("djpeg -pnm -outfile '" + oracle + "' '" + path + "'"));
  int width = 0, height = 0, bands = 0;
  const std::vector<std::uint8_t> expected = pnmPlanes(oracle, &width, &height, &bands);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Ipi705(context, path.c_str()), IPI_FILE_JFIF);
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_JFIF, nullptr, 0), 0);
  EXPECT_EQ(get(image, "xDimension"), width);
  EXPECT_EQ(get(image, "yDimension"), height);
  EXPECT_EQ(get(image, "bDimension"), bands);
  EXPECT_EQ(get(image, "samplingFactor"), f.sampling);
  EXPECT_EQ(get(image, "progressive"), f.progressive ? 1 : 0);
  // The image describes the decoded samples here, while size below is still the byte length of the
  // JPEG file.
  EXPECT_EQ(get(image, "compression"), 0);
  EXPECT_EQ(get(image, "colourSpace"), 121);
  EXPECT_EQ(get(image, "size"), static_cast<std::intptr_t>(bytesOf(path).size()));
  EXPECT_EQ(samplesOf(image), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, JfifReaderFixtures, testing::ValuesIn(kJpegFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

class JfifReaderTest : public InterchangeTest {
 protected:
  // make has to end in a format prefix such as "PPM:", since the quoted path is appended to it
  // directly. The checks are EXPECT because ASSERT can't be used in a function that returns a
  // value.
  std::string jpeg(const std::string& name, const std::string& make, const std::string& cjpeg = "") {
    const std::string picture = folder.file(name + ".pnm"), path = folder.file(name + ".jpg");
    EXPECT_TRUE(shell("convert " + make + "'" + picture + "'"));
    EXPECT_TRUE(shell("cjpeg " + cjpeg + " -outfile '" + path + "' '" + picture + "'"));
    return path;
  }
};

TEST_F(JfifReaderTest, CutFiles) {
  const std::vector<std::uint8_t> whole = bytesOf(jpeg("whole", "-size 40x32 plasma:fractal -depth 8 PPM:"));
  std::size_t scan = 0;  // the scan header
  // Starts behind the two-byte start marker and stops at the first FF DA; scan stays 0 if there is
  // none, which the assertion below catches.
  for (std::size_t i = 2; i + 1 < whole.size() && !scan; ++i) {
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i;
  }
  ASSERT_GT(scan, 0u);
  {  // cut in the middle of the scan: decoded as far as it goes, the rest as djpeg fills it
    const std::string path = folder.file("cut.jpg"), oracle = folder.file("cut.pnm");
    // Keeps the headers and about half of what follows: with the scan at 600 of 1000 bytes, the
    // first 800.
    writeBytes(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + (scan + whole.size()) / 2));
    // The exit status is ignored on purpose, as djpeg reports warnings through it; the check for
    // empty samples stands in for it.
    shell("djpeg -pnm -outfile '" + oracle + "' '" + path + "'");  // warns of the premature end
    int width = 0, height = 0, bands = 0;
    const std::vector<std::uint8_t> expected = pnmPlanes(oracle, &width, &height, &bands);
    ASSERT_FALSE(expected.empty());
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_JFIF, nullptr, 0), 0);
    EXPECT_EQ(samplesOf(image), expected);
  }
  {  // cut before the scan header: -1, and the destination keeps its data
    const std::string path = folder.file("head.jpg");
    writeBytes(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scan)));
    const std::vector<std::uint8_t> before(6, 77);
    ImgObject image = imageWith(IPI_GENERIC_IMAGE, 3, 2, 1, IPI_NONNEGATIVE, 8, before);
    EXPECT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_JFIF, nullptr, 0), IPI_SYSTEM_ERROR);
    EXPECT_EQ(get(image, "xDimension"), 3);
    EXPECT_EQ(samplesOf(image), before);
  }
  // 1 splits the start marker, 2 leaves only that marker, and 20 ends right after the JFIF segment
  // (2 + 18 bytes), before any frame header. The buffer still holds the whole file, so only the
  // length passed tells the reader where to stop.
  for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{20}}) {  // headers cut short
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(Ipi703w(context, whole.data(), image, IPI_FILE_JFIF, static_cast<std::int32_t>(cut), nullptr, 0),
              IPI_SYSTEM_ERROR)
        << cut;
  }
}

TEST_F(JfifReaderTest, FourComponentsAreReadHeaderOnly) {
  const std::string path = folder.file("cmyk.jpg");
  // ImageMagick writes this JPEG itself, as PGM and PPM can't carry four components to cjpeg.
  ASSERT_TRUE(shell("convert -size 16x8 plasma:fractal -colorspace CMYK JPEG:'" + path + "'"));
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_JFIF, IPI_IMPORT_HEADER, nullptr, 0), 0);
  EXPECT_EQ(get(image, "bDimension"), 4);
  EXPECT_EQ(get(image, "samplingFactor"), 0);
  EXPECT_EQ(Ipi703x(context, path.c_str(), makeImage(nullptr), IPI_FILE_JFIF, nullptr, 0), IPI_SEMANTIC_ERROR);
}

TEST_F(JfifReaderTest, GreyRampIntoTheTable) {
  const std::string path = jpeg("grey", "-size 8x8 gradient: -depth 8 PGM:", "-grayscale");
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_JFIF, nullptr, 0), 0);
  ASSERT_EQ(get(lut, "entries"), 256);
  // Table data lies in planes, 256 reds, then the greens, then the blues, so a grey ramp is 0 to
  // 255 three times over.
  std::vector<std::uint8_t> ramp;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) ramp.push_back(static_cast<std::uint8_t>(i));
  }
  EXPECT_EQ(dataOf(lut), ramp);
  // Sixteen entries step by 17; one entry holds 0.
  for (const auto& [entries, step] : {std::pair<int, int>{16, 17}, {1, 0}}) {
    const ImgAttr small[] = {{"repository", IPI_LIBRARY_MEMORY}, {"entries", entries}};
    ImgObject table = Ipi000e(context, nullptr, nullptr, small, 2);
    ASSERT_EQ(Ipi703x(context, path.c_str(), makeImage(table), IPI_FILE_JFIF, nullptr, 0), 0);
    const std::vector<std::uint8_t> values = dataOf(table);
    ASSERT_EQ(values.size(), 3u * entries);
    // i % entries is the entry within its plane: with 16 entries, i = 18 is entry 2 of the second
    // plane and holds 34, and entry 15 reaches 255.
    for (int i = 0; i < 3 * entries; ++i) EXPECT_EQ(values[i], (i % entries) * step) << entries << " " << i;
  }
}

}  // namespace
}  // namespace ipi_test
