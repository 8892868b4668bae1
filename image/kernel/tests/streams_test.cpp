// Byte blocks and bit streams over memory and file views.
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using ipi_test::ContextTest;
using ipi_test::readFile;
using ipi_test::TempFolder;

// Keeps the object behind the latest view, so a test can look at its bytes and attributes after
// the view is closed. Each call of memoryView replaces it; earlier objects stay in the context
// until the fixture closes it.
class StreamTest : public ContextTest {
 protected:
  // A library-memory view of size bytes, opened for mode.
  ImgStorage* memoryView(std::intptr_t size, const char* mode) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", size}};
    object = Ipi000b(context, nullptr, nullptr, pairs, 2);
    return imgOpenStorage(context, object, mode, 0);
  }
  // Copies the bytes straight into the block, past the bit writer, so that no stuffing is added
  // and a test can place markers or a lone 0xFF. The second view sees them because the first close
  // left the object initialised.
  ImgStorage* memoryHolding(const std::vector<std::uint8_t>& bytes) {
    ImgStorage* writer = memoryView(static_cast<std::intptr_t>(bytes.size()), "w");
    std::memcpy(writer->data, bytes.data(), bytes.size());
    imgCloseStorage(context, writer);
    return imgOpenStorage(context, object, "r", 0);
  }
  // Reads the object's block directly, without a view; n must not exceed the size the object was
  // made with.
  std::vector<std::uint8_t> bytesOf(std::size_t n) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(get(object, "workSpace"));
    return std::vector<std::uint8_t>(data, data + n);
  }
  ImgObject object = nullptr;
};

TEST_F(StreamTest, WriterStuffsAfterFFAndCloseStoresThePartialByte) {
  ImgStorage* view = memoryView(8, "w");
  ASSERT_EQ(imgWriteBits(context, view, 0xFF, 8), 0);
  ASSERT_EQ(imgWriteBits(context, view, 0, 1), 0);
  // The 0xFF is followed at once by a stuffed 0x00, which makes two bytes. The single 0 bit is
  // still pending and not counted; the close pads it to the third byte.
  EXPECT_EQ(view->byteCounter, 2);
  imgCloseStorage(context, view);
  EXPECT_EQ(bytesOf(3), (std::vector<std::uint8_t>{0xFF, 0x00, 0x00}));
  EXPECT_EQ(get(object, "size"), 3);
}

TEST_F(StreamTest, FlushAlignsAndWritesAMarkerUnstuffed) {
  ImgStorage* view = memoryView(8, "w");
  ASSERT_EQ(imgWriteBits(context, view, 5, 3), 0);  // 101 pending
  // The pending 101 is filled up with zeros to 1010 0000, or 0xA0, before the marker goes out. The
  // marker's 0xFF gets no 0x00 after it, or a reader would take it for data.
  ASSERT_EQ(imgFlushBits(context, view, 0xFFD0, 16), 0);
  imgCloseStorage(context, view);
  EXPECT_EQ(get(object, "size"), 3);
  EXPECT_EQ(bytesOf(3), (std::vector<std::uint8_t>{0xA0, 0xFF, 0xD0}));
}

TEST_F(StreamTest, ReaderUnstuffsAndRejectsMarkers) {
  // The same bytes 0xFF 0xD0 are an error in the middle of data but a plain 16-bit value when read
  // with imgReadBitsStart. In the first row the 0x00 is dropped, so three stored bytes yield
  // 0xFFA5.
  const struct {
    std::vector<std::uint8_t> bytes;
    bool start;
    int code;
    std::uint32_t value;
  } rows[] = {
      {{0xFF, 0x00, 0xA5}, false, 0, 0xFFA5},
      {{0xFF, 0xD0}, false, IPI_SEMANTIC_ERROR, 0},
      {{0xFF, 0xD0}, true, 0, 0xFFD0},
      {{0x12}, false, IPI_INSUFFICIENT_SIZE, 0},  // 16 bits from one byte
  };
  for (const auto& row : rows) {
    ImgStorage* view = memoryHolding(row.bytes);
    ASSERT_NE(view, nullptr);
    std::uint32_t value = 0;
    const int code = row.start ? imgReadBitsStart(context, view, &value, 16) : imgReadBits(context, view, &value, 16);
    EXPECT_EQ(code, row.code);
    // The value is compared only after a successful read; for a failing row the expected value is
    // compared with itself. The error check below works the same way.
    EXPECT_EQ(code == 0 ? value : row.value, row.value);
    EXPECT_EQ(Ipi003b(context), code == 0 ? Ipi003b(context) : code);
    imgCloseStorage(context, view);
  }
  // 0xA0 begins with the bits 1 and 0, so two single reads show that the highest bit comes first.
  ImgStorage* view = memoryHolding({0xA0});
  std::uint32_t bit = 7;
  EXPECT_EQ(imgReadBit(context, view, &bit), 0);
  EXPECT_EQ(bit, 1u);
  EXPECT_EQ(imgReadBit(context, view, &bit), 0);
  EXPECT_EQ(bit, 0u);
  // A request for 33 bits can't fit the 32-bit result and is refused.
  EXPECT_EQ(imgReadBits(context, view, &bit, 33), IPI_OUT_OF_RANGE);
  imgCloseStorage(context, view);
}

TEST_F(StreamTest, PartialByteBeyondTheDataAtCloseGives8) {
  ImgStorage* view = memoryView(4, "w");
  ASSERT_EQ(imgWriteBits(context, view, 0x01020304, 32), 0);
  // The extra bit is accepted because it only waits in the bit buffer. The block is already full,
  // so the failure appears when the close tries to store the padded byte, and it has to be read
  // from the context.
  ASSERT_EQ(imgWriteBits(context, view, 1, 1), 0);
  imgCloseStorage(context, view);
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  EXPECT_EQ(get(object, "inited"), 0) << "the close ended there";
  EXPECT_EQ(get(object, "size"), 0);
}

TEST_F(StreamTest, FifthByteIntoFourFailsWith8) {
  ImgStorage* view = memoryView(4, "w");
  ASSERT_EQ(imgWriteBits(context, view, 0x01020304, 32), 0);
  // Unlike a lone bit, a complete byte has to be stored at once, so this write itself reports the
  // full block.
  EXPECT_EQ(imgWriteBits(context, view, 0x05, 8), IPI_INSUFFICIENT_SIZE);
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  imgCloseStorage(context, view);
}

TEST_F(ContextTest, BlockTransfersStayInsideTheCapacity) {
  std::vector<std::uint8_t> memory(200, 7);
  // The vector has 200 bytes but "size" declares 100, so a transfer past the declared end fails
  // without touching memory outside the vector. Offset 90 with 10 bytes ends exactly at 100 and
  // passes; 91 would end at 101.
  const ImgAttr pairs[] = {
      {"repository", IPI_CALLER_MEMORY}, {"applicationAddressSpace", address(memory.data())}, {"size", 100}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 3);
  ImgStorage* view = imgOpenStorage(context, object, "r", 0);
  ASSERT_NE(view, nullptr);
  std::uint8_t buffer[10];
  EXPECT_EQ(imgReadBytes(context, view, 90, buffer, 10), 10);
  EXPECT_EQ(imgReadBytes(context, view, 91, buffer, 10), -1);
  EXPECT_EQ(imgWriteBytes(context, view, 95, buffer, 6), -1);
  EXPECT_EQ(imgReadBytes(context, view, -1, buffer, 1), -1);
  imgCloseStorage(context, view);
  ASSERT_EQ(set(object, "size", 0), 0);  // unlimited
  view = imgOpenStorage(context, object, "r", 0);
  // With no limit declared, the caller must stay in bounds: this read ends at byte 200, the last
  // one of the vector.
  EXPECT_EQ(imgReadBytes(context, view, 190, buffer, 10), 10);
  imgCloseStorage(context, view);
}

TEST_F(ContextTest, FileStreamsGoThroughTheBuffer) {
  TempFolder folder;
  const std::string path = folder.file("stream.bin");
  // With compression set, the file ends where the bit stream ends: 601 bytes, not the 2000 that
  // the width would give.
  const ImgAttr pairs[] = {{"xDimension", 2000}, {"compression", 82}, {"fileName", address(path.c_str())}};
  ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 3);
  ImgStorage* writer = imgOpenStorage(context, object, "w", 0);
  ASSERT_NE(writer, nullptr);
  std::string expected;
  // The values stop at 250, so no 0xFF occurs and no stuffed byte disturbs the one-to-one match
  // with the expected text.
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(imgWriteBits(context, writer, i % 251, 8), 0);
    expected += static_cast<char>(i % 251);
  }
  ASSERT_EQ(imgWriteBits(context, writer, 1, 1), 0);
  expected += '\x80';
  imgCloseStorage(context, writer);
  EXPECT_EQ(readFile(path), expected) << "the buffered tail and the partial byte are written";
  EXPECT_EQ(get(object, "size"), 601);

  // A header read with a block transfer, then bits from the byte after it,
  // and a bit past the end of the file gives -1.
  ImgStorage* reader = imgOpenStorage(context, object, "r", 0);
  ASSERT_NE(reader, nullptr);
  std::uint8_t header[598];
  ASSERT_EQ(imgReadBytes(context, reader, 0, header, sizeof header), 598);
  std::uint32_t value = 0;
  ASSERT_EQ(imgReadBits(context, reader, &value, 24), 0);
  // The block read took bytes 0 to 597, so the bits go on at byte 598: 96, 97 and the padded 0x80,
  // together 0x606180. That uses up the 601 bytes, and the next read fails.
  EXPECT_EQ(value, (598u % 251 << 16) | (599u % 251 << 8) | 0x80);
  EXPECT_EQ(imgReadBits(context, reader, &value, 8), IPI_SYSTEM_ERROR);
  imgCloseStorage(context, reader);
}

}  // namespace
