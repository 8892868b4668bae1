// The library's records, blocks and copies come from the layer's process
// heap, so that a test can fail the k-th allocation of a call.
#include <cstring>

#include "kernel.h"
#include "w32base/memory.h"

void* imgHeapAlloc(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }

void imgHeapFree(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

char* imgCopyText(const char* text, bool* failed) {
  *failed = false;
  if (!text || !*text) return nullptr;
  const std::size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(imgHeapAlloc(length + 1));
  if (!copy) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, text, length);
  return copy;
}
