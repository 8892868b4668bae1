// Line accessors over memory and files: boolean packing in both bit orders
// (numpy is the reference), file positions, windows and the request pairs.
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "w32base/testapi.h"

namespace {

using ipi_test::ContextTest;
using ipi_test::readFile;
using ipi_test::runCommand;
using ipi_test::TempFolder;

// Two lower-case digits per byte, high half first, the same form as Python's hex(), so that the
// strings compare directly.
std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// numpy's packing of the bits, most significant first ("big") or least ("little").
std::string numpyPacked(const std::string& bits, const char* order) {
  // The bits are pasted into the command line, so they may hold only the digits 0 and 1. The empty
  // end keeps a newline out of the result.
  return runCommand(std::string("/usr/bin/python3 -c \"import numpy as np; b = np.array([int(c) for c in '") + bits +
                    "'], dtype=np.uint8); print(np.packbits(b, bitorder='" + order + "').tobytes().hex(), end='')\"");
}

// Element j of the line whose bytes start at line: the line begins at bit offset % 8.
void putBit(const ImgAccessor* a, std::uint8_t* line, std::int64_t offset, int j, bool on) {
  // Offset 20 and j = 5 give 20 % 8 + 5 = 9, which is bit 1 of the line's second byte. The masks
  // come from the accessor, so the same code serves both bit orders.
  const int bit = static_cast<int>(offset % 8) + j;
  if (on) {
    line[bit / 8] |= a->setMasks[bit % 8];
  } else {
    // Zeros are written as well as ones, because the line may hold earlier bits.
    line[bit / 8] &= a->clearMasks[bit % 8];
  }
}

bool getBit(const ImgAccessor* a, const std::uint8_t* line, std::int64_t offset, int j) {
  const int bit = static_cast<int>(offset % 8) + j;
  return line[bit / 8] & a->setMasks[bit % 8];
}

// Seventy bits without padding between the lines take 9 bytes, or 18 hex digits. Each bit order
// runs against library memory and a file, and is checked in the stored bytes and through the
// reader.
TEST_F(ContextTest, BooleanLinesPackWithoutGapsAsNumpyDoes) {
  TempFolder folder;
  const int width = 10, height = 7;
  // The fixed seed gives the same bits in every run.
  std::mt19937 random(61);
  std::string bits;
  for (int i = 0; i < width * height; ++i) bits += static_cast<char>('0' + (random() & 1));
  for (std::intptr_t order : {IPI_MSB_FIRST, IPI_LSB_FIRST}) {
    const std::string expected = numpyPacked(bits, order == IPI_MSB_FIRST ? "big" : "little");
    // Catches a Python that is absent or fails before its output is used as the reference.
    ASSERT_EQ(expected.size(), 18u) << "numpy answered: " << expected;
    const std::string path = folder.file("bits" + std::to_string(order));
    for (std::intptr_t repository : {IPI_LIBRARY_MEMORY, IPI_FILE}) {
      SCOPED_TRACE(std::to_string(order) + " " + std::to_string(repository));
      const ImgAttr pairs[] = {{"dataType", IPI_BOOLEAN},  {"xDimension", width},
                               {"yDimension", height},     {"bitOrder", order},
                               {"repository", repository}, {"fileName", address(path.c_str())}};
      ImgObject image = Ipi000c(context, nullptr, nullptr, pairs, 6);
      ImgAccessor* writer = imgOpenAccessor(context, image, "w", 1, nullptr, 0);
      ASSERT_NE(writer, nullptr);
      for (int y = 0; y < height; ++y) {
        const std::int64_t offset = static_cast<std::int64_t>(y) * width;
        std::uint8_t* line = imgLineForWrite(context, writer->dataView, offset);
        ASSERT_NE(line, nullptr);
        for (int x = 0; x < width; ++x) putBit(writer, line, offset, x, bits[offset + x] == '1');
        ASSERT_NE(imgCommitLine(context, writer->dataView, offset), nullptr);
      }
      if (repository == IPI_LIBRARY_MEMORY) {
        EXPECT_EQ(hex(static_cast<const std::uint8_t*>(reinterpret_cast<void*>(get(image, "workSpace"))), 9), expected);
      }
      // Closing a storage view marks the object as inited. Without that flag a library memory view
      // opened afterwards would start from a fresh block of zeros, so the writer is closed before
      // the reader opens.
      imgCloseAccessor(context, writer);
      if (repository == IPI_FILE) {
        const std::string written = readFile(path);
        EXPECT_EQ(hex(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()), expected);
      }
      ImgAccessor* reader = imgOpenAccessor(context, image, "r", 1, nullptr, 0);
      ASSERT_NE(reader, nullptr);
      std::string read;
      for (int y = 0; y < height; ++y) {
        const std::int64_t offset = static_cast<std::int64_t>(y) * width;
        const std::uint8_t* line = imgLineForRead(context, reader->dataView, offset);
        ASSERT_NE(line, nullptr);
        for (int x = 0; x < width; ++x) read += getBit(reader, line, offset, x) ? '1' : '0';
      }
      EXPECT_EQ(read, bits);
      imgCloseAccessor(context, reader);
      ASSERT_EQ(Ipi002(context, image), 0);
    }
  }
}

// Two lines of ten bits meet inside byte 1, so committing the second line must write back the last
// two bits of the first.
TEST_F(ContextTest, CommittedBooleanLineKeepsTheEndOfThePreviousOne) {
  TempFolder folder;
  const std::string path = folder.file("two-lines");
  const ImgAttr pairs[] = {
      {"dataType", IPI_BOOLEAN}, {"xDimension", 10}, {"yDimension", 2}, {"fileName", address(path.c_str())}};
  ImgObject image = Ipi000c(context, nullptr, nullptr, pairs, 4);
  ImgAccessor* writer = imgOpenAccessor(context, image, "w", 1, nullptr, 0);
  ASSERT_NE(writer, nullptr);
  std::uint8_t* line = imgLineForWrite(context, writer->dataView, 0);
  line[0] = 0xFF;
  line[1] = 0xC0;  // ten ones
  ASSERT_NE(imgCommitLine(context, writer->dataView, 0), nullptr);
  line = imgLineForWrite(context, writer->dataView, 10);  // starts at bit 2 of byte 1
  // The new file was opened for writing only, so the view's handle cannot read these bits back;
  // they have to come from what the view kept in memory.
  EXPECT_EQ(line[0], 0xC0);
  ASSERT_NE(imgCommitLine(context, writer->dataView, 10), nullptr);
  imgCloseAccessor(context, writer);
  // Twenty bits round up to three bytes. The explicit length is needed because the literal
  // contains a zero byte.
  EXPECT_EQ(readFile(path), std::string("\xFF\xC0\x00", 3));
}

class FileLinesTest : public ContextTest {
 protected:
  // An 8-bit file image of 16 by 8 whose line y holds the bytes y*16 ... y*16+15.
  void SetUp() override {
    ContextTest::SetUp();
    std::string content;
    for (int i = 0; i < 16 * 8; ++i) content += static_cast<char>(i);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a view opens it.
    std::ofstream(path, std::ios::binary) << content;
    // "inited" makes a writing view open the existing file instead of creating an empty one, and
    // keeps the close from padding it.
    const ImgAttr pairs[] = {{"xDimension", 16}, {"yDimension", 8}, {"fileName", address(path.c_str())}, {"inited", 1}};
    image = Ipi000b(context, nullptr, nullptr, pairs, 4);
  }
  // Must stay declared before path, whose initialiser uses it.
  TempFolder folder;
  std::string path = folder.file("lines.raw");
  ImgObject image = nullptr;
};

TEST_F(FileLinesTest, SequentialReadsCostOneReadEachAndNoSeek) {
  ImgAccessor* reader = imgOpenAccessor(context, image, "r", 1, nullptr, 0);
  ASSERT_NE(reader, nullptr);
  // Reset after the open, so that only the calls made for the lines are counted.
  ZunTestResetCallCounts();
  for (int y = 0; y < 8; ++y) {
    const std::uint8_t* line = imgLineForRead(context, reader->dataView, y * 16);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[0], y * 16);
  }
  EXPECT_EQ(ZunTestCallCount("ReadFile"), 8);
  EXPECT_EQ(ZunTestCallCount("SetFilePointerEx"), 0);
  // Eight lines leave the file position at 128, so going back to byte 32 takes a seek. The value
  // is 2 * 16 + 5.
  EXPECT_EQ(imgLineForRead(context, reader->dataView, 2 * 16)[5], 37) << "out of order: one seek";
  EXPECT_EQ(ZunTestCallCount("SetFilePointerEx"), 1);
  imgCloseAccessor(context, reader);
}

TEST_F(FileLinesTest, WindowsCentreTheLineAskedFor) {
  ImgAccessor* reader = imgOpenAccessor(context, image, "r", 3, nullptr, 0);
  ASSERT_NE(reader, nullptr);
  ImgStorage* view = reader->dataView;
  // The lines of a window lie next to each other, so the neighbours of the centre are 16 bytes
  // away on either side. A failed read gives an empty vector, which fails the comparison instead
  // of reading through null.
  auto window = [&](int y) -> std::vector<int> {
    const std::uint8_t* centre = imgLineForRead(context, view, y * 16);
    if (!centre) return {};
    return {centre[-16], centre[0], centre[16]};
  };
  EXPECT_EQ(window(0), (std::vector<int>{0, 0, 16})) << "a zero line above the first";
  for (int y = 1; y < 7; ++y) EXPECT_EQ(window(y), (std::vector<int>{(y - 1) * 16, y * 16, (y + 1) * 16})) << y;
  EXPECT_EQ(window(7), (std::vector<int>{96, 112, 0})) << "zeros below the last";
  imgCloseAccessor(context, reader);

  reader = imgOpenAccessor(context, image, "r", 3, nullptr, 0);
  view = reader->dataView;
  EXPECT_EQ(window(5), (std::vector<int>{64, 80, 96})) << "out of sequence";
  EXPECT_EQ(window(6), (std::vector<int>{80, 96, 112}));
  EXPECT_EQ(window(2), (std::vector<int>{16, 32, 48}));
  imgCloseAccessor(context, reader);
}

TEST_F(FileLinesTest, WritingAnExistingFileChangesOnlyWhatIsWritten) {
  ImgAccessor* writer = imgOpenAccessor(context, image, "w", 1, nullptr, 0);
  ASSERT_NE(writer, nullptr);
  std::uint8_t* line = imgLineForWrite(context, writer->dataView, 3 * 16);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line[1], 49) << "the stored line is read first";
  line[1] = 0xEE;
  ASSERT_NE(imgCommitLine(context, writer->dataView, 3 * 16), nullptr);
  imgCloseAccessor(context, writer);
  const std::string content = readFile(path);
  ASSERT_EQ(content.size(), 128u) << "an existing file is not padded or cut";
  for (int i = 0; i < 128; ++i) {
    // The cast is needed where char is signed, since 0xEE would otherwise compare as a negative
    // number.
    ASSERT_EQ(static_cast<std::uint8_t>(content[i]), i == 49 ? 0xEE : i) << i;
  }
}

TEST_F(FileLinesTest, ShortFileFailsWithMinusOne) {
  std::ofstream(path, std::ios::binary) << std::string(20, 'x');  // a line and a bit
  ImgAccessor* reader = imgOpenAccessor(context, image, "r", 1, nullptr, 0);
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(imgLineForRead(context, reader->dataView, 0), nullptr);
  EXPECT_EQ(imgLineForRead(context, reader->dataView, 16), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
  imgCloseAccessor(context, reader);
}

TEST_F(ContextTest, ThreeBandViewsOfOneFileKeepEachOthersLines) {
  TempFolder folder;
  const std::string path = folder.file("bands.raw");
  const ImgAttr pairs[] = {
      {"xDimension", 4}, {"yDimension", 2}, {"bDimension", 3}, {"fileName", address(path.c_str())}};
  ImgObject image = Ipi000a(context, nullptr, nullptr, pairs, 4);
  ImgAccessor* bands[3];
  // All three views are open at once. The first creates the file, and the later ones find
  // writingViews above 0 and open it without truncating it.
  for (ImgAccessor*& band : bands) {
    band = imgOpenAccessor(context, image, "w", 1, nullptr, 0);
    ASSERT_NE(band, nullptr);
  }
  for (int b = 0; b < 3; ++b) {
    for (int y = 0; y < 2; ++y) {
      const std::int64_t offset = (b * 2 + y) * 4;
      std::uint8_t* line = imgLineForWrite(context, bands[b]->dataView, offset);
      for (int x = 0; x < 4; ++x) line[x] = static_cast<std::uint8_t>('a' + offset + x);
      ASSERT_NE(imgCommitLine(context, bands[b]->dataView, offset), nullptr);
    }
  }
  // Padding at close starts at the end of the file, not at the end of a view's own lines. The file
  // already has its 24 bytes here, so closing the first band leaves the other two as they are.
  for (ImgAccessor* band : bands) imgCloseAccessor(context, band);
  EXPECT_EQ(readFile(path), "abcdefghijklmnopqrstuvwx");
}

TEST_F(ContextTest, RequestsForMatchPointsAndMasks) {
  const ImgAttr pairs[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 4}, {"yDimension", 2}, {"xMatchPoint", 3}, {"yMatchPoint", 1}};
  ImgObject image = Ipi000b(context, nullptr, nullptr, pairs, 5);
  // The same two requests are used for each open below, so the differences come from the context's
  // states and the image's roi.
  const ImgAttr both[] = {{"matchPointState", 1}, {"roiState", 1}};
  ImgAccessor* a = imgOpenAccessor(context, image, "r", 1, both, 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->matchPointState, 0);
  EXPECT_EQ(a->xMatchPoint, 0) << "the context's state is off";
  EXPECT_EQ(a->maskView, nullptr);
  EXPECT_EQ(a->roiState, 0);
  imgCloseAccessor(context, a);

  // A request takes effect only when the context's state is on too.
  ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
  ASSERT_EQ(Ipi008a(context, "roiState", 1), 0);
  a = imgOpenAccessor(context, image, "r", 1, both, 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->xMatchPoint, 3);
  EXPECT_EQ(a->yMatchPoint, 1);
  // A roi request without a roi object is dropped, and the accessor still opens.
  EXPECT_EQ(a->roiState, 0) << "no roi object";
  imgCloseAccessor(context, a);

  const ImgAttr maskPairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 4}, {"yDimension", 2}};
  ImgObject mask = Ipi000j(context, nullptr, nullptr, maskPairs, 3);
  ASSERT_EQ(set(image, "roi", reinterpret_cast<std::intptr_t>(mask)), 0);
  a = imgOpenAccessor(context, image, "r", 1, both, 2);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->maskView, nullptr);
  EXPECT_EQ(a->maskObject, mask);
  imgCloseAccessor(context, a);

  // One line of mask cannot cover the image's two, so the open fails as a whole instead of going
  // on without a mask.
  ASSERT_EQ(set(mask, "yDimension", 1), 0);
  EXPECT_EQ(imgOpenAccessor(context, image, "r", 1, both, 2), nullptr) << "a mask smaller than its object";
  EXPECT_EQ(Ipi003b(context), IPI_INSUFFICIENT_SIZE);
  // The image still refers to the mask after its deletion, so the stale reference has to be caught
  // when the accessor opens.
  ASSERT_EQ(Ipi002(context, mask), 0);
  EXPECT_EQ(imgOpenAccessor(context, image, "r", 1, both, 2), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_INVALID_INSTANCE) << "a deleted roi object";
}

TEST_F(ContextTest, BooleanObjectWithAnUnknownBitOrderIsRefused) {
  const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY}, {"dataType", IPI_BOOLEAN}, {"bitOrder", 77}};
  ImgObject image = Ipi000b(context, nullptr, nullptr, pairs, 3);
  // Refused at the open, before a line is handed out, because the bit masks of an accessor depend
  // on the order.
  EXPECT_EQ(imgOpenAccessor(context, image, "r", 1, nullptr, 0), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_NON_PERMISSIBLE_OPTION);
}

TEST_F(ContextTest, MemoryLinesStayInsideTheData) {
  // A histogram's data counts X entries only; a y extent cannot lead past them.
  const ImgAttr pairs[] = {{"xDimension", 4}, {"yDimension", 3}};
  ImgObject histogram = Ipi000d(context, nullptr, nullptr, pairs, 2);
  ImgAccessor* a = imgOpenAccessor(context, histogram, "w", 1, nullptr, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(imgLineForWrite(context, a->dataView, 0), nullptr);
  // The data holds 4 entries whatever yDimension says, so offset 4 is the first one past the end,
  // although a 4 by 3 image would have its second line there.
  EXPECT_EQ(imgLineForWrite(context, a->dataView, 4), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
  imgCloseAccessor(context, a);
  ImgObject copy = Ipi000d(context, nullptr, nullptr, pairs, 2);
  // Both objects carry the misleading yDimension of 3, and the failure has to come back as the
  // result of the call.
  EXPECT_EQ(Ipi601(context, histogram, copy), IPI_SYSTEM_ERROR);
}

}  // namespace
