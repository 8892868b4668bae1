// The page-image stream reader (format 216) on streams of the fixture
// generator, written from the layout: fax pages are the strips of one-strip
// files that tiffcp codes, judged by Pillow's decoding of those files.
#include "interchange_support.h"

namespace ipi_test {
namespace {

// Standard error is joined to the output, so a Python failure shows up in the string that tests
// compare with "". Arguments reach the shell as they are, and callers must quote their paths.
std::string gen(const std::string& arguments) {
  return runCommand("/usr/bin/python3 " IPI_INTERCHANGE_TOOLS "/../gen/page_stream_gen.py " + arguments + " 2>&1");
}

// SetUp makes one black and white drawing in several codings, and the tests build page streams
// from them. Pillow's reading of the Group 4 file is the reference for the imported samples.
class PageStreamTest : public InterchangeTest {
 protected:
  void SetUp() override {
    InterchangeTest::SetUp();
    pbm = folder.file("p.pbm");
    // Photometric min-is-white: the strip's 1 bits are black, as a page's are.
    ASSERT_TRUE(
        shell("convert -size 70x40 xc:white -fill black -draw 'rectangle 5,5 30,20' -draw 'circle 50,25 "
              "60,30' -monochrome '" +
              pbm + "' && convert '" + pbm + "' -compress none -define quantum:polarity=min-is-white '" +
              folder.file("p.tif") + "'"));
    // 1000 rows per strip is more than the picture's 40, so each file has a single strip that can
    // serve as a page's fax data.
    for (const char* c : {"g4", "g3:2d"}) {
      const std::string out = folder.file(std::string(c) == "g4" ? "g4.tif" : "g3.tif");
      ASSERT_TRUE(shell("tiffcp -c " + std::string(c) + " -r 1000 '" + folder.file("p.tif") + "' '" + out + "'"));
    }
    // The picture as Pillow decodes the fax file: 1 for black.
    const std::string bits = runCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('L'); "
        "sys.stdout.write(''.join('1' if v < 128 else '0' for v in im.getdata()))\" '" +
        folder.file("g4.tif") + "'");
    // The script prints one character per pixel and no line ends. Were Python to fail, its output
    // would give a picture of the wrong length, which the first test checks.
    for (char c : bits) picture.push_back(c == '1');
  }
  // One byte per pixel, 1 for black, rows from the top, 70 to a row.
  std::vector<std::uint8_t> picture;
  std::string pbm;
};

TEST_F(PageStreamTest, PagesImportAsTheirPictures) {
  ASSERT_EQ(picture.size(), 70u * 40u);
  const std::string path = folder.file("two.216");
  // The first page carries fax data and the second uncompressed rows of the same drawing, so both
  // must import to the same picture.
  ASSERT_EQ(gen("'" + path + "' --corners tiff:'" + folder.file("g4.tif") + "':F5:F1 pbm:'" + pbm + "':C3"), "");
  EXPECT_EQ(Ipi705(context, path.c_str()), IPI_FILE_PAGE_STREAM);
  EXPECT_EQ(Ipi704(context, path.c_str(), IPI_FILE_PAGE_STREAM), 2);
  ImgObject header = makeImage(nullptr);
  // A header import describes the first page as it is stored: the compression is still T.6, while
  // the full import below yields plain samples.
  ASSERT_EQ(Ipi703(context, path.c_str(), header, IPI_FILE_PAGE_STREAM, IPI_IMPORT_HEADER, nullptr, 0), 0);
  EXPECT_EQ(get(header, "compression"), IPI_COMPRESSION_T6);
  EXPECT_EQ(get(header, "xResolution"), 8000);
  EXPECT_EQ(get(header, "yResolution"), 7700);
  EXPECT_EQ(get(header, "resolutionUnit"), 145);
  EXPECT_EQ(get(header, "xVDC1stCorner"), 11);
  EXPECT_EQ(get(header, "yVDC1stCorner"), 22);
  EXPECT_EQ(get(header, "xVDC2ndCorner"), 333);
  EXPECT_EQ(get(header, "yVDC2ndCorner"), 444);
  // A fresh object, so that nothing set by the header import can pass for a result of the full
  // one.
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PAGE_STREAM, nullptr, 0), 0);
  EXPECT_EQ(get(image, "xDimension"), 70);
  EXPECT_EQ(get(image, "yDimension"), 40);
  EXPECT_EQ(samplesOf(image), picture);
  // A composite of five members: pages into members 0 and 1, the count kept.
  const ImgAttr five{"entries", 5};
  ImgObject composite = Ipi000(context, nullptr, imgClass(IPI_COMPOSITE_ID_ARRAY), nullptr, &five, 1);
  // The members have to be in place before the import, which fills the objects already there.
  for (int k = 0; k < 5; ++k) ASSERT_EQ(Ipi011(context, makeImage(nullptr), composite, k), 0);
  ASSERT_EQ(Ipi703x(context, path.c_str(), composite, IPI_FILE_PAGE_STREAM, nullptr, 0), 0);
  EXPECT_EQ(get(composite, "entries"), 5);
  EXPECT_EQ(samplesOf(Ipi010(context, composite, 0)), picture);
  ImgObject second = Ipi010(context, composite, 1);
  EXPECT_EQ(get(second, "compression"), 0);
  EXPECT_EQ(get(second, "xResolution"), 200);
  EXPECT_EQ(get(second, "xVDC1stCorner"), 11);
  EXPECT_EQ(samplesOf(second), picture);
  // Member 2 still has the width of a newly made image: with two pages in the file, the import
  // left it untouched.
  EXPECT_EQ(get(Ipi010(context, composite, 2), "xDimension"), get(makeImage(nullptr), "xDimension"));
}

TEST_F(PageStreamTest, SegmentsChunksAndHeaders) {
  // Segmented content whose image item spans several segments, in chunks;
  // T.4 two-dimensional; the document start at 768; counted image starts.
  const std::string path = folder.file("seg.216");
  // The digits F0F3 give a header of 3 * 256 = 768 bytes, which the check of the document record
  // below confirms.
  ASSERT_EQ(gen("'" + path + "' --digits F0F3 --segments 50 --chunks 37 --counted tiff:'" + folder.file("g3.tif") +
                "':F3:C4"),
            "");
  const std::vector<std::uint8_t> bytes = bytesOf(path);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 768, bytes.begin() + 772),
            (std::vector<std::uint8_t>{0xF1, 0x11, 0x80, 0x00}));
  ImgObject image = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, path.c_str(), image, IPI_FILE_PAGE_STREAM, nullptr, 0), 0);
  // The strip here is Group 3 while picture was read from the Group 4 file. Both codings are
  // lossless copies of p.tif, so one reference serves for both.
  EXPECT_EQ(samplesOf(image), picture);
  EXPECT_EQ(get(image, "xVDC1stCorner"), 0);  // no corners item
  EXPECT_EQ(get(image, "xResolution"), 300);
  // The counter must still see one page although its content is split into segments and chunks.
  EXPECT_EQ(Ipi704(context, path.c_str(), IPI_FILE_PAGE_STREAM), 1);
  // Coding F9 with width 10: rows of 2 bytes, compression 0, no size.
  const std::string narrow = folder.file("n.pbm"), raw = folder.file("raw.216");
  ASSERT_TRUE(shell("convert -size 10x5 pattern:checkerboard -monochrome '" + narrow + "'"));
  ASSERT_EQ(gen("'" + raw + "' pbm:'" + narrow + "':D0"), "");
  ImgObject small = makeImage(nullptr);
  ASSERT_EQ(Ipi703(context, raw.c_str(), small, IPI_FILE_PAGE_STREAM, IPI_IMPORT_HEADER, nullptr, 0), 0);
  EXPECT_EQ(get(small, "compression"), 0);
  EXPECT_EQ(get(small, "size"), 0);
  ImgObject rows = makeImage(nullptr);
  ASSERT_EQ(Ipi703x(context, raw.c_str(), rows, IPI_FILE_PAGE_STREAM, nullptr, 0), 0);
  const std::vector<std::uint8_t> file = bytesOf(narrow);
  const std::vector<std::uint8_t> samples = samplesOf(rows);
  ASSERT_EQ(samples.size(), 50u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      // In a binary PBM the rows are the end of the file, here 5 rows of 2 bytes, so counting back
      // from the end avoids reading the text header. Pixel 9 of a row is bit 6 of its second byte;
      // the six low bits are padding.
      const std::uint8_t byte = file[file.size() - 10 + 2 * y + x / 8];
      EXPECT_EQ(samples[10 * y + x], (byte >> (7 - x % 8)) & 1) << x << "," << y;
    }
  }
}

TEST_F(PageStreamTest, MatchPointsShiftUncompressedRows) {
  const std::string raw = folder.file("raw.216");
  ASSERT_EQ(gen("'" + raw + "' pbm:'" + pbm + "':C3"), "");
  // The match points below are set for an import made with this state switched on.
  ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
  ImgObject image = makeImage(nullptr);
  // The image's point is at 3 and the file's at 0, so the page lands three pixels further right:
  // sample 3 of a row is picture pixel 0.
  ASSERT_EQ(set(image, "xMatchPoint", 3), 0);
  const ImgAttr file{"xMatchPoint", 0};  // the file object's
  ASSERT_EQ(Ipi703x(context, raw.c_str(), image, IPI_FILE_PAGE_STREAM, &file, 1), 0);
  const std::vector<std::uint8_t> samples = samplesOf(image);
  ASSERT_EQ(samples.size(), picture.size());
  for (int y = 0; y < 40; ++y) {
    // Starts at 3 because the first three columns have no source pixel. The row's last three
    // source pixels fall outside the image.
    for (int x = 3; x < 70; ++x) EXPECT_EQ(samples[70 * y + x], picture[70 * y + x - 3]) << x << "," << y;
  }
}

TEST_F(PageStreamTest, DamagedStreams) {
  const std::string path = folder.file("seg.216");
  ASSERT_EQ(gen("'" + path + "' --segments 50 --chunks 37 tiff:'" + folder.file("g4.tif") + "':F5:C3"), "");
  const std::vector<std::uint8_t> good = bytesOf(path);
  // Takes the bytes by value and makes a new image for each call, so one damaged stream cannot
  // affect the next.
  auto import = [&](std::vector<std::uint8_t> bytes) {
    ImgObject image = makeImage(nullptr);
    return Ipi703w(context, bytes.data(), image, IPI_FILE_PAGE_STREAM, static_cast<std::int32_t>(bytes.size()), nullptr,
                   0);
  };
  // The whole stream must import first; otherwise the errors below would not show that the damage
  // caused them.
  EXPECT_EQ(import(good), 0);
  // A segment whose length runs past the stream.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 256 + 4 + 28 + 8 + 4 + 30);
  // The cut stream is 330 bytes long, which leaves 26 bytes after the segment's head at offsets
  // 300 to 303.
  EXPECT_EQ(import(cut), IPI_SYNTAX_ERROR);
  // An unknown item: group 7.
  std::vector<std::uint8_t> unknown = good;
  // Adds up to 304: the header block, the document record, the heads and contents before the
  // segment, and the segment's own four-byte head.
  const std::size_t firstItem = 256 + 4 + 28 + 8 + 4 + 4;  // after the first segment's header
  unknown[firstItem] = 0x70;
  EXPECT_EQ(import(unknown), IPI_SYNTAX_ERROR);
  // A header digit that is not one.
  std::vector<std::uint8_t> digit = good;
  // 0x31 is the digit 1 in ASCII, whereas this header writes its digits as F0 to F9.
  digit[1] = 0x31;
  EXPECT_EQ(import(digit), IPI_SYNTAX_ERROR);
}

}  // namespace
}  // namespace ipi_test
