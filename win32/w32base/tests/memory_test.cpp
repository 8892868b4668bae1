// Movable and fixed blocks, the Local family, private heaps and unnamed file
// mappings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "w32base/w32base.h"

namespace {

// Exercises memory calls by their visible contract: handles, sizes, flags, lock counts, contents
// and last errors. Global and Local blocks share one allocator, in which a fixed block's handle is
// its address, while a movable block's handle stays the same as its memory moves and must be
// locked to get a pointer. Private heaps own their blocks and release them when destroyed, and
// unnamed mappings share bytes between views. Many tests set the last error beforehand, so that
// the code they read must come from the call under test.
std::uintptr_t number(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }

TEST(GlobalMemory, FixedBlockHandleIsItsAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 32);
  ASSERT_NE(h, nullptr);
  // Locking a fixed block has nothing to look up and returns the handle itself.
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalSize(h), 32u);
  EXPECT_EQ(GlobalFlags(h), 0u);
  EXPECT_TRUE(GlobalUnlock(h));  // fixed blocks keep no lock count
  const auto* bytes = static_cast<const unsigned char*>(h);
  // GPTR asks for zeroed memory, so the bytes can be checked without writing first.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, MovableBlockCountsLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, nullptr);
  // A movable handle must fit in 32 bits even where pointers are wider.
  EXPECT_LE(number(h), 0xFFFFFFFFu);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, h);
  // A second lock gives the same address and raises the count to 2, so two unlocks are needed.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);

  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // A value no call here would set, so NO_ERROR afterwards proves that GlobalUnlock wrote it.
  // Callers need that to tell the last unlock from a failure, as both return FALSE.
  SetLastError(12345);
  EXPECT_FALSE(GlobalUnlock(h));  // unlocked now: FALSE without an error
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));  // was not locked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// Every call refuses a freed or never-made handle without following it.
TEST(GlobalMemory, StaleAndMadeUpHandlesAreRefused) {
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 8);
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  ASSERT_EQ(GlobalFree(movable), nullptr);
  ASSERT_EQ(GlobalFree(fixed), nullptr);
  int onStack = 0;
  // Two freed handles, a made-up number, and an address that is readable but was never allocated
  // as a block.
  for (HGLOBAL h : {movable, fixed, reinterpret_cast<HGLOBAL>(0x12344), static_cast<HGLOBAL>(&onStack)}) {
    SCOPED_TRACE(number(h));
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE), nullptr);
    // Cleared again because the calls above may have left the same error code.
    SetLastError(0);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalHandle(h), nullptr);
  }
}

TEST(GlobalMemory, ReAllocKeepsContentAndZeroesGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // The flags the system's memory layer always passes: movable and zeroed.
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  const auto* p = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  // A pointer from GlobalLock leads back to its handle, also after the block has grown.
  EXPECT_EQ(GlobalHandle(p), h);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 2, 0), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, LockedBlockMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(h);
  std::memset(p, 'x', 16);
  SetLastError(0);
  // Growing could move the block and leave p dangling, so a locked block without the movable flag
  // is refused.
  EXPECT_EQ(GlobalReAlloc(h, 64, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(h), 16u);         // untouched
  EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);  // shrinking stays in place
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  // The flag permits a move despite the lock. From here p may be stale, so the address is fetched
  // again.
  EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), h);
  const auto* q = static_cast<const char*>(GlobalLock(h));
  // Only 8 bytes are compared, because the shrink to 8 dropped the rest of the original 16.
  EXPECT_EQ(std::string(q, 8), "xxxxxxxx");
  // The first lock is still held and the one that gave q adds the second; the lock in between was
  // undone.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);  // the lock count moves with it
  GlobalFree(h);
}

TEST(GlobalMemory, FixedBlockGrowsOnlyByMoving) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
  std::memcpy(h, "12345678", 8);
  // The handle of a fixed block is its address, so it cannot move unnoticed; without the flag,
  // growth fails and the block stays as it was.
  EXPECT_EQ(GlobalReAlloc(h, 100, 0), nullptr);
  EXPECT_EQ(GlobalSize(h), 8u);
  HGLOBAL moved = GlobalReAlloc(h, 100, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(std::memcmp(moved, "12345678", 8), 0);
  EXPECT_EQ(GlobalSize(moved), 100u);
  // The block may also have grown in place. If it did move, the old address must no longer count
  // as a block.
  if (moved != h) {
    EXPECT_EQ(GlobalSize(h), 0u);
  }
  GlobalFree(moved);
}

TEST(GlobalMemory, ModifyChangesFlagsAndMakesFixedMovable) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  // With GMEM_MODIFY the size of 0 does not discard the block; only its flags change.
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
  EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE);
  EXPECT_EQ(GlobalSize(h), 8u);  // the size is ignored
  GlobalFree(h);

  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 8);
  std::memcpy(fixed, "fixed!!", 8);
  // A movable block needs a handle that is not its address, so the caller must go on with the
  // returned handle.
  HGLOBAL movable = GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  ASSERT_NE(movable, nullptr);
  EXPECT_NE(movable, fixed);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(movable)), "fixed!!");
  // The one lock is the GlobalLock call inside the comparison above.
  EXPECT_EQ(GlobalFlags(movable) & GMEM_LOCKCOUNT, 1u);
  GlobalFree(movable);
}

// A discarded block has a valid handle but no memory, so locking gives null until a reallocation
// provides bytes.
TEST(GlobalMemory, ZeroSizeMovableBlockIsDiscarded) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, GMEM_DISCARDED);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  ASSERT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_NE(GlobalLock(h), nullptr);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);  // discards again; the handle stays
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, GMEM_DISCARDED);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, BadRequestsFailCleanly) {
  struct Case {
    UINT flags;
    SIZE_T bytes;
    DWORD error;
  };
  // The sizes cover two kinds of excess: the largest SIZE_T, where adding any overhead would wrap
  // round, and 2 to the power 40 bytes, which is 1 TiB.
  for (const Case& c :
       {Case{GMEM_MODIFY, 8, ERROR_INVALID_PARAMETER}, Case{0x0001, 8, ERROR_INVALID_PARAMETER},
        Case{GMEM_FIXED, ~SIZE_T{0}, ERROR_NOT_ENOUGH_MEMORY}, Case{GHND, SIZE_T{1} << 40, ERROR_NOT_ENOUGH_MEMORY}}) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(c.flags, c.bytes), nullptr) << c.flags;
    EXPECT_EQ(GetLastError(), c.error) << c.flags;
  }
}

TEST(GlobalMemory, InjectedFailureHitsOneCall) {
  // Arms the second GlobalAlloc from here on: the first and third calls succeed, and only the one
  // between them fails with the given error.
  ZunTestFailCall("GlobalAlloc", 2, ERROR_NOT_ENOUGH_MEMORY);
  HGLOBAL first = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HGLOBAL third = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);
}

TEST(LocalMemory, SharesTheAllocatorWithItsOwnFlagBits) {
  HLOCAL h = LocalAlloc(LHND | LMEM_DISCARDABLE, 10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LocalFlags(h), LMEM_DISCARDABLE);
  void* p = LocalLock(h);
  // The low bits hold the lock count, here 1 beside the discardable flag.
  EXPECT_EQ(LocalFlags(h), LMEM_DISCARDABLE | 1u);
  EXPECT_EQ(LocalHandle(p), h);
  // A Global function accepts the Local handle, which shows that both families look blocks up in
  // the same place.
  EXPECT_EQ(GlobalSize(h), 10u);
  // FALSE here means that the count reached zero, not that the call failed.
  EXPECT_FALSE(LocalUnlock(h));
  EXPECT_EQ(LocalReAlloc(h, 20, LMEM_MOVEABLE), h);
  EXPECT_EQ(LocalSize(h), 20u);
  EXPECT_EQ(LocalFree(h), nullptr);
  EXPECT_EQ(LocalFlags(h), LMEM_INVALID_HANDLE);
  EXPECT_EQ(LocalAlloc(LMEM_MODIFY, 4), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

#if defined(__SANITIZE_ADDRESS__)
// Blocks are plain heap memory of the exact size, so overruns and use of a
// block after it moved are caught.
TEST(GlobalMemoryDeathTest, OverrunsAndStalePointersAreCaught) {
  // The statement runs in a child process, so the abort does not end the test program. Index 16 is
  // the first byte past a 16-byte block, and volatile keeps the write from being optimised away.
  EXPECT_DEATH(
      {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        static_cast<volatile char*>(GlobalLock(h))[16] = 1;
      },
      "heap-buffer-overflow");
  // Growing from 16 to 4096 bytes moves the block, so the pointer taken before refers to freed
  // memory.
  EXPECT_DEATH(
      {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        volatile char* old = static_cast<char*>(GlobalLock(h));
        GlobalUnlock(h);
        GlobalReAlloc(h, 4096, GMEM_MOVEABLE);
        old[0] = 1;
      },
      "heap-use-after-free");
}
#endif

TEST(Heaps, BlocksBelongToTheirHeap) {
  // A maximum of 0 makes the heap growable.
  HANDLE a = HeapCreate(0, 0, 0);
  HANDLE b = HeapCreate(0, 0, 0);
  ASSERT_NE(a, nullptr);
  auto* p = static_cast<unsigned char*>(HeapAlloc(a, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(HeapSize(a, 0, p), 64u);
  SetLastError(0);
  EXPECT_FALSE(HeapFree(b, 0, p));  // not b's
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // HeapSize reports failure as the largest SIZE_T, since 0 is a possible block size.
  EXPECT_EQ(HeapSize(b, 0, p), static_cast<SIZE_T>(-1));
  std::memcpy(p, "kept", 4);
  auto* q = static_cast<unsigned char*>(HeapReAlloc(a, HEAP_ZERO_MEMORY, p, 200));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "kept", 4), 0);
  // The last byte of the grown part: the zero flag also covers what a reallocation adds.
  EXPECT_EQ(q[199], 0);
  // Growth in place is refused and q stays valid, which the next call relies on; shrinking in
  // place keeps the address.
  EXPECT_EQ(HeapReAlloc(a, HEAP_REALLOC_IN_PLACE_ONLY, q, 400), nullptr);
  EXPECT_EQ(HeapReAlloc(a, HEAP_REALLOC_IN_PLACE_ONLY, q, 100), q);
  EXPECT_TRUE(HeapFree(a, 0, q));
  EXPECT_TRUE(HeapFree(a, 0, nullptr));
  EXPECT_TRUE(HeapDestroy(a));
  EXPECT_TRUE(HeapDestroy(b));
}

// HeapDestroy frees what is still in the heap (the leak checker of the
// sanitizer build would report these blocks otherwise).
TEST(Heaps, DestroyFreesEveryBlockAndTheHandle) {
  HANDLE heap = HeapCreate(0, 4096, 0);
  void* blocks[10];
  for (void*& block : blocks) block = HeapAlloc(heap, 0, 1000);
  ASSERT_TRUE(HeapDestroy(heap));
  SetLastError(0);
  // The heap handle is stale now, and later calls must refuse it rather than follow it.
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapFree(heap, 0, blocks[0]));
  EXPECT_FALSE(HeapDestroy(heap));
}

TEST(Heaps, FixedSizeHeapStopsAtItsMaximum) {
  HANDLE heap = HeapCreate(0, 0, 1000);
  void* a = HeapAlloc(heap, 0, 600);
  ASSERT_NE(a, nullptr);
  // 600 + 600 would exceed the maximum of 1000. After the first block is freed its share is
  // available again, so 900 fits.
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(HeapFree(heap, 0, a));
  EXPECT_NE(HeapAlloc(heap, 0, 900), nullptr);
  // An initial size above the maximum is refused.
  EXPECT_EQ(HeapCreate(0, 2000, 1000), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heaps, ProcessHeapStays) {
  HANDLE heap = GetProcessHeap();
  EXPECT_EQ(GetProcessHeap(), heap);
  void* p = HeapAlloc(heap, 0, 10);
  // The process heap cannot be destroyed, and the refusal must leave its blocks intact.
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST(UnnamedMapping, ViewsShareTheBytes) {
  // INVALID_HANDLE_VALUE asks for a mapping backed by memory instead of a file, so the size must
  // be given: 131072 bytes.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128 * 1024, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* first = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // View offsets must be multiples of 65536. This view starts at that offset, so its first byte is
  // first[65536].
  auto* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 100));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(CloseHandle(mapping));  // views keep it alive
  std::strcpy(first + 65536, "shared");
  EXPECT_STREQ(second, "shared");
  EXPECT_TRUE(FlushViewOfFile(first + 10, 10));
  EXPECT_TRUE(UnmapViewOfFile(first));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_FALSE(UnmapViewOfFile(second));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(UnnamedMapping, BadViewsAreRefused) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  ASSERT_NE(mapping, nullptr);
  struct Case {
    DWORD access;
    DWORD offset;
    SIZE_T bytes;
    DWORD error;
  };
  // Against a read-only mapping of 4096 bytes: write access, an offset off the 65536 grid, an
  // aligned offset beyond the end, a length beyond the end, and no access at all.
  for (const Case& c : {Case{FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED}, Case{FILE_MAP_READ, 4096, 0, 1132},
                        Case{FILE_MAP_READ, 65536, 0, ERROR_ACCESS_DENIED},
                        Case{FILE_MAP_READ, 0, 8192, ERROR_ACCESS_DENIED}, Case{0, 0, 0, ERROR_INVALID_PARAMETER}}) {
    SetLastError(0);
    EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.bytes), nullptr) << c.access << " " << c.offset;
    EXPECT_EQ(GetLastError(), c.error) << c.access << " " << c.offset;
  }
  EXPECT_TRUE(CloseHandle(mapping));
  // Without a file there is nothing to take the size from, so 0 is refused.
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
