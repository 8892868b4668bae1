// BMP run-length coding: the coded bytes of the edge cases, the decoder's
// runs, moves and ends, and the encoder's files judged by Pillow,
// ImageMagick and gdk-pixbuf.
#include <random>
#include <string>
#include <vector>

#include "interchange.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string rleTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/rle_tool.py " + arguments + " 2>&1");
}

class BmpRleTest : public InterchangeTest {
 protected:
  // The coded bytes of a w x h image of one byte per pixel at precision.
  Bytes encode(std::int32_t w, std::int32_t h, std::int32_t precision, const Bytes& pixels) {
    ImgObject plain = imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_NONNEGATIVE, 8, pixels);
    Bytes block(4096, 0xEE);
    const ImgAttr attributes[] = {{"repository", IPI_CALLER_MEMORY},
                                  {"applicationAddressSpace", address(block.data())},
                                  {"size", static_cast<std::intptr_t>(block.size())},
                                  {"xDimension", w},
                                  {"yDimension", h},
                                  {"dataPrecision", precision},
                                  {"compression", IPI_COMPRESSION_BMP_RLE}};
    ImgObject coded = Ipi000b(context, nullptr, nullptr, attributes, 7);
    EXPECT_EQ(Ipi700(context, plain, coded), 0);
    block.resize(static_cast<std::size_t>(get(coded, "size")));
    return block;
  }
  // The decoding of stream into a w x h image first filled with fill.
  Bytes decode(const Bytes& stream, std::int32_t w, std::int32_t h, std::int32_t precision, std::uint8_t fill = 0xAA,
               std::int32_t interpretation = 0, int* code = nullptr) {
    ImgObject coded = codedStream(stream, IPI_COMPRESSION_BMP_RLE, w, h, 1, IPI_NONNEGATIVE, 8);
    ImgObject plain = imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_NONNEGATIVE, precision, Bytes(w * h, fill));
    if (interpretation) {
      EXPECT_EQ(set(plain, "pixelInterpretation", interpretation), 0);
    }
    const int result = Ipi701(context, coded, plain);
    if (code) {
      *code = result;
    } else {
      EXPECT_EQ(result, 0);
    }
    return dataOf(plain);
  }
};

TEST_F(BmpRleTest, EncoderEdgeCasesByteForByte) {
  struct Case {
    const char* what;
    std::int32_t w, h, precision;
    Bytes pixels, coded;
  };
  const Case cases[] = {
      {"300 equal", 300, 1, 8, Bytes(300, 7), {0xFE, 7, 0x2E, 7, 0, 1}},
      {"508 equal", 508, 1, 8, Bytes(508, 7), {0xFE, 7, 0xFE, 7, 0, 1}},
      {"width 5 pads", 5, 1, 8, Bytes(5, 3), {5, 3, 3, 0, 0, 1}},
      {"two different", 2, 1, 8, {4, 5}, {1, 4, 1, 5, 2, 0, 0, 1}},
      {"three different", 3, 1, 8, {4, 5, 6}, {0, 3, 4, 5, 6, 0, 1, 0, 0, 1}},
      {"last pixel alone", 4, 1, 8, {4, 4, 4, 9}, {3, 4, 1, 9, 0, 1}},
      {"bottom row first", 4, 2, 8, {1, 1, 1, 1, 2, 2, 2, 2}, {4, 2, 0, 0, 4, 1, 0, 1}},
      {"RLE4 1 2 3", 3, 1, 4, {1, 2, 3}, {0, 4, 0x12, 0x30, 4, 0, 0, 1}},
      {"RLE4 equal bytes", 8, 1, 4, Bytes(8, 5), {8, 0x55, 0, 1}},
      {"RLE4 last byte alone", 6, 1, 4, {1, 1, 1, 1, 2, 3}, {4, 0x11, 2, 0x23, 2, 0, 0, 1}},
      {"RLE4 two literal bytes then run", 8, 1, 4, {1, 2, 3, 4, 5, 5, 5, 5}, {0, 4, 0x12, 0x34, 4, 0x55, 0, 1}},
      {"RLE4 odd literal", 10, 1, 4, {1, 2, 3, 4, 5, 6, 7, 7, 7, 7}, {0, 6, 0x12, 0x34, 0x56, 0, 4, 0x77, 6, 0, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.w, c.h, c.precision, c.pixels), c.coded) << c.what;
  // Long literals go out 254 pixels at a time.
  Bytes ramp(600);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i % 251);
  const Bytes coded = encode(600, 1, 8, ramp);
  ASSERT_GE(coded.size(), 2u * 256 + 94);
  EXPECT_EQ(Bytes(coded.begin(), coded.begin() + 2), (Bytes{0, 254}));
  EXPECT_EQ(Bytes(coded.begin() + 256, coded.begin() + 258), (Bytes{0, 254}));
  EXPECT_EQ(Bytes(coded.begin() + 512, coded.begin() + 514), (Bytes{0, 92}));
  EXPECT_EQ(decode(coded, 600, 1, 8), ramp);
}

TEST_F(BmpRleTest, DecoderEdgeCases) {
  // Padding pixels past the row are dropped; so are runs longer than the row.
  EXPECT_EQ(decode({5, 3, 3, 0, 0, 1}, 5, 1, 8), Bytes(5, 3));
  EXPECT_EQ(decode({9, 1, 0, 0, 0, 1}, 4, 1, 8), Bytes(4, 1));
  EXPECT_EQ(decode({0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, 4, 1, 8), (Bytes{1, 2, 3, 4}));
  // The first coded row is the last line; bottom-up keeps the stored order.
  EXPECT_EQ(decode({2, 1, 0, 0, 2, 2, 0, 1}, 2, 2, 8), (Bytes{2, 2, 1, 1}));
  EXPECT_EQ(decode({2, 1, 0, 0, 2, 2, 0, 1}, 2, 2, 8, 0, 225), (Bytes{1, 1, 2, 2}));
  // A move 00 02 03 01 continues on the next row three pixels on.
  EXPECT_EQ(decode({1, 7, 0, 2, 3, 1, 1, 8, 0, 1}, 5, 2, 8, 0), (Bytes{0, 0, 0, 0, 8, 7, 0, 0, 0, 0}));
  // Data ending without end of image: the rows after it keep their contents.
  EXPECT_EQ(decode({3, 5, 0, 0, 1, 6}, 3, 3, 8, 0xAA), (Bytes{0xAA, 0xAA, 0xAA, 6, 0xAA, 0xAA, 5, 5, 5}));
  // End of image: no further rows.
  EXPECT_EQ(decode({3, 5, 0, 1, 3, 6, 0, 0}, 3, 2, 8, 0xAA), (Bytes{0xAA, 0xAA, 0xAA, 5, 5, 5}));
  // RLE4: runs alternate nibbles; absolute nibbles high first.
  EXPECT_EQ(decode({5, 0x12, 0, 3, 0x34, 0x50, 0, 1}, 8, 1, 4), (Bytes{1, 2, 1, 2, 1, 3, 4, 5}));
  EXPECT_EQ(decode({0, 4, 0x12, 0x30, 4, 0, 0, 1}, 3, 1, 4), (Bytes{1, 2, 3}));
  // Bottom-up RLE4 into a pixel-interleaved destination: two pixels a byte.
  const Bytes packed = decode({4, 0x12, 0, 0, 4, 0x34, 0, 1}, 4, 2, 4, 0, 225);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{0x12, 0x12, 0x34, 0x34}));
  // A stream of fewer than two bytes, and a 16-bit destination.
  int code = 0;
  decode({0}, 2, 1, 8, 0, 0, &code);
  EXPECT_EQ(code, IPI_SYNTAX_ERROR);
  ImgObject coded = codedStream({1, 1, 0, 1}, IPI_COMPRESSION_BMP_RLE, 2, 1, 1, IPI_NONNEGATIVE, 8);
  ImgObject words = plainLike(2, 1, 1, IPI_SIGNED, 16);
  EXPECT_EQ(Ipi701(context, coded, words), IPI_MISMATCH_DATA_TYPE);
}

TEST_F(BmpRleTest, EncodedFilesDecodeWithOutsideReaders) {
  std::mt19937 random(5);
  const std::int32_t w = 77, h = 23;  // odd widths: padding runs after every row
  for (std::int32_t precision : {8, 4}) {
    Bytes pixels(w * h);
    for (std::size_t i = 0; i < pixels.size();) {  // runs and noise
      const std::uint8_t v = static_cast<std::uint8_t>(random() % (precision == 8 ? 256 : 16));
      const std::size_t n = std::min<std::size_t>(pixels.size() - i, random() % 3 == 0 ? random() % 300 : 1);
      std::fill(pixels.begin() + i, pixels.begin() + i + n, v);
      i += n;
    }
    ImgObject image = imageWith(IPI_MONOCHROME_IMAGE, w, h, 1, IPI_NONNEGATIVE, precision, pixels);
    const std::string bmp = folder.file("rle" + std::to_string(precision) + ".bmp");
    const ImgAttr runLengths{"compression", IPI_COMPRESSION_BMP_RLE};
    ASSERT_EQ(Ipi702x(context, image, bmp.c_str(), IPI_FILE_BMP, &runLengths, 1), 0);
    Bytes grey = pixels;  // the writer's grey ramp
    for (auto& v : grey) v = static_cast<std::uint8_t>(precision == 4 ? v * 17 : v);
    ASSERT_EQ(rleTool("pixbuf " + bmp + " " + bmp + ".pix"), "");
    EXPECT_EQ(bytesOf(bmp + ".pix"), grey) << "gdk-pixbuf, precision " << precision;
    if (precision == 8) {
      ASSERT_EQ(tool("decode " + bmp + " " + bmp), "");
      const Bytes rgb = bytesOf(bmp + ".rgb");
      EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + w * h), grey) << "Pillow";
      ASSERT_TRUE(shell("convert " + bmp + " -depth 8 gray:" + bmp + ".gray"));
      EXPECT_EQ(bytesOf(bmp + ".gray"), grey) << "ImageMagick";
    }
    // And back through the library's own import.
    ImgObject back = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, bmp.c_str(), back, IPI_FILE_BMP, nullptr, 0), 0);
    EXPECT_EQ(dataOf(back), pixels);
  }
}

TEST_F(BmpRleTest, OutsideFilesDecodeAsPillowDecodesThem) {
  // RLE8 from ImageMagick, and both depths from the format's own definition.
  const std::string magick = folder.file("magick.bmp");
  ASSERT_TRUE(shell("convert -size 61x19 gradient: -colors 40 -type Palette -compress RLE BMP3:" + magick));
  ASSERT_EQ(tool("decode " + magick + " " + magick), "");
  ImgObject lut = makeTable(), image = makeImage(lut);
  ASSERT_EQ(Ipi703x(context, magick.c_str(), image, IPI_FILE_BMP, nullptr, 0), 0);
  EXPECT_EQ(dataOf(image), bytesOf(magick + ".idx"));
  for (const char* kind : {"rle4", "rle8"}) {
    const std::string base = folder.file(kind);
    ASSERT_EQ(rleTool(std::string(kind) + " " + base + " 45 17 3"), "");
    ImgObject made = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, (base + ".bmp").c_str(), made, IPI_FILE_BMP, nullptr, 0), 0) << kind;
    EXPECT_EQ(dataOf(made), bytesOf(base + ".raw")) << kind;
  }
}

TEST_F(BmpRleTest, MemoryExportAndImportRoundTrip) {
  Bytes pixels(40 * 6);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / 7);
  ImgObject image = imageWith(IPI_MONOCHROME_IMAGE, 40, 6, 1, IPI_NONNEGATIVE, 8, pixels);
  Bytes block(8192);
  const ImgAttr runLengths{"compression", IPI_COMPRESSION_BMP_RLE};
  ASSERT_EQ(Ipi702z(context, image, block.data(), IPI_FILE_BMP, &runLengths, 1), 0);
  EXPECT_EQ(imgGetLe32(block.data() + 30), 1u) << "BI_RLE8";
  ImgObject back = makeImage(nullptr);
  ASSERT_EQ(Ipi703z(context, block.data(), back, IPI_FILE_BMP, nullptr, 0), 0);
  EXPECT_EQ(dataOf(back), pixels);
}

}  // namespace
}  // namespace ipi_test
