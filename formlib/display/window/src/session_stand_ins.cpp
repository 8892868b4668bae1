// The session half's lists, node pool and trace writers as far as this
// layer needs them until that half lands: the pool takes and gives back
// nodes, the trace writes nothing (the trace file belongs to that half).
#include <cstring>

#include "session_calls.h"

void MdfListPrepend(MdListHead* list, MdListLinks* node) {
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

MdListLinks* MdfListTakeHead(MdListHead* list) {
  MdListLinks* node = list->first;
  if (node) MdfListUnlink(list, node);
  return node;
}

MdRequestNode* MdfGetNode(WCT* session) {
  MdPool& pool = session->nodePool;
  MdListLinks* links = MdfListTakeHead(&pool.freeList);
  if (!links) return nullptr;
  MdfListPrepend(&pool.busyList, links);
  --pool.freeCount;
  auto* node = reinterpret_cast<MdRequestNode*>(links);
  std::memset(reinterpret_cast<BYTE*>(node) + kMdNodeBodyOffset, 0, kMdNodeBodySize);
  return node;
}

void MdfFreeNode(WCT* session, MdRequestNode* node) {
  MdPool& pool = session->nodePool;
  MdfListUnlink(&pool.busyList, &node->links);
  MdfListAppend(&pool.freeList, &node->links);
  ++pool.freeCount;
}

void MdfTraceMessage(int, HWND, const MdRequestNode*) {}

void MdfTraceJudge(HWND, const DoldCompletion*) {}
