// Work-space blocks: rounding, zero fill, the slot table and its guard.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "test_support.h"

namespace {

using ipi_test::ContextTest;

// Finds the table slot holding a payload, or -1, by comparing addresses 16 bytes past each
// registered block. The tests use it to follow allocations and frees through the context's table,
// and expect the first block in slot 0, so they need a context without blocks.
int slotOf(ImgContext context, const void* payload) {
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) {
    if (context->workSpaceTable[i] && static_cast<const char*>(context->workSpaceTable[i]) + 16 == payload) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST_F(ContextTest, FiveBytesGiveEightZeroedBytes) {
  auto* block = static_cast<std::uint8_t*>(imgAlloc(context, 5));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(slotOf(context, block), 0);
  EXPECT_EQ(std::count(block, block + 8, 0), 8);
  // Overwrites all 8 bytes, not just the 5 requested: the rounded size belongs to the caller.
  std::memset(block, 0xAB, 8);
  auto* next = static_cast<std::uint8_t*>(imgAlloc(context, 0));
  EXPECT_EQ(slotOf(context, next), 1);
  imgFree(context, block);
  imgFree(context, next);
  // The freed pointer is only compared, never read through.
  EXPECT_EQ(slotOf(context, block), -1);
  imgFree(context, nullptr);
}

TEST_F(ContextTest, TheTableHolds16384BlocksAndReusesTheLowestFreeSlot) {
  std::vector<void*> blocks(IPI_WORKSPACE_SLOTS);
  for (void*& block : blocks) {
    block = imgAlloc(context, 4);
    ASSERT_NE(block, nullptr);
  }
  EXPECT_EQ(imgAlloc(context, 4), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
  // With the table full, this leaves 9000 as the only free slot.
  imgFree(context, blocks[9000]);
  blocks[9000] = imgAlloc(context, 4);
  ASSERT_NE(blocks[9000], nullptr);
  EXPECT_EQ(slotOf(context, blocks[9000]), 9000);

  // Free a random half in random order: each allocation then takes the lowest free slot.
  std::vector<int> order(IPI_WORKSPACE_SLOTS);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(60);
  std::shuffle(order.begin(), order.end(), random);
  order.resize(IPI_WORKSPACE_SLOTS / 2);
  for (int i : order) imgFree(context, blocks[i]);
  // Ascending order is the expected refill order whatever the order of the frees: slots freed as
  // 7, 2, 5 come back as 2, 5, 7.
  std::sort(order.begin(), order.end());
  for (int expected : order) {
    void* block = imgAlloc(context, 12);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(slotOf(context, block), expected);
  }
  // The rest stay registered; closing the context frees them (the leak check).
}

TEST_F(ContextTest, DamagedGuardFallsBackToTheTableScan) {
  void* first = imgAlloc(context, 8);
  auto* damaged = static_cast<std::uint8_t*>(imgAlloc(context, 6));  // 8 payload bytes, then the guard
  ASSERT_EQ(slotOf(context, damaged), 1);
  // Payload bytes 0 to 7 stay intact; only the pointer-sized guard behind them is overwritten.
  std::memset(damaged + 8, 0x5A, sizeof(void*));
  imgFree(context, damaged);
  EXPECT_EQ(context->workSpaceTable[1], nullptr);
  // The neighbour must survive, so the scan has to match the exact block.
  EXPECT_NE(context->workSpaceTable[0], nullptr);
  EXPECT_EQ(slotOf(context, imgAlloc(context, 1)), 1);
  imgFree(context, first);
}

TEST_F(ContextTest, SizeWhoseRoundingOverflowsGivesMinusOne) {
  EXPECT_EQ(imgAlloc(context, SIZE_MAX), nullptr);
  EXPECT_EQ(Ipi003b(context), IPI_SYSTEM_ERROR);
  // Rounding up to a multiple of 8 still fits here, giving SIZE_MAX - 15, but adding the 16 bytes
  // before the payload wraps to 0.
  EXPECT_EQ(imgAlloc(context, SIZE_MAX - 20), nullptr);
  EXPECT_EQ(context->workSpaceTable[0], nullptr);
}

}  // namespace
