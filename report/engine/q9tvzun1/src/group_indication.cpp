// Group indication. The queue holds the grouped items of the detail
// partitions in level order; before a detail line is written each item
// whose value repeats the line above is blanked (or shows its substitute
// text), unless an item of a lower level changed, and after the line its
// value goes back.
#include "group_indication.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "filelayer/file_layer.h"
#include "input_records.h"
#include "item_attributes.h"

namespace {

constexpr DWORD kOpenFlags = 8;
constexpr DWORD kReadFlags = 10;
constexpr DWORD kCloseReadOnly = 0x1000000;
constexpr int kValueRoom = 64;

// A null ppLast marks a queue that GrpSupQueInit has not set up yet, so a zeroed queue can be used
// directly.
void ensureInit(GrpSupQueue* q) {
  if (!q->ppLast) GrpSupQueInit(q);
}

// Blanks the field; a substitute text, cut to the field, stands right-aligned
// in numeric items and left-aligned in others.
void suppress(MedItem* item) {
  // The whole field is blanked first, so no digits of the value remain beside a shorter text. With
  // a field of 6 and a text of 2, a numeric item gets the text at offset 4, others at offset 0.
  const size_t n = item->wLength;
  std::memset(item->pData, ' ', n);
  const char* text = item->pSubstitute;
  if (!text || !*text) return;
  const size_t len = std::min(std::strlen(text), n);
  std::memcpy(item->pData + (ZunIsNumeric(item) ? n - len : 0), text, len);
}

// pWork holds the value of the line before; the full field width is compared, padding included.
bool differs(const MedItem* item) { return std::memcmp(item->pData, item->pWork, item->wLength) != 0; }

// Returns 0 when the failed read maps to no message, which the caller takes as an item without an
// entry; otherwise -1 once the message is out.
int readFailure(PrScriptHandle script, const char* scriptPath) {
  const int msg = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_KEY, 0);
  if (msg == 0) return 0;
  zunerr(msg, ZUN_MSG_ERROR, scriptPath);
  return -1;
}

}  // namespace

// ppLast is the address of the link that the next append fills. In an empty queue that is pFirst
// itself, so appending needs no case of its own.
void GrpSupQueInit(GrpSupQueue* q) {
  q->iCount = 0;
  q->pFirst = nullptr;
  q->ppLast = &q->pFirst;
}

int GrpSupQueAdd(GrpSupQueue* q, GrpSupElement* e) {
  ensureInit(q);
  e->pNext = nullptr;
  // ppPrev points at the link leading to this element, not at the element before it, so the first
  // element unlinks like any other.
  e->ppPrev = q->ppLast;
  *q->ppLast = e;
  q->ppLast = &e->pNext;
  return ++q->iCount;
}

// The element must already be in the queue. ppLast stays valid because the added one is never the
// last.
int GrpSupQueAddBef(GrpSupQueue* q, GrpSupElement* e, GrpSupElement* added) {
  ensureInit(q);
  added->pNext = e;
  added->ppPrev = e->ppPrev;
  *e->ppPrev = added;
  e->ppPrev = &added->pNext;
  return ++q->iCount;
}

// Unlinks and frees the element: read its pNext before the call if the walk goes on. When the last
// one goes, ppLast must step back or the next append would write into freed memory.
int GrpSupQueDel(GrpSupQueue* q, GrpSupElement* e) {
  *e->ppPrev = e->pNext;
  if (e->pNext)
    e->pNext->ppPrev = e->ppPrev;
  else
    q->ppLast = e->ppPrev;
  Pvfrfree(e);
  return --q->iCount;
}

void GrpSupQueAllDel(GrpSupQueue* q) {
  ensureInit(q);
  while (q->pFirst) GrpSupQueDel(q, q->pFirst);
  GrpSupQueInit(q);
}

GrpSupElement* GrpSupQueTop(GrpSupQueue* q) { return q->pFirst; }
GrpSupElement* GrpSupQueNext(GrpSupElement* e) { return e->pNext; }

GrpSupElement* GrpSupQueSearchMed(GrpSupQueue* q, const MedItem* item) {
  for (GrpSupElement* e = q->pFirst; e; e = e->pNext)
    if (e->pItem == item) return e;
  return nullptr;
}

// Finds the insertion point that keeps levels ascending. With 1, 2, 2, 3 queued, a new 2 goes
// before the 3, so equal levels keep their order of arrival.
GrpSupElement* GrpSupQueSearchLv(GrpSupQueue* q, DWORD level) {
  for (GrpSupElement* e = q->pFirst; e; e = e->pNext)
    if (e->dwLevel > level) return e;
  return nullptr;
}

GrpSupElement* GrpSupQueGetBuf() {
  auto* e = static_cast<GrpSupElement*>(Pvfralloc(sizeof(GrpSupElement)));
  if (!e) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, __LINE__);
  }
  return e;
}

int GrpSupScrReadSub(GrpSupQueue* q, PrScriptHandle script, MedGroup* group, const char* scriptPath) {
  for (int i = 0; i < group->iItems && group->pItems[i]; ++i) {
    MedItem* item = group->pItems[i];
    // Only items with a work buffer qualify, since the check compares against pWork. Items already
    // queued are passed over, so a group reached through two paragraphs adds them once.
    if (!(item->cBufferFlags & MED_BUF_WORK) || GrpSupQueSearchMed(q, item)) continue;
    char value[kValueRoom + 1] = {};
    if (PrScriptGetKeyValue(script, ZUN_GROUP_ATTR_SECTION, 0, item->caName, value, kValueRoom, kReadFlags) < 0) {
      if (readFailure(script, scriptPath) < 0) return -1;
      continue;
    }
    if (!value[0]) continue;
    GrpSupElement* e = GrpSupQueGetBuf();
    if (!e) return -1;
    e->pItem = item;
    // A value that does not start with a number gives level 0, ahead of all higher levels.
    e->dwLevel = DWORD(std::strtoul(value, nullptr, 10));
    std::snprintf(e->caName, sizeof e->caName, "%s", item->caName);
    item->cBufferFlags |= MED_BUF_GROUPED;
    if (GrpSupElement* after = GrpSupQueSearchLv(q, e->dwLevel))
      GrpSupQueAddBef(q, after, e);
    else
      GrpSupQueAdd(q, e);
  }
  return 0;
}

int GrpSupScrRead(ZunRunTbl* run, const char* scriptPath) {
  GrpSupQueue* q = &run->grpQueue;
  ensureInit(q);
  // A filled queue counts as already read, so repeated calls do not open the script again.
  if (q->iCount > 0) return 0;
  if (!pExtTbl[0]) {
    zunerr(27, ZUN_MSG_ERROR);
    return -1;
  }
  const PrScriptHandle script = PrScriptOpen(scriptPath, kOpenFlags);
  if (script == PRSCRIPT_NO_HANDLE) {
    const int msg = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0);
    zunerr(msg ? msg : 175, ZUN_MSG_ERROR, scriptPath);
    return -1;
  }
  int rc = 0;
  for (int i = 0; rc == 0 && i < int(ZUN_EXT_SLOTS) && pExtTbl[i]; ++i) {
    const ExtRec* paragraph = pExtTbl[i];
    if (paragraph->cKind != PARA_DETAIL) continue;
    for (MedGroup** g = run->pGrpTbl; rc == 0 && g && *g; ++g)
      if (std::strcmp((*g)->caName, paragraph->caPartition) == 0) rc = GrpSupScrReadSub(q, script, *g, scriptPath);
  }
  // A partly filled queue would pass for a complete one at the next call, so a failure empties it.
  if (rc != 0) GrpSupQueAllDel(q);
  PrScriptClose(script, kCloseReadOnly);
  return rc;
}

// Frame forms keep a queue in each frame, of the items of the frame's
// detail partitions.
int FrmGrpSupScrRead(ZunRunTbl* run, const char* scriptPath) {
  if (!run->ppFrameTbl || !run->ppFrameTbl[0]) return 0;
  const PrScriptHandle script = PrScriptOpen(scriptPath, kOpenFlags);
  if (script == PRSCRIPT_NO_HANDLE) {
    const int msg = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0);
    zunerr(msg ? msg : 175, ZUN_MSG_ERROR, scriptPath);
    return -1;
  }
  int rc = 0;
  for (FrameEntry** f = run->ppFrameTbl; rc == 0 && *f; ++f) {
    MedPart* part = (*f)->pPart;
    if (!part->pGrpQueue) {
      part->pGrpQueue = static_cast<GrpSupQueue*>(Pvfralloc(sizeof(GrpSupQueue)));
      if (!part->pGrpQueue) {
        zunerr(10, ZUN_MSG_ERROR);
        rc = -1;
        break;
      }
      GrpSupQueInit(part->pGrpQueue);
    }
    // A frame whose queue already has items is left as it is; the other frames are still read.
    if (part->pGrpQueue->iCount > 0) continue;
    for (int i = 1; rc == 0 && i <= (*f)->iParagraphs; ++i) {
      const ExtRec* paragraph = (*f)->ppFrame[i];
      if (paragraph->cKind != PARA_DETAIL) continue;
      for (MedGroup** g = run->pGrpTbl; rc == 0 && g && *g; ++g)
        if (std::strcmp((*g)->caName, paragraph->caPartition) == 0)
          rc = GrpSupScrReadSub(part->pGrpQueue, script, *g, scriptPath);
    }
  }
  PrScriptClose(script, kCloseReadOnly);
  return rc;
}

// On the first line nothing is blanked; the values are only saved for comparison with the next
// line. Later calls mark the changed items, then save every value and blank the unmarked ones.
void GrpSupGroupCheck(GrpSupQueue* q, int first) {
  if (first) {
    for (GrpSupElement* e = q->pFirst; e; e = e->pNext) {
      std::memcpy(e->pItem->pWork, e->pItem->pData, e->pItem->wLength);
      e->cChanged = 0;
    }
    return;
  }
  bool changed = false;
  DWORD changedLevel = 0;
  // Relies on ascending levels: the first item that differs fixes changedLevel. With levels 1, 2,
  // 2, a change at 1 shows both others even if they repeat; a change in the first 2 alone leaves
  // the second blanked.
  for (GrpSupElement* e = q->pFirst; e; e = e->pNext) {
    if (!changed) {
      if (differs(e->pItem)) {
        changed = true;
        changedLevel = e->dwLevel;
        e->cChanged = 1;
      }
    } else if (e->dwLevel > changedLevel || differs(e->pItem)) {
      e->cChanged = 1;
    }
  }
  for (GrpSupElement* e = q->pFirst; e; e = e->pNext) {
    MedItem* item = e->pItem;
    if (e->cChanged) {
      std::memcpy(item->pWork, item->pData, item->wLength);
      e->cChanged = 0;
    } else {
      // The value must be saved before suppress overwrites pData, or GrpSupGroupSetBack would
      // restore blanks.
      std::memcpy(item->pWork, item->pData, item->wLength);
      suppress(item);
    }
  }
}

// Call it after GrpSupGroupCheck and once the line is written, with pWork untouched in between.
// Items that were not blanked get the same value again.
void GrpSupGroupSetBack(GrpSupQueue* q) {
  for (GrpSupElement* e = q->pFirst; e; e = e->pNext) std::memcpy(e->pItem->pData, e->pItem->pWork, e->pItem->wLength);
}

// Searches the run's own queue, not those of the frames; an item that is not queued is ignored.
void GrpSupGroupBreak(ZunRunTbl* run, MedItem* item) {
  if (GrpSupElement* e = GrpSupQueSearchMed(&run->grpQueue, item)) e->cBreak = 1;
}
