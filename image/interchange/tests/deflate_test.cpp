// Deflate row coding (compression 264) through Ipi700 and Ipi701: the
// writer's streams inflated by Python's zlib and unfiltered by a numpy
// reference of the five PNG filters, the decoder on the writer's streams,
// interlaced PNG files against Pillow, the progressive preview and the
// bottom-up form.
#include "codecs/deflate.h"

#include <zlib.h>

#include "interchange_support.h"

namespace ipi_test {
namespace {

// Geometry and sample format of one test image: x and y are its width and height in pixels,
// precision the bits per sample.
struct Picture {
  const char* name;
  ImgDataType type;
  std::int32_t precision, bands, x, y;
};

// The widths make packed rows end inside a byte: 23 bits take 3 bytes with one bit of padding, 11
// nibbles take 6 bytes with four.
const Picture kPictures[] = {
    {"bilevel", IPI_BOOLEAN, 1, 1, 23, 7},
    {"nibbles", IPI_NONNEGATIVE, 4, 1, 11, 5},
    {"grey", IPI_NONNEGATIVE, 8, 1, 19, 6},
    {"rgb", IPI_NONNEGATIVE, 8, 3, 17, 5},
};

// One byte per sample, bands as planes; bilevel samples packed as the
// library keeps them (most significant bit first).
std::vector<std::uint8_t> samplesFor(const Picture& p) {
  std::vector<std::uint8_t> s;
  for (int b = 0; b < p.bands; ++b) {
    for (int y = 0; y < p.y; ++y) {
      for (int x = 0; x < p.x; ++x) {
        // The (x * y) % 7 term keeps rows from being mere shifts of one another. At x = 1, y = 0,
        // b = 0, v is 37: grey stores 37, nibbles 37 % 16 = 5, bilevel (37 / 3) % 2 = 0.
        const int v = x * 37 + y * 11 + b * 101 + (x * y) % 7;
        s.push_back(static_cast<std::uint8_t>(p.type == IPI_BOOLEAN ? (v / 3) % 2 : v % (1 << p.precision)));
      }
    }
  }
  return s;
}

// Bits run on from one row to the next with no padding, unlike the stream's rows: 13 x 10 pixels
// take 17 bytes here, but 20 as rows of 2 bytes. Spare bits at the end stay zero.
std::vector<std::uint8_t> packBits(const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> packed((samples.size() + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return packed;
}

// The rows in the stream's layout: bits and nibbles packed from the first
// pixel's high bits, bands of a pixel together.
std::vector<std::uint8_t> streamRows(const Picture& p, const std::vector<std::uint8_t>& s) {
  std::vector<std::uint8_t> rows;
  const std::size_t rowBytes = (static_cast<std::size_t>(p.x) * p.precision * p.bands + 7) / 8;
  for (int y = 0; y < p.y; ++y) {
    std::vector<std::uint8_t> row(rowBytes);
    for (int x = 0; x < p.x; ++x) {
      for (int b = 0; b < p.bands; ++b) {
        // The samples are plane by plane, so the band is the slowest index here, while in the bit
        // position below it is the fastest.
        const std::uint8_t v = s[(static_cast<std::size_t>(b) * p.y + y) * p.x + x];
        const std::size_t bit = (static_cast<std::size_t>(x) * p.bands + b) * p.precision;
        // The shift puts the sample at its place from the high end: nibble 0 moves up by 4, nibble
        // 1 by 0. This works only while no sample straddles a byte, which precisions 1, 4 and 8
        // guarantee; OR needs the row to start as zeros.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - p.precision - bit % 8));
      }
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

// Fixture that joins the steps of a round trip: source builds the plain image, deflated codes it,
// and the stream then goes to unfiltered, which is independent of the library, and to decoded,
// which is not. A fault shared by writer and decoder would still show in the first.
class DeflateTest : public InterchangeTest {
 protected:
  // Only bilevel samples are packed; nibbles are handed over one to a byte, just as 8-bit samples
  // are.
  ImgObject source(const Picture& p, const std::vector<std::uint8_t>& samples) {
    return imageWith(p.bands == 3 ? IPI_COLOUR_IMAGE : IPI_MONOCHROME_IMAGE, p.x, p.y, p.bands, p.type, p.precision,
                     p.type == IPI_BOOLEAN ? packBits(samples) : samples);
  }
  // Codes plain with the filter and level given: the coded bytes.
  std::vector<std::uint8_t> deflated(ImgObject plain, std::intptr_t filter, std::intptr_t level, int* code = nullptr) {
    const ImgAttr coding[] = {{"fileFormat", IPI_FILE_RAW},
                              {"compression", IPI_COMPRESSION_DEFLATE},
                              {"compressionLevel", level},
                              {"filter", filter},
                              {"repository", IPI_FILE}};
    ImgObject coded = Ipi000(context, nullptr, Ipi097(context, plain), plain, coding, 5);
    const int result = Ipi700(context, plain, coded);
    if (code) *code = result;
    // An empty result means the coder refused or failed, so callers test for emptiness or pass
    // code to learn the reason.
    if (result != 0) return {};
    return dataOfFile(coded, get(coded, "size"));
  }
  // The Python reference's rows and filter types of a stream.
  void unfiltered(const std::vector<std::uint8_t>& stream, const Picture& p, bool interlaced,
                  std::vector<std::uint8_t>* rows, std::string* filters) {
    // The file names are fixed, so each call overwrites the stream and reference of the one
    // before; the results are copied out before returning.
    const std::string path = folder.file("stream.z"), out = folder.file("reference");
    writeBytes(path, stream);
    // A fatal assertion leaves only this helper, not the test that called it. The caller then goes
    // on with rows and filters unchanged, and its own comparisons have to fail on the empty
    // values.
    ASSERT_EQ(pngTool("unfilter '" + path + "' " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                      std::to_string(p.precision) + " " + std::to_string(p.bands) + (interlaced ? " 1 '" : " 0 '") +
                      out + "'"),
              "");
    *rows = bytesOf(out + ".rows");
    *filters = readFile(out + ".filters");
  }
  // Decodes into a new plain image unless the caller supplies one with its own layout. The image
  // is returned even when an error code was expected, so its samples mean something only when
  // expected is 0.
  ImgObject decoded(const std::vector<std::uint8_t>& stream, const Picture& p, ImgObject into = nullptr,
                    int expected = 0) {
    ImgObject coded = codedStream(stream, IPI_COMPRESSION_DEFLATE, p.x, p.y, p.bands, p.type, p.precision);
    ImgObject plain = into ? into : plainLike(p.x, p.y, p.bands, p.type, p.precision);
    EXPECT_EQ(Ipi701(context, coded, plain), expected);
    return plain;
  }
};

TEST_F(DeflateTest, WriterStreamsUnfilterToTheRowsAndDecodeBack) {
  for (const Picture& p : kPictures) {
    const std::vector<std::uint8_t> samples = samplesFor(p);
    ImgObject plain = source(p, samples);
    for (std::intptr_t filter : {0, 270}) {
      for (std::intptr_t level : {1, 5, 9}) {
        SCOPED_TRACE(std::string(p.name) + " filter " + std::to_string(filter) + " level " + std::to_string(level));
        const std::vector<std::uint8_t> stream = deflated(plain, filter, level);
        ASSERT_FALSE(stream.empty());
        std::vector<std::uint8_t> rows;
        std::string filters;
        unfiltered(stream, p, false, &rows, &filters);
        EXPECT_EQ(rows, streamRows(p, samples));
        if (filter == 0) {
          // The reference lists one filter digit per row, so any character other than 0, space or
          // newline betrays a filtered row.
          EXPECT_EQ(filters.find_first_not_of("0 \n"), std::string::npos) << filters;
        } else {
          // At least one row must have chosen a real filter; otherwise the row comparison above
          // would pass without exercising any filtering.
          EXPECT_NE(filters.find_first_not_of("0 \n"), std::string::npos) << filters;
        }
        EXPECT_EQ(samplesOf(decoded(stream, p)), samples);
      }
    }
  }
}

TEST_F(DeflateTest, FilterScoresAndTies) {
  const Picture flat{"flat", IPI_NONNEGATIVE, 8, 1, 6, 3};
  // For value 200, Sub turns the first row into 200 0 0 0 0 0, while None and Up leave six times
  // 200. In later rows Up gives all zeros and Sub still leaves the leading 200, hence 1 and then
  // 2.
  for (const auto& [value, expected] : {std::pair<int, const char*>{0, "0 0 0\n"}, {200, "1 2 2\n"}}) {
    const std::vector<std::uint8_t> samples(18, static_cast<std::uint8_t>(value));
    std::vector<std::uint8_t> rows;
    std::string filters;
    unfiltered(deflated(source(flat, samples), 270, 6), flat, false, &rows, &filters);
    // Zero rows tie everywhere and keep None; a flat row takes Sub first, then
    // Up ties Paeth and stays.
    EXPECT_EQ(filters, expected) << value;
  }
}

TEST_F(DeflateTest, WriterEdges) {
  {  // a 10-pixel bilevel row: a filter byte and two data bytes
    const Picture p{"ten", IPI_BOOLEAN, 1, 1, 10, 1};
    const std::vector<std::uint8_t> stream = deflated(source(p, {1, 0, 1, 1, 0, 0, 0, 0, 1, 1}), 0, 6);
    std::vector<std::uint8_t> raw(16);
    // uncompress takes the buffer's capacity in length and puts the real size there. The spare
    // room lets a stream that is too long show up in the comparison.
    uLongf length = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &length, stream.data(), stream.size()), Z_OK);
    raw.resize(length);
    // Pixels 1011 0000 give 0xB0; the remaining 11 goes to the high bits of the next byte, 0xC0,
    // with six zero bits of padding.
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{0, 0xB0, 0xC0}));
  }
  {  // options refused before anything is written
    const Picture p{"grey", IPI_NONNEGATIVE, 8, 1, 3, 2};
    ImgObject plain = source(p, samplesFor(p));
    // Each pair has one bad member, the other being accepted elsewhere in these tests: levels 0,
    // 10 and -1, and filter 5. Level -1 is zlib's own mark for its default, yet it is refused
    // here.
    for (const auto& [filter, level] : {std::pair<int, int>{0, 0}, {0, 10}, {5, 6}, {270, -1}}) {
      int code = 0;
      EXPECT_TRUE(deflated(plain, filter, level, &code).empty());
      EXPECT_EQ(code, IPI_NON_PERMISSIBLE_OPTION) << filter << " " << level;
    }
    int code = 0;
    // Built directly because source makes only monochrome or colour images. Its 3 x 2 x 2 samples
    // have valid filter and level, so the refusal comes from the image itself.
    deflated(imageWith(IPI_GENERIC_IMAGE, 3, 2, 2, IPI_NONNEGATIVE, 8, std::vector<std::uint8_t>(12, 1)), 0, 6, &code);
    EXPECT_EQ(code, IPI_NON_PERMISSIBLE_OPTION);
  }
}

// The coder's own passes: an interlaced state (as the PNG writer sets it up)
// over the writer's rows, read back by the Python reference and the decoder.
TEST_F(DeflateTest, InterlacedRowsThroughTheState) {
  // Sizes that are no multiple of 8 give passes of uneven width, and the 1 x 1 picture leaves
  // every pass but the first without pixels.
  for (const Picture& p :
       {Picture{"one", IPI_NONNEGATIVE, 8, 1, 1, 1}, Picture{"rgb", IPI_NONNEGATIVE, 8, 3, 11, 9},
        Picture{"bits", IPI_BOOLEAN, 1, 1, 13, 10}, Picture{"nibbles", IPI_NONNEGATIVE, 4, 1, 9, 7}}) {
    SCOPED_TRACE(p.name);
    const std::vector<std::uint8_t> samples = samplesFor(p);
    ImgObject plain = source(p, samples);
    const ImgAttr coding[] = {{"fileFormat", IPI_FILE_RAW},
                              {"compression", IPI_COMPRESSION_DEFLATE},
                              {"compressionLevel", 6},
                              {"filter", 270},
                              {"repository", IPI_FILE}};
    ImgObject coded = Ipi000(context, nullptr, Ipi097(context, plain), plain, coding, 5);
    ImgAccessor* reader = imgOpenAccessor(context, plain, "r", 1, nullptr, 0);
    ImgAccessor* writer = imgOpenAccessor(context, coded, "w", 0, nullptr, 0);
    auto* state = static_cast<ImgDeflateState*>(imgAlloc(context, sizeof(ImgDeflateState)));
    ASSERT_EQ(imgDeflateSetup(context, coded, state), 0);
    // The state is switched to interlacing between setup and write, through both the field and the
    // transformation bit, since the coding attributes above ask for no interlacing.
    state->interlaced = 1;
    state->transformations |= IPI_DEFLATE_INTERLACE;
    ASSERT_EQ(imgDeflateWrite(context, plain, coded, reader, writer, state), 0);
    // The coded length is taken from the state before the state is released, and the file is read
    // only after the writing accessor is closed.
    const std::int64_t size = state->offset;
    imgDeflateRelease(context, state, false);
    imgCloseAccessor(context, writer);
    imgCloseAccessor(context, reader);
    const std::vector<std::uint8_t> stream = dataOfFile(coded, static_cast<std::intptr_t>(size));
    std::vector<std::uint8_t> rows;
    std::string filters;
    unfiltered(stream, p, true, &rows, &filters);
    if (p.x == 1) {
      EXPECT_EQ(filters, "0\n");  // one row, in pass 0
    }
    // The passes' rows put back on the image give the source rows.
    const std::vector<std::uint8_t> wanted = streamRows(p, samples);
    // Bits per whole pixel, so 24 for rgb; the copy below moves pixels bit by bit and needs no
    // case for each depth.
    const std::int64_t bits = static_cast<std::int64_t>(p.precision) * p.bands;
    std::vector<std::uint8_t> image(wanted.size());
    const std::size_t rowBytes = wanted.size() / p.y;
    std::size_t at = 0;
    for (int pass = 0; pass < 7; ++pass) {
      const std::uint32_t w = imgAdam7PassWidth(p.x, pass), h = imgAdam7PassRows(p.y, pass);
      // A pass without pixels has no rows in the stream, not even filter bytes, so the read
      // position must not move. The 1 x 1 picture meets this in six passes.
      if (w == 0 || h == 0) continue;
      // Each pass row is padded to a whole byte on its own: 13 bilevel pixels give 2 in pass 0,
      // which still take one byte.
      const std::size_t passBytes = (w * bits + 7) / 8;
      for (std::uint32_t r = 0; r < h; ++r, at += passBytes) {
        const std::size_t y = kAdam7RowStart[pass] + r * kAdam7RowStep[pass];
        for (std::uint32_t i = 0; i < w; ++i) {
          // In pass 5 columns start at 1 and step by 2, so the pass's pixel 3 belongs at column 7
          // of the image.
          const std::size_t x = kAdam7ColumnStart[pass] + i * kAdam7ColumnStep[pass];
          for (std::int64_t k = 0; k < bits; ++k) {
            const std::size_t from = i * bits + k, to = x * bits + k;
            // The image starts as zeros, so only set bits need copying. The checked at() throws if
            // the reference returned fewer rows than the passes call for.
            if (rows.at(at + from / 8) & (0x80 >> from % 8)) image[y * rowBytes + to / 8] |= 0x80 >> to % 8;
          }
        }
      }
    }
    // Every reference byte must have been used, which catches surplus rows that the image
    // comparison would miss.
    EXPECT_EQ(at, rows.size());
    EXPECT_EQ(image, wanted);
    // The decoder of an interlaced PNG object takes the same stream.
    ImgObject png = codedStream(stream, IPI_COMPRESSION_DEFLATE, p.x, p.y, p.bands, p.type, p.precision, IPI_FILE_PNG);
    // The stream itself does not say that it is interlaced; the object has to be told before
    // decoding.
    ASSERT_EQ(set(png, "interlacedImage", 1), 0);
    ImgObject back = plainLike(p.x, p.y, p.bands, p.type, p.precision);
    ASSERT_EQ(Ipi701(context, png, back), 0);
    EXPECT_EQ(samplesOf(back), samples);
  }
}

TEST_F(DeflateTest, BilevelPlanesStartingInsideAByte) {
  const ImgAttr attributes[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 10},  {"yDimension", 3}, {"zDimension", 2}, {"tDimension", 2},
      {"dataType", IPI_BOOLEAN},          {"dataPrecision", 1}};
  ImgObject plain = Ipi000b(context, nullptr, nullptr, attributes, 7),
            back = Ipi000b(context, nullptr, nullptr, attributes, 7);
  // Four planes of 10 x 3 bits make 120 bits, exactly 15 bytes with no spare bits. The planes
  // start at bits 0, 30, 60 and 90, so the last three begin at bit 6, 4 and 2 of a byte.
  std::vector<std::uint8_t> data(15);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 73 + 41);
  ASSERT_EQ(Ipi609(context, data.data(), plain, nullptr, 0), 0);
  const std::vector<std::uint8_t> stream = deflated(plain, 270, 9);
  ImgObject coded = codedStream(stream, IPI_COMPRESSION_DEFLATE, 10, 3, 1, IPI_BOOLEAN, 1);
  const ImgAttr planes[] = {{"zDimension", 2}, {"tDimension", 2}};
  // codedStream describes a single plane, so the other two dimensions are added to match the
  // destination before decoding.
  ASSERT_EQ(Ipi006(context, coded, planes, 2), 0);
  ASSERT_EQ(Ipi701(context, coded, back), 0);
  std::vector<std::uint8_t> out(15);
  ASSERT_EQ(Ipi605(context, back, out.data(), nullptr, 0), 0);
  EXPECT_EQ(out, data);
}

TEST_F(DeflateTest, DecoderEdges) {
  const Picture grey{"grey", IPI_NONNEGATIVE, 8, 1, 5, 4};
  const std::vector<std::uint8_t> samples = samplesFor(grey);
  const std::vector<std::uint8_t> stream = deflated(source(grey, samples), 270, 9);
  {  // "size" one byte too long or too short
    std::vector<std::uint8_t> longer = stream;
    longer.push_back(0);
    decoded(longer, grey, nullptr, IPI_SYNTAX_ERROR);
    // The last four bytes of a zlib stream are its checksum, so this cut leaves all the row data
    // in place and must still be reported.
    decoded(std::vector<std::uint8_t>(stream.begin(), stream.end() - 1), grey, nullptr, IPI_SYNTAX_ERROR);
    // Six bytes hold the two-byte zlib header and only the beginning of the compressed data.
    decoded(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 6), grey, nullptr, IPI_SYNTAX_ERROR);
  }
  {  // a plain source is whole in the progressive preview's first pass
    ASSERT_EQ(Ipi008a(context, "progressive", 1), 0);
    ASSERT_EQ(Ipi008a(context, "interlacePass", 3), 0);
    EXPECT_EQ(samplesOf(decoded(stream, grey)), samples);
    // 0 and 8 lie just outside the seven passes. Setting them succeeds; the error comes at
    // decoding, even though this stream is not interlaced.
    for (int pass : {0, 8}) {
      ASSERT_EQ(Ipi008a(context, "interlacePass", pass), 0);
      decoded(stream, grey, nullptr, IPI_OUT_OF_RANGE);
    }
    // The option belongs to the context and would affect the decodes below. interlacePass keeps
    // its 8, which does no harm once the preview is off.
    ASSERT_EQ(Ipi008a(context, "progressive", 0), 0);
  }
  {  // bottom-up rows: blue, green, red, the first row last
    const Picture rgb{"rgb", IPI_NONNEGATIVE, 8, 3, 2, 2};
    const std::vector<std::uint8_t> s = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
    // The destination is 6 wide because each of the 2 pixels takes three bytes in a row.
    const ImgAttr bmp[] = {
        {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 6}, {"yDimension", 2}, {"pixelInterpretation", 225}};
    ImgObject bottomUp = Ipi000b(context, nullptr, nullptr, bmp, 4);
    decoded(deflated(source(rgb, s), 270, 6), rgb, bottomUp);
    // The second source row has red 3 4, green 13 14 and blue 23 24, so the output opens with 23
    // 13 3, its first pixel reversed.
    EXPECT_EQ(samplesOf(bottomUp), (std::vector<std::uint8_t>{23, 13, 3, 24, 14, 4, 21, 11, 1, 22, 12, 2}));
  }
  {  // a bilevel image into a destination of the other bit order
    const Picture ten{"ten", IPI_BOOLEAN, 1, 1, 10, 2};
    const std::vector<std::uint8_t> bits = samplesFor(ten);
    ImgObject lsb = plainLike(10, 2, 1, IPI_BOOLEAN, 1);
    ASSERT_EQ(set(lsb, "bitOrder", IPI_LSB_FIRST), 0);
    // The comparison is by sample, not by packed byte, so the two bit orders must agree. With 10
    // pixels to a row, the second row starts inside a byte of the destination.
    EXPECT_EQ(samplesOf(decoded(deflated(source(ten, bits), 0, 6), ten, lsb)), bits);
  }
  {  // a filter type outside 0..4
    // One row for a 5 x 1 image: filter type 5, then five pixels. Length and checksum are right,
    // so only the filter byte can cause the error.
    std::vector<std::uint8_t> raw = {5, 1, 2, 3, 4, 5};
    std::vector<std::uint8_t> bad(64);
    uLongf length = bad.size();
    ASSERT_EQ(compress(bad.data(), &length, raw.data(), raw.size()), Z_OK);
    bad.resize(length);
    decoded(bad, Picture{"one", IPI_NONNEGATIVE, 8, 1, 5, 1}, nullptr, IPI_SYNTAX_ERROR);
  }
}

// An interlaced 16 x 16 PNG file with the progressive preview: after pass
// 1 every 8 x 8 block shows its top-left pixel, after pass 2 its left and
// right halves show the pixels at columns 0 and 4.
TEST_F(DeflateTest, ProgressivePreviewOfAnInterlacedFile) {
  const std::string path = folder.file("i.png"), oracle = folder.file("full");
  ASSERT_TRUE(shell("convert -size 16x16 plasma:fractal -colorspace Gray -depth 8 -interlace PNG PNG:'" + path + "'"));
  // The plasma picture is random, so the expected pixels are read from this very file rather than
  // fixed in the test.
  ASSERT_EQ(pngTool("pixels '" + path + "' '" + oracle + "'"), "");
  const std::vector<std::uint8_t> full = bytesOf(oracle);
  ASSERT_EQ(full.size(), 256u);
  ASSERT_EQ(Ipi008a(context, "progressive", 1), 0);
  for (int pass : {1, 2}) {
    // The option counts passes from 1, whereas the pass tables used in the interlaced row test
    // count from 0.
    ASSERT_EQ(Ipi008a(context, "interlacePass", pass), 0);
    // A new image for each pass keeps pixels shown by the previous one from hiding a gap.
    ImgObject image = makeImage(nullptr);
    ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PNG, nullptr, 0), 0);
    const std::vector<std::uint8_t> shown = samplesOf(image);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // For x = 13, pass 1 shows column 8 and pass 2 column 12. The row is rounded down to a
        // multiple of 8 in both, so y = 10 shows row 8.
        const int column = x / 8 * 8 + (pass == 2 && x % 8 >= 4 ? 4 : 0);
        ASSERT_EQ(shown[y * 16 + x], full[y / 8 * 8 * 16 + column]) << pass << " " << x << "," << y;
      }
    }
  }
  ASSERT_EQ(Ipi008a(context, "progressive", 0), 0);
}

}  // namespace
}  // namespace ipi_test
