// The WBMP reader: files of pbmtowbmp decoded to what wbmptopbm gives, the
// header's integers and their bounds, and the import's two calls.
#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The pixels of a raw PBM file (P4), one byte each, 1 for black.
Bytes pbmPixels(const Bytes& file, int* width, int* height) {
  // Parsing starts behind the two magic bytes. Only white space and digits are passed over from
  // here on, so the header may hold no comment lines.
  std::size_t at = 2;
  // The lambda advances the shared position, so the first call yields the width and the second the
  // height.
  auto number = [&] {
    while (at < file.size() && std::isspace(file[at])) ++at;
    int v = 0;
    while (at < file.size() && std::isdigit(file[at])) v = v * 10 + (file[at++] - '0');
    return v;
  };
  *width = number();
  *height = number();
  ++at;  // the one white space before the rows
  // PBM pads each row to a whole byte: a width of 13 takes (13 + 7) / 8 = 2 bytes.
  const int rowBytes = (*width + 7) / 8;
  Bytes pixels;
  for (int y = 0; y < *height; ++y) {
    // The leftmost pixel is the highest bit: x = 9 is read from byte 1 of its row, shifted down by
    // 6.
    for (int x = 0; x < *width; ++x) pixels.push_back((file[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
  }
  return pixels;
}

class WbmpReaderTest : public InterchangeTest {
 protected:
  // The name is fixed, so a second call replaces the file that an earlier returned path names.
  std::string write(const Bytes& bytes) {
    const std::string path = folder.file("in.wbmp");
    writeBytes(path, bytes);
    return path;
  }
  // Imports the header alone. The temporary path string lives until the call returns, which keeps
  // the c_str() pointer valid.
  int header(const Bytes& bytes, ImgObject image) {
    return Ipi703(context, write(bytes).c_str(), image, IPI_FILE_WBMP, IPI_IMPORT_HEADER, nullptr, 0);
  }
};

TEST_F(WbmpReaderTest, PixelsEqualWbmptopbm) {
  // Widths 13 and 10 leave padding bits in a row, 16 leaves none, and 129 needs a two-byte integer
  // in the header.
  for (const char* size : {"13x7", "16x3", "10x5", "129x4"}) {
    SCOPED_TRACE(size);
    const std::string pbm = folder.file("in.pbm"), path = folder.file("in.wbmp"), back = folder.file("back.pbm");
    ASSERT_TRUE(shell(std::string("convert -size ") + size + " plasma:fractal -monochrome PBM:'" + pbm + "'"));
    ASSERT_TRUE(shell("pbmtowbmp '" + pbm + "' > '" + path + "' && wbmptopbm '" + path + "' > '" + back + "'"));
    int w = 0, h = 0;
    const Bytes black = pbmPixels(bytesOf(back), &w, &h);
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_WBMP, nullptr, 0), 0);
    EXPECT_EQ(get(image, "xDimension"), w);
    EXPECT_EQ(get(image, "yDimension"), h);
    EXPECT_EQ(get(image, "dataType"), IPI_BOOLEAN);
    const Bytes samples = samplesOf(image);
    // The equal size must be asserted first, because the loop indexes both vectors with one
    // counter.
    ASSERT_EQ(samples.size(), black.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 1 - black[i]) << i;  // WBMP: 1 is white
    // The same file from caller memory.
    const Bytes file = bytesOf(path);
    ImgObject again = makeImage(nullptr);
    // A memory source has no end of its own, so the byte count is passed with the pointer.
    ASSERT_EQ(Ipi703w(context, file.data(), again, IPI_FILE_WBMP, static_cast<std::int32_t>(file.size()), nullptr, 0),
              0);
    EXPECT_EQ(samplesOf(again), samples);
  }
}

TEST_F(WbmpReaderTest, HeaderIntegersAndTheirBounds) {
  ImgObject image = makeImage(nullptr);
  // The low seven bits of each byte count and the high bit says that more follow: 81 00 is 1 * 128
  // + 0 = 128.
  ASSERT_EQ(header({0, 0, 0x81, 0x00, 0x0A}, image), 0);
  EXPECT_EQ(get(image, "xDimension"), 128);
  EXPECT_EQ(get(image, "yDimension"), 10);
  EXPECT_EQ(get(image, "compression"), 0);
  // 7 * 2^28 from the first byte plus 2^28 - 1 from the four others, the largest value a signed
  // 32-bit dimension holds.
  ASSERT_EQ(header({0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 1}, image), 0);  // five bytes: 2^31 - 1
  EXPECT_EQ(get(image, "xDimension"), INT32_MAX);
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  // Bad values are syntax errors, while a file that ends too early is a system error. The six-byte
  // width would decode to a harmless 128, so it is its length that is refused; 88 80 80 80 00 is 8
  // * 2^28 = 2^31, one too many.
  const Case cases[] = {
      {"type 1", {1, 0, 8, 8}, IPI_SYNTAX_ERROR},
      {"extension headers", {0, 0x80, 8, 8}, IPI_SYNTAX_ERROR},
      {"six-byte width", {0, 0, 0x80, 0x80, 0x80, 0x80, 0x81, 0x00, 8}, IPI_SYNTAX_ERROR},
      {"width 2^31", {0, 0, 0x88, 0x80, 0x80, 0x80, 0x00, 8}, IPI_SYNTAX_ERROR},
      {"ends in the width", {0, 0, 0x81}, IPI_SYSTEM_ERROR},
      {"no height", {0, 0, 8}, IPI_SYSTEM_ERROR},
  };
  // A new image for each case keeps a refused header from influencing the next one.
  for (const Case& c : cases) EXPECT_EQ(header(c.file, makeImage(nullptr)), c.code) << c.what;
  EXPECT_EQ(header({0, 0, 8, 8}, makeImage(nullptr, IPI_COLOUR_IMAGE)), IPI_MISMATCH_CLASS);
  // Rows the file does not hold.
  EXPECT_EQ(
      Ipi703x(context, write({0, 0, 16, 3, 0xFF, 0xFF, 0xFF}).c_str(), makeImage(nullptr), IPI_FILE_WBMP, nullptr, 0),
      IPI_SYSTEM_ERROR);
}

TEST_F(WbmpReaderTest, TableGetsBlackAndWhite) {
  ImgObject lut = makeTable(), image = makeImage(lut);
  // The filler 77 is neither 0 nor 255, so an entry the import leaves alone can be told from one
  // it sets.
  Bytes colours(3 * 256, 77);
  const ImgAttr shape[] = {{"dataType", IPI_NONNEGATIVE}, {"bDimension", 3}};
  ASSERT_EQ(Ipi006(context, lut, shape, 2), 0);
  ASSERT_EQ(Ipi609(context, colours.data(), lut, nullptr, 0), 0);
  // The header call is enough to fill the table; no row has been imported when the entries are
  // checked.
  ASSERT_EQ(header({0, 0, 8, 1, 0x0F}, image), 0);
  const Bytes table = dataOf(lut);
  ASSERT_EQ(table.size(), 3u * 256);
  // The planes follow one another, 256 entries each, so entry 1 of plane 2 is at 513.
  for (int plane = 0; plane < 3; ++plane) {
    EXPECT_EQ(table[plane * 256], 0);
    EXPECT_EQ(table[plane * 256 + 1], 255);
    EXPECT_EQ(table[plane * 256 + 2], 77);
    EXPECT_EQ(table[plane * 256 + 255], 77);
  }
  ImgObject single = makeTable();  // one plane of entries
  ASSERT_EQ(header({0, 0, 8, 1, 0x0F}, makeImage(single)), 0);
  EXPECT_EQ(dataOf(single)[1], 255);
}

TEST_F(WbmpReaderTest, DataMovesOnlyBetweenBooleanObjects) {
  // Ten pixels take two bytes a row: FF C0 is ten ones, and 80 40 sets just the pixels 0 and 9 of
  // the second row.
  const std::string path = write({0, 0, 10, 2, 0xFF, 0xC0, 0x80, 0x40});
  {  // header, then data: the import's two calls
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_WBMP, IPI_IMPORT_HEADER, nullptr, 0), 0);
    ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_WBMP, IPI_IMPORT_DATA, nullptr, 0), 0);
    EXPECT_EQ(samplesOf(image), (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  }
  {  // one call into an 8-bit image: the header is set, the rows stay unwritten
    // The samples start as zeros and the file's first pixel is 1, so a first sample of 1 would
    // show that rows were written.
    ImgObject image = imageWith(IPI_GENERIC_IMAGE, 10, 2, 1, IPI_NONNEGATIVE, 8, Bytes(20, 0));
    ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_WBMP, IPI_IMPORT_ALL, nullptr, 0), 0);
    EXPECT_EQ(get(image, "dataType"), IPI_BOOLEAN);
    EXPECT_NE(samplesOf(image)[0], 1);
  }
}

}  // namespace
}  // namespace ipi_test
