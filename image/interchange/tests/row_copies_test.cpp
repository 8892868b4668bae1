// The interlaced row copies: the pass order out, the way back, boolean rows
// at any bit position, and the data types they take.
#include <numeric>

#include "interchange.h"
#include "interchange_support.h"

namespace ipi_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RowCopyTest : public InterchangeTest {
 protected:
  // An 8-bit image of rows rows of width 3, row r holding r in each byte.
  ImgObject rowsImage(std::int32_t rows) {
    Bytes data;
    for (std::int32_t r = 0; r < rows; ++r) data.insert(data.end(), 3, static_cast<std::uint8_t>(r));
    return imageWith(IPI_GENERIC_IMAGE, 3, rows, 1, IPI_NONNEGATIVE, 8, data);
  }
  // The first byte of each row.
  Bytes rowOrder(ImgObject image) {
    const Bytes data = dataOf(image);
    Bytes order;
    for (std::size_t i = 0; i < data.size(); i += 3) order.push_back(data[i]);
    return order;
  }
};

TEST_F(RowCopyTest, PassOrderOutAndBack) {
  const struct {
    std::int32_t rows;
    Bytes order;
  } cases[] = {
      {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {2, {0, 1}}, {3, {0, 2, 1}}, {1, {0}}, {5, {0, 4, 2, 1, 3}},
  };
  for (const auto& c : cases) {
    ImgObject display = rowsImage(c.rows);
    ImgObject file = plainLike(3, c.rows, 1, IPI_NONNEGATIVE, 8);
    ASSERT_EQ(imgCopySubimageOut(context, display, file), 0);
    EXPECT_EQ(rowOrder(file), c.order) << c.rows;
    ImgObject back = plainLike(3, c.rows, 1, IPI_NONNEGATIVE, 8);
    ASSERT_EQ(imgCopySubimageIn(context, file, back), 0);
    Bytes identity(static_cast<std::size_t>(c.rows));
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(rowOrder(back), identity) << c.rows;
  }
}

TEST_F(RowCopyTest, BooleanRowsMoveBitByBit) {
  // Width 11: every row but the first starts inside a byte (row 1 at bit 3
  // of the second byte), after the bits of the row before it.
  const std::int32_t w = 11, h = 9;
  Bytes samples(static_cast<std::size_t>(w * h));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i * 7 + i / w) % 3 == 0;
  Bytes packed((samples.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < samples.size(); ++i)
    packed[i / 8] |= static_cast<std::uint8_t>(samples[i] << (7 - i % 8));
  ImgObject display = imageWith(IPI_GENERIC_IMAGE, w, h, 1, IPI_BOOLEAN, 1, packed);
  ImgObject file = plainLike(w, h, 1, IPI_BOOLEAN, 1);
  ASSERT_EQ(imgCopySubimageOut(context, display, file), 0);
  const Bytes fileSamples = samplesOf(file);
  const int order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
  for (int k = 0; k < h; ++k) {
    EXPECT_EQ(Bytes(fileSamples.begin() + k * w, fileSamples.begin() + (k + 1) * w),
              Bytes(samples.begin() + order[k] * w, samples.begin() + (order[k] + 1) * w))
        << "file row " << k;
  }
  // Back into a destination of the other bit order.
  ImgObject back = plainLike(w, h, 1, IPI_BOOLEAN, 1);
  ASSERT_EQ(set(back, "bitOrder", IPI_LSB_FIRST), 0);
  ASSERT_EQ(imgCopySubimageIn(context, file, back), 0);
  EXPECT_EQ(samplesOf(back), samples);
}

TEST_F(RowCopyTest, DataTypesMustAgree) {
  ImgObject bits = plainLike(8, 4, 1, IPI_BOOLEAN, 1), bytes = plainLike(8, 4, 1, IPI_NONNEGATIVE, 8);
  EXPECT_EQ(imgCopySubimageOut(context, bits, bytes), IPI_MISMATCH_DATA_TYPE);
  EXPECT_EQ(imgCopySubimageIn(context, bytes, bits), IPI_MISMATCH_DATA_TYPE);
}

}  // namespace
}  // namespace ipi_test
