// Object ids and each context's table of its live objects: an open-addressing
// table keyed by id, so that a handle of a deleted object, or of another
// context's object, is recognised without touching the record it once named.
#include <atomic>

#include "kernel.h"

namespace {

constexpr std::uint32_t kFirstCapacity = 64;

std::atomic<std::uint32_t> nextId{0};

std::uint32_t homeSlot(std::uint32_t id, std::uint32_t capacity) {
  return (id * 2654435761u) & (capacity - 1);  // Fibonacci hashing; capacity is a power of two
}

void insertInto(ImgObjectRecord** slots, std::uint32_t capacity, ImgObjectRecord* record) {
  std::uint32_t i = homeSlot(record->id, capacity);
  while (slots[i]) i = (i + 1) & (capacity - 1);
  slots[i] = record;
}

bool grow(ImgContext context) {
  const std::uint32_t capacity = context->idCapacity ? context->idCapacity * 2 : kFirstCapacity;
  if (capacity == 0) return false;  // the table cannot double again
  auto* slots = static_cast<ImgObjectRecord**>(imgHeapAlloc(capacity * sizeof(ImgObjectRecord*)));
  if (!slots) return false;
  for (std::uint32_t i = 0; i < context->idCapacity; ++i) {
    if (context->idSlots[i]) insertInto(slots, capacity, context->idSlots[i]);
  }
  imgHeapFree(context->idSlots);
  context->idSlots = slots;
  context->idCapacity = capacity;
  return true;
}

}  // namespace

std::uint32_t imgNextObjectId() {
  std::uint32_t id = nextId.fetch_add(1, std::memory_order_relaxed) + 1;
  while (id == 0) id = nextId.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

bool imgRegisterObject(ImgContext context, ImgObjectRecord* record) {
  // Kept at most half full, so that every probe sequence ends at an empty slot.
  if ((context->idCount + 1) * 2 > context->idCapacity && !grow(context)) return false;
  insertInto(context->idSlots, context->idCapacity, record);
  ++context->idCount;
  return true;
}

ImgObjectRecord* imgLookupObject(ImgContext context, std::uint32_t id) {
  if (id == 0 || context->idCapacity == 0) return nullptr;
  const std::uint32_t mask = context->idCapacity - 1;
  for (std::uint32_t i = homeSlot(id, context->idCapacity); context->idSlots[i]; i = (i + 1) & mask) {
    if (context->idSlots[i]->id == id) return context->idSlots[i];
  }
  return nullptr;
}

void imgUnregisterObject(ImgContext context, std::uint32_t id) {
  if (id == 0 || context->idCapacity == 0) return;
  const std::uint32_t mask = context->idCapacity - 1;
  std::uint32_t hole = homeSlot(id, context->idCapacity);
  while (context->idSlots[hole] && context->idSlots[hole]->id != id) hole = (hole + 1) & mask;
  if (!context->idSlots[hole]) return;
  context->idSlots[hole] = nullptr;
  --context->idCount;
  // Moves back every later record of the run that the hole would cut off from its home slot.
  for (std::uint32_t i = (hole + 1) & mask; context->idSlots[i]; i = (i + 1) & mask) {
    const std::uint32_t home = homeSlot(context->idSlots[i]->id, context->idCapacity);
    const bool reachable = ((i - home) & mask) < ((i - hole) & mask);
    if (!reachable) {
      context->idSlots[hole] = context->idSlots[i];
      context->idSlots[i] = nullptr;
      hole = i;
    }
  }
}

void imgFreeIdTable(ImgContext context) {
  imgHeapFree(context->idSlots);
  context->idSlots = nullptr;
  context->idCapacity = 0;
  context->idCount = 0;
}
