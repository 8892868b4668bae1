// The GIF reader: files of ImageMagick and Pillow, their header attributes
// judged by giftext and their LZW bytes by an independent reading; the
// default tables, the code-size check and the import's answer 12.
#include <sstream>

#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string gifTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/gif_tool.py " + arguments + " 2>&1");
}

struct Fixture {
  const char* name;
  std::string command;  // %s is the output path
};

const std::string kPillow = "/usr/bin/python3 -c \"import sys; from PIL import Image; ";

const Fixture kFixtures[] = {
    {"magick_87a_two", "convert -size 17x5 plasma:fractal -monochrome GIF87:%s"},
    {"magick_89a_interlaced", "convert -size 9x7 plasma:fractal -colors 5 -interlace GIF GIF:%s"},
    {"magick_transparent",
     "convert -size 10x6 xc:red -fill blue -draw 'point 2,2' -fill lime -draw 'point 3,3' -transparent blue GIF:%s"},
    {"magick_256", "convert -size 40x30 plasma:fractal -colors 256 GIF:%s"},
    // Pillow writes code size 8 whatever its table's size: a 4-colour file
    // has a code size above its table's bits, which GIF allows.
    {"pillow_4", kPillow + "Image.frombytes('P', (8, 8), bytes(i % 4 for i in range(64))).save(sys.argv[1])\" %s"},
    {"pillow_256", kPillow + "Image.frombytes('P', (16, 16), bytes(range(256))).save(sys.argv[1])\" %s"},
    {"pillow_transparent", kPillow +
                               "Image.frombytes('P', (32, 8), bytes(range(256))).save(sys.argv[1], transparency=7, "
                               "interlace=True)\" %s"},
    {"pillow_local", kPillow + "Image.frombytes('P', (16, 16), bytes(range(256))).save(sys.argv[1], 'GIF')\" %s.g && "
                               "/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/gif_tool.py localize %s.g %s"},
    {"no_table", "convert -size 8x3 plasma:fractal -colors 8 GIF:%s.g && /usr/bin/python3 " IPI_INTERCHANGE_TOOLS
                 "/gif_tool.py strip %s.g %s 2"},
};

class GifReaderFixtures : public InterchangeTest, public testing::WithParamInterface<Fixture> {};

TEST_P(GifReaderFixtures, HeaderEqualsGiftextAndDataTheSubBlocks) {
  const Fixture& f = GetParam();
  const std::string path = folder.file("in.gif"), out = folder.file("oracle");
  ASSERT_TRUE(shell(withPath(f.command, path))) << f.command;
  std::istringstream line(gifTool("info '" + path + "' '" + out + "'"));
  long width = 0, height = 0, bits = 0, interlaced = 0, transparency = 0, index = 0, global = 0;
  ASSERT_TRUE(line >> width >> height >> bits >> interlaced >> transparency >> index >> global) << line.str();

  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703(context, path.c_str(), image, IPI_FILE_GIF, IPI_IMPORT_HEADER, nullptr, 0), 0);
  const Bytes file = bytesOf(path);
  EXPECT_EQ(get(image, "version"), file[4] == '7' ? 236 : 237);
  EXPECT_EQ(get(image, "screenWidth"), width);
  EXPECT_EQ(get(image, "screenDepth"), height);
  if (global) {
    EXPECT_EQ(get(image, "dataPrecision"), bits);
  }
  EXPECT_EQ(get(image, "interlacedImage"), interlaced);
  EXPECT_EQ(get(image, "transparency"), transparency);
  EXPECT_EQ(get(image, "transparencyPaletteIndex"), index);
  EXPECT_EQ(get(image, "compression"), IPI_COMPRESSION_LZW);
  const Bytes lzw = bytesOf(out + ".lzw");
  EXPECT_EQ(get(image, "size"), static_cast<std::intptr_t>(lzw.size()));
  EXPECT_EQ(get(lut, "entries"), get(image, "dataPrecision") == 1 ? 2 : get(image, "dataPrecision") <= 4 ? 16 : 256);

  // The whole read into a block of the data's size: the sub-blocks' bytes.
  Bytes block(lzw.size() + 8, 0xEE);
  const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                {"applicationAddressSpace", address(block.data())},
                                {"size", static_cast<std::intptr_t>(block.size())}};
  ImgObject coded = Ipi000b(context, nullptr, nullptr, attributes, 3);
  ASSERT_EQ(Ipi703(context, path.c_str(), coded, IPI_FILE_GIF, IPI_IMPORT_ALL, nullptr, 0), 0);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(lzw.size())), lzw);
  EXPECT_EQ(block[lzw.size()], 0xEE);
  // Without an LZW decoder the decoding import ends with 12.
  EXPECT_EQ(Ipi703x(context, path.c_str(), makeImage(nullptr), IPI_FILE_GIF, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

INSTANTIATE_TEST_SUITE_P(Files, GifReaderFixtures, testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// A GIF file of one 2 x 1 image: screen size w x h, the screen's packed byte
// (and its table of 3 x table bytes), code size, one sub-block of data.
// Without a global table the image descriptor carries the same size code.
Bytes gifFile(int w, int h, std::uint8_t packed, int table, std::uint8_t codeSize) {
  Bytes f = {'G', 'I',    'F', '8', '9', 'a', static_cast<std::uint8_t>(w), 0, static_cast<std::uint8_t>(h),
             0,   packed, 0,   0};
  for (int i = 0; i < 3 * table; ++i) f.push_back(static_cast<std::uint8_t>(10 + i));
  for (std::uint8_t b : {0x21, 0xF9, 4, 0x05, 0, 0, 5, 0}) f.push_back(b);  // transparency, index 5
  const std::uint8_t local = packed & 0x80 ? 0 : packed & 7;
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, local});
  f.insert(f.end(), {codeSize, 2, 0x44, 0x01, 0, 0x3B});
  return f;
}

class GifReaderTest : public InterchangeTest {
 protected:
  int header(const Bytes& bytes, ImgObject image) {
    const std::string path = folder.file("h.gif");
    writeBytes(path, bytes);
    return Ipi703(context, path.c_str(), image, IPI_FILE_GIF, IPI_IMPORT_HEADER, nullptr, 0);
  }
};

TEST_F(GifReaderTest, DefaultTablesAndSizeCodes) {
  {  // no table, size code 0: black and white, boolean
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(header(gifFile(0, 0, 0x00, 0, 2), image), 0);
    EXPECT_EQ(get(image, "dataType"), IPI_BOOLEAN);
    EXPECT_EQ(get(image, "dataPrecision"), 1);
    EXPECT_EQ(dataOf(lut), (Bytes{0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(get(image, "screenWidth"), 2);  // a 0 x 0 screen takes the image's size
    EXPECT_EQ(get(image, "screenDepth"), 1);
    EXPECT_EQ(get(image, "transparency"), 1);
    EXPECT_EQ(get(image, "transparencyPaletteIndex"), 5);
    EXPECT_EQ(get(image, "size"), 2);
  }
  {  // no table, size code 1: black, two greys, white in 16 entries
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(header(gifFile(2, 1, 0x01, 0, 2), image), 0);
    const Bytes table = dataOf(lut);
    ASSERT_EQ(table.size(), 48u);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 5), (Bytes{0, 128, 192, 255, 0}));
  }
  {  // no table, size code 3: a cube of 4 x 2 x 2, red slowest
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(header(gifFile(2, 1, 0x03, 0, 2), image), 0);
    const Bytes table = dataOf(lut);
    ASSERT_EQ(table.size(), 48u);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 16),
              (Bytes{0, 0, 0, 0, 64, 64, 64, 64, 128, 128, 128, 128, 192, 192, 192, 192}));
    EXPECT_EQ(Bytes(table.begin() + 32, table.begin() + 36), (Bytes{0, 128, 0, 128}));  // blue fastest
  }
  {  // a 4-colour global table: 16 entries, 4 to 15 black
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(header(gifFile(2, 1, 0x81, 4, 2), image), 0);
    EXPECT_EQ(get(image, "dataType"), IPI_NONNEGATIVE);
    EXPECT_EQ(get(image, "dataPrecision"), 2);
    const Bytes table = dataOf(lut);
    ASSERT_EQ(table.size(), 48u);
    EXPECT_EQ(table[1], 13);       // red of entry 1
    EXPECT_EQ(table[16 + 3], 20);  // green of entry 3
    EXPECT_EQ(table[4], 0);
    EXPECT_EQ(table[47], 0);
  }
}

TEST_F(GifReaderTest, RefusalsAndCutFiles) {
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  Bytes signature = gifFile(2, 1, 0x80, 2, 2);
  signature[4] = '8';
  Bytes separator = gifFile(2, 1, 0x80, 2, 2);
  separator[13 + 6 + 8] = 0x2D;
  const Bytes whole = gifFile(2, 1, 0x80, 2, 2);
  const Case cases[] = {
      {"two colours, code size 2", gifFile(2, 1, 0x80, 2, 2), 0},
      {"two colours, code size 1", gifFile(2, 1, 0x80, 2, 1), 0},
      {"two colours, code size 3 (above the table's bits)", gifFile(2, 1, 0x80, 2, 3), 0},
      {"two colours, code size 9", gifFile(2, 1, 0x80, 2, 9), IPI_SYNTAX_ERROR},
      {"eight colours, code size 3", gifFile(2, 1, 0x82, 8, 3), 0},
      {"eight colours, code size 4", gifFile(2, 1, 0x82, 8, 4), 0},
      {"eight colours, code size 2 (below the table's bits)", gifFile(2, 1, 0x82, 8, 2), IPI_SYNTAX_ERROR},
      {"signature GIF88a", signature, IPI_SYNTAX_ERROR},
      {"no image separator", separator, IPI_SYNTAX_ERROR},
      {"cut in the table", Bytes(whole.begin(), whole.begin() + 15), IPI_SYSTEM_ERROR},
      {"cut in the data", Bytes(whole.begin(), whole.end() - 4), IPI_SYSTEM_ERROR},
  };
  for (const Case& c : cases) EXPECT_EQ(header(c.file, makeImage(nullptr)), c.code) << c.what;
  EXPECT_EQ(header(whole, makeImage(nullptr, IPI_COLOUR_IMAGE)), IPI_MISMATCH_CLASS);
}

}  // namespace
}  // namespace ipi_test
