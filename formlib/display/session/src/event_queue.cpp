// The session's event queue, the class of a key typed ahead, the key name
// resolutions and the position record of mouse tracking.
#include "event_queue.h"

#include <cstring>

#include "key_dispatch.h"

namespace {

// The cast holds because links is the first member of MdEventNode, so a list pointer and its node
// share one address.
MdEventNode* nodeOf(MdListLinks* links) { return reinterpret_cast<MdEventNode*>(links); }
WORD word(const BYTE* event, int at) {
  WORD w;
  std::memcpy(&w, event + at, sizeof w);
  return w;
}
void putWord(BYTE* out, int at, WORD w) { std::memcpy(out + at, &w, sizeof w); }
WORD codeOf(const BYTE* event) { return word(event, MD_EV_CODE); }


// Any hold mode other than 1 and 2 keeps nothing, so a flush with mode 0 empties the queue.
bool keptBy(const BYTE* event, int holdMode) {
  const WORD code = codeOf(event);
  switch (holdMode) {
    case 1:
      return code == MD_EVENT_KEY || code == MD_EVENT_DEVICE ||
             ((code == MD_EVENT_SCROLL_LINE || code == MD_EVENT_SCROLL_PAGE) && event[MD_EV_DETAIL] == 1);
    case 2:
      return code == MD_EVENT_MOUSE;
    default:
      return false;
  }
}

// The block goes first, while the node still holds its address.
void drop(MdPool* queue, MdEventNode* node) {
  MdfGiveEventBlock(node->event);
  MdfPoolGive(queue, &node->links);
}

}  // namespace

void MdfGiveEventBlock(BYTE* event) {
  const WORD code = codeOf(event);
  // Other events may hold plain data at these bytes, so only string keys and device data are read
  // as a pointer.
  if (!(code == MD_EVENT_KEY && event[MD_EV_INPUT_KIND] == MD_KEY_STRING) && code != MD_EVENT_DEVICE) return;
  void* block = nullptr;
  std::memcpy(&block, event + MD_EV_STRING, sizeof block);
  if (block) MdwHeapFree(block);
  // With the address cleared, a second call on the same event releases nothing.
  std::memset(event + MD_EV_STRING, 0, sizeof block);
}

// The copy is shallow: on success an owned block passes to the node, on -1 it stays with the
// caller.
int MdfQueueEvent(MdPool* queue, const BYTE* event) {
  MdListLinks* links = MdfPoolTake(queue);
  if (!links) return -1;
  // The queue keeps its events in arrival order: the taken node goes last.
  MdfListUnlink(&queue->busyList, links);
  MdfListAppend(&queue->busyList, links);
  MdEventNode* node = nodeOf(links);
  node->kind = 0;
  std::memcpy(node->event, event, MD_EVENT_SIZE);
  return 0;
}

int MdfNextEvent(MdPool* queue, MdEventNode* out) {
  MdListLinks* first = queue->busyList.first;
  if (!first) return -1;
  // Copied before the node is given back. The links in out are stale afterwards, and an owned
  // block now belongs to out.
  std::memcpy(out, first, sizeof(MdEventNode));
  MdfPoolGive(queue, first);
  return 0;
}

int MdfQueueOrReplaceEvent(MdPool* queue, const BYTE* event) {
  if (MdListLinks* last = queue->busyList.last) {
    MdEventNode* node = nodeOf(last);
    // The word spans bytes 24 and 25, so for mouse events it includes the action: a move can
    // replace a move, but not a press. Only the last event is compared, which keeps the order.
    if (word(node->event, MD_EV_VALUE) == word(event, MD_EV_VALUE)) {
      std::memcpy(node->event, event, MD_EVENT_SIZE);
      return 0;
    }
  }
  return MdfQueueEvent(queue, event);
}

void MdfFlushEvents(MdPool* queue, int holdMode) {
  MdListLinks* l = queue->busyList.first;
  while (l) {
    // Read before drop, which takes the node off this list.
    MdListLinks* next = l->next;
    if (!keptBy(nodeOf(l)->event, holdMode)) drop(queue, nodeOf(l));
    l = next;
  }
}

void MdfFlushAllEvents(WCT* session, MdPool* queue) {
  while (MdListLinks* l = queue->busyList.first) drop(queue, nodeOf(l));
  // The press may have been dropped with the queue, so the release still to come must not be
  // handled alone.
  if (session && (session->mouseHeld & 0x07)) session->mousePress |= 0x02;
}

// Only looks at the first event and leaves it queued for the input step.
int MdfPendingKeyClass(PCT* window) {
  WCT* session = window->session;
  if (!session) return 0;
  const MdListLinks* first = session->pibPools[0].busyList.first;
  if (!first) return 0;
  const BYTE* event = reinterpret_cast<const MdEventNode*>(first)->event;
  if (codeOf(event) != MD_EVENT_KEY) return 0;
  if (event[MD_EV_INPUT_KIND] != MD_KEY_FUNCTION) return 1;
  const WORD function = word(event, MD_EV_KEY);
  // A key that the request names as a user key ends the input with it.
  char userKey[4];
  if (MdfFindUserKey(window, function, MdfEventShift(event), FALSE, userKey)) return 4;
  if (function == 163) return 2;
  // The tables are searched by a byte; without this test 365 would be cut to 109 and match the
  // wrong key.
  if (function > 0xFF) return 0;
  // These two count only when the request's own table lists them.
  if (function == 109 || function == 125) return MdfFindRequestKey(window, BYTE(function)) ? 2 : 0;
  return MdfFindKey(window, BYTE(function)) ? 2 : 0;
}

// The first match wins, and a name without one keeps its bytes 4 and 5.
void MdfResolveKeyCodes(BYTE* names, WORD count, const BYTE* keys, WORD keyCount) {
  for (WORD i = 0; i < count; ++i) {
    BYTE* entry = names + 8 * i;
    if (!entry[0]) break;
    for (WORD k = 0; k < keyCount; ++k) {
      const BYTE* key = keys + 6 * k;
      if (std::memcmp(key, entry, 4) != 0) continue;
      entry[4] = key[4];
      entry[5] = key[5];
      break;
    }
  }
}

// Unlike MdfResolveKeyCodes, this does not stop at a zero name, so count must be exact.
void MdfResolveKeyNames(BYTE* list, WORD count, const BYTE* references, WORD referenceCount) {
  for (WORD i = 0; i < count; ++i) {
    BYTE* entry = list + 8 * i;
    for (WORD k = 0; k < referenceCount; ++k) {
      const BYTE* reference = references + 8 * k;
      if (std::memcmp(reference, entry, 4) != 0) continue;
      std::memcpy(entry + 4, reference + 4, 4);
      break;
    }
  }
}

void MdfBuildPositionRecord(PCT* window, const BYTE* event, BYTE* out) {
  std::memset(out, 0, MD_EVENT_SIZE);
  std::memcpy(out + MD_EV_VALUE, event + MD_EV_VALUE, 2);
  out[MD_EV_DETAIL] = event[MD_EV_DETAIL];
  // Bytes 32 to 45, which take in the modifiers at 44.
  std::memcpy(out + 32, event + 32, 14);
  out[MD_EV_HELD] = window->session ? window->session->mouseHeld : 0;
  putWord(out, MD_EV_WINDOW, window->number);
  const int left = window->cellLeft, top = window->cellTop;
  putWord(out, MD_EV_RECT, WORD(left));
  putWord(out, MD_EV_RECT + 2, WORD(top));
  // Right and bottom are inclusive: left 5 with 10 cells gives 14.
  putWord(out, MD_EV_RECT + 4, WORD(left + window->cellWidthCount - 1));
  putWord(out, MD_EV_RECT + 6, WORD(top + window->cellHeightCount - 1));
}
