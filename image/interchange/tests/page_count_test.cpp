// Ipi704 and Ipi704w: TIFF files made by tiffcp, counted beside tiffinfo
// and Pillow, and page-image streams laid out record by record.
#include "interchange.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class PageCountTest : public InterchangeTest {};

TEST_F(PageCountTest, TiffChainsCountAsTiffinfoAndPillow) {
  for (int pages = 1; pages <= 5; ++pages) {
    // tiffcp writes little-endian with -L and big-endian with -B, so the directory chain is
    // followed in both byte orders.
    for (const char* order : {"-L", "-B"}) {
      std::string parts;
      for (int p = 0; p < pages; ++p) {
        const std::string part = folder.file("p" + std::to_string(p) + ".tif");
        // Each page gets its own width and grey level, so no two parts are the same picture.
        ASSERT_TRUE(shell("convert -size " + std::to_string(8 + p) + "x5 xc:gray" + std::to_string(10 * p) +
                          " -compress none '" + part + "'"));
        // Each path brings its own leading space, which is why parts can be appended straight
        // after the byte-order option below.
        parts += " '" + part + "'";
      }
      const std::string path = folder.file("pages.tif");
      ASSERT_TRUE(shell("tiffcp " + std::string(order) + parts + " '" + path + "'"));
      const int tiffinfo = std::stoi(runCommand("tiffinfo '" + path + "' 2>/dev/null | grep -c 'TIFF Directory'"));
      const int pillow = std::stoi(runCommand(
          "/usr/bin/python3 -c \"import sys; from PIL import Image; print(Image.open(sys.argv[1]).n_frames)\" '" +
          path + "'"));
      // Checks first that the file really has the intended number of directories, so that a
      // failure below points at the counter and not at tiffcp.
      EXPECT_EQ(tiffinfo, pages);
      EXPECT_EQ(Ipi704(context, path.c_str(), IPI_FILE_TIFF), pillow) << order;
      const std::vector<std::uint8_t> bytes = bytesOf(path);
      // The form for memory is told the length, as it has no file whose end it could find.
      EXPECT_EQ(Ipi704w(context, bytes.data(), IPI_FILE_TIFF, static_cast<std::int32_t>(bytes.size())), pages);
    }
  }
}

TEST_F(PageCountTest, TiffFailures) {
  // The mark 'IX' is neither of TIFF's byte orders, II and MM. The calls return 0 pages on
  // failure, and the reason is then fetched with Ipi003b.
  std::vector<std::uint8_t> header = {'I', 'X', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Ipi704w(context, header.data(), IPI_FILE_TIFF, static_cast<std::int32_t>(header.size())), 0);
  EXPECT_EQ(Ipi003b(context), IPI_SYNTAX_ERROR);
  // The mark is still wrong here, yet the answer is about size, so the length is judged before the
  // mark. The PNG call below has the same 8 bytes and gets another code again, so the format is
  // judged before the length.
  EXPECT_EQ(Ipi704w(context, header.data(), IPI_FILE_TIFF, 8), 0);
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  EXPECT_EQ(Ipi704w(context, header.data(), IPI_FILE_PNG, 8), 0);
  EXPECT_EQ(Ipi003b(context), IPI_NON_PERMISSIBLE_OPTION);
  // A chain made to loop: the second directory leads back to the first.
  const std::string a = folder.file("a.tif"), b = folder.file("b.tif"), path = folder.file("loop.tif");
  ASSERT_TRUE(shell("convert -size 4x4 xc:white '" + a + "' && convert -size 5x5 xc:black '" + b + "' && tiffcp -L '" +
                    a + "' '" + b + "' '" + path + "'"));
  std::vector<std::uint8_t> file = bytesOf(path);
  // Reads from file through a reference. Little-endian reads fit because tiffcp was told -L above.
  auto le32 = [&](std::size_t at) { return imgGetLe32(file.data() + at); };
  const std::uint32_t first = le32(4);
  // A TIFF directory is a 2-byte entry count, 12 bytes for each entry, then the offset of the next
  // directory. With 10 entries that offset lies 122 bytes after the directory's start.
  const std::uint32_t second = le32(first + 2 + 12 * imgGetLe16(file.data() + first));
  // Overwrites the second directory's link, which ended the chain, with the offset of the first.
  // The counter has to notice the loop rather than run on.
  imgPutLe32(file.data() + second + 2 + 12 * imgGetLe16(file.data() + second), first);
  EXPECT_EQ(Ipi704w(context, file.data(), IPI_FILE_TIFF, static_cast<std::int32_t>(file.size())), 0);
  EXPECT_EQ(Ipi003b(context), IPI_SYNTAX_ERROR);
}

// A page-image stream laid out as the page walk reads it.
class PageStream {
 public:
  // The two digits give the header's length in blocks of 256: 0xF1 makes 256 bytes and 0xF2 makes
  // 512. digit2 must be at least 0xF1, as three bytes are written into the block. The document
  // record opened here stays open until the test calls end().
  explicit PageStream(std::uint8_t digit2) : bytes((10 * 0 + (digit2 - 0xF0)) * 256, 0) {
    bytes[0] = 0xF0;
    bytes[1] = digit2;
    bytes[2] = 0x23;
    record(0xF1, 0x11, 0x8000);  // the document
  }
  // Writes a four-byte head with the length high byte first, then count filler bytes. The length
  // leaves out the head. It is independent of count, so a caller must pass both alike; a length of
  // 0x8000 marks a record that holds others and runs to its end().
  void record(std::uint8_t a, std::uint8_t b, std::uint16_t length, std::size_t count = 0) {
    bytes.insert(bytes.end(), {a, b, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    bytes.insert(bytes.end(), count, 0x5A);
  }
  // Closes the innermost record that is still open.
  void end() { record(0xF0, 0x00, 0); }
  // Appends one page, with its image either as a single record of known length or as an open one
  // with nested records. F1 10 heads both the page and the image inside it, so counting that tag
  // without regard to depth would give two for each page.
  void page(bool openImage) {
    record(0xF1, 0x10, 0x8000);
    record(0xF0, 0x04, 0x14, 20);  // the page descriptor
    if (!openImage) {
      record(0xF1, 0x10, 30, 30);
    } else {
      record(0xF1, 0x10, 0x8000);
      record(0xF5, 0x00, 6, 6);
      record(0xF5, 0x01, 0x8000);
      record(0xF0, 0x04, 10, 10);
      record(0xF0, 0x04, 3, 3);
      // Closes the F5 01 record; the end() after the F4 01 record closes the image, and the last
      // one in this method closes the page.
      end();
      record(0xF4, 0x01, 40, 40);
      end();
    }
    end();
  }
  std::vector<std::uint8_t> bytes;
};

TEST_F(PageCountTest, PageStreams) {
  PageStream one(0xF2);  // records from offset 512
  one.page(false);
  one.end();
  EXPECT_EQ(Ipi704w(context, one.bytes.data(), IPI_FILE_PAGE_STREAM, static_cast<std::int32_t>(one.bytes.size())), 1);
  PageStream three(0xF1);
  three.page(true);
  three.page(false);
  three.page(true);
  three.end();
  EXPECT_EQ(Ipi704w(context, three.bytes.data(), IPI_FILE_PAGE_STREAM, static_cast<std::int32_t>(three.bytes.size())),
            3);
  const std::string path = folder.file("three.216");
  writeBytes(path, three.bytes);
  EXPECT_EQ(Ipi704(context, path.c_str(), IPI_FILE_PAGE_STREAM), 3);
  // A record that runs past the block, a header longer than it, another tag.
  EXPECT_EQ(Ipi704w(context, three.bytes.data(), IPI_FILE_PAGE_STREAM, 300), 0);
  // The first page's F5 00 record has its six content bytes at offsets 296 to 301, so a block of
  // 300 bytes cuts through them.
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  // The header of this stream claims 512 bytes, so 400 end before the document record is reached.
  EXPECT_EQ(Ipi704w(context, one.bytes.data(), IPI_FILE_PAGE_STREAM, 400), 0);
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  std::vector<std::uint8_t> other = three.bytes;
  // Offset 256 holds the document record's four-byte head, so 260 is the tag byte of the first
  // page.
  other[256 + 4] = 0xF3;  // the first page record
  EXPECT_EQ(Ipi704w(context, other.data(), IPI_FILE_PAGE_STREAM, static_cast<std::int32_t>(other.size())), 0);
  EXPECT_EQ(Ipi003b(context), IPI_SYNTAX_ERROR);
}

}  // namespace
}  // namespace ipi_test
