// Work-space memory: working blocks registered in the context's table of
// 16384 slots, each with a guard word after its payload that names the
// block's start, so that a free finds its slot at once when the guard holds.
#include <cstring>

#include "kernel.h"

namespace {

struct BlockHeader {
  void** slot;       // the table slot that registers the block
  std::size_t size;  // payload plus header
};

constexpr std::size_t kHeader = sizeof(BlockHeader);
constexpr std::size_t kGuard = sizeof(void*);

void* guardOf(const BlockHeader* block) {
  void* guard = nullptr;  // right after the payload, which need not be aligned for it
  std::memcpy(&guard, reinterpret_cast<const char*>(block) + block->size, kGuard);
  return guard;
}

void** findSlot(ImgContext context, const void* block) {
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) {
    if (context->workSpaceTable[i] == block) return &context->workSpaceTable[i];
  }
  return nullptr;
}

}  // namespace

void* imgAlloc(ImgContext context, std::size_t size) {
  void** slot = findSlot(context, nullptr);
  if (!slot || size > SIZE_MAX - 3 - kHeader - kGuard) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  const std::size_t payload = (size + 3) & ~static_cast<std::size_t>(3);
  auto* block = static_cast<BlockHeader*>(imgHeapAlloc(kHeader + payload + kGuard));
  if (!block) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  block->slot = slot;
  block->size = payload + kHeader;
  void* start = block;
  std::memcpy(reinterpret_cast<char*>(block) + block->size, &start, kGuard);
  *slot = block;
  return reinterpret_cast<char*>(block) + kHeader;
}

void imgFree(ImgContext context, void* payload) {
  if (!payload) return;
  auto* block = reinterpret_cast<BlockHeader*>(static_cast<char*>(payload) - kHeader);
  void** slot = guardOf(block) == block ? block->slot : findSlot(context, block);
  if (slot) *slot = nullptr;
  imgHeapFree(block);
}

void imgFreeWorkSpace(ImgContext context) {
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) imgHeapFree(context->workSpaceTable[i]);
  imgHeapFree(context->workSpaceTable);
  context->workSpaceTable = nullptr;
  context->workSpaceSlots = 0;
}
