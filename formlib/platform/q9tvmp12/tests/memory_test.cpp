// Movable blocks with their retry while memory is short, sub-area lists,
// private heaps of a module context, and the byte-area helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace {

constexpr DWORD kTooLarge = 0x80000000u;  // more than the layer ever hands out

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    ZunTestSetSleepScale(0);
    context_ = ExMpModOpen(&error_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    ZunTestClearFailures();
    ZunTestSetSleepScale(1);
    ExMpModClose(context_);
  }
  EXMPTBL* context_ = nullptr;
  DWORD error_ = 0;
};

// Sizes are rounded up to 4 in place; sub-areas follow one another in list
// order; a size of 0 gets address 0; the block is zero-filled.
TEST_F(Memory, SubAreaLayouts) {
  struct Case {
    std::vector<DWORD> sizes;
    std::vector<DWORD> rounded;
    std::vector<int> offsets;  // -1: address 0
  };
  const Case cases[] = {
      {{5, 0, 3}, {8, 0, 4}, {0, -1, 8}},
      {{4, 4, 1, 2}, {4, 4, 4, 4}, {0, 4, 8, 12}},
      {{0, 9}, {0, 12}, {-1, 0}},
      {{8192, 7}, {8192, 8}, {0, 8192}},
  };
  for (bool privateHeap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.sizes.size()) + (privateHeap ? " private heap" : " global"));
      std::vector<ExMpSubArea> list;
      for (DWORD size : c.sizes) list.push_back({reinterpret_cast<void*>(1), size});
      list.push_back({reinterpret_cast<void*>(0x5A5A), EXMP_SUBAREA_END});
      void* block = nullptr;
      HGLOBAL handle = nullptr;
      if (privateHeap) {
        block = ExMpMemHpSpget(context_, list.data(), &error_);
        ASSERT_NE(block, nullptr);
      } else {
        handle = ExMpMemSpget(list.data(), &error_);
        ASSERT_NE(handle, nullptr);
        block = GlobalLock(handle);
        GlobalUnlock(handle);
      }
      EXPECT_EQ(error_, 0u);
      DWORD total = 0;
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        EXPECT_EQ(list[i].size, c.rounded[i]) << i;
        if (c.offsets[i] < 0)
          EXPECT_EQ(list[i].address, nullptr) << i;
        else
          EXPECT_EQ(list[i].address, static_cast<BYTE*>(block) + c.offsets[i]) << i;
        total += c.rounded[i];
      }
      EXPECT_EQ(list.back().address, reinterpret_cast<void*>(0x5A5A));
      const std::vector<BYTE> zeros(total, 0);
      EXPECT_EQ(std::memcmp(block, zeros.data(), total), 0);
      if (privateHeap) {
        EXPECT_EQ(HeapSize(context_->privateHeap, 0, block), total);
        ExMpMemHpSpdel(context_, block);
      } else {
        EXPECT_EQ(GlobalSize(handle), total);
        ExMpMemSpdel(handle);
      }
    }
  }
}

// An allocation that cannot succeed is made 61 times; the 62nd call of
// GlobalAlloc is the caller's own.
TEST_F(Memory, AllocationMakesSixtyOneAttempts) {
  ZunTestFailCall("GlobalAlloc", 62, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ExMpMemAlloc(kTooLarge, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Any failure is retried, whatever its error; the first success ends it.
TEST_F(Memory, FailedAttemptsAreRetriedUntilOneSucceeds) {
  ZunTestFailCall("GlobalAlloc", 1, ERROR_ACCESS_DENIED);
  HGLOBAL handle = ExMpMemAlloc(32, &error_);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(error_, 0u);
  EXPECT_EQ(GlobalFlags(handle) & GMEM_DISCARDED, 0u);
  ZunTestFailCall("GlobalReAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  auto* bytes = static_cast<BYTE*>(ExMpMemLock(handle, &error_));
  std::memset(bytes, 0xAB, 32);
  ExMpMemUnlock(handle);
  handle = ExMpMemReAlloc(handle, 64, 0, &error_);
  ASSERT_NE(handle, nullptr);
  bytes = static_cast<BYTE*>(ExMpMemLock(handle, &error_));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[31], 0xAB);
  EXPECT_EQ(bytes[32], 0);  // the new part is zero-filled
  EXPECT_EQ(bytes[63], 0);
  ExMpMemUnlock(handle);
  ExMpMemFree(handle);
}

// The 61 retries sleep 500 ms each, through the layer's sleep.
TEST_F(Memory, RetriesSleepHalfASecondEach) {
  ZunTestSetSleepScale(0.002);  // 500 ms become 1 ms
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ExMpMemAlloc(kTooLarge, &error_), nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(61));
}

TEST_F(Memory, SubAreasThatCannotBeHadLeaveTheListUntouched) {
  ExMpSubArea list[] = {{reinterpret_cast<void*>(1), kTooLarge}, {nullptr, EXMP_SUBAREA_END}};
  EXPECT_EQ(ExMpMemSpget(list, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(list[0].address, reinterpret_cast<void*>(1));
  // Sizes whose sum passes 32 bits are refused rather than wrapped around.
  ExMpSubArea wrapping[] = {
      {reinterpret_cast<void*>(1), 0xFFFFFFF0u}, {reinterpret_cast<void*>(2), 0x20}, {nullptr, EXMP_SUBAREA_END}};
  EXPECT_EQ(ExMpMemSpget(wrapping, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(ExMpMemHpSpget(context_, wrapping, &error_), nullptr);
  EXPECT_EQ(wrapping[0].address, reinterpret_cast<void*>(1));
  EXPECT_EQ(wrapping[1].address, reinterpret_cast<void*>(2));
}

TEST_F(Memory, LockOfABadHandleReportsTheError) {
  EXPECT_EQ(ExMpMemLock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x44440004)), &error_), nullptr);
  EXPECT_NE(error_, 0u);
}

// Private-heap blocks are zero-filled, their handle is their address, and
// the context's close takes whatever is left with the heap.
TEST_F(Memory, PrivateHeapBlocks) {
  auto* block = static_cast<BYTE*>(ExMpMemHpAlloc(context_, 40, &error_));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[39], 0);
  EXPECT_EQ(ExMpMemHpLock(context_, block, &error_), block);
  ExMpMemHpUnlock(context_, block);
  block[0] = 7;
  block = static_cast<BYTE*>(ExMpMemHpReAlloc(context_, block, 80, 0, &error_));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[79], 0);
  EXPECT_TRUE(ExMpMemHpFree(context_, block));
  EXPECT_NE(ExMpMemHpAlloc(context_, 100, &error_), nullptr);  // left for the close
  // The heap wrapper repeats an allocation that failed for lack of memory.
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_NE(ExMpMemHpAlloc(context_, 8, &error_), nullptr);
  EXPECT_EQ(ExMpMemHpAlloc(context_, kTooLarge, &error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(ByteAreas, FillWithTheFirstCharacter) {
  struct Case {
    std::string pattern;
    DWORD count;
    std::string expected;
  };
  const Case cases[] = {
      {"\x81\x40", 7, std::string("\x81\x40\x81\x40\x81\x40\0", 7)},
      {"AB", 3, "AAA"},
      {"", 4, std::string(4, '\0')},
      {"\x82\xA0x", 1, std::string(1, '\0')},
      {"\xFF\x23\xFF\x30", 9, std::string("\xFF\x23\xFF\x30\xFF\x23\xFF\x30\0", 9)},
  };
  for (const Case& c : cases) {
    std::string area(c.count, '?');
    ExMpMemFill(area.data(), c.pattern.c_str(), c.count);
    EXPECT_EQ(area, c.expected) << c.pattern;
  }
  std::string area = "abcdef";
  ExMpMemSet(area.data(), '*', 3);
  EXPECT_EQ(area, "***def");
  ExMpMemNulClear(area.data() + 3, 2);
  EXPECT_EQ(area, std::string("***\0\0f", 6));
}

class ByteChanges : public Memory {};

TEST_F(ByteChanges, ReplacesAtCharacterStarts) {
  struct Case {
    std::string text;
    std::string search;
    std::string replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"a-b-c", "-", "--", "a--b--c"},
      {"a--b", "--", "", "ab"},
      {"xyz", "q", "Q", "xyz"},
      // 0x83 0x5C is one character: its second byte is no backslash.
      {"\x83\x5C\\", "\\", "/", "\x83\x5C/"},
      {"\x81\x40\x81\x40", "\x40", "!", "\x81\x40\x81\x40"},
      {"ab", "abc", "x", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string area = c.text + std::string(16, '#');
    const DWORD length = ExMpMemChange(context_, area.data(), c.search.c_str(), c.replacement.c_str(),
                                       static_cast<DWORD>(c.text.size()));
    EXPECT_EQ(length, c.expected.size());
    EXPECT_EQ(area.substr(0, length), c.expected);
  }
}

// An empty search text is nothing to change; a result that would not fit
// in the 8,192-byte work area leaves the text as it was.
TEST_F(ByteChanges, EmptySearchAndOversizedResultsChangeNothing) {
  std::string area = "a-b";
  EXPECT_EQ(ExMpMemChange(context_, area.data(), "", "x", 3), 3u);
  EXPECT_EQ(area, "a-b");
  std::string dashes(5000, '-');
  std::string big = dashes + std::string(5000, '#');
  EXPECT_EQ(ExMpMemChange(context_, big.data(), "-", "--", 5000), 5000u);
  EXPECT_EQ(big.substr(0, 5000), dashes);
  std::string longText(9000, 'z');
  EXPECT_EQ(ExMpMemChange(context_, longText.data(), "-", "+", 9000), 9000u);
  EXPECT_EQ(longText, std::string(9000, 'z'));
  std::string exact(8192, '-');
  EXPECT_EQ(ExMpMemChange(context_, exact.data(), "-", "+", 8192), 8192u);
  EXPECT_EQ(exact, std::string(8192, '+'));
}

TEST_F(ByteChanges, ZeroBytesBecomeSpacesWhereACharacterStarts) {
  std::string area(
      "\x82\x00\x00"
      "A\x00",
      5);
  ExMpMemChangeNull(context_, area.data(), 5);
  EXPECT_EQ(area, std::string("\x82\x00 A ", 5));
}

}  // namespace
