// The PCX reader and PCX run-length coding: files of netpbm and ImageMagick
// decoded to the pixels pcxtoppm and Pillow give, the header's edge cases,
// and the coder's bytes and rows.
#include <algorithm>
#include <random>

#include "interchange.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One file to be made by netpbm or ImageMagick. The expected bits and planes are compared with the
// header itself, as they decide which attributes the reader should set.
struct Fixture {
  const char* name;
  std::string command;  // %s is the output path
  int bits, planes;     // what the file's header holds
};

// %b is the base picture, in PPM.
const Fixture kFixtures[] = {
    {"netpbm_two", "convert -size 100x7 plasma:fractal -monochrome PPM:%s.ppm && ppmtopcx %s.ppm > %s", 1, 1},
    {"netpbm_sixteen", "convert -size 23x9 plasma:fractal -colors 16 PPM:%s.ppm && ppmtopcx %s.ppm > %s", 1, 4},
    {"netpbm_8bit", "convert -size 21x9 plasma:fractal -colors 60 PPM:%s.ppm && ppmtopcx -8bit %s.ppm > %s", 8, 1},
    {"netpbm_24bit", "convert -size 21x9 plasma:fractal PPM:%s.ppm && ppmtopcx -24bit %s.ppm > %s", 8, 3},
    {"magick_palette", "convert -size 19x8 plasma:fractal -colors 100 -type palette PCX:%s", 8, 1},
    {"magick_truecolor", "convert -size 19x8 plasma:fractal -type truecolor PCX:%s", 8, 3},
};

class PcxReaderFixtures : public InterchangeTest, public testing::WithParamInterface<Fixture> {
 protected:
  // The image's colours as red, green and blue planes, through its table
  // when it has one band.
  Bytes coloursOf(ImgObject image, ImgObject lut) {
    // Turns both kinds of image into the layout of the tool's .rgb files: all red bytes, then all
    // green, then all blue.
    const Bytes samples = samplesOf(image);
    const std::int64_t pixels = get(image, "xDimension") * get(image, "yDimension");
    // Three bands already hold the colours, so the table is not consulted.
    if (get(image, "bDimension") == 3) return samples;
    const std::int64_t entries = get(lut, "entries");
    const Bytes table = dataOf(lut);
    Bytes rgb(static_cast<std::size_t>(3 * pixels));
    for (std::int64_t p = 0; p < pixels; ++p) {
      // The table also keeps its colours as planes. With 256 entries, the green of sample 0x21 is
      // at 256 + 33 = 289. Every sample must be below entries, or the read would take a wrong
      // colour or leave the table.
      for (int c = 0; c < 3; ++c) rgb[c * pixels + p] = table[c * entries + samples[p]];
    }
    return rgb;
  }
};

TEST_P(PcxReaderFixtures, ColoursEqualPcxtoppmAndPillow) {
  const Fixture& f = GetParam();
  const std::string path = folder.file("in.pcx"), netpbm = folder.file("netpbm"), pillow = folder.file("pillow");
  // withPath puts the output path into the fixture's command.
  ASSERT_TRUE(shell(withPath(f.command, path))) << f.command;
  ASSERT_TRUE(shell("pcxtoppm '" + path + "' > '" + netpbm + ".ppm'"));
  // pcxtoppm's result passes through the same tool as the PCX file does, so both references end up
  // as .rgb files that can be compared byte by byte.
  ASSERT_EQ(tool("decode '" + netpbm + ".ppm' '" + netpbm + "'"), "");
  ASSERT_EQ(tool("decode '" + path + "' '" + pillow + "'"), "");
  const Bytes file = bytesOf(path);
  // The checks below index into the 128-byte header, so its presence is made sure of first.
  ASSERT_GE(file.size(), 128u);
  // The writers choose the storage form themselves. If one of them chose another, the fixture
  // would no longer test its case, so the test stops here.
  ASSERT_EQ(file[3], f.bits);
  ASSERT_EQ(file[65], f.planes);

  // The table is made first because the image is created with it; the reader then fills it along
  // with the image.
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PCX, nullptr, 0), 0);
  EXPECT_EQ(get(image, "compression"), 0);
  EXPECT_EQ(get(image, "dataType"), f.planes == 1 && f.bits == 1 ? IPI_BOOLEAN : IPI_NONNEGATIVE);
  // Planes of one bit are gathered into one sample: four planes give a 4-bit index in a single
  // band. Planes of eight bits keep precision 8, and three of them become three bands.
  EXPECT_EQ(get(image, "dataPrecision"), f.bits == 1 ? f.planes : 8);
  EXPECT_EQ(get(image, "bDimension"), f.planes == 3 ? 3 : 1);
  // The group holds the header's fields as stored.
  EXPECT_EQ(get(image, "versionNumber"), file[1]);
  // The header's numbers are two bytes with the low one first: 0x2C 0x01 reads as 300.
  EXPECT_EQ(get(image, "horizontalResolution"), file[12] | file[13] << 8);
  EXPECT_EQ(get(image, "verticalResolution"), file[14] | file[15] << 8);
  EXPECT_EQ(get(image, "bytePerLine"), file[66] | file[67] << 8);
  const Bytes colours = coloursOf(image, lut);
  EXPECT_EQ(colours, bytesOf(netpbm + ".rgb"));
  // Pillow reads a one-plane bilevel file as black and white, not through its palette.
  if (!(f.bits == 1 && f.planes == 1)) {
    EXPECT_EQ(colours, bytesOf(pillow + ".rgb"));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PcxReaderFixtures, testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// A PCX file of one header and the given data (and the bytes after it).
Bytes pcxFile(int version, int bits, int planes, int xmax, int ymax, int bytePerLine, int paletteInformation,
              const Bytes& data) {
  // The bytes not set below stay 0, among them the left and top edges at offsets 4 to 7.
  Bytes f(128, 0);
  // Byte 0 and byte 2 hold the fixed marks that HeaderChecksAndExtents spoils one at a time.
  f[0] = 10;
  f[1] = static_cast<std::uint8_t>(version);
  f[2] = 1;
  f[3] = static_cast<std::uint8_t>(bits);
  // The right and bottom edges are inclusive: from a left edge of 0, an xmax of 3 makes 4 pixels.
  imgPutLe16(&f[8], static_cast<std::uint32_t>(xmax));
  imgPutLe16(&f[10], static_cast<std::uint32_t>(ymax));
  imgPutLe16(&f[12], 300);
  imgPutLe16(&f[14], 150);
  // Sixteen colours as red, green, blue triples. Entry 1 starts at byte 19 with 15, 20, 25, and
  // the last blue is 47 * 5 = 235.
  for (int i = 0; i < 48; ++i) f[16 + i] = static_cast<std::uint8_t>(i * 5);
  f[65] = static_cast<std::uint8_t>(planes);
  imgPutLe16(&f[66], static_cast<std::uint32_t>(bytePerLine));
  imgPutLe16(&f[68], static_cast<std::uint32_t>(paletteInformation));
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// A 256-colour file of 4 x 2 pixels coded in three bytes, with its palette.
Bytes paletteFile(int paletteInformation) {
  // A byte of 0xC0 or more carries a run length in its low six bits, so 0xC8 repeats the next byte
  // 8 times, across the end of the first line.
  Bytes data = {0xC8, 0x21};  // 8 bytes of 0x21: two lines of 4
  data.push_back(12);         // the marker byte, not checked
  // The products are cut to a byte, which gives neighbouring bytes different values, so that a
  // wrong offset or colour order shows.
  for (int i = 0; i < 768; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
  return pcxFile(5, 8, 1, 3, 1, 4, paletteInformation, data);
}

class PcxReaderTest : public InterchangeTest {
 protected:
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder.file(name);
    writeBytes(path, bytes);
    return path;
  }
  // Writes the file and imports the header alone, returning the reader's code. Each call uses the
  // same file name, so the file does not outlast the next call.
  int header(const Bytes& bytes, ImgObject image) {
    return Ipi703(context, write("h.pcx", bytes).c_str(), image, IPI_FILE_PCX, IPI_IMPORT_HEADER, nullptr, 0);
  }
};

TEST_F(PcxReaderTest, PalettesFromTheEndOfTheFileOrTheHeader) {
  {
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(Ipi703x(context, write("p1.pcx", paletteFile(1)).c_str(), image, IPI_FILE_PCX, nullptr, 0), 0);
    EXPECT_EQ(samplesOf(image), Bytes(8, 0x21));
    ASSERT_EQ(get(lut, "entries"), 256);
    const Bytes table = dataOf(lut);
    // The file stores triples and the table stores planes. Entry 0x21 is number 33, its red is
    // palette byte 99, and 99 * 7 = 693 keeps 181 as a byte. The green, byte 100, must land at 256
    // + 33.
    EXPECT_EQ(table[0x21], static_cast<std::uint8_t>(0x21 * 3 * 7));              // red of entry 0x21
    EXPECT_EQ(table[256 + 0x21], static_cast<std::uint8_t>((0x21 * 3 + 1) * 7));  // its green
    EXPECT_EQ(table[512 + 255], static_cast<std::uint8_t>((255 * 3 + 2) * 7));    // the last blue
  }
  {  // greyscale palette information: no entries
    ImgObject lut = makeTable(), image = makeImage(lut);
    ASSERT_EQ(header(paletteFile(2), image), 0);
    EXPECT_EQ(get(lut, "entries"), 0);
  }
  {  // sixteen colours from the header
    ImgObject lut = makeTable(), image = makeImage(lut);
    // Eight pixels in four planes of 2 bytes make a line of 8 bytes, which the one run 0xC8 0
    // fills.
    ASSERT_EQ(header(pcxFile(5, 1, 4, 7, 0, 2, 1, {0xC8, 0}), image), 0);
    EXPECT_EQ(get(image, "dataPrecision"), 4);
    ASSERT_EQ(get(lut, "entries"), 16);
    const Bytes table = dataOf(lut);
    EXPECT_EQ(table[1], 15);       // red of entry 1 is header byte 19
    EXPECT_EQ(table[16 + 1], 20);  // green of entry 1
    // Blue of the last entry, the last byte of the header's palette.
    EXPECT_EQ(table[32 + 15], 235);
  }
}

TEST_F(PcxReaderTest, HeaderChecksAndExtents) {
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  // The files with a wrong version, bits or planes have no data at all. Truncated data gives
  // IPI_SYSTEM_ERROR, so getting another code shows that these fields are judged before the data
  // is read. In the cut file 0xC4 1 covers 4 of the 8 bytes and 0xC3 lacks its value byte.
  const Case cases[] = {
      {"version 4", pcxFile(4, 8, 1, 3, 1, 4, 1, {}), IPI_SYNTAX_ERROR},
      {"version 1", pcxFile(1, 8, 1, 3, 1, 4, 1, {}), IPI_SYNTAX_ERROR},
      {"version 6", pcxFile(6, 8, 1, 3, 1, 4, 1, {}), IPI_SYNTAX_ERROR},
      {"4 bits", pcxFile(5, 4, 1, 3, 1, 4, 1, {}), IPI_SEMANTIC_ERROR},
      {"8 bits 2 planes", pcxFile(5, 8, 2, 3, 1, 4, 1, {}), IPI_SYNTAX_ERROR},
      {"2 bits", pcxFile(5, 2, 1, 3, 1, 4, 1, {}), IPI_SYNTAX_ERROR},
      {"cut inside the data", pcxFile(5, 8, 1, 3, 1, 4, 1, {0xC4, 1, 0xC3}), IPI_SYSTEM_ERROR},
      {"cut header", Bytes(100, 10), IPI_SYSTEM_ERROR},
  };
  for (const Case& c : cases) {
    ImgObject image = makeImage(nullptr);
    EXPECT_EQ(header(c.file, image), c.code) << c.what;
  }
  ImgObject bad = makeTable(), image = makeImage(nullptr);
  // A file valid in every field: one run of 8 fills two lines of 4. Whatever is refused below is
  // due to the byte changed.
  Bytes encoding = pcxFile(5, 8, 1, 3, 1, 4, 1, {0xC8, 0});
  encoding[2] = 0;
  EXPECT_EQ(header(encoding, image), IPI_SYNTAX_ERROR);
  // Restored, so that byte 0 is the one thing wrong in the next call.
  encoding[2] = 1;
  encoding[0] = 11;
  EXPECT_EQ(header(encoding, image), IPI_SYNTAX_ERROR);
  // The data is complete, 3 planes of 4 bytes on 2 lines being 24 bytes, so what remains to refuse
  // is three bands for a monochrome image.
  EXPECT_EQ(header(pcxFile(5, 8, 3, 3, 1, 4, 1, {0xC8, 0, 0xC8, 0, 0xC8, 0}), makeImage(nullptr, IPI_MONOCHROME_IMAGE)),
            IPI_MISMATCH_CLASS);
  Ipi002(context, bad);

  ImgObject wide = makeImage(nullptr);
  Bytes lines;  // 480 lines of 63 + 17 bytes
  // 0xFF is a run of 63 and 0xD1 a run of 17. Together they make the 80 bytes that 640 pixels of
  // one bit need.
  for (int i = 0; i < 480; ++i) lines.insert(lines.end(), {0xFF, 0, 0xD1, 0});
  ASSERT_EQ(header(pcxFile(5, 1, 1, 639, 479, 80, 1, lines), wide), 0);
  EXPECT_EQ(get(wide, "xDimension"), 640);
  EXPECT_EQ(get(wide, "yDimension"), 480);
  // The size counts coded bytes, 4 for each of 480 lines, not the 38400 they decode to. The reader
  // has to walk the runs to find where the data ends.
  EXPECT_EQ(get(wide, "size"), 1920);
  EXPECT_EQ(get(wide, "compression"), IPI_COMPRESSION_PCX_RLE);
  EXPECT_EQ(get(wide, "horizontalResolution"), 300);
  EXPECT_EQ(get(wide, "verticalResolution"), 150);
}

TEST_F(PcxReaderTest, DataOnlyMeasuresAndCopies) {
  // Runs carried across lines: C6 covers line 0 and two bytes of line 1.
  const Bytes data = {0xC6, 9, 0x11, 0x12, 0xFF};  // 4 x 2 pixels; 0xFF stays behind
  const std::string path = write("d.pcx", pcxFile(5, 8, 1, 3, 1, 4, 0, data));
  // The 0xEE fill shows how far the import wrote into the caller's block.
  Bytes block(16, 0xEE);
  const ImgAttr attributes[] = {
      {"repository", IPI_CALLER_MEMORY}, {"applicationAddressSpace", address(block.data())}, {"size", 16}};
  ImgObject coded = Ipi000b(context, nullptr, nullptr, attributes, 3);
  ASSERT_EQ(Ipi703(context, path.c_str(), coded, IPI_FILE_PCX, IPI_IMPORT_DATA, nullptr, 0), 0);
  EXPECT_EQ(get(coded, "size"), 16);  // no attribute set
  // Four coded bytes yield all 8 pixels: six of 9, then 0x11 and 0x12. The fifth place keeps its
  // 0xEE, so the copy ended there and left the file's 0xFF behind.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 5), (Bytes{0xC6, 9, 0x11, 0x12, 0xEE}));
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PCX, nullptr, 0), 0);
  EXPECT_EQ(samplesOf(image), (Bytes{9, 9, 9, 9, 9, 9, 0x11, 0x12}));
}

// ---- run-length coding -------------------------------------------------------------------

class PcxRleTest : public InterchangeTest {
 protected:
  // Codes data through Ipi700 into memory owned by this function and returns just the coded part.
  // The coded object is built from explicit attributes, so its shape must repeat that of the plain
  // image.
  Bytes encode(const Bytes& data, std::int32_t w, std::int32_t h, std::int32_t b, ImgDataType type,
               std::int32_t precision) {
    ImgObject plain = imageWith(IPI_GENERIC_IMAGE, w, h, b, type, precision, data);
    // Large enough for the shapes used here even if every byte took two: 45 x 6 x 3 with padded
    // rows is 828 bytes, at most 1656 coded.
    Bytes block(8192, 0xEE);
    const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                  {"applicationAddressSpace", address(block.data())},
                                  {"size", static_cast<std::intptr_t>(block.size())},
                                  {"xDimension", w},
                                  {"yDimension", h},
                                  {"bDimension", b},
                                  {"dataType", type},
                                  {"dataPrecision", precision},
                                  {"compression", IPI_COMPRESSION_PCX_RLE}};
    ImgObject coded = Ipi000b(context, nullptr, nullptr, attributes, 9);
    EXPECT_EQ(Ipi700(context, plain, coded), 0);
    // Before the call size was the block's capacity; now it is the number of bytes the coder
    // wrote.
    block.resize(static_cast<std::size_t>(get(coded, "size")));
    return block;
  }
  // The decoding of stream into a plain image of the given shape, first
  // filled with fill; *code gets the decoder's answer.
  Bytes decode(const Bytes& stream, std::int32_t bytePerLine, std::int32_t w, std::int32_t h, std::int32_t b,
               ImgDataType type, std::int32_t precision, int* code, std::int32_t destinationX = 0,
               std::int32_t destinationB = 0, std::int32_t interpretation = 0, std::uint8_t fill = 0xAA) {
    ImgObject coded = codedStream(stream, IPI_COMPRESSION_PCX_RLE, w, h, b, type, precision, IPI_FILE_PCX);
    // The stored length of a line is given separately, as it may include padding that the width
    // does not account for.
    EXPECT_EQ(set(coded, "bytePerLine", bytePerLine), 0);
    // Zero means the destination has the shape of the source. The bottom-up colour cases pass a
    // width in bytes and one band instead.
    const std::int32_t dx = destinationX ? destinationX : w, db = destinationB ? destinationB : b;
    // Bilevel pixels are counted as bits and rounded up once for the whole image: 20 x 1 takes 3
    // bytes. Other types take one byte per sample here, even at 4 bits.
    const std::int64_t bytes = type == IPI_BOOLEAN ? (std::int64_t{dx} * h * db + 7) / 8 : std::int64_t{dx} * h * db;
    ImgObject plain = imageWith(IPI_GENERIC_IMAGE, dx, h, db, type, precision, Bytes(bytes, fill));
    if (interpretation) {
      EXPECT_EQ(set(plain, "pixelInterpretation", interpretation), 0);
    }
    *code = Ipi701(context, coded, plain);
    // The data is returned whatever the code was, so that tests can see what a failed call had
    // written.
    return dataOf(plain);
  }
};

TEST_F(PcxRleTest, EncoderBytesOfTheEdgeCases) {
  struct Case {
    const char* what;
    Bytes data;
    std::int32_t w, h, b;
    ImgDataType type;
    std::int32_t precision;
    Bytes coded;
  };
  // 100 equal bytes split into runs of 63 and 37. A lone byte of 0xC0 or more would read as a
  // count, so it is written as a run of one, like 0xC1 0xC5. Lines are padded to an even length
  // with zero. In the last case sample 5 sets bits 0 and 2, so the planes, lowest bit first, are
  // 80 00, 00 00, 80 00, 00 00; the run 0xC3 0 shows that a run may pass from one plane into the
  // next within a scan line.
  const Case cases[] = {
      {"100 equal", Bytes(100, 7), 100, 1, 1, IPI_NONNEGATIVE, 8, {0xFF, 7, 0xE5, 7}},
      {"C5 alone", {0xC5, 0x12}, 2, 1, 1, IPI_NONNEGATIVE, 8, {0xC1, 0xC5, 0x12}},
      {"odd width padded", {3}, 1, 1, 1, IPI_NONNEGATIVE, 8, {3, 0}},
      {"rows coded alone", {5, 5, 5, 5}, 2, 2, 1, IPI_NONNEGATIVE, 8, {0xC2, 5, 0xC2, 5}},
      {"bands are planes", {1, 2, 3, 4, 5, 6}, 2, 1, 3, IPI_NONNEGATIVE, 8, {1, 2, 3, 4, 5, 6}},
      {"bilevel 20 wide", {0xFF, 0x00, 0xF0}, 20, 1, 1, IPI_BOOLEAN, 1, {0xC1, 0xFF, 0, 0xC1, 0xF0, 0}},
      {"nibbles 9 wide",
       {0, 0, 0, 0, 0, 0, 0, 0, 15},
       9,
       1,
       1,
       IPI_NONNEGATIVE,
       4,
       {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80}},
      {"nibble bits to planes", {5, 0}, 2, 1, 1, IPI_NONNEGATIVE, 4, {0x80, 0xC3, 0, 0x80, 0xC3, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.data, c.w, c.h, c.b, c.type, c.precision), c.coded) << c.what;
  // A run never passes the scan line's end: 64 equal bytes are 63 and 1.
  EXPECT_EQ(encode(Bytes(64, 0xC0), 64, 1, 1, IPI_NONNEGATIVE, 8), (Bytes{0xFF, 0xC0, 0xC1, 0xC0}));
}

TEST_F(PcxRleTest, DecoderRowsAndChecks) {
  int code = -1;
  {  // a 20-wide bilevel row: bytePerLine 3 and 4 accepted, 2 refused
    // 20 pixels need 3 bytes, so a line length of 3 is the least that fits. With 4, the last byte
    // is padding and is dropped; with 2, the line could not hold its pixels.
    EXPECT_EQ(decode({0x3F, 0x0F, 0xA0}, 3, 20, 1, 1, IPI_BOOLEAN, 1, &code), (Bytes{0x3F, 0x0F, 0xA0}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(decode({0x3F, 0x0F, 0xA0, 0}, 4, 20, 1, 1, IPI_BOOLEAN, 1, &code), (Bytes{0x3F, 0x0F, 0xA0}));
    EXPECT_EQ(code, 0);
    decode({0x3F, 0x0F}, 2, 20, 1, 1, IPI_BOOLEAN, 1, &code);
    EXPECT_EQ(code, IPI_SYNTAX_ERROR);
  }
  {  // 9-wide sixteen colours: pixel 8 from bit 7 of each plane's second byte
    // The planes come lowest bit first, two bytes each. Pixel 0 is set in the second plane alone,
    // giving 2; pixel 8 is set in all four, giving 15.
    Bytes expected(9, 0);
    expected[8] = 15;
    expected[0] = 2;
    EXPECT_EQ(decode({0, 0x80, 0x80, 0x80, 0, 0x80, 0, 0x80}, 2, 9, 1, 1, IPI_NONNEGATIVE, 4, &code), expected);
    EXPECT_EQ(code, 0);
    // The stream is far too short as well, but the answer concerns the interpretation: 4-bit
    // samples cannot go into rows of interpretation 225.
    decode({0}, 2, 9, 1, 1, IPI_NONNEGATIVE, 4, &code, 0, 0, 225);
    EXPECT_EQ(code, IPI_SEMANTIC_ERROR);
  }
  {  // a run carried into the next row
    // The run of 6 fills three rows of 2 pixels, so the decoder must keep what is left of a run
    // when it begins a new row.
    EXPECT_EQ(decode({0xC6, 7, 1, 2}, 2, 2, 4, 1, IPI_NONNEGATIVE, 8, &code), (Bytes{7, 7, 7, 7, 7, 7, 1, 2}));
    EXPECT_EQ(code, 0);
  }
  {  // three planes into bottom-up blue, green, red rows
    // Row 0 has red 1 2, green 3 4, blue 5 6. The destination is 6 bytes wide in one band and
    // starts with the last row, whose first pixel is 15 13 11.
    const Bytes stream = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(decode(stream, 2, 2, 2, 3, IPI_NONNEGATIVE, 8, &code, 6, 1, 225),
              (Bytes{15, 13, 11, 16, 14, 12, 5, 3, 1, 6, 4, 2}));
    EXPECT_EQ(code, 0);
  }
  {  // one plane bottom-up
    EXPECT_EQ(decode({1, 2, 3, 4}, 2, 2, 2, 1, IPI_NONNEGATIVE, 8, &code, 0, 0, 225), (Bytes{3, 4, 1, 2}));
    EXPECT_EQ(code, 0);
  }
  {  // data shorter than its rows: 22, the rows before it kept
    // The run of 4 fills two rows. 0xC1 then has no value byte, and the third row keeps the fill.
    EXPECT_EQ(decode({0xC4, 9, 0xC1}, 2, 2, 3, 1, IPI_NONNEGATIVE, 8, &code), (Bytes{9, 9, 9, 9, 0xAA, 0xAA}));
    EXPECT_EQ(code, IPI_SYNTAX_ERROR);
  }
  {  // a destination narrower than the source is refused before anything is written
    EXPECT_EQ(decode({0xC8, 1}, 4, 4, 2, 1, IPI_NONNEGATIVE, 8, &code, 3), Bytes(6, 0xAA));
    EXPECT_EQ(code, IPI_OUT_OF_RANGE);
    // Two pixels of three bytes need a row of 6, and the destination has 5.
    EXPECT_EQ(decode({1, 2, 3, 4, 5, 6}, 2, 2, 1, 3, IPI_NONNEGATIVE, 8, &code, 5, 1, 225), Bytes(5, 0xAA));
    EXPECT_EQ(code, IPI_OUT_OF_RANGE);
  }
  {  // types the coding does not have
    decode({0}, 2, 2, 1, 1, IPI_NONNEGATIVE, 2, &code);
    EXPECT_EQ(code, IPI_MISMATCH_DATA_TYPE);
  }
}

TEST_F(PcxRleTest, EncoderOutputDecodesBack) {
  // A fixed seed, so that each run of the test codes the same data.
  std::mt19937 random(7);
  struct Shape {
    std::int32_t w, h, b;
    ImgDataType type;
    std::int32_t precision, bytePerLine;
  };
  // The line lengths are those of the padded coding: 37 bits take 5 bytes and become 6, 131
  // becomes 132, 45 becomes 46. The bilevel shape has 296 pixels, exactly 37 bytes, so the random
  // data leaves no unused bits that a comparison could trip over.
  const Shape shapes[] = {{37, 8, 1, IPI_BOOLEAN, 1, 6},
                          {33, 4, 1, IPI_NONNEGATIVE, 4, 6},
                          {131, 3, 1, IPI_NONNEGATIVE, 8, 132},
                          {45, 6, 3, IPI_NONNEGATIVE, 8, 46}};
  for (const Shape& s : shapes) {
    const std::int64_t n = s.type == IPI_BOOLEAN ? (std::int64_t{s.w} * s.h + 7) / 8 : std::int64_t{s.w} * s.h * s.b;
    Bytes data(static_cast<std::size_t>(n));
    // The largest sample value, 15 for the 4-bit shape. Nine of every 27 samples take it, which
    // makes the runs; the others are random.
    const int top = s.precision == 4 ? 15 : 255;
    // Runs and noise, with many bytes of C0 and above.
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>((i / 9) % 3 == 0 ? top : random() % (top + 1));
    const Bytes coded = encode(data, s.w, s.h, s.b, s.type, s.precision);
    int code = -1;
    // Compares whole data blocks, so padding that the coder added must be gone again after
    // decoding.
    EXPECT_EQ(decode(coded, s.bytePerLine, s.w, s.h, s.b, s.type, s.precision, &code), data) << s.w;
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
}  // namespace ipi_test
