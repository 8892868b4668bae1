// The TIFF writer and the TIFF image data writer: directories judged by
// tiffdump and tiffinfo, samples by Pillow and tifftopnm, the fixed layout
// and the data writer's edge cases byte by byte.
#include "interchange.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The 2>&1 folds Python's error output into the returned text, so a failing tool shows up in
// whatever string the caller compares. Callers quote their own paths, since the arguments go to
// the shell as they stand.
std::string writersTool(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/writers_tool.py " + arguments + " 2>&1");
}

// Samples come out plane after plane, each plane line by line, the order in which imageWith
// receives them below. The factors differ per band, so swapped planes or axes change the result:
// for a 5 x 1 image, band 0 starts 0, 3, 6 and band 1 starts 40, 44, 48. With bands at most 4 and
// levels at most 256 nothing goes negative or is cut by the cast.
Bytes pattern(std::int64_t w, std::int64_t h, int bands, int levels) {
  Bytes out;
  for (int c = 0; c < bands; ++c) {
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        out.push_back(static_cast<std::uint8_t>((x * (3 + c) + y * (5 - c) + 40 * c) % levels));
      }
    }
  }
  return out;
}

// Bits run on from line to line without padding, first sample in the most significant bit. Ten
// samples take (10 + 7) / 8 = 2 bytes and the six spare bits stay 0. A nonzero sample counts as 1,
// so {1, 0, 1} gives 0xA0.
Bytes packBits(const Bytes& samples) {
  Bytes packed((samples.size() + 7) / 8);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i]) packed[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return packed;
}

// There is no bounds check: from + n must not exceed b.size(), which is why the size of a file is
// asserted before large slices are taken.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

// The file's first byte picks the byte order, so the same call reads II and MM files and f has to
// be the file from its start. The bytes 01 2C read as 300 in an MM file and as 0x2C01 in an II
// file. At most 4 bytes fit the result.
std::uint32_t field(const Bytes& f, std::size_t at, int bytes) {
  const bool big = f[0] == 'M';
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(f[at + i]) << (big ? 8 * (bytes - 1 - i) : 8 * i);
  return v;
}

// The value field of the entry of tag in the directory at d (its offset).
std::size_t entryOf(const Bytes& f, std::size_t d, std::uint32_t tag) {
  // A directory is a 2-byte count followed by 12-byte entries: tag, type, count, then the 4-byte
  // value field, hence the 8 added. In the directory at 8, the first entry's value field is at 8 +
  // 2 + 8 = 18.
  const std::uint32_t n = field(f, d, 2);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (field(f, d + 2 + 12 * i, 2) == tag) return d + 2 + 12 * i + 8;
  }
  // A function that returns a value cannot use the ASSERT macros, so the failure is recorded and 0
  // returned. The caller then goes on reading at the file header, and its own mismatches follow
  // from this one.
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}

class TiffWriterTest : public InterchangeTest {
 protected:
  // Builds a colour table of n entries and three bands, stored band after band, so entry i of band
  // c is at c * n + i. Entry 1 holds 5, 36 and 67. Larger products wrap at 256, which does no harm
  // because the tests compare with the stored bytes rather than with this formula.
  ImgObject table(std::int32_t n) {
    const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", n}, {"bDimension", 3},
                                  {"dataType", IPI_NONNEGATIVE}, {"dataPrecision", 8}};
    ImgObject lut = Ipi000e(context, nullptr, nullptr, attributes, 5);
    Bytes values;
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < n; ++i) values.push_back(static_cast<std::uint8_t>(i * (c + 5) + 30 * c));
    }
    EXPECT_EQ(Ipi609(context, values.data(), lut, nullptr, 0), 0);
    return lut;
  }
  // Checks the return code itself and returns the path even when a refusal was expected. Calls
  // that keep the default name overwrite the same out.tif, so a test must read the bytes or run
  // its tools before exporting again.
  std::string exported(ImgObject image, const std::vector<ImgAttr>& attributes = {}, int expect = 0,
                       const char* name = "out.tif") {
    const std::string path = folder.file(name);
    EXPECT_EQ(Ipi702x(context, image, path.c_str(), IPI_FILE_TIFF, attributes.data(),
                      static_cast<int>(attributes.size())),
              expect);
    return path;
  }
  // The tool gets a base name and leaves the decoded samples in base + ".raw"; the text it prints
  // is the Pillow mode, or the error message if it failed. Passing mode lets a test check that
  // text as well.
  Bytes pillowSamples(const std::string& path, std::string* mode = nullptr) {
    const std::string out = folder.file("pillow");
    const std::string m = writersTool("tiffbits '" + path + "' '" + out + "'");
    if (mode) *mode = m;
    return bytesOf(out + ".raw");
  }
};

TEST_F(TiffWriterTest, GreyDirectoryInBothByteOrders) {
  const Bytes samples = pattern(100, 50, 1, 256);
  ImgObject image = imageWith(IPI_MONOCHROME_IMAGE, 100, 50, 1, IPI_NONNEGATIVE, 8, samples);
  for (const std::int32_t order : {IPI_LSB_FIRST, IPI_MSB_FIRST}) {
    SCOPED_TRACE(order);
    const std::string path = exported(image, {{"byteOrder", order}});
    const Bytes f = bytesOf(path);
    // Header, directory and the values outside it fill the first 512 bytes, and 100 x 50 one-byte
    // samples follow. A fatal assertion, because the reads below index into f without checks.
    ASSERT_EQ(f.size(), 512u + 5000u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 2), order == IPI_LSB_FIRST ? "II" : "MM");
    EXPECT_EQ(field(f, 2, 2), 42u);
    EXPECT_EQ(field(f, 4, 4), 8u);
    EXPECT_EQ(field(f, 8, 2), 18u);
    EXPECT_EQ(field(f, 10 + 12 * 18, 4), 0u);  // no next directory
    // A SHORT value stands in the first two bytes of its field.
    const std::size_t photometric = entryOf(f, 8, 262);
    // In an MM file a 1 written as a 4-byte number would land in the last two bytes of the field.
    // Testing both halves, 1 then 0, tells the two layouts apart.
    EXPECT_EQ(field(f, photometric, 2), 1u);
    EXPECT_EQ(field(f, photometric + 2, 2), 0u);
    EXPECT_EQ(slice(f, 512, 5000), samples);
    // An independent reader of the same directory: it confirms types and counts, which the field()
    // checks do not look at. The strip is 100 * 50 = 5000 bytes, and the largest 8-bit sample is
    // 255.
    const std::string dump = runCommand("tiffdump '" + path + "'");
    for (const char* line : {"Directory 0: offset 8 (0x8) next 0 (0)", "ImageWidth (256) LONG (4) 1<100>",
                             "ImageLength (257) LONG (4) 1<50>", "BitsPerSample (258) SHORT (3) 1<8>",
                             "Photometric (262) SHORT (3) 1<1>", "StripOffsets (273) LONG (4) 1<512>",
                             "StripByteCounts (279) LONG (4) 1<5000>", "RowsPerStrip (278) LONG (4) 1<50>",
                             "XResolution (282) RATIONAL (5) 1<75>", "YResolution (283) RATIONAL (5) 1<75>",
                             "ResolutionUnit (296) SHORT (3) 1<2>", "MaxSampleValue (281) SHORT (3) 1<255>"}) {
      EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    }
    EXPECT_EQ(dump.find("ColorMap"), std::string::npos);
    EXPECT_NE(runCommand("tiffinfo '" + path + "' 2>&1").find("Resolution: 75, 75 pixels/inch"), std::string::npos);
    EXPECT_EQ(pillowSamples(path), samples);
  }
  // The group's resolution and unit reach the file.
  std::uint32_t x[2] = {300, 1}, y[2] = {200, 2};
  // Each resolution is passed as the address of a numerator and denominator pair, so the arrays
  // must outlive the call. The byte order is fixed to II because the next check spells out bytes.
  const Bytes f = bytesOf(exported(image, {{"xResolution", address(x)}, {"yResolution", address(y)},
                                           {"resolutionUnit", 23}, {"orientation", 2},
                                           {"byteOrder", IPI_LSB_FIRST}}));
  // The two rationals take the last 16 bytes before the samples, 496 to 511. 300 is 1 * 256 + 44,
  // hence 44, 1, and 200 / 2 is stored unreduced.
  EXPECT_EQ(slice(f, 8 + 488, 16), (Bytes{44, 1, 0, 0, 1, 0, 0, 0, 200, 0, 0, 0, 2, 0, 0, 0}));
  // The attribute values are not the file's: resolutionUnit 23 becomes 3 in the file, and
  // orientation 2 becomes 6.
  EXPECT_EQ(field(f, entryOf(f, 8, 296), 2), 3u);
  EXPECT_EQ(field(f, entryOf(f, 8, 274), 2), 6u);
  // Values outside the tables.
  for (const ImgAttr bad : {ImgAttr{"resolutionUnit", 5}, ImgAttr{"orientation", 9}, ImgAttr{"planarConfiguration", 1},
                            ImgAttr{"newSubfileType", 1}, ImgAttr{"byteOrder", 7}}) {
    // One bad attribute per call, so that the refusal of one cannot hide that another is accepted.
    exported(image, {bad}, IPI_NON_PERMISSIBLE_OPTION);
  }
  // The library's DCT data has no place in a TIFF file.
  const Bytes stream = {1, 2};
  ImgObject dct = codedStream(stream, IPI_COMPRESSION_DCT, 2, 1, 1, IPI_NONNEGATIVE, 8);
  EXPECT_EQ(Ipi702(context, dct, folder.file("dct.tif").c_str(), IPI_FILE_TIFF, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

// One row of the table below. lutEntries 0 means no lookup table, mode is the text expected from
// the Pillow tool, and photometric is the value expected in tag 262: 1 for grey with 0 as black, 2
// for RGB, 3 for a palette, 5 for separated inks.
struct TiffCase {
  const char* name;
  ImgClassIndex cls;
  ImgDataType type;
  int precision, bands, lutEntries;
  const char* mode;  // Pillow's
  std::uint32_t photometric;
};

const TiffCase kTiffCases[] = {
    {"grey1", IPI_GENERIC_IMAGE, IPI_BOOLEAN, 1, 1, 0, "1", 1},
    {"grey4", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 4, 1, 0, "L", 1},
    {"grey8", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 8, 1, 0, "L", 1},
    {"palette4", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 4, 1, 16, "P", 3},
    {"palette8", IPI_GENERIC_IMAGE, IPI_NONNEGATIVE, 8, 1, 256, "P", 3},
    {"rgb", IPI_COLOUR_IMAGE, IPI_NONNEGATIVE, 8, 3, 0, "RGB", 2},
    {"cmyk", IPI_COLOUR_IMAGE, IPI_NONNEGATIVE, 8, 4, 0, "CMYK", 5},
};

// Runs on the fixture of the plain tests, with a pair as parameter: the image case and the byte
// order.
class TiffWriterCases : public TiffWriterTest, public testing::WithParamInterface<std::tuple<TiffCase, std::int32_t>> {};

TEST_P(TiffWriterCases, LibtiffAndPillowReadTheSource) {
  const auto& [c, order] = GetParam();
  // An odd width makes the narrow cases end inside a byte: 37 bilevel pixels need 4 5/8 bytes and
  // 37 4-bit pixels 18 1/2, so a writer that gets the row padding wrong shifts the following
  // lines.
  const std::int32_t w = 37, h = 13;
  // The number of levels matches the precision, 2, 16 or 256. For the palette cases it also equals
  // the number of table entries, so no index points past the table.
  const Bytes samples = pattern(w, h, c.bands, c.type == IPI_BOOLEAN ? 2 : 1 << c.precision);
  ImgObject lut = c.lutEntries ? table(c.lutEntries) : nullptr;
  // Bilevel samples are handed over packed, the other types one byte per sample, even at 4 bits.
  ImgObject image = c.type == IPI_BOOLEAN ? imageWith(c.cls, w, h, 1, IPI_BOOLEAN, 1, packBits(samples), lut)
                                          : imageWith(c.cls, w, h, c.bands, c.type, c.precision, samples, lut);
  std::vector<ImgAttr> attributes = {{"byteOrder", order}};
  if (c.bands == 4) attributes.push_back({"colourSpace", 33});
  const std::string path = exported(image, attributes);
  const Bytes f = bytesOf(path);
  EXPECT_EQ(field(f, entryOf(f, 8, 262), 2), c.photometric);
  // With -D tiffinfo also reads the image data, so broken strips are reported and not just bad
  // tags. Searching for "rror" catches both "Error" and "error".
  const std::string info = runCommand("tiffinfo -D '" + path + "' 2>&1");
  EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  std::string mode;
  const Bytes decoded = pillowSamples(path, &mode);
  EXPECT_EQ(mode, c.mode);
  Bytes expected = samples;
  // Pillow widens 4-bit grey to 8 bits: 15 becomes 15 * 17 = 255. Palette samples are indices and
  // stay as they are, which is why cases with a table are left out.
  if (c.precision == 4 && !c.lutEntries) {
    for (auto& v : expected) v = static_cast<std::uint8_t>(v * 17);
  }
  EXPECT_EQ(decoded, expected);
  if (c.lutEntries) {  // each table value times 257, data at D + 2040
    const Bytes t = dataOf(lut);
    // The map's values do not fit a 4-byte field, so the entry holds an offset, 512. The largest
    // map here, 3 * 256 values of 2 bytes, takes 1536 bytes and ends at 2048, which is where the
    // samples start, for the 16-entry table too.
    const std::size_t map = field(f, entryOf(f, 8, 320), 4);
    EXPECT_EQ(map, 8u + 504);
    EXPECT_EQ(field(f, 8, 2), 19u);
    for (int i : {0, 1, c.lutEntries - 1}) {
      EXPECT_EQ(field(f, map + 2 * i, 2), t[i] * 257u);
      // The second band starts after 2 to the precision values: with 16 entries, its entry 1 is at
      // map + 2 * 17. The factor 257 stretches 8 bits to 16, so 255 becomes 65535.
      EXPECT_EQ(field(f, map + 2 * ((1 << c.precision) + i), 2), t[c.lutEntries + i] * 257u);
    }
    EXPECT_EQ(field(f, entryOf(f, 8, 273), 4), 8u + 2040);
  }
  // Grey of 8 bits alone gets this second decoder. The PGM header is text of varying length, so
  // the samples are taken from the end of the file.
  if (c.bands == 1 && c.type != IPI_BOOLEAN && c.precision == 8 && !c.lutEntries) {
    const std::string pnm = folder.file("p.pgm");
    ASSERT_TRUE(shell("tifftopnm '" + path + "' > '" + pnm + "'"));
    const Bytes p = bytesOf(pnm);
    EXPECT_EQ(slice(p, p.size() - samples.size(), samples.size()), samples);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, TiffWriterCases,
                         testing::Combine(testing::ValuesIn(kTiffCases), testing::Values(IPI_LSB_FIRST, IPI_MSB_FIRST)),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores; the case
                           // name and the order suffix give names such as cmyk_MM.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == IPI_LSB_FIRST ? "_II" : "_MM");
                         });

TEST_F(TiffWriterTest, TwoPagesLinkedAndSeparatePlanesPadded) {
  // The pages differ in size and content, so swapped pages are noticed. The first has 21 bytes,
  // not a multiple of 4, which makes the padding before the second directory visible.
  ImgObject first = imageWith(IPI_GENERIC_IMAGE, 7, 3, 1, IPI_NONNEGATIVE, 8, pattern(7, 3, 1, 256));
  ImgObject second = imageWith(IPI_GENERIC_IMAGE, 5, 4, 1, IPI_NONNEGATIVE, 8, pattern(5, 4, 1, 200));
  const ImgAttr two{"entries", 2};
  ImgObject pages = Ipi000(context, nullptr, imgClass(IPI_COMPOSITE_ID_ARRAY), nullptr, &two, 1);
  ASSERT_EQ(Ipi011(context, first, pages, 0), 0);
  ASSERT_EQ(Ipi011(context, second, pages, 1), 0);
  for (const std::int32_t order : {IPI_LSB_FIRST, IPI_MSB_FIRST}) {
    const std::string path = folder.file("pages.tif");
    const ImgAttr attributes[] = {{"byteOrder", order}, {"newSubfileType", 254}};
    ASSERT_EQ(Ipi702x(context, pages, path.c_str(), IPI_FILE_TIFF, attributes, 2), 0);
    const Bytes f = bytesOf(path);
    const std::uint32_t n = field(f, 8, 2);
    EXPECT_EQ(n, 19u);  // with PageNumber
    const std::uint32_t next = field(f, 8 + 2 + 12 * n, 4);
    // The second directory follows the first page's samples, rounded up to a multiple of 4: 512 +
    // 21 = 533 becomes 536.
    EXPECT_EQ(next, (512u + 21 + 3) / 4 * 4);
    EXPECT_EQ(field(f, next + 2 + 12 * field(f, next, 2), 4), 0u);
    // Offsets within a page are relative to its directory: samples start 504 bytes after it, at
    // 512 for the first page and at 536 + 504 = 1040 for the second.
    EXPECT_EQ(field(f, entryOf(f, next, 273), 4), next + 504);
    // PageNumber is two SHORTs sharing one value field: the page, counted from 0, then the total.
    EXPECT_EQ(field(f, entryOf(f, 8, 297), 2), 0u);
    EXPECT_EQ(field(f, entryOf(f, 8, 297) + 2, 2), 2u);
    EXPECT_EQ(field(f, entryOf(f, next, 297), 2), 1u);
    const std::string dump = runCommand("tiffdump '" + path + "'");
    EXPECT_NE(dump.find("Directory 1: offset " + std::to_string(next)), std::string::npos) << dump;
    EXPECT_NE(dump.find("PageNumber (297) SHORT (3) 2<1 2>"), std::string::npos) << dump;
    EXPECT_EQ(runCommand("tiffinfo '" + path + "' 2>/dev/null | grep -c 'TIFF Directory'"), "2\n");
  }
  {  // Fax-coded pages: each member coded by itself, each page decoded by libtiff.
    // Lines of 40 pixels end on a byte, lines of 23 do not, so the second member's packed lines
    // start at changing bit positions.
    const Bytes a = pattern(40, 6, 1, 2), b = pattern(23, 9, 1, 2);
    ImgObject bits = Ipi000(context, nullptr, imgClass(IPI_COMPOSITE_ID_ARRAY), nullptr, &two, 1);
    ASSERT_EQ(Ipi011(context, imageWith(IPI_GENERIC_IMAGE, 40, 6, 1, IPI_BOOLEAN, 1, packBits(a)), bits, 0), 0);
    ASSERT_EQ(Ipi011(context, imageWith(IPI_GENERIC_IMAGE, 23, 9, 1, IPI_BOOLEAN, 1, packBits(b)), bits, 1), 0);
    const std::string path = folder.file("fax_pages.tif");
    const ImgAttr g4{"compression", IPI_COMPRESSION_T6};
    ASSERT_EQ(Ipi702x(context, bits, path.c_str(), IPI_FILE_TIFF, &g4, 1), 0);
    EXPECT_EQ(runCommand("tiffinfo '" + path + "' 2>/dev/null | grep -c 'CCITT Group 4'"), "2\n");
    for (int page = 0; page < 2; ++page) {
      const std::string one = folder.file("page" + std::to_string(page) + ".tif");
      // The suffix ",0" or ",1" selects one directory, and -c none makes libtiff decode the fax
      // data, so Pillow then reads a plain single-page file.
      ASSERT_TRUE(shell("tiffcp -c none '" + path + "," + std::to_string(page) + "' '" + one + "'"));
      EXPECT_EQ(pillowSamples(one), page == 0 ? a : b);
    }
  }
  {  // One strip per plane, each padded to 4 bytes.
    const Bytes rgb = pattern(5, 1, 3, 256);
    ImgObject image = imageWith(IPI_COLOUR_IMAGE, 5, 1, 3, IPI_NONNEGATIVE, 8, rgb);
    const std::string path = exported(image, {{"planarConfiguration", 249}});
    const Bytes f = bytesOf(path);
    // Three offsets do not fit the value field, so the entry points to an array at 400. The byte
    // counts stand in a second array at 420.
    EXPECT_EQ(field(f, entryOf(f, 8, 273), 4), 8u + 392);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(field(f, 8 + 392 + 4 * k, 4), 512u + 8 * k);
      // The count is the plane's real 5 bytes; the three padding bytes show only in the distance
      // of 8 between strips.
      EXPECT_EQ(field(f, 8 + 412 + 4 * k, 4), 5u);
      // The expected strip is plane k followed by three zero bytes. The last strip is padded as
      // well, which the file size of 512 + 24 confirms.
      EXPECT_EQ(slice(f, 512 + 8 * k, 8), [&] {
        Bytes strip = slice(rgb, 5 * k, 5);
        strip.insert(strip.end(), 3, 0);
        return strip;
      }());
    }
    EXPECT_EQ(f.size(), 512u + 24);
    EXPECT_EQ(pillowSamples(path), rgb);
  }
}

TEST_F(TiffWriterTest, LzwDataOfATiffFilePassesThrough) {
  const std::string original = folder.file("lzw.tif"), copy = folder.file("copy.tif");
  // The -r 17 puts all 17 lines into a single strip. The fractal content is not known beforehand,
  // so the copy is compared with the decoded original rather than with fixed samples.
  ASSERT_TRUE(shell("convert -size 61x17 plasma:fractal -colorspace gray -depth 8 -compress none '" + original +
                    ".plain.tif' && tiffcp -c lzw -r 17 '" + original + ".plain.tif' '" + original + "'"));
  const ImgAttr file{"repository", IPI_FILE};
  ImgObject coded = Ipi000b(context, nullptr, nullptr, &file, 1);
  ASSERT_EQ(Ipi703(context, original.c_str(), coded, IPI_FILE_TIFF, IPI_IMPORT_ALL, nullptr, 0), 0);
  // Makes sure the import kept the LZW data coded; after a decoding import the export below would
  // not exercise the pass-through.
  ASSERT_EQ(get(coded, "compression"), IPI_COMPRESSION_LZW);
  ASSERT_EQ(Ipi702(context, coded, copy.c_str(), IPI_FILE_TIFF, nullptr, 0), 0);
  const Bytes f = bytesOf(copy);
  EXPECT_EQ(field(f, entryOf(f, 8, 259), 2), 5u);
  EXPECT_EQ(field(f, entryOf(f, 8, 317), 2), 1u);
  EXPECT_EQ(pillowSamples(copy), pillowSamples(original));
  // LZW data from elsewhere than a TIFF file is refused.
  const Bytes stream = {1, 2, 3};
  // The compression is the same as above but the data is marked as coming from a GIF file, so the
  // refusal depends on the origin.
  ImgObject gif = codedStream(stream, IPI_COMPRESSION_LZW, 2, 1, 1, IPI_NONNEGATIVE, 8, IPI_FILE_GIF);
  EXPECT_EQ(Ipi702(context, gif, folder.file("gif.tif").c_str(), IPI_FILE_TIFF, nullptr, 0), IPI_NON_PERMISSIBLE_OPTION);
}

TEST_F(TiffWriterTest, DataWriterEdges) {
  {  // Planes (1, 2), (3, 4), (5, 6) interleaved.
    ImgObject image = imageWith(IPI_COLOUR_IMAGE, 2, 1, 3, IPI_NONNEGATIVE, 8, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(slice(bytesOf(exported(image)), 512, 6), (Bytes{1, 3, 5, 2, 4, 6}));
  }
  {  // 4-bit pixels 4 and 8, least significant bit first: 0x12; most significant first: 0x48.
    ImgObject image = imageWith(IPI_GENERIC_IMAGE, 2, 1, 1, IPI_NONNEGATIVE, 4, {4, 8});
    // Bit order reverses the bits of the whole byte, not just the two pixels: 0100 1000 read
    // backwards is 0001 0010. The file says so with FillOrder 2.
    const Bytes lsb = bytesOf(exported(image, {{"bitOrder", IPI_LSB_FIRST}}));
    EXPECT_EQ(lsb[512], 0x12);
    EXPECT_EQ(field(lsb, entryOf(lsb, 8, 266), 2), 2u);
    EXPECT_EQ(bytesOf(exported(image))[512], 0x48);
  }
  {  // Bilevel rows of 10 pixels, unpadded in the image: whole bytes a row in the file.
    Bytes samples = pattern(10, 3, 1, 2);
    ImgObject image = imageWith(IPI_GENERIC_IMAGE, 10, 3, 1, IPI_BOOLEAN, 1, packBits(samples));
    const Bytes f = bytesOf(exported(image));
    for (int y = 0; y < 3; ++y) {
      const Bytes row = packBits(slice(samples, 10 * y, 10));
      EXPECT_EQ(slice(f, 512 + 2 * y, 2), row);
    }
    EXPECT_EQ(field(f, entryOf(f, 8, 279), 4), 6u);
  }
  {  // A 16-bit palette image: refused before anything is written.
    const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 4}, {"yDimension", 2},
                                  {"dataType", IPI_SIGNED},           {"dataPrecision", 16}};
    ImgObject image = Ipi000b(context, nullptr, nullptr, attributes, 5);
    ASSERT_EQ(set(image, "lut", address(table(16))), 0);
    // The name differs from the default because out.tif already holds the exports of the blocks
    // above, and the size would then say nothing about this call.
    EXPECT_EQ(bytesOf(exported(image, {}, IPI_NON_PERMISSIBLE_OPTION, "wide.tif")).size(), 0u);
  }
}

}  // namespace
}  // namespace ipi_test
