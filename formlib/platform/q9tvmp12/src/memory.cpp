// Memory of the print engine: movable global blocks with a retry while
// memory is short, blocks cut into sub-areas, blocks of a module context's
// private heap, and byte-area helpers.
#include <cstring>

#include "exapi_internal.h"
#include "platform_state.h"
#include "system_text.h"

namespace mp12 {
namespace {

constexpr UINT kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr int kAttempts = 61;
constexpr DWORD kRetryPauseMs = 500;

// Up to 61 attempts, each under lock 1, sleeping 500 ms outside the lock
// after every failed one; any failure is retried.
template <typename Call>
HGLOBAL allocateWithRetry(LPDWORD errorWord, Call call) {
  for (int made = 1;; ++made) {
    HGLOBAL block;
    {
      Lock1 lock;
      *errorWord = 0;
      block = call();
      if (!block) *errorWord = GetLastError();
    }
    if (block) return block;
    Sleep(kRetryPauseMs);
    if (made == kAttempts) return nullptr;
  }
}

DWORD roundUpTo4(DWORD size) { return (size + 3u) & ~3u; }

// Rounds the sizes in place and gives their sum; 0xFFFFFFFF when the sum
// does not fit in 32 bits.
DWORD roundSizes(ExMpSubArea* list) {
  unsigned long long total = 0;
  for (ExMpSubArea* a = list; a->size != EXMP_SUBAREA_END; ++a) {
    a->size = roundUpTo4(a->size);
    total += a->size;
  }
  return total > 0xFFFFFFFEull ? EXMP_SUBAREA_END : static_cast<DWORD>(total);
}

void cutIntoSubAreas(ExMpSubArea* list, BYTE* block) {
  for (ExMpSubArea* a = list; a->size != EXMP_SUBAREA_END; ++a) {
    a->address = a->size == 0 ? nullptr : block;
    block += a->size;
  }
}

}  // namespace
}  // namespace mp12

ZUN_EXPORT HGLOBAL ExMpMemAlloc(DWORD size, LPDWORD errorWord) {
  return mp12::allocateWithRetry(errorWord, [&] { return GlobalAlloc(mp12::kMovableZeroed, size); });
}

// The flags argument is not used: the block stays movable and zero-filled.
ZUN_EXPORT HGLOBAL ExMpMemReAlloc(HGLOBAL handle, DWORD size, DWORD /*flags*/, LPDWORD errorWord) {
  return mp12::allocateWithRetry(errorWord, [&] { return GlobalReAlloc(handle, size, mp12::kMovableZeroed); });
}

ZUN_EXPORT void ExMpMemFree(HGLOBAL handle) {
  mp12::Lock1 lock;
  GlobalFree(handle);
}

ZUN_EXPORT void* ExMpMemLock(HGLOBAL handle, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  void* address = GlobalLock(handle);
  if (!address) *errorWord = GetLastError();
  return address;
}

ZUN_EXPORT void ExMpMemUnlock(HGLOBAL handle) {
  mp12::Lock1 lock;
  GlobalUnlock(handle);
}

ZUN_EXPORT HGLOBAL ExMpMemSpget(ExMpSubArea* list, LPDWORD errorWord) {
  *errorWord = 0;
  const DWORD total = mp12::roundSizes(list);
  if (total == EXMP_SUBAREA_END) {
    *errorWord = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  HGLOBAL handle = ExMpMemAlloc(total, errorWord);
  if (!handle) return nullptr;
  auto* block = static_cast<BYTE*>(ExMpMemLock(handle, errorWord));
  if (!block) {
    ExMpMemFree(handle);
    return nullptr;
  }
  mp12::cutIntoSubAreas(list, block);
  return handle;
}

ZUN_EXPORT void ExMpMemSpdel(HGLOBAL handle) {
  ExMpMemUnlock(handle);
  ExMpMemFree(handle);
}

ZUN_EXPORT void* ExMpMemHpAlloc(EXMPTBL* context, DWORD size, LPDWORD errorWord) {
  *errorWord = 0;
  return ExApi_HeapAlloc(context->privateHeap, HEAP_ZERO_MEMORY, size, errorWord);
}

ZUN_EXPORT BOOL ExMpMemHpFree(EXMPTBL* context, void* block) {
  DWORD ignored = 0;
  return ExApi_HeapFree(context->privateHeap, 0, block, &ignored);
}

ZUN_EXPORT void* ExMpMemHpReAlloc(EXMPTBL* context, void* block, DWORD size, DWORD /*unused*/, LPDWORD errorWord) {
  return ExApi_HeapReAlloc(context->privateHeap, HEAP_ZERO_MEMORY, block, size, errorWord);
}

// Private-heap blocks need no locking: handle and address are the same.
ZUN_EXPORT void* ExMpMemHpLock(EXMPTBL* /*context*/, void* block, LPDWORD /*errorWord*/) { return block; }
ZUN_EXPORT void ExMpMemHpUnlock(EXMPTBL* /*context*/, void* /*block*/) {}

ZUN_EXPORT void* ExMpMemHpSpget(EXMPTBL* context, ExMpSubArea* list, LPDWORD errorWord) {
  *errorWord = 0;
  const DWORD total = mp12::roundSizes(list);
  if (total == EXMP_SUBAREA_END) {
    *errorWord = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  void* handle = ExMpMemHpAlloc(context, total, errorWord);
  if (!handle) return nullptr;
  auto* block = static_cast<BYTE*>(ExMpMemHpLock(context, handle, errorWord));
  if (!block) {
    ExMpMemHpFree(context, handle);
    return nullptr;
  }
  mp12::cutIntoSubAreas(list, block);
  return handle;
}

ZUN_EXPORT void ExMpMemHpSpdel(EXMPTBL* context, void* block) {
  ExMpMemHpUnlock(context, block);
  ExMpMemHpFree(context, block);
}

ZUN_EXPORT void ExMpMemNulClear(void* area, DWORD count) { std::memset(area, 0, count); }

ZUN_EXPORT void ExMpMemSet(void* area, BYTE value, DWORD count) { std::memset(area, value, count); }

// Whole copies of the pattern's first character; the rest, shorter than a
// character, is zero. An empty pattern counts as its one-byte terminator.
ZUN_EXPORT void ExMpMemFill(void* area, LPCSTR pattern, DWORD count) {
  const auto* first = reinterpret_cast<const BYTE*>(pattern);
  const DWORD patternBytes = static_cast<DWORD>(std::strlen(pattern)) + 1;
  const DWORD length = *first == 0 ? 1 : mp12::systemCharLength(first, patternBytes - 1);
  auto* out = static_cast<BYTE*>(area);
  DWORD done = 0;
  for (; done + length <= count; done += length) std::memcpy(out + done, first, length);
  std::memset(out + done, 0, count - done);
}

// Replaces every occurrence of search in the first count bytes, comparing at
// each character start. The result is built in the context's 8,192-byte
// work area; an empty search text changes nothing, and a text that would not
// fit in the work area is left as it was.
ZUN_EXPORT DWORD ExMpMemChange(EXMPTBL* context, void* area, LPCSTR search, LPCSTR replacement, DWORD count) {
  const DWORD searchLength = static_cast<DWORD>(std::strlen(search));
  const DWORD replacementLength = static_cast<DWORD>(std::strlen(replacement));
  if (searchLength == 0) return count;
  char* work = context->byteReplacementArea;
  const DWORD capacity = context->workAreaSize < sizeof context->byteReplacementArea
                             ? context->workAreaSize
                             : static_cast<DWORD>(sizeof context->byteReplacementArea);
  std::memset(work, 0, capacity);
  auto* text = static_cast<BYTE*>(area);
  DWORD built = 0;
  auto append = [&](const void* bytes, DWORD n) {
    if (built + n > capacity) return false;
    std::memcpy(work + built, bytes, n);
    built += n;
    return true;
  };
  DWORD copiedUpTo = 0;
  DWORD at = 0;
  while (count - at >= searchLength) {
    if (std::memcmp(text + at, search, searchLength) == 0) {
      if (!append(text + copiedUpTo, at - copiedUpTo) || !append(replacement, replacementLength)) return count;
      at += searchLength;
      copiedUpTo = at;
    } else {
      at += mp12::systemCharLength(text + at, count - at);
    }
  }
  if (!append(text + copiedUpTo, count - copiedUpTo)) return count;
  std::memcpy(text, work, built);
  return built;
}

// A zero byte where a character starts becomes a space; the second byte of
// a double-byte character is never looked at.
ZUN_EXPORT void ExMpMemChangeNull(EXMPTBL* /*context*/, void* area, DWORD count) {
  auto* text = static_cast<BYTE*>(area);
  for (DWORD at = 0; at < count;) {
    const DWORD length = mp12::systemCharLength(text + at, count - at);
    if (length == 1 && text[at] == 0) text[at] = ' ';
    at += length;
  }
}
