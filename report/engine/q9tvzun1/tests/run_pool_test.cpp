// The run pool's blocks and limits.
#include <gtest/gtest.h>

#include <cstdint>

#include "script_parser.h"

namespace {

TEST(RunPool, BlocksFillAlignedAndEndAtTheHundredth) {
  ZunFree();
  char* first = static_cast<char*>(ZunAlloc(3));
  ASSERT_NE(first, nullptr);
  char* second = static_cast<char*>(ZunAlloc(1));
  EXPECT_EQ(second, first + 4);  // 4-byte aligned
  EXPECT_EQ(second[0], 0);
  // A request that does not fit the rest of the block starts a new one.
  char* whole = static_cast<char*>(ZunAlloc(65536));
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(whole < first || whole >= first + 65536);
  whole[65535] = 'x';
  EXPECT_EQ(ZunAlloc(65537), nullptr);  // larger than a block
  int blocks = 2;
  while (ZunAlloc(65536)) ++blocks;
  EXPECT_EQ(blocks, 100);
  EXPECT_EQ(ZunFree(), 0);
  EXPECT_NE(ZunAlloc(65536), nullptr);  // a fresh pool after the free
  ZunFree();
}

}  // namespace
