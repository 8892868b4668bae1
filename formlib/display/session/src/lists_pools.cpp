// Intrusive doubly linked lists and pools of fixed-size nodes cut from one
// allocation. A node is on at most one list at a time.
#include <cstring>

#include "session_helpers.h"
#include "window_calls.h"
#include "window_layer.h"

// The node's old links are overwritten unread, so a node that is still on another list must be
// unlinked from it first. On an empty list the node becomes the tail as well as the head.
void MdfListPushFront(MdListHead* list, MdListLinks* node) {
  node->previous = nullptr;
  node->next = list->first;
  if (list->first) {
    list->first->previous = node;
  } else {
    list->last = node;
  }
  list->first = node;
}

MdListLinks* MdfListAppend(MdListHead* list, MdListLinks* node) {
  node->next = nullptr;
  node->previous = list->last;
  if (list->last) {
    list->last->next = node;
  } else {
    list->first = node;
  }
  list->last = node;
  return node;
}

// The list head is touched only where a neighbour is missing, which marks the node as an end of
// this list. A node that is on no list has no neighbours either, so passing one would null both
// ends and lose the whole list.
void MdfListUnlink(MdListHead* list, MdListLinks* node) {
  if (node->previous) {
    node->previous->next = node->next;
  } else {
    list->first = node->next;
  }
  if (node->next) {
    node->next->previous = node->previous;
  } else {
    list->last = node->previous;
  }
  node->next = node->previous = nullptr;
}

MdListLinks* MdfListPopFront(MdListHead* list) {
  MdListLinks* node = list->first;
  if (node) MdfListUnlink(list, node);
  return node;
}

MdListLinks* MdfListPopBack(MdListHead* list) {
  MdListLinks* node = list->last;
  if (node) MdfListUnlink(list, node);
  return node;
}

// Forgets the nodes without touching their links or freeing them.
void MdfListClear(MdListHead* list) { list->first = list->last = nullptr; }

// The caller supplies the block, at least count * size bytes, and each node must start with its
// MdListLinks. With a size of 64, node 2 starts at byte 128. Appending keeps address order, so the
// first take returns the start of the block.
void MdfPoolInit(MdPool* pool, void* block, WORD count, size_t size, const char tag[4]) {
  pool->block = block;
  pool->count = count;
  pool->freeCount = 0;
  MdfListClear(&pool->freeList);
  MdfListClear(&pool->busyList);
  auto* bytes = static_cast<BYTE*>(block);
  for (WORD i = 0; i < count; ++i) {
    auto* node = reinterpret_cast<MdListLinks*>(bytes + i * size);
    std::memcpy(node->tag, tag, 4);
    MdfListAppend(&pool->freeList, node);
    ++pool->freeCount;
  }
}

// Taken nodes go to the front of the busy list, which keeps it newest first; MdfPoolReclaim relies
// on that order. An empty free list gives null, as the pool never grows.
MdListLinks* MdfPoolTake(MdPool* pool) {
  MdListLinks* node = MdfListPopFront(&pool->freeList);
  if (!node) return nullptr;
  MdfListPushFront(&pool->busyList, node);
  --pool->freeCount;
  return node;
}

void MdfPoolGive(MdPool* pool, MdListLinks* node) {
  MdfListUnlink(&pool->busyList, node);
  // Joining the tail means the nodes already free are reused before this one.
  MdfListAppend(&pool->freeList, node);
  ++pool->freeCount;
}

namespace {

// A null key matches any key. The walk runs from newest to oldest, so of several matching entries
// the one taken last is found.
MdPoolEntry* findInList(MdListHead* list, const char* name, const WORD* key) {
  for (MdListLinks* node = list->first; node; node = node->next) {
    auto* entry = reinterpret_cast<MdPoolEntry*>(node);
    if (MdfFormNameMatches(&entry->name, name) && (!key || entry->key == *key)) return entry;
  }
  return nullptr;
}

}  // namespace

MdPoolEntry* MdfPoolFindByName(MdPool* pool, const char* name) { return findInList(&pool->busyList, name, nullptr); }

MdPoolEntry* MdfPoolFindByNameAndKey(MdListHead* list, const char* name, WORD key) {
  return findInList(list, name, &key);
}

LONG MdfPoolGiveByName(MdPool* pool, const char* name, WORD key) {
  MdPoolEntry* entry = MdfPoolFindByNameAndKey(&pool->busyList, name, key);
  if (!entry) return -1;
  MdfPoolGive(pool, &entry->links);
  return 0;
}

// Searches from the oldest busy entry, passing over those with a use count or flag 0x01. If a menu
// cannot be destroyed the search stops and that entry stays busy. The entry returned is already on
// the free list, at its front, so the next MdfPoolTake hands out this one.
MdPoolEntry* MdfPoolReclaim(MdPool* pool) {
  for (MdListLinks* node = pool->busyList.last; node; node = node->previous) {
    auto* entry = reinterpret_cast<MdPoolEntry*>(node);
    if (entry->useCount != 0 || (entry->useFlags & 0x01)) continue;
    if (MdwDestroyMenu(&MdfMenuEntryOf(entry)->record) != 0) return nullptr;
    MdfListUnlink(&pool->busyList, node);
    MdfListPushFront(&pool->freeList, node);
    ++pool->freeCount;
    return entry;
  }
  return nullptr;
}

LONG MdfReleasePibPool(MdPool* pool, int) {
  LONG result = 0;
  if (pool->block && MdwHeapFree(pool->block) != 0) result = -1;
  *pool = MdPool{};
  return result;
}

MdRequestNode* MdfGetNode(WCT* session) {
  MdListLinks* links = MdfPoolTake(&session->nodePool);
  if (!links) return nullptr;
  auto* node = reinterpret_cast<MdRequestNode*>(links);
  // The node is already linked into the busy list here, so just the body is cleared and not the
  // whole node.
  std::memset(reinterpret_cast<BYTE*>(node) + kMdNodeBodyOffset, 0, kMdNodeBodySize);
  return node;
}

void MdfFreeNode(WCT* session, MdRequestNode* node) { MdfPoolGive(&session->nodePool, &node->links); }

namespace {

// The length of a name up to its first blank or NUL, at most limit bytes.
size_t nameLength(const char* name, size_t limit) {
  size_t n = 0;
  while (n < limit && name[n] != '\0' && name[n] != ' ') ++n;
  return n;
}

}  // namespace

bool MdfFormNameMatches(const MdEntryName* entry, const char* name) {
  const char* own = entry->inlineName;
  size_t ownLimit = sizeof entry->inlineName;
  // An empty inline name means the name is held at the address instead, and with no address
  // nothing matches.
  if (own[0] == '\0') {
    if (!entry->address) return false;
    own = entry->address;
    ownLimit = SIZE_MAX;
  }
  // The other side is either NUL-terminated or an 8-byte padded name that
  // may fill all 8 bytes: names are at most 8 characters, so no more than
  // 8 bytes of it are read.
  const size_t a = nameLength(own, ownLimit);
  const size_t b = nameLength(name, sizeof entry->inlineName);
  // The lengths must agree first: "MENU" matches "MENU" padded with blanks, but not "MEN".
  return a == b && std::memcmp(own, name, a) == 0;
}
