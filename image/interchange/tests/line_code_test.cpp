// Line code 217 both ways, and the bilevel raster readers (formats 215 and
// 250) on files of the fixture generator, which writes them from their
// layouts.
#include <list>
#include <random>

#include "interchange_support.h"

namespace ipi_test {
namespace {

std::string generator(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/../gen/raster_gen.py " + arguments + " 2>&1");
}

class LineCodeTest : public InterchangeTest {
 protected:
  // A boolean image of w x h x planes pixels (one byte a pixel in).
  ImgObject bilevel(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& pixels, std::int32_t planes = 1) {
    std::vector<std::uint8_t> packed((pixels.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (pixels[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    const ImgAttr attributes[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", w},    {"yDimension", h},          {"zDimension", planes},
        {"dataType", IPI_BOOLEAN},          {"dataPrecision", 1}, {"bitOrder", IPI_MSB_FIRST}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, attributes, static_cast<int>(std::size(attributes)));
    EXPECT_EQ(Ipi609(context, packed.data(), object, nullptr, 0), 0);
    return object;
  }
  // In a file: the capacity of an object in memory is its plain size,
  // which raw lines with their markers outgrow.
  ImgObject codedLike(std::int32_t w, std::int32_t h, std::int32_t planes = 1) {
    const ImgAttr attributes[] = {{"repository", IPI_FILE},
                                  {"xDimension", w},
                                  {"yDimension", h},
                                  {"zDimension", planes},
                                  {"dataType", IPI_BOOLEAN},
                                  {"dataPrecision", 1},
                                  {"compression", IPI_COMPRESSION_LINE_CODE}};
    return Ipi000b(context, nullptr, nullptr, attributes, static_cast<int>(std::size(attributes)));
  }
  std::vector<std::uint8_t> encode(ImgObject image, std::int32_t w, std::int32_t h, std::int32_t planes = 1) {
    ImgObject coded = codedLike(w, h, planes);
    EXPECT_EQ(Ipi700(context, image, coded), 0);
    return dataOfFile(coded, get(coded, "size"));
  }
  std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& stream, std::int32_t w, std::int32_t h, int* code,
                                   std::int32_t planes = 1) {
    streams_.push_back(stream);
    ImgObject coded = codedStream(streams_.back(), IPI_COMPRESSION_LINE_CODE, w, h, 1, IPI_BOOLEAN, 1);
    EXPECT_EQ(set(coded, "zDimension", planes), 0);
    ImgObject image = bilevel(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * planes, 1), planes);
    *code = Ipi701(context, coded, image);
    // Every plane's pixels, most significant bit first.
    const std::vector<std::uint8_t> data = dataOf(image);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * planes);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (data[i / 8] >> (7 - i % 8)) & 1;
    return pixels;
  }
  std::list<std::vector<std::uint8_t>> streams_;
};

std::vector<std::uint8_t> randomPixels(std::mt19937& random, std::size_t n) {
  std::vector<std::uint8_t> pixels(n);
  bool black = false;
  for (std::size_t i = 0; i < n;) {
    for (std::size_t run = 1 + random() % (black ? 6 : 25); run > 0 && i < n; --run) pixels[i++] = black;
    black = !black;
  }
  return pixels;
}

TEST_F(LineCodeTest, RandomImagesComeBack) {
  std::mt19937 random(3);
  struct Shape {
    std::int32_t w, h, planes;
  };
  for (const Shape s :
       {Shape{64, 40, 1}, Shape{37, 23, 1}, Shape{300, 17, 1}, Shape{13, 9, 3}, Shape{1, 5, 1}, Shape{1728, 30, 1}}) {
    std::vector<std::uint8_t> pixels = randomPixels(random, static_cast<std::size_t>(s.w) * s.h * s.planes);
    if (s.w > 100) std::fill_n(pixels.begin() + 10 * s.w + 80, s.w - 160, 1);  // a ruled line
    for (std::int32_t y = 4; y < s.h; y += 7) {                                // some identical and some white lines
      std::copy_n(pixels.begin() + (y - 1) * s.w, s.w, pixels.begin() + y * s.w);
      if (y + 2 < s.h) std::fill_n(pixels.begin() + (y + 2) * s.w, s.w, 0);
    }
    const std::vector<std::uint8_t> stream = encode(bilevel(s.w, s.h, pixels, s.planes), s.w, s.h, s.planes);
    int code = -99;
    const std::vector<std::uint8_t> back = decode(stream, s.w, s.h, &code, s.planes);
    EXPECT_EQ(back, pixels) << s.w << "x" << s.h << "x" << s.planes;
    EXPECT_EQ(code, 0);
  }
}

TEST_F(LineCodeTest, IdenticalLinesAndWhiteLines) {
  // 16 pixels, black 4 to 7: raw, then coded against the empty line, then
  // 0 codes only.
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) pixels.push_back(x >= 4 && x < 8);
  }
  const std::vector<std::uint8_t> stream = encode(bilevel(16, 4, pixels), 16, 4);
  ASSERT_GE(stream.size(), 8u);
  EXPECT_EQ(stream[0], 0x7F);
  EXPECT_EQ(stream[1], 0x0F);  // 0000 1111 (four ones: no zero inserted)
  EXPECT_EQ(stream[2], 0x00);
  EXPECT_EQ(stream[3], 0x7E);
  std::size_t at = 4;
  while (stream[at] != 0x7E) ++at;  // the coded line
  EXPECT_EQ(std::vector<std::uint8_t>(stream.begin() + at, stream.begin() + at + 4),
            (std::vector<std::uint8_t>{0x7E, 0x00, 0x7E, 0x00}));
  // An all-white line after a raw line: 7E 00.
  std::vector<std::uint8_t> two(pixels.begin(), pixels.begin() + 16);
  two.resize(32, 0);
  const std::vector<std::uint8_t> white = encode(bilevel(16, 2, two), 16, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(white.begin() + 3, white.begin() + 5), (std::vector<std::uint8_t>{0x7E, 0x00}));
  int code = -99;
  EXPECT_EQ(decode(white, 16, 2, &code), two);
}

TEST_F(LineCodeTest, RawLinesAndRunCodes) {
  // Alternating pixels over 800 columns: 800 entries, sent raw.
  std::vector<std::uint8_t> alternating(1600);
  for (std::size_t i = 0; i < 800; ++i) alternating[i] = alternating[800 + i] = i % 2;
  const std::vector<std::uint8_t> raw = encode(bilevel(800, 2, alternating), 800, 2);
  EXPECT_EQ(raw[0], 0x7F);
  EXPECT_EQ(raw[1 + 100], 0x7F);  // 800 bits, no five ones in a row, then the next raw line
  // A black run of five in a raw line: 111110, and it decodes back.
  std::vector<std::uint8_t> five = {1, 1, 1, 1, 1, 0, 0, 0};
  const std::vector<std::uint8_t> stuffed = encode(bilevel(8, 1, five), 8, 1);
  EXPECT_EQ(stuffed[1], 0xF8);  // 11111 0 00, then 0 and padding
  EXPECT_EQ(stuffed[2], 0x00);
  int code = -99;
  EXPECT_EQ(decode(stuffed, 8, 1, &code), five);
  // The encoder's own horizontal codes decode back for these runs.
  std::vector<std::uint8_t> runs(64, 0);
  for (int x = 4; x < 15; ++x) runs[32 + x] = 1;
  for (int x = 27; x < 32; ++x) runs[32 + x] = 1;
  const std::vector<std::uint8_t> coded = encode(bilevel(32, 2, runs), 32, 2);
  EXPECT_EQ(decode(coded, 32, 2, &code), runs);
}

TEST_F(LineCodeTest, PageEndsAndDamagedData) {
  std::mt19937 random(5);
  const std::vector<std::uint8_t> pixels = randomPixels(random, 24 * 6);
  const std::vector<std::uint8_t> stream = encode(bilevel(24, 6, pixels), 24, 6);
  // The page end: 7F 7F at a multiple of 4, zero bytes to 4 past a multiple of 8.
  ASSERT_GE(stream.size(), 6u);
  EXPECT_EQ(stream.size() % 8, 4u);
  std::size_t end = stream.size() - 1;
  while (stream[end] == 0) --end;
  EXPECT_EQ(stream[end], 0x7F);
  EXPECT_EQ(stream[end - 1], 0x7F);
  EXPECT_EQ((end - 1) % 4, 0u);
  // A taller destination: the line after the last repeats it or is white,
  // then white lines.
  int code = -99;
  const std::vector<std::uint8_t> taller = decode(stream, 24, 9, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), taller.begin()));
  for (std::size_t i = 24 * 7; i < taller.size(); ++i) EXPECT_EQ(taller[i], 0) << i;
  // Data cut before the page end: 22, the lines after the cut white.
  std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + 8);
  const std::vector<std::uint8_t> partial = decode(cut, 24, 6, &code);
  EXPECT_EQ(code, IPI_SYNTAX_ERROR);
  for (std::size_t i = 24 * 5; i < partial.size(); ++i) EXPECT_EQ(partial[i], 0) << i;
  // A horizontal run code past the end of its segment.
  const std::vector<std::uint8_t> runaway = {0x7F, 0x00, 0x00, 0x00, 0x7E, 0xF3, 0xE0, 0x7F, 0x7F};
  decode(runaway, 24, 2, &code);
  EXPECT_EQ(code, IPI_SYNTAX_ERROR);
  // A destination in memory too small for the code.
  ImgObject image = bilevel(24, 6, pixels);
  const ImgAttr small[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 2},    {"yDimension", 2},
      {"dataType", IPI_BOOLEAN},          {"dataPrecision", 1}, {"compression", IPI_COMPRESSION_LINE_CODE}};
  ImgObject tiny = Ipi000b(context, nullptr, nullptr, small, static_cast<int>(std::size(small)));
  EXPECT_EQ(Ipi700(context, image, tiny), IPI_INSUFFICIENT_SIZE);
}

// ---- the bilevel raster readers ----------------------------------------------------------

class BilevelReaderTest : public InterchangeTest {
 protected:
  std::vector<std::uint8_t> make(const std::string& arguments, const std::string& name) {
    const std::string path = folder.file(name);
    EXPECT_EQ(generator(arguments.substr(0, 3) + " '" + path + "'" + arguments.substr(3)), "");
    return bytesOf(path);
  }
  std::vector<std::uint8_t> bitsOf(const std::string& name) { return bytesOf(folder.file(name) + ".bits"); }
};

TEST_F(BilevelReaderTest, Format215ImportsAsTheGeneratorsImage) {
  struct Case {
    const char* colour;
    const char* flags;
    std::uint8_t rgb[3];
  };
  const Case cases[] = {{"0xF1", "0", {255, 0, 0}},
                        {"0xF2", "0x8000", {0, 0, 255}},
                        {"0xF4", "0", {0, 255, 0}},
                        {"0x00", "0", {255, 255, 255}}};
  int seed = 1;
  for (const Case& c : cases) {
    const std::string name = "page" + std::to_string(seed) + ".215";
    make("215 77 41 " + std::string(c.colour) + " " + c.flags + " " + std::to_string(seed++), name);
    ImgObject lut = makeTable();
    ImgObject image = makeImage(lut);
    EXPECT_EQ(Ipi705(context, folder.file(name).c_str()), IPI_FILE_LINE_RASTER);
    ASSERT_EQ(Ipi703x(context, folder.file(name).c_str(), image, IPI_FILE_LINE_RASTER, nullptr, 0), 0) << name;
    EXPECT_EQ(get(image, "xDimension"), 77);
    EXPECT_EQ(get(image, "yDimension"), 41);
    EXPECT_EQ(samplesOf(image), bitsOf(name));
    const std::vector<std::uint8_t> table = dataOf(lut);
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table, (std::vector<std::uint8_t>{c.rgb[0], 0, c.rgb[1], 0, c.rgb[2], 0})) << c.colour;
  }
}

TEST_F(BilevelReaderTest, Format215Refusals) {
  std::vector<std::uint8_t> file = make("215 16 4 0xF1 0 9", "a.215");
  ImgObject image = makeImage(nullptr);
  auto header = [&](const std::vector<std::uint8_t>& bytes) {
    const ImgAttr place[] = {{"applicationAddressSpace", address(bytes.data())},
                             {"size", static_cast<std::intptr_t>(bytes.size())}};
    return Ipi703(context, nullptr, image, IPI_FILE_LINE_RASTER, IPI_IMPORT_HEADER, place, 2);
  };
  EXPECT_EQ(header(file), 0);
  EXPECT_EQ(get(image, "size"), static_cast<std::intptr_t>(file.size() - 27));
  std::vector<std::uint8_t> flagged = file;
  flagged[11] = 0x01;
  EXPECT_EQ(header(flagged), IPI_SYNTAX_ERROR);
  std::vector<std::uint8_t> reversed = file;
  std::reverse(reversed.begin(), reversed.begin() + 4);  // 31 4C 4F 4B
  EXPECT_EQ(header(reversed), IPI_SYNTAX_ERROR);
  std::vector<std::uint8_t> kind = file;
  kind[20] = 0xC2;
  EXPECT_EQ(header(kind), IPI_SYNTAX_ERROR);
  ImgObject colour = makeImage(nullptr, IPI_COLOUR_IMAGE);
  const ImgAttr place[] = {{"applicationAddressSpace", address(file.data())},
                           {"size", static_cast<std::intptr_t>(file.size())}};
  EXPECT_EQ(Ipi703(context, nullptr, colour, IPI_FILE_LINE_RASTER, IPI_IMPORT_HEADER, place, 2), IPI_MISMATCH_CLASS);
}

TEST_F(BilevelReaderTest, Format250CountsItsLineEnds) {
  make("250 203 57 4", "page.250");
  const std::string path = folder.file("page.250");
  ImgObject image = makeImage(nullptr);
  EXPECT_EQ(Ipi705(context, path.c_str()), IPI_FILE_LINE_RASTER32);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_LINE_RASTER32, nullptr, 0), 0);
  EXPECT_EQ(get(image, "xDimension"), 203);
  // The height is the count of 7E and 7F bytes: one opener a line and the
  // page end's 7F 7F. The two lines after the page's are its page end: a
  // copy of the last line when that was coded, white after a raw one, and
  // white.
  EXPECT_EQ(get(image, "yDimension"), 57 + 2);
  const std::vector<std::uint8_t> expected = bitsOf("page.250"), samples = samplesOf(image);
  ASSERT_EQ(samples.size(), expected.size() + 2 * 203);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), samples.begin()));
  for (std::size_t i = expected.size() + 203; i < samples.size(); ++i) EXPECT_EQ(samples[i], 0) << i;
  // 20000 bytes of data holding 120 line-end bytes give 120 lines.
  std::vector<std::uint8_t> file = {0x4B, 0x4F, 0x4C, 0x31, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0x4E, 0x20};
  file.resize(32, 0);
  std::vector<std::uint8_t> data(20000, 0x11);
  for (int k = 0; k < 120; ++k) data[static_cast<std::size_t>(k) * 160] = k % 2 ? 0x7E : 0x7F;
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), {0x7E, 0x7F, 0x7E});  // after the data: not counted
  ImgObject header = makeImage(nullptr);
  const ImgAttr place[] = {{"applicationAddressSpace", address(file.data())},
                           {"size", static_cast<std::intptr_t>(file.size())}};
  ASSERT_EQ(Ipi703(context, nullptr, header, IPI_FILE_LINE_RASTER32, IPI_IMPORT_HEADER, place, 2), 0);
  EXPECT_EQ(get(header, "yDimension"), 120);
  EXPECT_EQ(get(header, "size"), 20000);
  std::reverse(file.begin(), file.begin() + 4);
  EXPECT_EQ(Ipi703(context, nullptr, header, IPI_FILE_LINE_RASTER32, IPI_IMPORT_HEADER, place, 2), IPI_MISMATCH_CLASS);
}

}  // namespace
}  // namespace ipi_test
