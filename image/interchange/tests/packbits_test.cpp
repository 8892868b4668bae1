// PackBits (compression 156) through Ipi700 and Ipi701, judged against
// libtiff's coder and decoder (through Pillow).
#include "interchange_support.h"

namespace ipi_test {
namespace {

// Tests either wrap given bytes in a coded object with codedOver, to exercise the decoder Ipi701,
// or call encode to get the bytes that Ipi700 writes for a plain image.
class PackBitsTest : public InterchangeTest {
 protected:
  // The precision follows from the type: 1 bit for IPI_BOOLEAN and 8 for the rest. The 4-bit round
  // trip in EncoderEdges therefore decodes from an object that declares 8 bits.
  ImgObject codedOver(const std::vector<std::uint8_t>& stream, std::int32_t x, std::int32_t y, std::int32_t b,
                      ImgDataType type, ImgFileFormat format = IPI_FILE_RAW) {
    return codedStream(stream, IPI_COMPRESSION_PACKBITS, x, y, b, type, type == IPI_BOOLEAN ? 1 : 8, format);
  }
  // Codes plain into a new coded object of format and returns the coded bytes.
  std::vector<std::uint8_t> encode(ImgObject plain, ImgFileFormat format = IPI_FILE_RAW, ImgObject* made = nullptr) {
    const ImgAttr coding[] = {
        {"fileFormat", format}, {"compression", IPI_COMPRESSION_PACKBITS}, {"repository", IPI_FILE}};
    ImgObject coded = Ipi000(context, nullptr, Ipi097(context, plain), plain, coding, 3);
    // EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns a
    // value. After a failure the helper carries on and the caller compares whatever bytes came
    // out.
    EXPECT_EQ(Ipi700(context, plain, coded), 0);
    // The size is read after Ipi700 has run, since it tells how many bytes of the coded object's
    // file to fetch.
    const std::intptr_t size = get(coded, "size");
    const std::vector<std::uint8_t> all = dataOfFile(coded, size);
    if (made) *made = coded;
    return all;
  }
};

// One image shape for the comparison with libtiff. The mode string goes to the tool's packbits and
// unpack commands, while the numbers and the type describe the objects on our side.
struct Mode {
  const char* mode;
  std::int32_t x, y, b;
  ImgDataType type;
};

// WithParamInterface is added rather than TestWithParam, which would bring in a second
// testing::Test base beside the one from InterchangeTest.
class PackBitsLibtiff : public PackBitsTest, public testing::WithParamInterface<Mode> {};

// Works in both directions from one picture: libtiff's stream is decoded by Ipi701, then the
// decoded image is coded by Ipi700 and handed back to libtiff. Both results are held against the
// same .raw file.
TEST_P(PackBitsLibtiff, DecodesLibtiffsCodingAndLibtiffDecodesOurs) {
  const Mode& m = GetParam();
  const std::string base = folder.file("pb");
  // The tool prints nothing when it succeeds, so comparing with the empty string puts its error
  // text into the failure message. It leaves base.pb and base.raw for the reads that follow.
  ASSERT_EQ(tool("packbits " + std::string(m.mode) + " " + std::to_string(m.x) + " " + std::to_string(m.y) + " '" +
                 base + "'"),
            "");
  const std::vector<std::uint8_t> stream = bytesOf(base + ".pb"), expected = bytesOf(base + ".raw");
  ImgObject coded = codedOver(stream, m.x, m.y, m.b, m.type);
  ImgObject plain = plainLike(m.x, m.y, m.b, m.type, m.type == IPI_BOOLEAN ? 1 : 8);
  // An ASSERT, because plain is also the source of the second half; coding an image that was never
  // decoded would only add misleading failures.
  ASSERT_EQ(Ipi701(context, coded, plain), 0);
  EXPECT_EQ(samplesOf(plain), expected);
  EXPECT_EQ(get(plain, "bitOrder"), IPI_MSB_FIRST);
  // Our coding of the same image, decoded by libtiff.
  const std::vector<std::uint8_t> ours = encode(plain);
  writeBytes(base + ".ours", ours);
  // Mode and dimensions are passed again because a PackBits stream carries neither.
  ASSERT_EQ(tool("unpack '" + base + ".ours' " + m.mode + " " + std::to_string(m.x) + " " + std::to_string(m.y) + " '" +
                 base + "-back'"),
            "");
  EXPECT_EQ(bytesOf(base + "-back.raw"), expected);
}

// The bilevel width of 29 is no multiple of 8, so a row takes 4 bytes with 3 bits left over. A row
// of 300 bytes exceeds the 128 that one PackBits record can cover and needs at least three
// records.
const Mode kModes[] = {
    {"L", 37, 9, 1, IPI_NONNEGATIVE},
    {"1", 29, 7, 1, IPI_BOOLEAN},
    {"RGB", 23, 6, 3, IPI_NONNEGATIVE},
    {"L", 300, 4, 1, IPI_NONNEGATIVE},  // rows longer than one run
};

// Test names must be unique and may hold only letters, digits and underscores. The width keeps the
// two "L" entries apart, as L_37 and L_300.
INSTANTIATE_TEST_SUITE_P(Modes, PackBitsLibtiff, testing::ValuesIn(kModes), [](const auto& info) {
  return std::string(info.param.mode == std::string("1") ? "bilevel" : info.param.mode) + "_" +
         std::to_string(info.param.x);
});

TEST_F(PackBitsTest, RowsCodeAsTheRecordsSay) {
  // A count byte n above 0x80 means 257 - n copies: 0x81 gives 128, 0xFE gives 3, 0xFF gives 2.
  // One below 0x80 means n + 1 literal bytes. With 129 equal bytes the last one falls outside the
  // longest run and becomes a literal of one. {0xA, 0xB} gives two literals instead of 0x01 0xA
  // 0xB, as the row's last byte stays out of a literal that began before it.
  const std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> cases[] = {
      {std::vector<std::uint8_t>(128, 7), {0x81, 7}},
      {std::vector<std::uint8_t>(129, 7), {0x81, 7, 0x00, 7}},
      {{0xA, 0xB}, {0x00, 0xA, 0x00, 0xB}},
      {{0xA, 0xB, 0xB}, {0x00, 0xA, 0xFF, 0xB}},
      {{1, 2, 3, 3, 3, 4}, {0x01, 1, 2, 0xFE, 3, 0x00, 4}},
  };
  for (const auto& [row, coded] : cases) {
    // The image is a single row as wide as the data, so the expected bytes are the coding of
    // exactly one row.
    ImgObject plain =
        imageWith(IPI_MONOCHROME_IMAGE, static_cast<std::int32_t>(row.size()), 1, 1, IPI_NONNEGATIVE, 8, row);
    EXPECT_EQ(encode(plain), coded);
  }
}

TEST_F(PackBitsTest, Format241IsInverted) {
  // The complements are FF FF FF F6 37, since 255 - 9 is 0xF6 and 255 - 200 is 0x37. The coder
  // works on these, giving a run of three FF and two literals of one byte.
  const std::vector<std::uint8_t> row = {0, 0, 0, 9, 200};
  ImgObject plain = imageWith(IPI_MONOCHROME_IMAGE, 5, 1, 1, IPI_NONNEGATIVE, 8, row);
  const std::vector<std::uint8_t> coded = encode(plain, IPI_FILE_PREPARED_576X720);
  // The row's last byte is never taken into a literal.
  EXPECT_EQ(coded, (std::vector<std::uint8_t>{0xFE, 0xFF, 0x00, 0xF6, 0x00, 0x37}));
  // The same bytes are decoded twice. Marked with the prepared format they are inverted back to
  // row; marked as raw they come out as the complements, which shows that the inversion hangs on
  // the format and not on the stream.
  ImgObject back = plainLike(5, 1, 1, IPI_NONNEGATIVE, 8);
  ASSERT_EQ(Ipi701(context, codedOver(coded, 5, 1, 1, IPI_NONNEGATIVE, IPI_FILE_PREPARED_576X720), back), 0);
  EXPECT_EQ(samplesOf(back), row);
  ImgObject raw = plainLike(5, 1, 1, IPI_NONNEGATIVE, 8);
  ASSERT_EQ(Ipi701(context, codedOver(coded, 5, 1, 1, IPI_NONNEGATIVE), raw), 0);
  EXPECT_EQ(samplesOf(raw), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xF6, 0x37}));
}

TEST_F(PackBitsTest, DecoderEdges) {
  {  // a count byte 80 ends the plane; a run past the row's end is cut there
    const std::vector<std::uint8_t> stream = {0xFD, 5, 0x80};
    // The fill of 9 shows which samples the decoder left alone. 0xFD asks for 4 copies of 5 but
    // the row holds 3, so the fourth is dropped and does not spill into row 1. 0x80 then stops the
    // decoding, still with return code 0.
    ImgObject plain = imageWith(IPI_MONOCHROME_IMAGE, 3, 2, 1, IPI_NONNEGATIVE, 8, {9, 9, 9, 9, 9, 9});
    ASSERT_EQ(Ipi701(context, codedOver(stream, 3, 2, 1, IPI_NONNEGATIVE), plain), 0);
    EXPECT_EQ(samplesOf(plain), (std::vector<std::uint8_t>{5, 5, 5, 9, 9, 9}));
  }
  {  // a stream that ends before the rows are filled
    // The first record fills row 0. The second announces two literal bytes but only one follows,
    // and row 1 would need three.
    const std::vector<std::uint8_t> stream = {0x02, 1, 2, 3, 0x01, 4};
    ImgObject plain = plainLike(3, 2, 1, IPI_NONNEGATIVE, 8);
    EXPECT_EQ(Ipi701(context, codedOver(stream, 3, 2, 1, IPI_NONNEGATIVE), plain), IPI_SYNTAX_ERROR);
  }
  {  // a TIFF stream in fill order 2 decodes as its bit-reversed bytes
    const std::vector<std::uint8_t> stream = {0x00, 0x80, 0x00, 0x80};  // reversed: 00 01 00 01
    ImgObject coded = codedOver(stream, 2, 1, 1, IPI_NONNEGATIVE, IPI_FILE_TIFF);
    // The fill order is an attribute of the coded object and has to be in place before Ipi701
    // reads the stream.
    ASSERT_EQ(Ipi006a(context, coded, "bitOrder", IPI_LSB_FIRST), 0);
    ImgObject plain = plainLike(2, 1, 1, IPI_NONNEGATIVE, 8);
    ASSERT_EQ(Ipi701(context, coded, plain), 0);
    EXPECT_EQ(samplesOf(plain), (std::vector<std::uint8_t>{1, 1}));
  }
  {  // bottom-up three-band rows: stored blue, green, red, the first row at the bottom
    const std::vector<std::uint8_t> stream = {0x05, 1, 2, 3, 4, 5, 6, 0x05, 7, 8, 9, 10, 11, 12};
    // The destination is declared 6 wide without a band count: with interpretation 225 each row
    // holds 2 pixels of 3 bytes. The source's second row, 7 to 12, therefore comes first in memory
    // as 9 8 7 12 11 10.
    const ImgAttr attributes[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 6}, {"yDimension", 2}, {"pixelInterpretation", 225}};
    ImgObject plain = Ipi000b(context, nullptr, nullptr, attributes, 4);
    ImgObject coded = codedOver(stream, 2, 2, 3, IPI_NONNEGATIVE);
    ASSERT_EQ(Ipi701(context, coded, plain), 0);
    EXPECT_EQ(samplesOf(plain), (std::vector<std::uint8_t>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
  }
  {  // coded objects of other formats are refused
    // The stream itself is a valid literal for the one pixel, so the refusal can come only from
    // the PNG format.
    const std::vector<std::uint8_t> stream = {0x00, 1};
    ImgObject plain = plainLike(1, 1, 1, IPI_NONNEGATIVE, 8);
    EXPECT_EQ(Ipi701(context, codedOver(stream, 1, 1, 1, IPI_NONNEGATIVE, IPI_FILE_PNG), plain),
              IPI_NON_PERMISSIBLE_OPTION);
  }
}

TEST_F(PackBitsTest, EncoderEdges) {
  {  // separate planes of a TIFF object: one strip per band
    std::vector<std::uint8_t> data(4 * 2 * 3);
    // Gives runs of five equal samples over rows of four, so equal values continue across row ends
    // and the coder has both runs and literals to form.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i / 5);
    ImgObject plain = imageWith(IPI_COLOUR_IMAGE, 4, 2, 3, IPI_NONNEGATIVE, 8, data);
    const ImgAttr coding[] = {{"fileFormat", IPI_FILE_TIFF},
                              {"planarConfiguration", 249},
                              {"compression", IPI_COMPRESSION_PACKBITS},
                              {"repository", IPI_FILE}};
    ImgObject coded = Ipi000(context, nullptr, Ipi097(context, plain), plain, coding, 4);
    ASSERT_EQ(Ipi700(context, plain, coded), 0);
    ASSERT_EQ(get(coded, "stripsPerImage"), 3);
    // The attribute holds the address of an array of 32-bit counts, one for each strip.
    const auto* counts = reinterpret_cast<const std::int32_t*>(get(coded, "stripByteCounts"));
    // The counts must add up to the whole size: the strips leave no bytes between them that are
    // not accounted for.
    EXPECT_EQ(counts[0] + counts[1] + counts[2], get(coded, "size"));
    ImgObject back = plainLike(4, 2, 3, IPI_NONNEGATIVE, 8);
    // The destination is made planar before decoding, so that its samples can be compared with
    // data directly.
    const ImgAttr planes[] = {{"fileFormat", IPI_FILE_TIFF}, {"planarConfiguration", 249}};
    ASSERT_EQ(Ipi006(context, back, planes, 2), 0);
    ASSERT_EQ(Ipi701(context, coded, back), 0);
    EXPECT_EQ(samplesOf(back), data);
  }
  {  // a destination in memory is never written past its data
    // Sixteen different bytes offer no runs. Each row of 4 codes as a literal of three and a
    // literal of one, 6 bytes, so the four rows need 24 where the plain data takes 16.
    const std::vector<std::uint8_t> noise = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ImgObject plain = imageWith(IPI_MONOCHROME_IMAGE, 4, 4, 1, IPI_NONNEGATIVE, 8, noise);
    const ImgAttr coding[] = {{"compression", IPI_COMPRESSION_PACKBITS}, {"repository", IPI_LIBRARY_MEMORY}};
    ImgObject coded = Ipi000(context, nullptr, Ipi097(context, plain), plain, coding, 2);
    EXPECT_EQ(Ipi700(context, plain, coded), IPI_INSUFFICIENT_SIZE);
  }
  {  // 4-bit and odd-width bilevel rows round trip
    std::vector<std::uint8_t> nibbles(7 * 3);
    // The values stay within 0 to 15, the range of a 4-bit sample.
    for (std::size_t i = 0; i < nibbles.size(); ++i) nibbles[i] = static_cast<std::uint8_t>(i % 16);
    ImgObject plain = imageWith(IPI_MONOCHROME_IMAGE, 7, 3, 1, IPI_NONNEGATIVE, 4, nibbles);
    const std::vector<std::uint8_t> coded = encode(plain);
    ImgObject back = plainLike(7, 3, 1, IPI_NONNEGATIVE, 4);
    ASSERT_EQ(Ipi701(context, codedOver(coded, 7, 3, 1, IPI_NONNEGATIVE), back), 0);
    EXPECT_EQ(samplesOf(back), nibbles);
  }
}

}  // namespace
}  // namespace ipi_test
