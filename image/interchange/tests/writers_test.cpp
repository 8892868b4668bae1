// The GIF, PNG, JFIF, PCX, SGI and WBMP writers: outputs judged by outside
// readers (giftext, giftopnm, pngcheck, Pillow, djpeg, ImageMagick,
// pcxtoppm, sgitopnm, wbmptopbm) and the layouts' edge cases byte by byte.
#include <cmath>

#include "interchange.h"
#include "interchange_support.h"
#include "w32base/testapi.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The error stream is joined to the output, so a failing script shows its message in the compared
// text.
std::string writersTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/writers_tool.py " + arguments + " 2>&1");
}
// The info command prints the header values and also leaves the LZW bytes in a file named after
// its last argument plus .lzw.
std::string gifTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/gif_tool.py " + arguments + " 2>&1");
}

// A smooth pattern of n samples of plane c with values below levels.
Bytes pattern(std::int64_t w, std::int64_t h, int bands, int levels) {
  // Bands are stored one after another, each row by row. With two levels the first band is (3x +
  // 5y) % 2, a checkerboard; up to 256 levels fit the byte. The factor 5 - c stays positive for
  // the four bands used at most.
  Bytes out;
  for (int c = 0; c < bands; ++c) {
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) out.push_back(static_cast<std::uint8_t>((x * (3 + c) + y * (5 - c) + 40 * c) % levels));
    }
  }
  return out;
}

// Samples of 0 and 1 packed most significant bit first without padding.
Bytes packBits(const Bytes& samples) {
  // Rows run on without a gap, so with a width of 10 the second row begins at bit 2 of byte 1, and
  // 20 samples take 3 bytes.
  Bytes packed((samples.size() + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return packed;
}

// The range is not checked: from + n must not exceed the size of b.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

// Shared base of the writer tests. Images are built from known samples, exported into the
// fixture's folder and read back through outside decoders, whose planes are then compared with
// those samples.
class WritersTest : public InterchangeTest {
 protected:
  // A three-band lookup table of n 8-bit entries.
  ImgObject table(std::int32_t n) {
    // Five attributes are passed on by count, so the number in the creating call must change
    // together with this list.
    const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", n}, {"bDimension", 3},
                                  {"dataType", IPI_NONNEGATIVE}, {"dataPrecision", 8}};
    ImgObject lut = Ipi000e(context, nullptr, nullptr, attributes, 5);
    EXPECT_NE(lut, nullptr);
    Bytes values;
    for (int c = 0; c < 3; ++c) {
      // Entry i of plane c is i * (c + 3) + 60c modulo 256, so the planes differ and swapped
      // colours show: entry 1 is 3, 64, 125.
      for (int i = 0; i < n; ++i) values.push_back(static_cast<std::uint8_t>(i * (c + 3) + 60 * c));
    }
    EXPECT_EQ(Ipi609(context, values.data(), lut, nullptr, 0), 0);
    return lut;
  }
  // A bilevel image of the pattern's low bits.
  ImgObject bilevel(std::int32_t w, std::int32_t h, Bytes* samples = nullptr) {
    // The caller can get the samples one per byte for comparison, while the image itself is given
    // them packed.
    Bytes s = pattern(w, h, 1, 2);
    if (samples) *samples = s;
    return imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_BOOLEAN, 1, packBits(s));
  }
  // The path comes back even when a refusal is expected, so that a test can look at what was left
  // in the file. Calls without a name share "out": read the bytes before exporting again.
  std::string exported(ImgObject image, ImgFileFormat format, const std::vector<ImgAttr>& attributes = {},
                       int expect = 0, const char* name = "out") {
    const std::string path = folder.file(name);
    EXPECT_EQ(Ipi702x(context, image, path.c_str(), format, attributes.data(), static_cast<int>(attributes.size())),
              expect);
    return path;
  }
  // Pillow's samples of the file (planes), with its mode.
  Bytes pillow(const std::string& path, std::string* mode = nullptr) {
    // The script prints the image mode and writes the samples to a .raw file; for palette images
    // the tests also use the .pal file beside it.
    const std::string out = folder.file("pillow");
    const std::string m = writersTool("pixels '" + path + "' '" + out + "'");
    if (mode) *mode = m;
    return bytesOf(out + ".raw");
  }
  // The red, green and blue planes that Pillow reads from a netpbm (or
  // ImageMagick) conversion of the file.
  Bytes throughCommand(const std::string& command) {
    const std::string pnm = folder.file("through.pnm"), out = folder.file("through");
    EXPECT_TRUE(shell(command + " > '" + pnm + "'")) << command;
    // The decode command prints nothing when it succeeds, so any text here is its error.
    EXPECT_EQ(tool("decode '" + pnm + "' '" + out + "'"), "");
    // The bytes are returned by value, so two calls can be compared although both use the same
    // file names.
    return bytesOf(out + ".rgb");
  }
  // The colours of samples through the table (or the samples as grey).
  static Bytes coloured(const Bytes& samples, const Bytes& lutData, std::int64_t entries) {
    // The table is planar: sample s in plane c is looked up at c * entries + s. With entries 0 the
    // table is not touched and the sample is copied to all three planes.
    Bytes rgb(3 * samples.size());
    for (std::size_t p = 0; p < samples.size(); ++p) {
      for (int c = 0; c < 3; ++c) rgb[c * samples.size() + p] = entries ? lutData[c * entries + samples[p]] : samples[p];
    }
    return rgb;
  }
};

// ---- GIF ------------------------------------------------------------------------------

struct GifFixture {
  const char* name;
  std::string command;  // %s is the output path
};

// The shell quote opened here is left open: a command using this prefix must close it and then
// name the output, which arrives as sys.argv[1]. It must stay defined above the fixtures, which
// are built from it at start-up in order of definition.
const std::string kPillow = "/usr/bin/python3 -c \"import sys; from PIL import Image; ";
// Together these cover both GIF versions, interlaced rows, transparency, and tables from two
// entries to the full 256.
const GifFixture kGifFixtures[] = {
    {"magick_87a_two", "convert -size 17x5 plasma:fractal -monochrome GIF87:%s"},
    {"magick_interlaced", "convert -size 29x13 plasma:fractal -colors 5 -interlace GIF GIF:%s"},
    {"magick_transparent",
     "convert -size 10x6 xc:red -fill blue -draw 'point 2,2' -fill lime -draw 'point 3,3' -transparent blue GIF:%s"},
    {"magick_256", "convert -size 300x40 plasma:fractal -colors 256 GIF:%s"},
    {"pillow_256", kPillow + "Image.frombytes('P', (16, 16), bytes(range(256))).save(sys.argv[1])\" %s"},
};

class GifWriterFixtures : public WritersTest, public testing::WithParamInterface<GifFixture> {};

// The stream passes through undecoded: the import stores the LZW bytes, the export wraps them in a
// new file, and the two files are compared by header, by coded bytes and by decoded pixels.
TEST_P(GifWriterFixtures, WrittenBackAsGiftextAndDecodersSeeTheOriginal) {
  const std::string original = folder.file("in.gif"), copy = folder.file("copy.gif");
  ASSERT_TRUE(shell(withPath(GetParam().command, original)));
  // The LZW bytes can be more than the image's data size: the object holds them in a file.
  ImgObject lut = makeTable();
  // The table is attached before the import, which fills it with the file's colours; the export
  // then takes them from there.
  const ImgAttr file[] = {{"repository", IPI_FILE}, {"lut", address(lut)}};
  ImgObject image = Ipi000b(context, nullptr, nullptr, file, 2);
  ASSERT_EQ(Ipi703(context, original.c_str(), image, IPI_FILE_GIF, IPI_IMPORT_ALL, nullptr, 0), 0);
  ASSERT_EQ(get(image, "compression"), IPI_COMPRESSION_LZW);
  ASSERT_EQ(Ipi702(context, image, copy.c_str(), IPI_FILE_GIF, nullptr, 0), 0);
  // giftext's header values and the LZW bytes are the original's.
  const std::string before = gifTool("info '" + original + "' '" + folder.file("a") + "'");
  // This call also produces b.lzw, as the one before it produced a.lzw, so both must run before
  // the coded bytes are compared.
  EXPECT_EQ(gifTool("info '" + copy + "' '" + folder.file("b") + "'"), before);
  EXPECT_EQ(bytesOf(folder.file("b.lzw")), bytesOf(folder.file("a.lzw")));
  EXPECT_EQ(throughCommand("giftopnm '" + copy + "'"), throughCommand("giftopnm '" + original + "'"));
  EXPECT_EQ(pillow(copy), pillow(original));
}

// The fixture's name becomes part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, GifWriterFixtures, testing::ValuesIn(kGifFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

class GifWriterTest : public WritersTest {
 protected:
  // Goes through Ipi702, which takes the object's coded bytes as they are, and returns the
  // resulting file, empty if nothing was written.
  Bytes write(ImgObject coded, const std::vector<ImgAttr>& attributes, int expect = 0) {
    const std::string path = folder.file("edge.gif");
    EXPECT_EQ(Ipi702(context, coded, path.c_str(), IPI_FILE_GIF, attributes.data(), static_cast<int>(attributes.size())),
              expect);
    return bytesOf(path);
  }
};

TEST_F(GifWriterTest, HeaderTableExtensionAndBlocks) {
  // Neighbouring bytes differ, so a block that starts one byte too early or late fails the
  // comparison. The content need not be decodable, since the writer just copies it.
  Bytes lzw(600);
  for (std::size_t i = 0; i < lzw.size(); ++i) lzw[i] = static_cast<std::uint8_t>(i * 7);
  ImgObject lut = table(256);
  ImgObject coded = codedStream(lzw, IPI_COMPRESSION_LZW, 20, 10, 1, IPI_NONNEGATIVE, 8);
  ASSERT_EQ(set(coded, "lut", address(lut)), 0);
  {  // 89a, a 256-entry table, no transparency: the descriptor at 13 + 768.
    // The attribute group chooses the version: 237 gives a GIF89a file and 236 a GIF87a file.
    const Bytes f = write(coded, {{"version", 237}});
    ASSERT_GE(f.size(), 800u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");
    // The top bit announces a global table, and the low three bits give its size as 2^(7 + 1) =
    // 256 entries.
    EXPECT_EQ(f[10], 0xF7);
    EXPECT_EQ(f[13 + 3], 3);  // entry 1's red: the table's
    EXPECT_EQ(f[781], 0x2C);
    EXPECT_EQ(f[781 + 10], 8);  // the code size
    // 600 bytes as blocks of 255, 255 and 90, then 00 3B.
    const std::size_t data = 781 + 11;
    // Each block is a length byte and its data, so a full block takes 256 bytes and the length
    // bytes lie 256 apart.
    EXPECT_EQ(f[data], 0xFF);
    EXPECT_EQ(f[data + 256], 0xFF);
    EXPECT_EQ(f[data + 512], 0x5A);
    // Three length bytes, 600 data bytes, the empty closing block and the trailer.
    EXPECT_EQ(f.size(), data + 3 + 600 + 2);
    EXPECT_EQ(slice(f, f.size() - 2, 2), (Bytes{0x00, 0x3B}));
    // The last block's data follows its length byte at 512 and starts with stream byte 2 * 255 =
    // 510.
    EXPECT_EQ(slice(f, data + 513, 90), slice(lzw, 510, 90));
  }
  {  // 89a with transparency: the graphic control extension.
    const Bytes f = write(coded, {{"version", 237}, {"transparency", 1}, {"transparencyPaletteIndex", 9}});
    // The extension takes the descriptor's usual place. Its flag byte 01 marks transparency and
    // the 9 is the transparent index.
    EXPECT_EQ(slice(f, 781, 8), (Bytes{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 9, 0x00}));
    // The eight extension bytes push the descriptor from 781 to 789.
    EXPECT_EQ(f[789], 0x2C);
  }
  {  // 87a writes no extension, transparency or not.
    const Bytes f = write(coded, {{"version", 236}, {"transparency", 1}});
    EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF87a");
    EXPECT_EQ(f[781], 0x2C);
  }
  {  // The screen of the group, the position and the interlace flag.
    const Bytes f = write(coded, {{"screenWidth", 300}, {"screenDepth", 200}, {"left", 5}, {"top", 6},
                                  {"interlacedImage", 1}});
    // Words are stored low byte first: 300 is 0x012C, hence 2C 01, and 200 is C8 00.
    EXPECT_EQ(slice(f, 6, 4), (Bytes{0x2C, 0x01, 0xC8, 0x00}));
    // The position and the image's own 20 x 10 size, not the screen's. In the last byte 0x40 is
    // the interlace bit, and the clear 0x80 bit means that no local table follows.
    EXPECT_EQ(slice(f, 781, 10), (Bytes{0x2C, 5, 0, 6, 0, 20, 0, 10, 0, 0x47}));
  }
}

TEST_F(GifWriterTest, BilevelTableCodeSizeAndRefusals) {
  const Bytes lzw = {1, 2, 3};
  ImgObject lut = table(2);
  ImgObject coded = codedStream(lzw, IPI_COMPRESSION_LZW, 8, 8, 1, IPI_BOOLEAN, 1);
  ASSERT_EQ(set(coded, "lut", address(lut)), 0);
  const Bytes f = write(coded, {});
  // The low three bits are 0, which stands for 2^(0 + 1) = 2 entries, so the table takes six
  // bytes.
  EXPECT_EQ(f[10], 0x80);
  EXPECT_EQ(f[13 + 6], 0x2C);   // two entries
  // GIF has no code size of 1, so one-bit data is written with 2.
  EXPECT_EQ(f[13 + 6 + 10], 2);  // code size 2 for p = 1
  EXPECT_EQ(slice(f, 13 + 6 + 11, 6), (Bytes{3, 1, 2, 3, 0x00, 0x3B}));
  {  // No data: the code size, then 00 3B.
    // One real byte gives the object a valid address; the size is set to 0 afterwards.
    const Bytes none(1);
    ImgObject empty = codedStream(none, IPI_COMPRESSION_LZW, 8, 8, 1, IPI_BOOLEAN, 1);
    ASSERT_EQ(set(empty, "size", 0), 0);
    const Bytes e = write(empty, {});
    // No block with a length is written for empty data: the closing 00 comes directly after the
    // code size.
    EXPECT_EQ(slice(e, e.size() - 3, 3), (Bytes{2, 0x00, 0x3B}));
  }
  // A colour image: 11; precision 9: 12 and nothing written; plain data: 12.
  const ImgAttr colour[] = {{"repository", IPI_CALLER_MEMORY}, {"applicationAddressSpace", address(lzw.data())},
                            {"compression", IPI_COMPRESSION_LZW}, {"size", 3}};
  // Made by Ipi000a as a colour image, so it is refused for its class although its data is LZW
  // like the others.
  ImgObject colourCoded = Ipi000a(context, nullptr, nullptr, colour, 4);
  write(colourCoded, {}, IPI_MISMATCH_CLASS);
  // Earlier calls left a longer edge.gif, so a size of 0 also shows that the refusal keeps none of
  // the old bytes.
  EXPECT_EQ(write(coded, {{"dataPrecision", 9}}, IPI_NON_PERMISSIBLE_OPTION).size(), 0u);
  ImgObject plain = bilevel(8, 8);
  write(plain, {}, IPI_NON_PERMISSIBLE_OPTION);
  // Ipi702x cannot code LZW.
  exported(plain, IPI_FILE_GIF, {}, IPI_NON_PERMISSIBLE_OPTION);
}

// ---- PNG ------------------------------------------------------------------------------

struct PngCase {
  const char* name;
  ImgDataType type;
  // A lutEntries of 0 means that the image has no table and is written as grey or true colour.
  int precision, bands, lutEntries;
  const char* mode;  // Pillow's
};

// Each combination of sample depth, band count and table has to give the Pillow mode in its last
// column.
const PngCase kPngCases[] = {
    {"grey1", IPI_BOOLEAN, 1, 1, 0, "1"},       {"grey4", IPI_NONNEGATIVE, 4, 1, 0, "L"},
    {"grey8", IPI_NONNEGATIVE, 8, 1, 0, "L"},   {"palette1", IPI_BOOLEAN, 1, 1, 2, "P"},
    {"palette4", IPI_NONNEGATIVE, 4, 1, 16, "P"}, {"palette8", IPI_NONNEGATIVE, 8, 1, 256, "P"},
    {"rgb", IPI_NONNEGATIVE, 8, 3, 0, "RGB"},   {"rgba", IPI_NONNEGATIVE, 8, 4, 0, "RGBA"},
};

class PngWriterCases : public WritersTest, public testing::WithParamInterface<std::tuple<PngCase, int>> {};

TEST_P(PngWriterCases, PngcheckAcceptsAndPillowDecodesTheSource) {
  const auto& [c, interlaced] = GetParam();
  // With 37 samples a row, 1-bit and 4-bit rows end inside a byte, and neither side is a multiple
  // of the interlace pattern's 8.
  const std::int32_t w = 37, h = 23;
  // One more than the largest sample value: 2 for bilevel, 16 for 4 bits, 256 for 8 bits.
  const int levels = c.type == IPI_BOOLEAN ? 2 : 1 << c.precision;
  const Bytes samples = pattern(w, h, c.bands, levels);
  ImgObject lut = c.lutEntries ? table(c.lutEntries) : nullptr;
  // Bilevel samples are handed over packed, all others as one byte each, even at 4 bits.
  ImgObject image = c.type == IPI_BOOLEAN ? imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_BOOLEAN, 1, packBits(samples), lut)
                                          : imageWith(IPI_GENERIC_IMAGE, w, h, c.bands, c.type, c.precision, samples, lut);
  const std::string path = exported(image, IPI_FILE_PNG, {{"interlacedImage", interlaced}});
  const std::string check = runCommand("pngcheck -v '" + path + "' 2>&1");
  EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;
  const std::string chunks = writersTool("chunks '" + path + "'");
  // Searching backwards from position 0 tests whether the text starts with the header chunk.
  EXPECT_EQ(chunks.rfind("IHDR:13 ", 0), 0u) << chunks;
  // A table has to give three bytes per entry and stand directly before the image data.
  EXPECT_NE(chunks.find(c.lutEntries ? "PLTE:" + std::to_string(3 * c.lutEntries) + " IDAT" : " IDAT"),
            std::string::npos) << chunks;
  EXPECT_EQ(chunks.substr(chunks.size() - 6), "IEND:0") << chunks;
  const Bytes f = bytesOf(path);
  // Offset 28 is the last header byte, the interlace method: 8 signature bytes, 8 for the chunk's
  // length and type, then 12 fields bytes.
  EXPECT_EQ(f[8 + 8 + 12], interlaced);
  std::string mode;
  const Bytes decoded = pillow(path, &mode);
  EXPECT_EQ(mode, c.mode);
  Bytes expected = samples;
  // Pillow widens 4-bit grey to 8 bits, so 15 becomes 15 * 17 = 255. Palette images keep their
  // indices and must not be scaled.
  if (c.precision == 4 && !c.lutEntries) {
    for (auto& v : expected) v = static_cast<std::uint8_t>(v * 17);
  }
  EXPECT_EQ(decoded, expected);
  if (c.lutEntries) {
    // Just the red plane is compared, the first one in both layouts.
    EXPECT_EQ(slice(bytesOf(folder.file("pillow.pal")), 0, c.lutEntries), slice(dataOf(lut), 0, c.lutEntries));
  }
}

INSTANTIATE_TEST_SUITE_P(Images, PngWriterCases, testing::Combine(testing::ValuesIn(kPngCases), testing::Values(0, 1)),
                         [](const auto& info) {
                           // Each case runs plain and interlaced; without the suffix both runs
                           // would have the same name.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_interlaced" : "");
                         });

TEST_F(WritersTest, PngRowsFilteredByKind) {
  // All five filters for 8-bit RGB (strategy filtered), None alone for a palette.
  ImgObject rgb = imageWith(IPI_COLOUR_IMAGE, 64, 16, 3, IPI_NONNEGATIVE, 8, pattern(64, 16, 3, 256));
  const std::string check = runCommand("pngcheck -vv '" + exported(rgb, IPI_FILE_PNG) + "' 2>&1");
  EXPECT_NE(check.find("zlib: deflated, 32K window, default compression"), std::string::npos) << check;
  EXPECT_NE(check.find("IHDR"), std::string::npos);
  // Must be read here, because the next export writes to the same file.
  const Bytes f = bytesOf(folder.file("out"));
  // The header data starts at 16, after the signature, length and type: width 64 and height 16
  // high byte first, depth 8, colour type 2 for RGB, and no interlace.
  EXPECT_EQ(slice(f, 16, 13), (Bytes{0, 0, 0, 64, 0, 0, 0, 16, 8, 2, 0, 0, 0}));
  ImgObject lut = table(16);
  ImgObject palette = imageWith(IPI_GENERIC_IMAGE, 64, 16, 1, IPI_NONNEGATIVE, 4, pattern(64, 16, 1, 16), lut);
  const std::string plain = runCommand("pngcheck -vv '" + exported(palette, IPI_FILE_PNG) + "' 2>&1");
  // The verbose listing names the row filters, so a missing name means that no row used that
  // filter.
  EXPECT_EQ(plain.find("Sub"), std::string::npos);
  EXPECT_EQ(plain.find("Paeth"), std::string::npos);
  // A table longer than a 4-bit image indexes gives 16 entries.
  ImgObject wide = imageWith(IPI_GENERIC_IMAGE, 8, 2, 1, IPI_NONNEGATIVE, 4, pattern(8, 2, 1, 16), table(256));
  // Four bits index 16 entries, so 16 * 3 = 48 bytes are written although the table has 256.
  EXPECT_NE(writersTool("chunks '" + exported(wide, IPI_FILE_PNG) + "'").find("PLTE:48 "), std::string::npos);
}

TEST_F(WritersTest, PngTextTransparencyAndEnd) {
  ImgObject grey = imageWith(IPI_GENERIC_IMAGE, 5, 3, 1, IPI_NONNEGATIVE, 8, pattern(5, 3, 1, 256));
  // The attribute carries the address of the text, so the array has to outlive the exports that
  // use it.
  char text[] = "abc";
  {
    const std::string path = exported(grey, IPI_FILE_PNG,
                                      {{"copyright", address(text)}, {"transparency", 1}, {"transparencyGray", 0x1234}});
    // The 28 characters cover the chunk order: the text and the transparency must both come before
    // the image data.
    EXPECT_EQ(writersTool("chunks '" + path + "'").substr(0, 28), "IHDR:13 tEXt:13 tRNS:2 IDAT:");
    const Bytes f = bytesOf(path);
    // The text data starts at 33 + 8 = 41. The explicit length of 13 is needed, since the keyword
    // is separated from the text by a zero byte that would otherwise end the string.
    EXPECT_EQ(std::string(f.begin() + 41, f.begin() + 54), std::string("Copyright\0abc", 13));
    // The text chunk takes 12 + 13 = 25 bytes after offset 33, and another 8 lead to the
    // transparency data. The grey value is stored high byte first.
    EXPECT_EQ(slice(f, 33 + 25 + 8, 2), (Bytes{0x12, 0x34}));
    EXPECT_EQ(slice(f, f.size() - 12, 12), (Bytes{0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));
    EXPECT_NE(runCommand("pngcheck -v '" + path + "'").find("No errors"), std::string::npos);
  }
  {  // RGB transparency: six bytes.
    ImgObject rgb = imageWith(IPI_COLOUR_IMAGE, 5, 3, 3, IPI_NONNEGATIVE, 8, pattern(5, 3, 3, 256));
    const std::string path = exported(rgb, IPI_FILE_PNG, {{"transparency", 1}, {"transparencyRed", 1},
                                                          {"transparencyGreen", 2}, {"transparencyBlue", 3}});
    // Without a text the transparency chunk follows the header at 33, with two bytes per colour
    // even for 8-bit samples.
    EXPECT_EQ(slice(bytesOf(path), 33 + 8, 6), (Bytes{0, 1, 0, 2, 0, 3}));
    EXPECT_NE(runCommand("pngcheck -v '" + path + "'").find("No errors"), std::string::npos);
  }
  {  // Palette transparency: the group's alpha bytes, as many as transparencyEntry.
    ImgObject lut = table(16);
    ImgObject palette = imageWith(IPI_GENERIC_IMAGE, 5, 3, 1, IPI_NONNEGATIVE, 4, pattern(5, 3, 1, 16), lut);
    // The first entry is fully transparent and the rest half; four of the 256 bytes are written.
    Bytes alpha(256, 0x80);
    alpha[0] = 0;
    const std::string path = exported(palette, IPI_FILE_PNG, {{"transparency", 1}, {"transparencyEntry", 4},
                                                              {"transparencyPaletteIndex", address(alpha.data())}});
    EXPECT_NE(writersTool("chunks '" + path + "'").find("PLTE:48 tRNS:4 IDAT"), std::string::npos);
    EXPECT_NE(runCommand("pngcheck -v '" + path + "'").find("No errors"), std::string::npos);
    // 17 alpha entries are more than the 16 colours of the table.
    exported(palette, IPI_FILE_PNG, {{"transparency", 1}, {"transparencyEntry", 17}}, IPI_NON_PERMISSIBLE_OPTION);
  }
  {  // Transparency with alpha: 12 after IHDR.
    ImgObject rgba = imageWith(IPI_GENERIC_IMAGE, 5, 3, 4, IPI_NONNEGATIVE, 8, pattern(5, 3, 4, 256));
    const std::string path = exported(rgba, IPI_FILE_PNG, {{"transparency", 1}}, IPI_NON_PERMISSIBLE_OPTION);
    // The 8 signature bytes and the 25-byte header chunk are already in the file when the
    // combination is refused.
    EXPECT_EQ(bytesOf(path).size(), 33u);
  }
  // A colour type outside the table, a depth the type does not allow, an interlace value beyond 1.
  exported(grey, IPI_FILE_PNG, {{"colourType", 5}}, IPI_NON_PERMISSIBLE_OPTION);
  exported(grey, IPI_FILE_PNG, {{"colourType", 4}}, IPI_NON_PERMISSIBLE_OPTION);
  // 266 selects RGB, which PNG does not allow with 4 bits a sample.
  exported(grey, IPI_FILE_PNG, {{"colourType", 266}, {"dataPrecision", 4}}, IPI_NON_PERMISSIBLE_OPTION);
  // RGB rows from one band: the deflate writer's mismatch.
  exported(grey, IPI_FILE_PNG, {{"colourType", 266}}, IPI_MISMATCH_DATA_TYPE);
  exported(grey, IPI_FILE_PNG, {{"interlacedImage", 2}}, IPI_NON_PERMISSIBLE_OPTION);
  // Ipi702x with compression 264 reaches the writer with the plain object.
  EXPECT_NE(runCommand("pngcheck '" + exported(grey, IPI_FILE_PNG, {{"compression", IPI_COMPRESSION_DEFLATE}}) + "'")
                .find("OK"),
            std::string::npos);
}

// ---- JFIF -----------------------------------------------------------------------------

double psnr(const Bytes& a, const Bytes& b) {
  // A fatal assertion cannot be used in a function that returns a value, so the loop is bounded by
  // both sizes and a mismatch is reported without reading past either end.
  EXPECT_EQ(a.size(), b.size());
  double sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  // Equal data would divide by zero and gets 99 instead. A mean squared error of 65.025 gives 10 *
  // log10(1000) = 30 dB.
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

TEST_F(WritersTest, JfifDecodedByDjpegAndSamplingAsIdentifySees) {
  const std::int32_t w = 64, h = 48;
  // Only the size of this pattern is used; the samples that are coded come from the waves below.
  const Bytes rgb = pattern(w, h, 3, 256);
  Bytes smooth(rgb.size());
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    const std::size_t p = i % (w * h), c = i / (w * h);
    // Values stay between 28 and 228, so nothing is clipped, and the slow waves lose little when
    // colour is subsampled. The term c shifts each plane so that the image is not grey.
    smooth[i] = static_cast<std::uint8_t>(128 + 100 * std::sin((p % w) / 9.0 + c) * std::cos((p / w) / 7.0));
  }
  ImgObject colour = imageWith(IPI_COLOUR_IMAGE, w, h, 3, IPI_NONNEGATIVE, 8, smooth);
  struct Sampling {
    std::int32_t code;
    const char* identify;
  };
  // Each code is paired with the factors that identify reports, which are those of the first
  // component.
  for (const Sampling s : {Sampling{240, "2x2"}, Sampling{239, "2x1"}, Sampling{273, "1x2"}, Sampling{238, "1x1"}}) {
    SCOPED_TRACE(s.code);
    const std::string path = exported(colour, IPI_FILE_JFIF, {{"samplingFactor", s.code}, {"quarityFactor", 90}});
    const std::string verbose = runCommand("identify -verbose '" + path + "'");
    EXPECT_NE(verbose.find(std::string("jpeg:sampling-factor: ") + s.identify), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Interlace: None"), std::string::npos);
    writersTool("jpeg '" + path + "' '" + folder.file("d") + "'");
    // The loss must stay below a mean squared error of about 65, which a wrong plane order or row
    // offset would far exceed.
    EXPECT_GT(psnr(bytesOf(folder.file("d.rgb")), smooth), 30.0);
    // The library's own reader gives what it wrote back too.
    ImgObject back = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, path.c_str(), back, IPI_FILE_JFIF, nullptr, 0), 0);
    // The reader has to recover the code from the component factors in the file, so each of the
    // four must map back to itself.
    EXPECT_EQ(get(back, "samplingFactor"), s.code);
  }
  // No quality is given here, so the limit for this file is a little lower than for those written
  // at 90.
  const std::string progressive =
      exported(colour, IPI_FILE_JFIF, {{"samplingFactor", 240}, {"progressive", 1}}, 0, "progressive.jpg");
  EXPECT_NE(runCommand("identify -verbose '" + progressive + "'").find("Interlace: JPEG"), std::string::npos);
  writersTool("jpeg '" + progressive + "' '" + folder.file("p") + "'");
  EXPECT_GT(psnr(bytesOf(folder.file("p.rgb")), smooth), 28.0);
  // Grey: one component.
  const Bytes greySamples(smooth.begin(), smooth.begin() + w * h);
  ImgObject grey = imageWith(IPI_MONOCHROME_IMAGE, w, h, 1, IPI_NONNEGATIVE, 8, greySamples);
  const std::string greyPath = exported(grey, IPI_FILE_JFIF, {{"samplingFactor", 238}}, 0, "grey.jpg");
  EXPECT_NE(runCommand("identify -verbose '" + greyPath + "'").find("Colorspace: Gray"), std::string::npos);
  writersTool("jpeg '" + greyPath + "' '" + folder.file("g") + "'");
  // The decoded file holds three planes, so it is cut to the first before the comparison.
  EXPECT_GT(psnr(slice(bytesOf(folder.file("g.rgb")), 0, greySamples.size()), greySamples), 30.0);
}

TEST_F(WritersTest, JfifRefusalsAndBlocks) {
  ImgObject two = imageWith(IPI_GENERIC_IMAGE, 8, 8, 2, IPI_NONNEGATIVE, 8, pattern(8, 8, 2, 256));
  exported(two, IPI_FILE_JFIF, {{"samplingFactor", 238}}, IPI_MISMATCH_DATA_TYPE);
  ImgObject colour = imageWith(IPI_COLOUR_IMAGE, 8, 8, 3, IPI_NONNEGATIVE, 8, pattern(8, 8, 3, 256));
  // A sampling code of 0 is refused; there is no silent default for it.
  exported(colour, IPI_FILE_JFIF, {{"samplingFactor", 0}}, IPI_NON_PERMISSIBLE_OPTION);
  {  // Two z planes: refused before anything is written.
    const ImgAttr planes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 8}, {"yDimension", 8},
                              {"zDimension", 2}, {"dataType", IPI_NONNEGATIVE}, {"dataPrecision", 8}};
    ImgObject image = Ipi000b(context, nullptr, nullptr, planes, 6);
    const std::string path = exported(image, IPI_FILE_JFIF, {{"samplingFactor", 238}}, IPI_NON_PERMISSIBLE_OPTION);
    EXPECT_EQ(bytesOf(path).size(), 0u);
  }
  // Blocks of 4096 bytes and the rest: one WriteFile each.
  Bytes noise(3 * 180 * 130);
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise and so
  // the same file size on each run. Noise compresses badly, which makes the file long enough for
  // several blocks.
  std::uint32_t seed = 7;
  for (auto& v : noise) v = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  ImgObject busy = imageWith(IPI_COLOUR_IMAGE, 180, 130, 3, IPI_NONNEGATIVE, 8, noise);
  // The counters are reset right before the export so that writes made while preparing the test do
  // not count.
  ZunTestResetCallCounts();
  const std::string path = exported(busy, IPI_FILE_JFIF, {{"samplingFactor", 240}, {"quarityFactor", 40}});
  const LONG writes = ZunTestCallCount("WriteFile");
  const std::size_t size = bytesOf(path).size();
  EXPECT_GT(size, 8192u);
  EXPECT_LT(size, 12288u);
  // A size between 8192 and 12288 means two full blocks and a rest, hence three writes. Other
  // noise or another quality could leave this range, which the two checks above would show.
  EXPECT_EQ(writes, 3);
  // The last byte belongs to the end-of-image marker, so the rest block was written too.
  EXPECT_EQ(bytesOf(path)[size - 1], 0xD9);
}

// ---- PCX ------------------------------------------------------------------------------

struct PcxCase {
  const char* name;
  ImgClassIndex cls;
  ImgDataType type;
  int precision, bands, lutEntries;
  std::int32_t width;
};

// At one bit a sample, 37 pixels need 5 bytes, which PCX rounds up to 6, while 48 pixels need
// exactly 6. The two 4-bit cases therefore differ in whether a line is padded.
const PcxCase kPcxCases[] = {
    {"bilevel", IPI_GENERIC_IMAGE, IPI_BOOLEAN, 1, 1, 0, 37},
    {"sixteen", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 4, 1, 16, 37},
    {"sixteen_even", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 4, 1, 16, 48},
    {"eight_table", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 8, 1, 256, 37},
    {"eight_grey", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 8, 1, 0, 37},
    {"truecolour", IPI_COLOUR_IMAGE, IPI_NONNEGATIVE, 8, 3, 0, 37},
};

class PcxWriterCases : public WritersTest, public testing::WithParamInterface<PcxCase> {};

TEST_P(PcxWriterCases, PcxtoppmAndPillowReadTheSource) {
  const PcxCase& c = GetParam();
  const std::int32_t w = c.width, h = 11;
  const Bytes samples = pattern(w, h, c.bands, c.type == IPI_BOOLEAN ? 2 : 1 << c.precision);
  ImgObject lut = c.lutEntries ? table(c.lutEntries) : nullptr;
  ImgObject image = c.type == IPI_BOOLEAN ? imageWith(c.cls, w, h, 1, IPI_BOOLEAN, 1, packBits(samples), lut)
                                          : imageWith(c.cls, w, h, c.bands, c.type, c.precision, samples, lut);
  const std::string path = exported(image, IPI_FILE_PCX);
  Bytes expected;
  if (c.bands == 3) {
    expected = samples;
  } else if (c.type == IPI_BOOLEAN) {
    // A bilevel file without a table has to read as black for 0 and white for 1.
    expected = coloured(samples, {0, 255, 0, 255, 0, 255}, 2);
  } else {
    // Without a table the entry count is 0, so the samples themselves are expected as grey.
    expected = coloured(samples, lut ? dataOf(lut) : Bytes{}, c.lutEntries);
  }
  EXPECT_EQ(throughCommand("pcxtoppm '" + path + "'"), expected);
  // Pillow takes the bit planes of a line as (width + 7) / 8 bytes each, so
  // it misreads the even line lengths that PCX asks for when they differ.
  if (c.precision != 4 || (w + 7) / 8 == (w + 15) / 16 * 2) {
    const std::string out = folder.file("pil");
    ASSERT_EQ(tool("decode '" + path + "' '" + out + "'"), "");
    EXPECT_EQ(bytesOf(out + ".rgb"), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PcxWriterCases, testing::ValuesIn(kPcxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WritersTest, PcxHeaderBytes) {
  {  // Bilevel, 100 wide, no table.
    const Bytes f = bytesOf(exported(bilevel(100, 3), IPI_FILE_PCX));
    EXPECT_EQ(f[0], 0x0A);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[3], 1);
    EXPECT_EQ(f[65], 1);
    // 100 pixels need 13 bytes, rounded up to the even 14.
    EXPECT_EQ(slice(f, 66, 3), (Bytes{14, 0, 1}));
    EXPECT_EQ(slice(f, 16, 7), (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF, 0}));
    // The header stores the last column and row, not the size: 100 x 3 gives 99 and 2.
    EXPECT_EQ(slice(f, 8, 4), (Bytes{99, 0, 2, 0}));
  }
  {  // 8-bit, odd width 101, no table: 102 bytes a line, palette information 2, a grey ramp.
    ImgObject grey = imageWith(IPI_GENERIC_IMAGE, 101, 2, 1, IPI_NONNEGATIVE, 8, pattern(101, 2, 1, 256));
    const Bytes f = bytesOf(exported(grey, IPI_FILE_PCX));
    EXPECT_EQ(slice(f, 66, 3), (Bytes{102, 0, 2}));
    // The 256-colour palette is the file's last 768 bytes, with its marker byte directly before
    // it.
    EXPECT_EQ(f[f.size() - 769], 0x0C);
    // The ramp's entries 254 and 255 close the file, so the palette is complete to its end.
    EXPECT_EQ(slice(f, f.size() - 6, 6), (Bytes{254, 254, 254, 255, 255, 255}));
  }
  {  // 4-bit with a 20-entry table: four planes of one bit, the first 16 entries in the header.
    ImgObject lut = table(20);
    ImgObject image = imageWith(IPI_GENERIC_IMAGE, 9, 2, 1, IPI_NONNEGATIVE, 4, pattern(9, 2, 1, 16), lut);
    const Bytes f = bytesOf(exported(image, IPI_FILE_PCX));
    EXPECT_EQ(f[3], 1);
    EXPECT_EQ(f[65], 4);
    const Bytes t = dataOf(lut);
    // The table is planar but the header wants triples, so entry 0 is gathered from offsets 0, 20
    // and 40.
    EXPECT_EQ(slice(f, 16, 3), (Bytes{t[0], t[20], t[40]}));
    // Entry 15 is the last one that fits in the 48 header bytes; entries 16 to 19 are dropped.
    EXPECT_EQ(slice(f, 16 + 45, 3), (Bytes{t[15], t[35], t[55]}));
  }
  // A plain object through Ipi702: 12; a one-entry table: 12.
  const std::string path = folder.file("plain.pcx");
  EXPECT_EQ(Ipi702(context, bilevel(8, 2), path.c_str(), IPI_FILE_PCX, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
  // A bilevel image uses two indices, so a table with one entry cannot serve it.
  ImgObject lonely = imageWith(IPI_GENERIC_IMAGE, 8, 2, 1, IPI_BOOLEAN, 1, Bytes(2), table(1));
  exported(lonely, IPI_FILE_PCX, {}, IPI_NON_PERMISSIBLE_OPTION);
}

// ---- SGI and WBMP -------------------------------------------------------------------

TEST_F(WritersTest, SgiReadBySgitopnmAndImageMagick) {
  const Bytes rgb = pattern(31, 9, 3, 256);
  ImgObject image = imageWith(IPI_COLOUR_IMAGE, 31, 9, 3, IPI_NONNEGATIVE, 8, rgb);
  const std::string path = exported(image, IPI_FILE_SGI);
  EXPECT_EQ(throughCommand("sgitopnm '" + path + "'"), rgb);
  EXPECT_EQ(throughCommand("convert 'SGI:" + path + "' PPM:-"), rgb);
  // 2 x 2: the header, then each channel's rows bottom-up.
  ImgObject small = imageWith(IPI_COLOUR_IMAGE, 2, 2, 3, IPI_NONNEGATIVE, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const Bytes f = bytesOf(exported(small, IPI_FILE_SGI));
  // The 512-byte header and 2 * 2 * 3 samples, stored without compression.
  ASSERT_EQ(f.size(), 524u);
  // After the magic number come storage 0 for uncompressed, one byte a sample, three dimensions,
  // then 2 x 2 x 3 as words with the high byte first.
  EXPECT_EQ(slice(f, 0, 12), (Bytes{0x01, 0xDA, 0, 1, 0, 3, 0, 2, 0, 2, 0, 3}));
  // The maximum field is the full 255 and not the largest sample, which is 12.
  EXPECT_EQ(slice(f, 16, 4), (Bytes{0, 0, 0, 255}));
  // The first channel is 1 2 over 3 4, so its lower row 3 4 is written first.
  EXPECT_EQ(slice(f, 512, 12), (Bytes{3, 4, 1, 2, 7, 8, 5, 6, 11, 12, 9, 10}));
  // A single band is refused, so grey images are not written in this format.
  ImgObject one = imageWith(IPI_GENERIC_IMAGE, 2, 2, 1, IPI_NONNEGATIVE, 8, {1, 2, 3, 4});
  exported(one, IPI_FILE_SGI, {}, IPI_MISMATCH_DATA_TYPE);
}

TEST_F(WritersTest, WbmpReadByWbmptopbmAndTheLibrary) {
  // 200 needs a two-byte width but no row padding; 10 and 13 fit in one byte but leave 6 and 3
  // bits to pad.
  for (const std::int32_t w : {200, 10, 13}) {
    SCOPED_TRACE(w);
    Bytes samples;
    ImgObject image = bilevel(w, w == 200 ? 100 : 7, &samples);
    const std::string path = exported(image, IPI_FILE_WBMP);
    const Bytes f = bytesOf(path);
    if (w == 200) {
      // 81 48 is 128 + 72 = 200, and 64 is the height of 100.
      EXPECT_EQ(slice(f, 0, 5), (Bytes{0x00, 0x00, 0x81, 0x48, 0x64}));
      EXPECT_EQ(f.size(), 5u + 25 * 100);
    }
    if (w == 10) {  // the second row starts at bit 2 of the data's second byte
      Bytes row(2);
      // The source row is not aligned to a byte, so the writer has to shift it; the expected bytes
      // are built from single samples, with the last six bits left 0.
      for (int x = 0; x < 10; ++x) row[x / 8] |= static_cast<std::uint8_t>(samples[10 + x] << (7 - x % 8));
      // Four header bytes and the first row's two come before it.
      EXPECT_EQ(slice(f, 4 + 2, 2), row);
    }
    // WBMP's 1 is white.
    Bytes inverted = samples;
    // Despite the name the values are just widened from 0 and 1 to 0 and 255; black stays black.
    for (auto& v : inverted) v = static_cast<std::uint8_t>(v ? 255 : 0);
    Bytes expected;
    // The decoder returns red, green and blue planes, which are equal for a black and white image.
    for (int c = 0; c < 3; ++c) expected.insert(expected.end(), inverted.begin(), inverted.end());
    EXPECT_EQ(throughCommand("wbmptopbm '" + path + "'"), expected);
    ImgObject back = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, path.c_str(), back, IPI_FILE_WBMP, nullptr, 0), 0);
    // Reading the file back has to remove the row padding again, so the samples match the source
    // one for one.
    EXPECT_EQ(samplesOf(back), samples);
  }
  // A coded object: 12.
  const Bytes stream = {0x80};
  // The bytes are PackBits data, which this writer does not take even though the object is
  // bilevel.
  ImgObject coded = codedStream(stream, IPI_COMPRESSION_PACKBITS, 8, 1, 1, IPI_BOOLEAN, 1);
  const std::string path = folder.file("coded.wbmp");
  EXPECT_EQ(Ipi702(context, coded, path.c_str(), IPI_FILE_WBMP, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

}  // namespace
}  // namespace ipi_test
