// The fax encoder: TIFF files of every coding, with and without aligned
// EOLs, decoded by libtiff (tiffcp, Pillow) and by the library's own
// decoder to the source; runs above 2560, the EOL alignment bit by bit, the
// strip byte count and a destination in memory that is too small.
#include <random>

#include "interchange.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes packBits(const Bytes& samples) {
  Bytes packed((samples.size() + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return packed;
}

// Noise, with runs of every length up to a few dozen pixels.
Bytes randomPage(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  Bytes s(static_cast<std::size_t>(w) * h);
  std::uint8_t colour = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (random() % 7 == 0) colour ^= 1;
    s[i] = colour;
  }
  return s;
}

// Rectangles, lines and a frame: long runs and edges that move by a few
// pixels from line to line (the vertical modes) or far (pass and horizontal).
Bytes drawnPage(int w, int h) {
  Bytes s(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool frame = x < 3 || x >= w - 3 || y < 2 || y >= h - 2;
      const bool slope = std::abs(x - 3 * y - 40) < 5 || std::abs(x + 2 * y - w / 2) < 2;
      const bool box = (x / 97) % 3 == 1 && (y / 9) % 2 == 0;
      s[static_cast<std::size_t>(y) * w + x] = frame || slope || box;
    }
  }
  return s;
}

std::string writersTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/writers_tool.py " + arguments + " 2>&1");
}

struct Coding {
  const char* name;
  ImgCompression compression;
  int k, eolState;
  const char* options;  // what tiffinfo shows
};

const Coding kCodings[] = {
    {"t4_1d", IPI_COMPRESSION_T4_1D, 2, 0, "Group 3 Options: (0 = 0x0)"},
    {"t4_1d_eol", IPI_COMPRESSION_T4_1D, 2, 1, "Group 3 Options: EOL padding (4 = 0x4)"},
    {"t4_2d_k2", IPI_COMPRESSION_T4_2D, 2, 0, "Group 3 Options: 2-d encoding (1 = 0x1)"},
    {"t4_2d_k4_eol", IPI_COMPRESSION_T4_2D, 4, 1, "Group 3 Options: 2-d encoding+EOL padding (5 = 0x5)"},
    {"t4_2d_k4", IPI_COMPRESSION_T4_2D, 4, 0, "Group 3 Options: 2-d encoding (1 = 0x1)"},
    {"t6", IPI_COMPRESSION_T6, 2, 0, "Group 4 Options: (0 = 0x0)"},
    {"modified_huffman", IPI_COMPRESSION_MODIFIED_HUFFMAN, 2, 0, "Compression Scheme: CCITT RLE"},
};

struct Page {
  const char* name;
  int w, h;
  bool drawn;
};

const Page kPages[] = {{"random", 203, 37, false}, {"drawn", 1728, 60, true}, {"narrow", 9, 12, false}};

class FaxEncoderCases : public InterchangeTest, public testing::WithParamInterface<std::tuple<Coding, Page>> {};

TEST_P(FaxEncoderCases, LibtiffAndTheDecoderGiveTheSource) {
  const auto& [c, p] = GetParam();
  const Bytes samples = p.drawn ? drawnPage(p.w, p.h) : randomPage(p.w, p.h, static_cast<unsigned>(p.w));
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, p.w, p.h, 1, IPI_BOOLEAN, 1, packBits(samples));
  ASSERT_EQ(set(image, "k", c.k), 0);  // the coded child inherits it
  const std::string path = folder.file("fax.tif"), plain = folder.file("plain.tif");
  const ImgAttr attributes[] = {{"compression", c.compression}, {"eolState", c.eolState}};
  ASSERT_EQ(Ipi702x(context, image, path.c_str(), IPI_FILE_TIFF, attributes, 2), 0);
  const std::string info = runCommand("tiffinfo '" + path + "' 2>&1");
  EXPECT_NE(info.find(c.options), std::string::npos) << info;
  EXPECT_NE(info.find("min-is-white"), std::string::npos) << info;
  ASSERT_TRUE(shell("tiffcp -c none '" + path + "' '" + plain + "'"));
  const std::string out = folder.file("bits");
  EXPECT_EQ(writersTool("tiffbits '" + plain + "' '" + out + "'"), "1");
  EXPECT_EQ(bytesOf(out + ".raw"), samples);
  EXPECT_EQ(writersTool("tiffbits '" + path + "' '" + out + "'"), "1");
  EXPECT_EQ(bytesOf(out + ".raw"), samples);
  ImgObject back = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), back, IPI_FILE_TIFF, nullptr, 0), 0);
  EXPECT_EQ(samplesOf(back), samples);
}

INSTANTIATE_TEST_SUITE_P(Codings, FaxEncoderCases, testing::Combine(testing::ValuesIn(kCodings), testing::ValuesIn(kPages)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class FaxEncoderTest : public InterchangeTest {
 protected:
  // The plain image coded into a file object of format fileFormat.
  int code(ImgObject image, std::vector<ImgAttr> attributes, Bytes* coded, ImgObject* object = nullptr) {
    attributes.push_back({"repository", IPI_FILE});
    ImgObject target = Ipi000b(context, nullptr, image, attributes.data(), static_cast<int>(attributes.size()));
    const int result = Ipi700(context, image, target);
    if (result == 0 && coded) *coded = dataOfFile(target, get(target, "size"));
    if (object) *object = target;
    return result;
  }
  // Bit positions just after each EOL (eleven or more zeros and a one).
  static std::vector<std::size_t> eolEnds(const Bytes& data) {
    std::vector<std::size_t> ends;
    int zeros = 0;
    for (std::size_t bit = 0; bit < 8 * data.size(); ++bit) {
      if ((data[bit / 8] >> (7 - bit % 8)) & 1) {
        if (zeros >= 11) ends.push_back(bit + 1);
        zeros = 0;
      } else {
        ++zeros;
      }
    }
    return ends;
  }
};

TEST_F(FaxEncoderTest, LongRunsAndLineStarts) {
  {  // 5120 white pixels, modified Huffman: 2560 extended, 2560 make-up, white 0.
    ImgObject white = imageWith(IPI_GENERIC_IMAGE, 5120, 1, 1, IPI_BOOLEAN, 1, Bytes(640, 0));
    Bytes coded;
    ASSERT_EQ(code(white, {{"compression", IPI_COMPRESSION_MODIFIED_HUFFMAN}, {"fileFormat", IPI_FILE_TIFF}}, &coded), 0);
    EXPECT_EQ(coded, (Bytes{0x01, 0xF0, 0x1F, 0x35}));
  }
  {  // A line that starts black: a white run of 0 first (00110101), then black 8 (000101).
    ImgObject black = imageWith(IPI_GENERIC_IMAGE, 8, 1, 1, IPI_BOOLEAN, 1, {0xFF});
    Bytes coded;
    ASSERT_EQ(code(black, {{"compression", IPI_COMPRESSION_MODIFIED_HUFFMAN}, {"fileFormat", IPI_FILE_TIFF}}, &coded), 0);
    EXPECT_EQ(coded, (Bytes{0x35, 0x14}));
  }
  {  // Long runs of both colours through libtiff and the decoder (noise below
     // them: the TIFF reader refuses a file shorter than one row).
    const int w = 6000, h = 12;
    Bytes samples = randomPage(w, h, 5);
    std::fill(samples.begin(), samples.begin() + 3 * w, 0);
    for (int x = 100; x < 5300; ++x) samples[w + x] = 1;
    for (int x = 0; x < w; ++x) samples[2 * w + x] = x >= 5120;
    ImgObject image = imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_BOOLEAN, 1, packBits(samples));
    for (const ImgCompression c : {IPI_COMPRESSION_T4_1D, IPI_COMPRESSION_T6}) {
      const std::string path = folder.file("long.tif"), plain = folder.file("long_plain.tif");
      const ImgAttr attributes{"compression", c};
      ASSERT_EQ(Ipi702x(context, image, path.c_str(), IPI_FILE_TIFF, &attributes, 1), 0);
      ASSERT_TRUE(shell("tiffcp -c none '" + path + "' '" + plain + "'"));
      EXPECT_EQ(writersTool("tiffbits '" + plain + "' '" + folder.file("b") + "'"), "1");
      EXPECT_EQ(bytesOf(folder.file("b.raw")), samples);
      ImgObject back = makeImage(nullptr);
      ASSERT_EQ(Ipi703x(context, path.c_str(), back, IPI_FILE_TIFF, nullptr, 0), 0);
      EXPECT_EQ(samplesOf(back), samples);
    }
  }
}

TEST_F(FaxEncoderTest, EolAlignmentAndClosingCodes) {
  const Bytes samples = randomPage(77, 9, 3);
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, 77, 9, 1, IPI_BOOLEAN, 1, packBits(samples));
  {  // T.4 one-dimensional: an EOL before each line, RTC after the last.
    Bytes coded;
    ASSERT_EQ(code(image, {{"compression", IPI_COMPRESSION_T4_1D}, {"eolState", 1}}, &coded), 0);
    const auto ends = eolEnds(coded);
    ASSERT_EQ(ends.size(), 9u + 6);
    EXPECT_EQ(ends[0], 12u);  // the first EOL starts at the stream's first bit
    for (std::size_t i = 1; i < 9; ++i) EXPECT_EQ(ends[i] % 8, 0u) << i;
    EXPECT_EQ(ends[9] % 8, 4u);  // RTC starts on a byte boundary
    for (std::size_t i = 10; i < ends.size(); ++i) EXPECT_EQ(ends[i] - ends[i - 1], 12u);
    Bytes unaligned;
    ASSERT_EQ(code(image, {{"compression", IPI_COMPRESSION_T4_1D}}, &unaligned), 0);
    EXPECT_LT(unaligned.size(), coded.size());
  }
  {  // T.4 two-dimensional with K 4: the tag bit 1 on lines 0, 4, 8; EOL ends aligned.
    ASSERT_EQ(set(image, "k", 4), 0);
    Bytes coded;
    ASSERT_EQ(code(image, {{"compression", IPI_COMPRESSION_T4_2D}, {"eolState", 1}}, &coded), 0);
    const auto ends = eolEnds(coded);
    ASSERT_EQ(ends.size(), 9u + 6);
    for (std::size_t i = 0; i < 9; ++i) {
      if (i > 0) EXPECT_EQ(ends[i] % 8, 0u) << i;
      const std::size_t tag = ends[i];
      EXPECT_EQ((coded[tag / 8] >> (7 - tag % 8)) & 1, i % 4 == 0 ? 1 : 0) << i;
    }
    EXPECT_EQ(ends[9] % 8, 6u);  // the RTC's first EOL after zeros up to 2 past a byte
  }
  {  // T.6 ends with EOFB; a strip byte count of a TIFF destination.
    ImgObject coded = nullptr;
    Bytes data;
    const ImgAttr strips[] = {{"compression", IPI_COMPRESSION_T6}, {"fileFormat", IPI_FILE_TIFF}};
    ASSERT_EQ(code(image, {strips[0], strips[1], {"stripsPerImage", 1}, {"rowsPerStrip", 9}}, &data, &coded), 0);
    const auto ends = eolEnds(data);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1] - ends[0], 12u);
    EXPECT_GE(ends[1], 8 * data.size() - 7);
    const auto* counts = reinterpret_cast<const std::int32_t*>(get(coded, "stripByteCounts"));
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts[0], static_cast<std::int32_t>(data.size()));
  }
}

TEST_F(FaxEncoderTest, RefusalsAndAFullMemoryDestination) {
  ImgObject image = imageWith(IPI_GENERIC_IMAGE, 16, 2, 1, IPI_BOOLEAN, 1, Bytes(4, 0x5A));
  EXPECT_EQ(set(image, "k", 3), 0);
  EXPECT_EQ(code(image, {{"compression", IPI_COMPRESSION_T4_2D}}, nullptr), IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_EQ(code(image, {{"compression", IPI_COMPRESSION_MODIFIED_HUFFMAN}}, nullptr), IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_EQ(code(image, {{"compression", IPI_COMPRESSION_T4_1D}, {"fileFormat", IPI_FILE_PAGE_STREAM}, {"eolState", 1}},
                 nullptr),
            IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_EQ(code(image, {{"compression", IPI_COMPRESSION_T6}, {"fileFormat", IPI_FILE_PCX}}, nullptr),
            IPI_NON_PERMISSIBLE_OPTION);
  ImgObject grey = imageWith(IPI_GENERIC_IMAGE, 4, 2, 1, IPI_NONNEGATIVE, 8, Bytes(8, 0));
  EXPECT_EQ(code(grey, {{"compression", IPI_COMPRESSION_T6}, {"dataType", IPI_BOOLEAN}, {"dataPrecision", 1}}, nullptr),
            IPI_MISMATCH_DATA_TYPE);

  // Noise codes to far more than one 64 KiB block: a block of 600,000 bits
  // takes the first block and then has no room.
  // Noise of a change every other pixel codes to more bits than pixels.
  const int w = 1728, h = 400;
  std::mt19937 random(11);
  Bytes samples(static_cast<std::size_t>(w) * h);
  for (auto& v : samples) v = random() & 1;
  ImgObject page = imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_BOOLEAN, 1, packBits(samples));
  Bytes whole;
  ASSERT_EQ(code(page, {{"compression", IPI_COMPRESSION_T4_1D}}, &whole), 0);
  ASSERT_GT(whole.size(), 131072u);
  Bytes memory(w * h / 8 + 1000, 0xEE);
  const ImgAttr target[] = {{"repository", IPI_CALLER_MEMORY}, {"applicationAddressSpace", address(memory.data())},
                            {"compression", IPI_COMPRESSION_T4_1D}};
  ImgObject small = Ipi000b(context, nullptr, page, target, 3);
  EXPECT_EQ(Ipi700(context, page, small), IPI_INSUFFICIENT_SIZE);
  EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 65536), Bytes(whole.begin(), whole.begin() + 65536));
  EXPECT_EQ(memory[65536], 0xEE);
  EXPECT_EQ(memory.back(), 0xEE);
}

}  // namespace
}  // namespace ipi_test
