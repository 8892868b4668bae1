// The BMP writer through the export entries, judged by Pillow, netpbm's
// bmptopnm and an independent reader of the header fields.
#include <sstream>

#include "interchange_support.h"

namespace ipi_test {
namespace {

// The header fields as the tool's independent reader gives them.
struct Header {
  // Each field is a signed 64-bit number, so an unsigned 32-bit header value fits without
  // wrapping. The order here is the order in which inspect reads the tool's numbers, so a new
  // field must go in at the same place in both.
  std::int64_t length, fileSize, offset, headerSize, width, height, planes, bits, compression, imageSize, xResolution,
      yResolution, used, important, stride;
};

// Reads fifteen numbers, separated by white space, from the tool's output. The first word that is
// not a number stops the extraction and leaves that field and those after it at 0, so a message
// from the tool appears as zeros and not as an error raised here.
Header inspect(const std::string& path) {
  std::istringstream in(tool("inspect '" + path + "'"));
  Header h{};
  in >> h.length >> h.fileSize >> h.offset >> h.headerSize >> h.width >> h.height >> h.planes >> h.bits >>
      h.compression >> h.imageSize >> h.xResolution >> h.yResolution >> h.used >> h.important >> h.stride;
  return h;
}

struct Form {
  const char* name;
  ImgClassIndex cls;
  std::int32_t x, y, b;
  ImgDataType type;
  std::int32_t precision;
  std::int32_t bits;     // bits per pixel written
  std::int32_t entries;  // palette entries
  bool colourTable;      // the source carries a colour lookup table
};

// The widths exercise the padding of file rows to four bytes: 10 pixels of 1 bit take 2 bytes and
// 2 of padding, 9 of 8 bits take 9 and 3, 5 of 24 bits take 15 and 1, while 3 of 32 bits fill 12
// bytes exactly.
const Form kForms[] = {
    {"bits1", IPI_MONOCHROME_IMAGE, 10, 3, 1, IPI_BOOLEAN, 1, 1, 2, false},
    {"bits1_table", IPI_MONOCHROME_IMAGE, 13, 2, 1, IPI_BOOLEAN, 1, 1, 2, true},
    {"bits4", IPI_MONOCHROME_IMAGE, 7, 3, 1, IPI_NONNEGATIVE, 4, 4, 16, false},
    {"bits4_table", IPI_MONOCHROME_IMAGE, 7, 3, 1, IPI_NONNEGATIVE, 4, 4, 16, true},
    {"bits8", IPI_MONOCHROME_IMAGE, 9, 4, 1, IPI_NONNEGATIVE, 8, 8, 256, false},
    {"bits8_table", IPI_MONOCHROME_IMAGE, 9, 4, 1, IPI_NONNEGATIVE, 8, 8, 256, true},
    {"bits24", IPI_GENERIC_IMAGE, 5, 2, 3, IPI_NONNEGATIVE, 8, 24, 0, false},
    {"bits32", IPI_COLOUR_IMAGE, 3, 2, 4, IPI_NONNEGATIVE, 8, 32, 0, false},
};

class BmpWriterForms : public InterchangeTest, public testing::WithParamInterface<Form> {};

// Sample i of a source: a pattern that uses every palette entry it can.
std::uint8_t sampleAt(const Form& f, std::int64_t i) {
  const std::int64_t limit = f.precision == 1 ? 2 : std::int64_t{1} << f.precision;
  // The step of 7 is odd and the limit a power of two, so a long enough row visits all values, and
  // each new row shifts by 3 more. With 7 pixels a row and 16 levels, sample 8 is (56 + 3) % 16 =
  // 11.
  return static_cast<std::uint8_t>((i * 7 + i / f.x * 3) % limit);
}

// The samples stay unpacked in values, from which the expected colours are computed without the
// library. The written file is then decoded by two outside readers, and its header is checked
// against arithmetic on the form alone.
TEST_P(BmpWriterForms, PillowAndBmptopnmSeeTheSourcesPixelsAndPalette) {
  const Form& f = GetParam();
  const std::int64_t pixels = std::int64_t{f.x} * f.y, samples = pixels * f.b;
  std::vector<std::uint8_t> values(static_cast<std::size_t>(samples));
  for (std::int64_t i = 0; i < samples; ++i) values[i] = sampleAt(f, i);
  std::vector<std::uint8_t> data = values;
  if (f.type == IPI_BOOLEAN) {  // packed, no gap between lines
    data.assign(static_cast<std::size_t>((samples + 7) / 8), 0);
    // The first pixel goes into the highest bit. In the 10-pixel form sample 10, the first of the
    // second line, lands in byte 1 under mask 0x20, so source lines begin in the middle of a byte.
    for (std::int64_t i = 0; i < samples; ++i) data[i / 8] |= values[i] << (7 - i % 8);
  }
  ImgObject lut = nullptr;
  std::vector<std::uint8_t> planes;  // red, green, blue planes of the table
  if (f.colourTable) {
    const ImgAttr table[] = {{"repository", IPI_LIBRARY_MEMORY}, {"entries", f.entries}, {"bDimension", 3}};
    lut = Ipi000e(context, nullptr, nullptr, table, 3);
    for (int c = 0; c < 3; ++c) {
      // Each band has its own slope and offset, so exchanged channels are noticed: entry 2 is red
      // 66, green 128, blue 190. Larger products wrap modulo 256, but red steps by 33, an odd
      // number, so 256 entries still have 256 different reds.
      for (int i = 0; i < f.entries; ++i) planes.push_back(static_cast<std::uint8_t>(i * (c + 3) * 11 + c * 40));
    }
    ASSERT_EQ(Ipi609(context, planes.data(), lut, nullptr, 0), 0);
  }
  ImgObject image = imageWith(f.cls, f.x, f.y, f.b, f.type, f.precision, data, lut);
  const std::string out = folder.file("out.bmp");
  ASSERT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, nullptr, 0), 0);
  // The colours every decoder must see, band planes top-down.
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(3 * pixels));
  // Only three bands are compared; the fourth band of the 32-bit form has no place in the expected
  // colours.
  for (std::int64_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) {
      std::uint8_t v = 0;
      if (f.entries == 0) {
        v = values[c * pixels + p];
      } else if (f.colourTable) {
        v = planes[c * f.entries + values[p]];
      } else {
        // Without a table the palette must be a grey ramp whose last index is white: 1 x 255, 15 x
        // 17 and 255 x 1 all give 255.
        v = static_cast<std::uint8_t>(values[p] * (f.entries == 2 ? 255 : f.entries == 16 ? 17 : 1));
      }
      expected[c * pixels + p] = v;
    }
  }
  const std::string oracle = folder.file("pillow"), pnm = folder.file("out.pnm"), netpbm = folder.file("netpbm");
  ASSERT_EQ(tool("decode '" + out + "' '" + oracle + "'"), "");
  EXPECT_EQ(bytesOf(oracle + ".rgb"), expected) << "Pillow";
  ASSERT_TRUE(shell("bmptopnm '" + out + "' > '" + pnm + "'"));
  ASSERT_EQ(tool("decode '" + pnm + "' '" + netpbm + "'"), "");
  EXPECT_EQ(bytesOf(netpbm + ".rgb"), expected) << "bmptopnm";
  // Matching colours would not reveal a palette written in another order with its indices changed
  // to suit, so the indices are compared too wherever the decoding left any.
  if (f.entries > 0 && !bytesOf(oracle + ".idx").empty()) {
    EXPECT_EQ(bytesOf(oracle + ".idx"), std::vector<std::uint8_t>(values.begin(), values.begin() + pixels));
  }
  const Header h = inspect(out);
  // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, 16 bytes.
  const std::int64_t stride = f.bits == 32 ? 4 * f.x : (std::int64_t{f.x} * f.bits + 31) / 32 * 4;
  EXPECT_EQ(h.stride, stride);
  // The pixels follow 14 bytes of file header, 40 of information header and 4 bytes for each
  // palette entry: 54 + 64 = 118 for 16 entries.
  EXPECT_EQ(h.offset, 54 + 4 * f.entries);
  EXPECT_EQ(h.fileSize, h.offset + stride * f.y);
  EXPECT_EQ(h.length, h.fileSize);
  EXPECT_EQ(h.headerSize, 40);
  EXPECT_EQ(h.width, f.x);
  EXPECT_EQ(h.height, f.y);
  EXPECT_EQ(h.planes, 1);
  EXPECT_EQ(h.bits, f.bits);
  EXPECT_EQ(h.compression, 0);
  EXPECT_EQ(h.imageSize, 0);
  EXPECT_EQ(h.used, f.entries);
  EXPECT_EQ(h.important, f.entries);
  EXPECT_EQ(h.xResolution, 0);
  EXPECT_EQ(h.yResolution, 0);
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, BmpWriterForms, testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

class BmpWriterTest : public InterchangeTest {
 protected:
  ImgObject grey(std::int32_t x, std::int32_t y, std::int32_t precision = 8) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(x * y));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 % (1 << precision));
    return imageWith(IPI_MONOCHROME_IMAGE, x, y, 1, IPI_NONNEGATIVE, precision, data);
  }
};

TEST_F(BmpWriterTest, ResolutionFieldsOnlyInPixelsPerMetre) {
  ImgObject image = grey(4, 2);
  const std::string out = folder.file("res.bmp");
  // The two values differ so that exchanged axes would be noticed. The second export below goes to
  // the same path with only the unit and one value changed, and its zeros show that the unit
  // decides whether the values are written.
  const ImgAttr metres[] = {{"resolutionUnit", 145}, {"xResolution", 7874}, {"yResolution", 3937}};
  ASSERT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, metres, 3), 0);
  EXPECT_EQ(inspect(out).xResolution, 7874);
  EXPECT_EQ(inspect(out).yResolution, 3937);
  const ImgAttr inches[] = {{"resolutionUnit", 2}, {"xResolution", 7874}, {"yResolution", 7874}};
  ASSERT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, inches, 3), 0);
  EXPECT_EQ(inspect(out).xResolution, 0);
  EXPECT_EQ(inspect(out).yResolution, 0);
}

TEST_F(BmpWriterTest, FormatsIntoMemoryAndFiles) {
  ImgObject image = grey(6, 3);
  const std::string file = folder.file("a.bmp"), dib = folder.file("a.dib");
  ASSERT_EQ(Ipi702x(context, image, file.c_str(), IPI_FILE_BMP, nullptr, 0), 0);
  ASSERT_EQ(Ipi702(context, image, dib.c_str(), IPI_FILE_DIB, nullptr, 0), 0);
  const std::vector<std::uint8_t> bmp = bytesOf(file);
  ASSERT_EQ(bmp.size(), 54u + 1024 + 8 * 3);
  // The DIB is the BMP without its 14-byte file header, so one export serves as the reference for
  // the other forms.
  EXPECT_EQ(bytesOf(dib), std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()));
  std::vector<std::uint8_t> memory(bmp.size() + 16, 0xAA);
  ASSERT_EQ(Ipi702z(context, image, memory.data(), IPI_FILE_BMP, nullptr, 0), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.begin() + bmp.size()), bmp);
  EXPECT_EQ(memory[bmp.size()], 0xAA);
  // Filled again, because the pixels of the full export would otherwise still lie behind the
  // header and hide whether the header-only form stops at byte 1064.
  std::fill(memory.begin(), memory.end(), 0xAA);
  ASSERT_EQ(Ipi702z(context, image, memory.data(), IPI_FILE_DIB_HEADER, nullptr, 0), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.begin() + 40 + 1024),
            std::vector<std::uint8_t>(bmp.begin() + 14, bmp.begin() + 54 + 1024));
  EXPECT_EQ(memory[40 + 1024], 0xAA);  // no pixels
  // The file form needs 54 + 1024 + 24 = 1102 bytes, far more than the 100 declared here, although
  // the real buffer would hold them.
  const ImgAttr bounded{"size", 100};  // the caller's block is too small
  EXPECT_EQ(Ipi702z(context, image, memory.data(), IPI_FILE_BMP, &bounded, 1), IPI_SYSTEM_ERROR);
}

TEST_F(BmpWriterTest, ShortColourTableFillsTheRestWithZero) {
  const ImgAttr table[] = {{"repository", IPI_LIBRARY_MEMORY}, {"entries", 16}, {"bDimension", 3}};
  ImgObject lut = Ipi000e(context, nullptr, nullptr, table, 3);
  std::vector<std::uint8_t> planes(48, 200);
  ASSERT_EQ(Ipi609(context, planes.data(), lut, nullptr, 0), 0);
  // The four pixels are 0, 13, 26 and 39, so the last two point past the table's 16 entries. An
  // 8-bit image still gets a palette of 256 entries.
  ImgObject image = grey(4, 1);
  ASSERT_EQ(Ipi006a(context, image, "lut", address(lut)), 0);
  std::vector<std::uint8_t> memory(54 + 1024 + 4);
  ASSERT_EQ(Ipi702z(context, image, memory.data(), IPI_FILE_BMP, nullptr, 0), 0);
  EXPECT_EQ(memory[54 + 4 * 15], 200);
  EXPECT_EQ(memory[54 + 4 * 15 + 3], 0);
  for (std::size_t i = 54 + 4 * 16; i < 54 + 1024; ++i) ASSERT_EQ(memory[i], 0) << i;
}

TEST_F(BmpWriterTest, SixteenBitTableGivesTheByteOfTheByteOrder) {
  const ImgAttr table[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"entries", 2}, {"bDimension", 3}, {"dataType", IPI_SIGNED}};
  ImgObject lut = Ipi000e(context, nullptr, nullptr, table, 4);
  const std::vector<std::uint8_t> stored = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // r0 r1 g0 g1 b0 b1
  std::vector<std::uint8_t> bits(1, 0x80);
  ImgObject image = imageWith(IPI_MONOCHROME_IMAGE, 2, 1, 1, IPI_BOOLEAN, 1, bits, lut);
  ASSERT_EQ(Ipi609(context, stored.data(), lut, nullptr, 0), 0);
  // In either order the low-order byte of each 16-bit value is taken: offset 0 with the least
  // significant byte first, offset 1 otherwise. Entry 0 is written blue, green, red, zero, so it
  // becomes 9 5 1 0 or 10 6 2 0. The order is set on the image, not on the table.
  for (const auto& [order, first] : {std::pair{IPI_LSB_FIRST, 0}, std::pair{IPI_MSB_FIRST, 1}}) {
    ASSERT_EQ(Ipi006a(context, image, "byteOrder", order), 0);
    std::vector<std::uint8_t> memory(62 + 4);
    ASSERT_EQ(Ipi702z(context, image, memory.data(), IPI_FILE_BMP, nullptr, 0), 0);
    const std::vector<std::uint8_t> entry0(memory.begin() + 54, memory.begin() + 58);
    EXPECT_EQ(entry0,
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(9 + first), static_cast<std::uint8_t>(5 + first),
                                         static_cast<std::uint8_t>(1 + first), 0}))
        << order;
  }
}

TEST_F(BmpWriterTest, RefusedCombinations) {
  const std::string out = folder.file("bad.bmp");
  {  // a 3-band 16-bit colour image
    std::vector<std::uint8_t> data(2 * 2 * 3 * 2);
    ImgObject image = imageWith(IPI_COLOUR_IMAGE, 2, 2, 3, IPI_NONNEGATIVE, 16, data);
    EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
  }
  {  // an 8-bit image whose precision is 1: refused before any pixel row
    ImgObject image = grey(8, 2);
    ASSERT_EQ(Ipi006a(context, image, "dataPrecision", 1), 0);
    EXPECT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, nullptr, 0), IPI_MISMATCH_DATA_TYPE);
    // The headers and a palette of two entries, 62 bytes, are already in the file when the export
    // is refused, so a failed export can leave a file behind.
    EXPECT_EQ(bytesOf(out).size(), 54u + 8);
  }
}

// Each uncompressed fixture in, out through the converter's road, equal.
TEST_F(BmpWriterTest, EndToEndFilesCompareIdentical) {
  // The first member holds extra options for compare, the second the command that makes the
  // fixture, with %s where the quoted path goes.
  const std::pair<const char*, std::string> inputs[] = {
      {"", "convert -size 13x7 pattern:checkerboard -colors 2 -type palette BMP3:%s"},
      {"", "convert -size 13x7 pattern:checkerboard -colors 2 -type palette BMP:%s"},
      {"", "convert -size 13x7 gradient:red-blue -colors 16 -compress none BMP3:%s"},
      {"", "convert -size 13x7 gradient:red-blue -colors 16 -compress none BMP:%s"},
      {"", "convert -size 17x9 plasma:fractal -colors 100 -type palette -compress none BMP3:%s"},
      {"", "convert -size 17x9 plasma:fractal -colors 100 -type palette -compress none BMP:%s"},
      {"", "convert -size 13x7 plasma:fractal -type truecolor BMP3:%s"},
      {"", "convert -size 13x7 plasma:fractal -type truecolor BMP:%s"},
      {"-alpha off", "/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/image_tool.py makergba %s 7 4"},
  };
  for (const auto& [options, command] : inputs) {
    const std::string in = folder.file("in.bmp"), out = folder.file("out.bmp");
    std::string make = command;
    make.replace(make.find("%s"), 2, "'" + in + "'");
    ASSERT_TRUE(shell(make)) << make;
    ImgObject lut = makeTable(), image = makeImage(lut);
    const ImgFileFormat format = Ipi705(context, in.c_str());
    ASSERT_EQ(format, IPI_FILE_BMP);
    ASSERT_EQ(Ipi703x(context, in.c_str(), image, format, nullptr, 0), 0) << make;
    ASSERT_EQ(Ipi702x(context, image, out.c_str(), IPI_FILE_BMP, nullptr, 0), 0) << make;
    // The AE metric is the number of differing pixels, and compare prints it on the error stream,
    // hence the redirection. The text must be exactly 0.
    EXPECT_EQ(runCommand("compare " + std::string(options) + " -metric AE '" + in + "' '" + out + "' null: 2>&1"), "0")
        << make;
    Ipi002(context, image);
    Ipi002(context, lut);
  }
}

}  // namespace
}  // namespace ipi_test
