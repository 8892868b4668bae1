// Freeing a session's blocks, its partitions and its window-information
// block. Every step is tried even when an earlier one failed.
#include <initializer_list>

#include "form_cache.h"
#include "frame_dispatch.h"
#include "non_key_events.h"
#include "read_request.h"
#include "session_helpers.h"
#include "window_calls.h"
#include "window_form.h"
#include "window_layer.h"

namespace {

// Frees a heap block when there is one; false when the heap refused it.
bool freeBlock(void* block) { return !block || MdwHeapFree(block) == 0; }

bool destroyMenus(MdPool& pool) {
  bool ok = true;
  for (MdListLinks* node = pool.busyList.first; node; node = node->next) {
    auto* entry = reinterpret_cast<MdMenuEntry*>(node);
    const LONG r = (entry->entry.menuFlags & 0x01) ? MdwDestroyMenus(&entry->record) : MdwDestroyMenu(&entry->record);
    ok = ok && r == 0;
  }
  return freeBlock(pool.block) && ok;
}

}  // namespace

LONG MdfFreeList(MdListHead* list, void* sharedBlock) {
  bool ok = true;
  if (sharedBlock) {
    ok = freeBlock(sharedBlock);
  } else {
    while (MdListLinks* node = MdfListPopFront(list)) ok = freeBlock(node) && ok;
  }
  MdfListClear(list);
  return ok ? 0 : -1;
}

LONG MdfFreeWindowInfo(MdWindowInfo* info) {
  if (!info) return 0;
  bool ok = freeBlock(info->keyTable);
  ok = MdfFreeList(&info->ddeDefinitions, nullptr) == 0 && ok;
  ok = MdfFreeList(&info->colourDefinitions, nullptr) == 0 && ok;
  if (UraUrlOptions* url = info->urlAccess) {
    for (const char* text : {url->UserName, url->Password, url->ServerBaseName, url->ProxyName, url->ProxyBypass}) {
      ok = freeBlock(const_cast<char*>(text)) && ok;
    }
    ok = freeBlock(url) && ok;
  }
  ok = freeBlock(info) && ok;
  return ok ? 0 : -1;
}

LONG MdfFreeBackground(WCT* session, PCT* partition) {
  void*& record = partition ? partition->background : session->backgroundPicture;
  bool ok = true;
  const bool own = !partition || !partition->backgroundShared;
  if (record && own) {
    ok = MdwFreeBitmap(record) == 0;
    ok = freeBlock(record) && ok;
  }
  record = nullptr;
  if (partition) partition->backgroundShared = 0;
  return ok ? 0 : -1;
}

LONG MdfLoadBackground(WCT* session, PCT* partition) {
  if (partition) {
    // The partition's own background goes first; a form without a
    // background of its own shows the session's.
    if (MdfFreeBackground(session, partition) != 0) return -1;
    partition->background = session->backgroundPicture;
    partition->backgroundShared = partition->background ? 1 : 0;
    return 0;
  }
  const MdWindowInfo* info = session->windowInfo;
  if (!info || !info->texts[MD_TX_BACKMEDIA]) return 0;
  void* record = MdwHeapAlloc(MD_BITMAP_RECORD_SIZE);
  if (!record) return -1;
  const char* name = reinterpret_cast<const char*>(info) + info->texts[MD_TX_BACKMEDIA];
  const char* folders =
      info->texts[MD_TX_MEDIADIR] ? reinterpret_cast<const char*>(info) + info->texts[MD_TX_MEDIADIR] : nullptr;
  if (MdwLoadBitmapFile(session->frameWindow, record, folders, name, session) != 0) {
    MdwHeapFree(record);
    return -2;
  }
  session->backgroundPicture = record;
  return 0;
}

LONG MdfReleaseWindowBuffers(PCT* window) {
  // The window's form (item state, field buffers, block windows), then the
  // blocks the window's own tables hold; a failed free stops nothing.
  bool ok = MdfReleaseWindowForm(window) == 0;
  for (void*& buffer : window->workBuffers) {
    ok = freeBlock(buffer) && ok;
    buffer = nullptr;
  }
  ok = freeBlock(window->extensionArea) && ok;
  window->extensionArea = nullptr;
  return ok ? 0 : -1;
}

LONG MdfFreePartition(WCT* session, PCT* partition) {
  bool ok = MdfReleaseWindowBuffers(partition) == 0;
  ok = MdfFreeBackground(session, partition) == 0 && ok;
  // The menu state that attaching a menu to the window made.
  ok = freeBlock(partition->menuState) && ok;
  partition->menuState = nullptr;
  MdfFreeRequestKeys(partition);
  if (session->activeIoWindow == partition) session->activeIoWindow = nullptr;
  ok = freeBlock(partition) && ok;
  return ok ? 0 : -1;
}

LONG MdfFreeSession(WCT* session) {
  // The forms first: a form's own menu is an entry of the menu pool.
  bool ok = MdfFreeAllForms(session) == 0;
  ok = destroyMenus(session->menuPool) && ok;
  ok = freeBlock(session->formMenuPool.block) && ok;
  // The menu states that attaching menus made.
  ok = freeBlock(session->menuState) && ok;
  session->menuState = nullptr;
  ok = MdfFreeSessionForm(session) == 0 && ok;
  MdfFreeHyperlinkNotices(session);
  ok = MdfFreeKeyReads(session) == 0 && ok;
  ok = MdfFreeList(&session->mouseEvents, nullptr) == 0 && ok;
  ok = freeBlock(session->formPool.block) && ok;
  for (int kind = 0; kind < 2; ++kind) ok = MdfReleasePibPool(&session->pibPools[kind], kind) == 0 && ok;
  ok = freeBlock(session->nodePool.block) && ok;
  ok = freeBlock(session->vdtPool.block) && ok;
  ok = freeBlock(session->workBuffer) && ok;
  ok = freeBlock(session->conversionBuffer) && ok;
  ok = freeBlock(session->extensionArea) && ok;
  if (session->ownFormDirectory) ok = freeBlock(session->formDirectory) && ok;
  ok = MdfFreeWindowInfo(session->windowInfo) == 0 && ok;
  session->windowInfo = nullptr;
  ok = MdfFreeBackground(session, nullptr) == 0 && ok;
  ok = freeBlock(session) && ok;
  return ok ? 0 : -1;
}
