// The session half's node pool and trace writers as far as this layer needs
// them until that half lands: the pool takes and gives back nodes, the
// trace writes nothing (the trace file belongs to the session half).
#include <cstring>

#include "session_calls.h"

namespace {

MdListLinks* takeFirst(MdListHead& list) {
  MdListLinks* node = list.first;
  if (!node) return nullptr;
  list.first = node->next;
  if (list.first)
    list.first->previous = nullptr;
  else
    list.last = nullptr;
  node->next = node->previous = nullptr;
  return node;
}

void unlink(MdListHead& list, MdListLinks* node) {
  if (node->previous)
    node->previous->next = node->next;
  else
    list.first = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    list.last = node->previous;
  node->next = node->previous = nullptr;
}

void pushFront(MdListHead& list, MdListLinks* node) {
  node->previous = nullptr;
  node->next = list.first;
  if (list.first)
    list.first->previous = node;
  else
    list.last = node;
  list.first = node;
}

void append(MdListHead& list, MdListLinks* node) {
  node->next = nullptr;
  node->previous = list.last;
  if (list.last)
    list.last->next = node;
  else
    list.first = node;
  list.last = node;
}

}  // namespace

MdRequestNode* MdfGetNode(WCT* session) {
  MdPool& pool = session->nodePool;
  MdListLinks* links = takeFirst(pool.freeList);
  if (!links) return nullptr;
  pushFront(pool.busyList, links);
  --pool.freeCount;
  auto* node = reinterpret_cast<MdRequestNode*>(links);
  std::memset(reinterpret_cast<BYTE*>(node) + kMdNodeBodyOffset, 0, kMdNodeBodySize);
  return node;
}

void MdfFreeNode(WCT* session, MdRequestNode* node) {
  MdPool& pool = session->nodePool;
  unlink(pool.busyList, &node->links);
  append(pool.freeList, &node->links);
  ++pool.freeCount;
}

void MdfTraceMessage(int, HWND, const MdRequestNode*) {}

void MdfTraceJudge(HWND, const DoldCompletion*) {}
