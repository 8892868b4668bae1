// The TIFF reader through Ipi703x, judged by Pillow's decoding (through
// libtiff) of files that ImageMagick makes and libtiff's tiffcp rewrites.
#include "interchange_support.h"
#include "w32base/testapi.h"

namespace ipi_test {
namespace {

// The bilevel flag only matters for the expected bit order and for scaling the samples. Palette
// and colour files are recognised in the test from the oracle and from bDimension.
struct TiffFixture {
  const char* name;
  const char* make;    // ImageMagick's options for the picture
  // The test also searches this text for "-c none -f lsb2msb" to decide the expected bit order, so
  // an uncompressed row with reversed fill must spell its options in exactly that order.
  const char* tiffcp;  // tiffcp's options
  bool bilevel;
};

// The pictures are 29 by 11, so neither size divides evenly. With -r 3 the strips have 3, 3, 3 and
// 2 rows, and a bilevel row fills 29 of the 32 bits in its four bytes, which exercises short last
// strips and row padding.
const TiffFixture kTiffFixtures[] = {
    {"grey_none", "gradient:black-white -type grayscale -depth 8", "-c none", false},
    {"grey_strips_big_endian", "gradient:black-white -type grayscale -depth 8", "-c none -r 2 -B", false},
    {"grey_packbits_little_endian", "gradient:black-white -type grayscale -depth 8", "-c packbits -L", false},
    {"rgb_strips", "plasma:fractal -type truecolor -depth 8", "-c none -r 3", false},
    {"rgb_packbits", "plasma:fractal -type truecolor -depth 8", "-c packbits -r 4", false},
    {"palette", "plasma:fractal -colors 100 -type palette -depth 8", "-c none", false},
    {"palette4", "gradient:red-blue -colors 16 -type palette -depth 4", "-c none", false},
    {"bilevel", "pattern:checkerboard -type bilevel -depth 1", "-c none", true},
    {"bilevel_fill2", "pattern:checkerboard -type bilevel -depth 1", "-c none -f lsb2msb", true},
    {"bilevel_packbits_fill2", "pattern:checkerboard -type bilevel -depth 1", "-c packbits -f lsb2msb -r 3", true},
};

class TiffReaderFixtures : public InterchangeTest, public testing::WithParamInterface<TiffFixture> {};

TEST_P(TiffReaderFixtures, SamplesEqualPillowsDecoding) {
  const TiffFixture& f = GetParam();
  const std::string made = folder.file("made.tif"), path = folder.file("in.tif"), oracle = folder.file("oracle");
  ASSERT_TRUE(shell("convert -size 29x11 " + std::string(f.make) + " TIFF:'" + made + "'")) << f.make;
  // ImageMagick only supplies the picture. The strips, byte order, fill order and compression
  // under test come from this rewrite, so the reader and the oracle must both use path and not
  // made.
  ASSERT_TRUE(shell("tiffcp " + std::string(f.tiffcp) + " '" + made + "' '" + path + "'"));
  ASSERT_EQ(tool("decode '" + path + "' '" + oracle + "'"), "");
  ASSERT_EQ(Ipi705(context, path.c_str()), IPI_FILE_TIFF);
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_EQ(get(image, "compression"), 0);
  // Plain bilevel rows keep the file's fill order; decoded and byte data are most significant bit first.
  const bool keptOrder = f.bilevel && std::string(f.tiffcp).find("-c none -f lsb2msb") != std::string::npos;
  EXPECT_EQ(get(image, "bitOrder"), keptOrder ? IPI_LSB_FIRST : IPI_MSB_FIRST);
  const std::vector<std::uint8_t> rgb = bytesOf(oracle + ".rgb"), samples = samplesOf(image);
  const std::int64_t pixels = 29 * 11;
  // The oracle writes three full planes for every kind of file, grey and bilevel included: 3 * 319
  // = 957 bytes. The index arithmetic below relies on this.
  ASSERT_EQ(static_cast<std::int64_t>(rgb.size()), 3 * pixels);
  const std::vector<std::uint8_t> pillowIndices = bytesOf(oracle + ".idx");
  // An empty index list means that the file has no palette, and the test falls through to the
  // colour and grey comparisons.
  if (!pillowIndices.empty()) {  // palette: the indices, and the colours through the table
    EXPECT_EQ(samples, pillowIndices);
    const std::vector<std::uint8_t> table = dataOf(lut);
    const std::int64_t entries = get(lut, "entries");
    for (std::int64_t p = 0; p < pixels; ++p) {
      // Table and oracle are both plane by plane. The green of pixel p is rgb[319 + p], and its
      // table entry lies one table length after the red one.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(table[c * entries + samples[p]], rgb[c * pixels + p]) << p;
    }
    return;
  }
  if (get(image, "bDimension") == 3) {
    EXPECT_EQ(samples, rgb);
    return;
  }
  ASSERT_EQ(static_cast<std::int64_t>(samples.size()), pixels);
  for (std::int64_t p = 0; p < pixels; ++p) {
    // A single band is compared with the first oracle plane only. Bilevel samples are 0 or 1 where
    // the oracle has 0 or 255, hence the factor.
    ASSERT_EQ(f.bilevel ? samples[p] * 255 : samples[p], rgb[p]) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TiffReaderFixtures, testing::ValuesIn(kTiffFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

class TiffReaderTest : public InterchangeTest {};

// The pixel-interleaved, bottom-up form: RGB rows in three strips become
// blue, green, red rows from the last line up; a grey page's rows are
// copied bottom-up; a destination narrower than the interleaved row is
// refused with 18.
TEST_F(TiffReaderTest, InterleavedBottomUpRows) {
  // The second field serves both as the width factor of the destination and as the number of
  // planes taken from the oracle.
  const struct {
    const char* make;
    std::int32_t bytesPerPixel;
  } rows[] = {{"plasma:fractal -type truecolor -depth 8", 3}, {"gradient:black-white -type grayscale -depth 8", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.make);
    const std::string made = folder.file("made.tif"), path = folder.file("in.tif"), oracle = folder.file("oracle");
    ASSERT_TRUE(shell("convert -size 29x11 " + std::string(row.make) + " TIFF:'" + made + "'"));
    // Eleven rows at four per strip give strips of 4, 4 and 3 rows, so the bottom-up order has to
    // carry across strip borders and a short last strip.
    ASSERT_TRUE(shell("tiffcp -c none -r 4 '" + made + "' '" + path + "'"));
    ASSERT_EQ(tool("decode '" + path + "' '" + oracle + "'"), "");
    const std::vector<std::uint8_t> rgb = bytesOf(oracle + ".rgb");
    const std::int32_t n = row.bytesPerPixel;
    // The destination is a one-band image whose width is counted in bytes: 87 for the colour
    // picture and 29 for the grey one. It has to exist with its final size before the import,
    // because only the data is asked for.
    ImgObject image = plainLike(29 * n, 11, 1, IPI_NONNEGATIVE, 8);
    ASSERT_EQ(Ipi006a(context, image, "pixelInterpretation", 225), 0);
    ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_TIFF, IPI_IMPORT_DATA, nullptr, 0), 0);
    const std::vector<std::uint8_t> data = dataOf(image);
    std::vector<std::uint8_t> expected(data.size());
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < 29; ++x) {
        // Row y goes to row 10 - y and the planes are taken last to first. In the colour picture
        // the top left pixel's first byte is expected[870] and comes from rgb[638], its blue. With
        // one byte per pixel only the first plane is read.
        for (int k = 0; k < n; ++k) expected[(10 - y) * 29 * n + x * n + k] = rgb[(n - 1 - k) * 29 * 11 + y * 29 + x];
      }
    }
    EXPECT_EQ(data, expected);
    // One byte short of a row is the closest refusal: 86 bytes where 87 are needed, or 28 where 29
    // are.
    ImgObject narrow = plainLike(29 * n - 1, 11, 1, IPI_NONNEGATIVE, 8);
    ASSERT_EQ(Ipi006a(context, narrow, "pixelInterpretation", 225), 0);
    EXPECT_EQ(Ipi703(context, path.c_str(), narrow, IPI_FILE_TIFF, IPI_IMPORT_DATA, nullptr, 0), IPI_OUT_OF_RANGE);
  }
}

TEST_F(TiffReaderTest, AttributesAsTiffinfoPrintsThem) {
  const std::string made = folder.file("made.tif"), path = folder.file("in.tif");
  ASSERT_TRUE(
      shell("convert -size 16x9 pattern:checkerboard -type bilevel -depth 1 -units PixelsPerInch -density "
            "200x100 TIFF:'" +
            made + "'"));
  // Nine rows at four per strip make strips of 4, 4 and 1 rows, which is the count of 3 expected
  // below.
  ASSERT_TRUE(shell("tiffcp -c none -r 4 '" + made + "' '" + path + "'"));
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_TIFF, IPI_IMPORT_HEADER, nullptr, 0), 0);
  const std::string info = runCommand("tiffinfo '" + path + "' 2>&1");
  // Checks the file itself first, so that a tiffcp that ignored the option is not taken for a
  // reader fault.
  EXPECT_NE(info.find("Rows/Strip: 4"), std::string::npos) << info;
  EXPECT_EQ(get(image, "rowsPerStrip"), 4);
  EXPECT_EQ(get(image, "stripsPerImage"), 3);
  EXPECT_EQ(get(image, "resolutionUnit"), 106);  // inch
  // The attribute carries the address of a numerator and a denominator. Comparing the quotient
  // accepts any form of the fraction, 200/1 as well as 2000/10.
  const auto* x = reinterpret_cast<const std::uint32_t*>(get(image, "xResolution"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x[0] / x[1], 200u);
  EXPECT_EQ(get(image, "dataType"), IPI_BOOLEAN);
  EXPECT_EQ(get(image, "photometricInterpretation"), 17);  // min-is-black
}

TEST_F(TiffReaderTest, DamagedFilesGiveCodes) {
  const std::string made = folder.file("made.tif");
  ASSERT_TRUE(shell("convert -size 8x4 gradient: -type grayscale -depth 8 TIFF:'" + made + "'"));
  // Each case below damages its own copy, so the cases do not depend on one another.
  std::vector<std::uint8_t> good = bytesOf(made);
  {
    std::vector<std::uint8_t> bad = good;
    // A TIFF file starts with II or MM. Both bytes are set because the file may have been written
    // in either byte order, and IX is neither.
    bad[0] = 'I';
    bad[1] = 'X';
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(Ipi703w(context, bad.data(), image, IPI_FILE_TIFF, static_cast<std::int32_t>(bad.size()), nullptr, 0),
              IPI_SYNTAX_ERROR);
  }
  {  // a first directory past the end
    std::vector<std::uint8_t> bad = good;
    // Bytes 4 to 7 hold the offset of the first directory. Read in either byte order, the changed
    // value is at least 0x7F7F7F, over eight million, far beyond this small file.
    bad[4] = bad[5] = bad[6] = 0x7F;
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(Ipi703w(context, bad.data(), image, IPI_FILE_TIFF, static_cast<std::int32_t>(bad.size()), nullptr, 0),
              IPI_SYSTEM_ERROR);
  }
  // Eight bytes leave just the file header, and the last cut drops only the final 20 bytes. The
  // copy holds no more than the cut, so nothing valid follows it in memory. Only failure is
  // required, since the code depends on what the cut removes.
  for (std::size_t cut : {std::size_t{8}, std::size_t{40}, good.size() - 20}) {
    std::vector<std::uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    ImgObject image = makeImage(nullptr);
    EXPECT_NE(Ipi703w(context, bad.data(), image, IPI_FILE_TIFF, static_cast<std::int32_t>(bad.size()), nullptr, 0), 0)
        << cut;
  }
}

}  // namespace
}  // namespace ipi_test

namespace ipi_test {
namespace {

class TiffEdgeTest : public InterchangeTest {
 protected:
  // Generates the file of the given kind and returns its path. Asking for the same kind twice
  // simply writes the same path again. EXPECT is used because a function with a return value
  // cannot hold an ASSERT.
  std::string tiff(const std::string& kind) {
    const std::string path = folder.file(kind + ".tif");
    EXPECT_EQ(tool("tiff '" + path + "' " + kind), "");
    return path;
  }
  // Imports the header only, without decoding, so compression still shows the file's coding. The
  // result code goes out through the pointer, which lets the calling test stop on it with ASSERT.
  ImgObject header(const std::string& kind, int* code) {
    ImgObject image = makeImage(nullptr);
    *code = Ipi703(context, tiff(kind).c_str(), image, IPI_FILE_TIFF, IPI_IMPORT_HEADER, nullptr, 0);
    return image;
  }
};

TEST_F(TiffEdgeTest, TagsAndStripRules) {
  int code = 0;
  ImgObject fax = header("fax_t4_options5", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(get(fax, "compression"), IPI_COMPRESSION_T4_2D);
  EXPECT_EQ(get(fax, "eolState"), 1);
  ImgObject turned = header("orientation6", &code);
  ASSERT_EQ(code, 0);
  // The attribute has codes of its own: the kind named orientation6 gives 2, not 6.
  EXPECT_EQ(get(turned, "orientation"), 2);
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, tiff("orientation6").c_str(), image, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_EQ(samplesOf(image), (std::vector<std::uint8_t>{1, 2}));  // not turned
  ImgObject plain = makeImage(nullptr);
  // Missing byte counts are accepted for plain strips. The same gap in a coded file is refused in
  // RefusedFiles below.
  ASSERT_EQ(Ipi703x(context, tiff("plain_without_counts").c_str(), plain, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_EQ(samplesOf(plain), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ImgObject extra = makeImage(nullptr);
  // A surplus count is tolerated and must not change the samples, whereas the kind counts_disagree
  // is refused below.
  ASSERT_EQ(Ipi703x(context, tiff("counts_one_more").c_str(), extra, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_EQ(samplesOf(extra), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ImgObject nibbles = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, tiff("nibbles_fill2").c_str(), nibbles, IPI_FILE_TIFF, nullptr, 0), 0);
  // Samples 4 and 8 packed most significant bit first make the byte 0x48, which under reversed
  // fill order is stored as 0x12. The import therefore has to turn the bits round, and bitOrder
  // must report the turned form.
  EXPECT_EQ(samplesOf(nibbles), (std::vector<std::uint8_t>{4, 8}));
  EXPECT_EQ(get(nibbles, "bitOrder"), IPI_MSB_FIRST);
}

TEST_F(TiffEdgeTest, CodedStripsStayCodedBackToBack) {
  const ImgAttr inFile{"repository", IPI_FILE};  // the coded bytes outnumber the plain ones
  ImgObject image = Ipi000b(context, nullptr, nullptr, &inFile, 1);
  // Importing with Ipi703 and IPI_IMPORT_ALL keeps the coded bytes, unlike Ipi703x, which decodes
  // them in the other tests here.
  ASSERT_EQ(Ipi703(context, tiff("g4_two_strips").c_str(), image, IPI_FILE_TIFF, IPI_IMPORT_ALL, nullptr, 0), 0);
  EXPECT_EQ(get(image, "compression"), IPI_COMPRESSION_T6);
  // The size is the total over both strips. Only the first four of these five bytes are compared
  // below.
  EXPECT_EQ(get(image, "size"), 5);
  const std::vector<std::uint8_t> data = dataOf(image);
  EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST_F(TiffEdgeTest, RefusedFiles) {
  // Three codes are told apart: a syntax error for tags the reader does not take, a semantic error
  // for samples2, and a system error when a strip points outside the file.
  const std::pair<const char*, int> cases[] = {
      {"coded_without_counts", IPI_SYNTAX_ERROR}, {"counts_disagree", IPI_SYNTAX_ERROR},
      {"rows_per_strip0", IPI_SYNTAX_ERROR},      {"compression6", IPI_SYNTAX_ERROR},
      {"photometric7", IPI_SYNTAX_ERROR},         {"planar2", IPI_SYNTAX_ERROR},
      {"wrong_type", IPI_SYNTAX_ERROR},           {"samples2", IPI_SEMANTIC_ERROR},
      {"strip_past_end", IPI_SYSTEM_ERROR},
  };
  for (const auto& [kind, expected] : cases) {
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(Ipi703x(context, tiff(kind).c_str(), image, IPI_FILE_TIFF, nullptr, 0), expected) << kind;
  }
}

TEST_F(TiffEdgeTest, PagesIntoAComposite) {
  const std::string a = folder.file("a.tif"), b = folder.file("b.tif"), c = folder.file("c.tif"),
                    three = folder.file("three.tif");
  // The three pages differ in size and the last one also in data type, so a page that lands in the
  // wrong member shows up in the checks below.
  ASSERT_TRUE(shell("convert -size 5x3 gradient: -type grayscale -depth 8 TIFF:'" + a + "'"));
  ASSERT_TRUE(shell("convert -size 4x2 xc:gray50 -type grayscale -depth 8 TIFF:'" + b + "'"));
  ASSERT_TRUE(shell("convert -size 9x4 pattern:checkerboard -type bilevel -depth 1 TIFF:'" + c + "'"));
  ASSERT_TRUE(shell("tiffcp -c packbits '" + a + "' '" + b + "' '" + c + "' '" + three + "'"));
  // The composite has room for ten images but the file has three pages, so members 3 to 9 are
  // there only to be left over.
  const ImgAttr ten[] = {{"repository", IPI_LIBRARY_MEMORY}, {"entries", 10}};
  ImgObject pages = Ipi000z(context, nullptr, nullptr, ten, 2);
  std::vector<ImgObject> members;
  for (int j = 0; j < 10; ++j) {
    members.push_back(makeImage(nullptr));
    // The members have to be attached before the import, which fills them in place. The test keeps
    // their handles to inspect them afterwards.
    ASSERT_EQ(Ipi011(context, members.back(), pages, j), 0);
  }
  ASSERT_EQ(Ipi703x(context, three.c_str(), pages, IPI_FILE_TIFF, nullptr, 0), 0);
  // After the import xDimension of the composite is the number of pages read, not its ten entries.
  EXPECT_EQ(get(pages, "xDimension"), 3);
  EXPECT_EQ(get(members[0], "xDimension"), 5);
  EXPECT_EQ(get(members[1], "yDimension"), 2);
  EXPECT_EQ(get(members[2], "dataType"), IPI_BOOLEAN);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(get(members[j], "compression"), 0) << j;  // decoded
  // The page is a flat 4 by 2 grey, so all eight samples must equal the first one. The level
  // itself is not checked.
  EXPECT_EQ(samplesOf(members[1]), std::vector<std::uint8_t>(8, samplesOf(members[1])[0]));
  // Set only after the good import, because the same call is now refused. Position 3 lies within
  // the ten entries, so it is not a range error.
  ASSERT_EQ(Ipi006a(context, pages, "xMatchPoint", 3), 0);
  EXPECT_EQ(Ipi703x(context, three.c_str(), pages, IPI_FILE_TIFF, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

}  // namespace
}  // namespace ipi_test

namespace ipi_test {
namespace {

TEST_F(InterchangeTest, ATiffFileAboveFiveMegabytesIsReadByName) {
  const std::string path = folder.file("big.tif"), oracle = folder.file("oracle");
  // Without compression the picture alone takes 1450 * 1450 * 3 = 6307500 bytes, which keeps the
  // file above the limit in the test's name. A compressed gradient could fall below it.
  ASSERT_TRUE(
      shell("convert -size 1450x1450 gradient:red-blue -type truecolor -depth 8 -compress none TIFF:'" + path + "'"));
  ASSERT_GT(bytesOf(path).size(), 6000000u);
  ImgObject image = makeImage(nullptr);
  // The counters are cleared right before the import, so that only the opens made by this call are
  // counted.
  ZunTestResetCallCounts();
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_GT(ZunTestCallCount("CreateFileA"), 1);  // opened by name for the reads
  ASSERT_EQ(tool("decode '" + path + "' '" + oracle + "'"), "");
  EXPECT_EQ(samplesOf(image), bytesOf(oracle + ".rgb"));
}

}  // namespace
}  // namespace ipi_test
