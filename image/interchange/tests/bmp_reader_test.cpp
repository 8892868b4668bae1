// The BMP reader through the import entries, judged by Pillow's decoding
// of fixtures that ImageMagick, Pillow and the BMP generator make.
#include "interchange_support.h"

namespace ipi_test {
namespace {

// The bits value decides which half of the parameterised test applies: 16 and above are checked as
// three bands, less as indices with a table.
struct Fixture {
  const char* name;
  std::string command;  // %s is the output path
  std::int32_t bits;    // bits per pixel the file holds
};

// Four kinds are made with both BMP3: and BMP:, so that ImageMagick's version 3 headers and its
// default ones both reach the reader. Odd widths such as 13 and 17 make the rows need padding.
const Fixture kFixtures[] = {
    {"bilevel-40", "convert -size 13x7 pattern:checkerboard -colors 2 -type palette BMP3:%s", 1},
    {"bilevel-124", "convert -size 13x7 pattern:checkerboard -colors 2 -type palette BMP:%s", 1},
    {"index4-40", "convert -size 13x7 gradient:red-blue -colors 16 -compress none BMP3:%s", 4},
    {"index4-124", "convert -size 13x7 gradient:red-blue -colors 16 -compress none BMP:%s", 4},
    {"index8-40", "convert -size 17x9 plasma:fractal -colors 100 -type palette -compress none BMP3:%s", 8},
    {"index8-124", "convert -size 17x9 plasma:fractal -colors 100 -type palette -compress none BMP:%s", 8},
    {"rgb24-40", "convert -size 13x7 plasma:fractal -type truecolor BMP3:%s", 24},
    {"rgb24-124", "convert -size 13x7 plasma:fractal -type truecolor BMP:%s", 24},
    {"rgb16", "/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/image_tool.py make16 %s 9 5", 16},
    {"rgba32", "/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/image_tool.py makergba %s 7 4", 32},
};

class BmpReaderFixtures : public InterchangeTest, public testing::WithParamInterface<Fixture> {};

// The tool decodes the same file into side files beside the oracle path, and the import is
// compared with those, so no expected pixels are written down here.
TEST_P(BmpReaderFixtures, PlanesAndPaletteEqualPillowsDecoding) {
  const Fixture& f = GetParam();
  const std::string path = folder.file("in.bmp"), oracle = folder.file("oracle");
  ASSERT_TRUE(shell(withPath(f.command, path))) << f.command;
  ASSERT_EQ(tool("decode '" + path + "' '" + oracle + "'"), "");
  // The format must also be recognised from the file alone before it is named in the import.
  ASSERT_EQ(Ipi705(context, path.c_str()), IPI_FILE_BMP);
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_BMP, nullptr, 0), 0);
  EXPECT_EQ(get(image, "compression"), 0);
  const std::vector<std::uint8_t> rgb = bytesOf(oracle + ".rgb");
  const std::int64_t pixels = get(image, "xDimension") * get(image, "yDimension");
  // The oracle holds three whole planes one after another, so band c of pixel p is at c * pixels +
  // p.
  ASSERT_EQ(static_cast<std::int64_t>(rgb.size()), 3 * pixels);
  if (f.bits >= 16) {
    EXPECT_EQ(get(image, "bDimension"), 3);
    EXPECT_EQ(get(image, "colourSpace"), 121);
    const std::vector<std::uint8_t> samples = samplesOf(image);
    ASSERT_EQ(samples.size(), rgb.size());
    // 5-bit samples widen as (v << 3) | (v >> 2); Pillow scales by 255 / 31 and truncates.
    const int tolerance = f.bits == 16 ? 1 : 0;
    // The two widenings can differ by one: a 5-bit 4 becomes 33 by shifting, but 4 * 255 / 31
    // truncates to 32. Other depths must match exactly.
    for (std::size_t i = 0; i < rgb.size(); ++i) ASSERT_LE(std::abs(samples[i] - rgb[i]), tolerance) << i;
    // Files of 16 bits or more have no palette to check.
    return;
  }
  EXPECT_EQ(get(image, "dataPrecision"), f.bits);
  EXPECT_EQ(get(image, "dataType"), f.bits == 1 ? IPI_BOOLEAN : IPI_NONNEGATIVE);
  // The table has room for every index of the depth, even if the file uses fewer colours: 2, 16 or
  // 256 entries.
  const std::int64_t entries = std::int64_t{1} << f.bits;
  ASSERT_EQ(get(lut, "entries"), entries);
  const std::vector<std::uint8_t> indices = samplesOf(image), table = dataOf(lut);
  ASSERT_EQ(static_cast<std::int64_t>(table.size()), 3 * entries);
  // Every pixel's colour through the table is Pillow's colour.
  for (std::int64_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) {
      // The table is planar as well: with 16 entries, index 5 finds its three components at bytes
      // 5, 21 and 37.
      ASSERT_EQ(table[c * entries + indices[p]], rgb[c * pixels + p]) << "pixel " << p << " band " << c;
    }
  }
  const std::vector<std::uint8_t> pillowIndices = bytesOf(oracle + ".idx"), pillowPalette = bytesOf(oracle + ".pal");
  // The index comparison is made only when the oracle yielded indices; the colour check above
  // holds in either case.
  if (!pillowIndices.empty()) {
    EXPECT_EQ(indices, pillowIndices);
  }
  // Pillow's palette may differ in length from the table, so only the entries both have are
  // compared.
  const std::size_t shown = std::min<std::size_t>(pillowPalette.size() / 3, entries);
  for (std::size_t i = 0; i < shown; ++i) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(table[c * entries + i], pillowPalette[c * pillowPalette.size() / 3 + i]);
    }
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so index4-40 becomes
// index4_40.
INSTANTIATE_TEST_SUITE_P(Files, BmpReaderFixtures, testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

class BmpReaderTest : public InterchangeTest {
 protected:
  // Makes the named special file in the test's folder and returns its path. EXPECT is used because
  // ASSERT returns without a value, which a function returning a string cannot do.
  std::string edge(const std::string& kind) {
    const std::string path = folder.file(kind + ".bmp");
    EXPECT_EQ(tool("edge '" + path + "' " + kind), "");
    return path;
  }
};

// BMP stores pixels per metre, so 30 and 40 per centimetre must come back as 3000 and 4000. A
// header-only import is enough for this.
TEST_F(BmpReaderTest, ResolutionAndUnitAreTheFilesValues) {
  const std::string path = folder.file("dense.bmp");
  ASSERT_TRUE(
      shell("convert -size 5x3 xc:red -units PixelsPerCentimeter -density 30x40 -type truecolor BMP3:'" + path + "'"));
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_BMP, IPI_IMPORT_HEADER, nullptr, 0), 0);
  EXPECT_EQ(get(image, "resolutionUnit"), 145);
  EXPECT_EQ(get(image, "xResolution"), 3000);
  EXPECT_EQ(get(image, "yResolution"), 4000);
}

TEST_F(BmpReaderTest, CoreHeaderIsRefused) {
  const std::string path = folder.file("core.bmp");
  // BMP2: makes ImageMagick write the old 12-byte core header.
  ASSERT_TRUE(shell("convert -size 4x4 xc:red BMP2:'" + path + "'"));
  ImgObject image = makeImage(nullptr);
  EXPECT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_BMP, nullptr, 0), IPI_SYNTAX_ERROR);
}

TEST_F(BmpReaderTest, EdgeCases) {
  {  // a 1 x 1 24-bit file: one byte in each of three planes
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, edge("one24").c_str(), image, IPI_FILE_BMP, nullptr, 0), 0);
    // BMP stores a pixel as blue, green, red, while the planes come out red first.
    EXPECT_EQ(samplesOf(image), (std::vector<std::uint8_t>{30, 20, 10}));
  }
  {  // top-down rows are refused
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(Ipi703x(context, edge("topdown").c_str(), image, IPI_FILE_BMP, nullptr, 0), IPI_SYNTAX_ERROR);
  }
  for (const char* kind : {"used0", "used3"}) {  // a 4-bit file gets 16 entries either way
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(Ipi703x(context, edge(kind).c_str(), image, IPI_FILE_BMP, nullptr, 0), 0) << kind;
    EXPECT_EQ(get(lut, "entries"), 16);
    const std::vector<std::uint8_t> table = dataOf(lut);
    const bool three = std::string(kind) == "used3";
    // The full grey palette rises by 255 / 15 = 17 an entry, so entries 2 and 5 are 34 and 85.
    // With three colours, entry 2 is already white and entry 5 lies past the file's palette, where
    // 0 is expected.
    EXPECT_EQ(table[2], three ? 255 : 34) << kind;  // grey_palette(3)[2] = 255, grey_palette(16)[2] = 34
    EXPECT_EQ(table[5], three ? 0 : 85) << kind;
  }
  {  // colours used beyond 256: 256 entries read, none past them
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(Ipi703x(context, edge("used300").c_str(), image, IPI_FILE_BMP, nullptr, 0), 0);
    EXPECT_EQ(get(lut, "entries"), 256);
  }
  {  // run-length data stays coded, "size" from the file size field
    ImgObject image = makeImage(nullptr);
    const std::string path = edge("rle8");
    // Ipi703 with IPI_IMPORT_ALL keeps the coded bytes; Ipi703x below decodes the same file.
    ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_BMP, IPI_IMPORT_ALL, nullptr, 0), 0);
    EXPECT_EQ(get(image, "compression"), IPI_COMPRESSION_BMP_RLE);
    EXPECT_EQ(get(image, "size"), 8);
    const std::vector<std::uint8_t> data = dataOf(image);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 8),
              (std::vector<std::uint8_t>{4, 1, 0, 0, 4, 0, 0, 1}));
    ImgObject decoded = makeImage(nullptr);  // 4 1, end of row, 4 0, end of image: bottom row first
    ASSERT_EQ(Ipi703x(context, path.c_str(), decoded, IPI_FILE_BMP, nullptr, 0), 0);
    // The run of four 1s is the first coded row and so the bottom one; it ends up last in top-down
    // order.
    EXPECT_EQ(dataOf(decoded), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  }
  {  // 32 bits give 3 bands
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, edge("rgba32").c_str(), image, IPI_FILE_BMP, nullptr, 0), 0);
    EXPECT_EQ(get(image, "bDimension"), 3);
    // Two pixels in planes: red 3 and 7, green 2 and 6, blue 1 and 5. The fourth byte of each
    // pixel gives no band.
    EXPECT_EQ(samplesOf(image), (std::vector<std::uint8_t>{3, 7, 2, 6, 1, 5}));
  }
}

TEST_F(BmpReaderTest, BitmapWithoutFileHeaderHasItsPixelsAfterTheFullPalette) {
  const std::string path = folder.file("dib.bin");
  ASSERT_EQ(tool("makedib '" + path + "' 6 3"), "");
  const std::vector<std::uint8_t> block = bytesOf(path);
  // A 40-byte header, 256 palette entries of 4 bytes, and three rows of 6 pixels padded to 8
  // bytes.
  ASSERT_EQ(block.size(), 40u + 1024 + 8 * 3);
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703w(context, block.data(), image, IPI_FILE_DIB, static_cast<std::int32_t>(block.size()), nullptr, 0),
            0);
  // Row k from the top holds (3x + 5k) mod 256 (the generator stores it bottom-up).
  std::vector<std::uint8_t> flipped;
  for (int k = 0; k < 3; ++k) {
    // The last pixel of the last row, for example, is 5 * 3 + 2 * 5 = 25.
    for (int x = 0; x < 6; ++x) flipped.push_back(static_cast<std::uint8_t>((x * 3 + k * 5) % 256));
  }
  EXPECT_EQ(samplesOf(image), flipped);
  const ImgObject memoryImage = makeImage(nullptr);
  // Ipi703w takes the block's length as an argument, Ipi703z as a "size" attribute; both must give
  // the same pixels.
  const ImgAttr size{"size", static_cast<std::intptr_t>(block.size())};
  ASSERT_EQ(Ipi703z(context, block.data(), memoryImage, IPI_FILE_DIB, &size, 1), 0);
  EXPECT_EQ(samplesOf(memoryImage), flipped);
}

TEST_F(BmpReaderTest, DamagedFilesGiveCodesNeverReadsPastTheData) {
  // The three syntax errors are headers the reader refuses; the other eight are files whose data
  // ends before what their headers call for.
  const std::pair<const char*, int> cases[] = {
      {"core", IPI_SYNTAX_ERROR},         {"cut_header", IPI_SYSTEM_ERROR},      {"cut_palette", IPI_SYSTEM_ERROR},
      {"cut_pixels", IPI_SYSTEM_ERROR},   {"huge_width", IPI_SYSTEM_ERROR},      {"huge_height", IPI_SYSTEM_ERROR},
      {"huge_header", IPI_SYSTEM_ERROR},  {"bad_depth", IPI_SYNTAX_ERROR},       {"bad_pairing", IPI_SYNTAX_ERROR},
      {"rle_past_end", IPI_SYSTEM_ERROR}, {"offset_past_end", IPI_SYSTEM_ERROR},
  };
  for (const auto& [kind, code] : cases) {
    const std::vector<std::uint8_t> block = bytesOf(edge(kind));
    // An exact copy of the bytes: ASan catches a read past them.
    std::vector<std::uint8_t> exact(block);
    // Each kind gets new objects, but its memory and file imports share them, so the second import
    // runs on an image that has already seen a failed one.
    ImgObject lut = makeTable(), image = makeImage(lut);
    EXPECT_EQ(Ipi703w(context, exact.data(), image, IPI_FILE_BMP, static_cast<std::int32_t>(exact.size()), nullptr, 0),
              code)
        << kind;
    // The file entry must give the same code as the memory entry.
    EXPECT_EQ(Ipi703x(context, edge(kind).c_str(), image, IPI_FILE_BMP, nullptr, 0), code) << kind;
  }
}

// A 4-bit indexed file does not fit a colour image, nor a 24-bit file a monochrome one.
TEST_F(BmpReaderTest, ClassMustFitTheDepth) {
  ImgObject colour = makeImage(nullptr, IPI_COLOUR_IMAGE);
  EXPECT_EQ(Ipi703x(context, edge("used0").c_str(), colour, IPI_FILE_BMP, nullptr, 0), IPI_MISMATCH_CLASS);
  ImgObject mono = makeImage(nullptr, IPI_MONOCHROME_IMAGE);
  EXPECT_EQ(Ipi703x(context, edge("one24").c_str(), mono, IPI_FILE_BMP, nullptr, 0), IPI_MISMATCH_CLASS);
}

TEST_F(BmpReaderTest, InterleavedFormNeedsThreeBytesPerPixel) {
  const std::string path = folder.file("s16.bmp");
  ASSERT_EQ(tool("make16 '" + path + "' 4 2"), "");
  ImgObject image = makeImage(nullptr);
  // The header import comes first to set the dimensions; the attributes are then changed by hand,
  // and the data-only import must work with them as they are.
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_BMP, IPI_IMPORT_HEADER, nullptr, 0), 0);
  // One band of 12 samples a row holds 4 pixels of 3 bytes.
  const ImgAttr interleaved[] = {{"pixelInterpretation", 225}, {"bDimension", 1}, {"xDimension", 12}};
  ASSERT_EQ(Ipi006(context, image, interleaved, 3), 0);
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_BMP, IPI_IMPORT_DATA, nullptr, 0), 0);
  const std::vector<std::uint8_t> data = samplesOf(image);
  // File row 0 (the bottom row, y = 1 of the pattern), pixel 0: blue, green, red cut to 5 bits.
  const auto five = [](int v) { return static_cast<std::uint8_t>(((v >> 3) << 3) | ((v >> 3) >> 2)); };
  // The expected bytes are 16, 49 and 8, which shows that this form keeps the file's row order and
  // its blue-first bytes.
  EXPECT_EQ(data[0], five((0 * 91 + 1 * 7 + 13) % 256));
  EXPECT_EQ(data[1], five((0 * 5 + 1 * 53) % 256));
  EXPECT_EQ(data[2], five((0 * 37 + 1 * 11) % 256));
  // One sample short of the 12 that four pixels need, so the import must refuse the row.
  ASSERT_EQ(Ipi006a(context, image, "xDimension", 11), 0);
  EXPECT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_BMP, IPI_IMPORT_DATA, nullptr, 0), IPI_OUT_OF_RANGE);
}

}  // namespace
}  // namespace ipi_test
