// OLE 1 client items: a file linked as an object of its server through
// the OLE 1 client library "olecli32.dll" (loaded on first use, its eight
// entries bound by name), drawn into the item's memory bitmap, activated
// with a verb, and its change notices routed to the item's I/O window as
// request code 208. The engine's callbacks (the client callback and the
// two stream transfers) are exports of the engine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "session_calls.h"
#include "window_layer.h"

namespace {

// OleObjectEntry serves two entries, OleDelete and OleQueryReleaseStatus, since both take just the
// object and return a status.
typedef int (*OleActivateEntry)(void* object, UINT verb, BOOL show, BOOL takeFocus, HWND window, const RECT* bounds);
typedef int (*OleCreateLinkEntry)(const char* protocol, void* client, const char* className, const char* file,
                                  const char* item, LONG_PTR document, const char* name, void** object, int render,
                                  UINT format);
typedef int (*OleObjectEntry)(void* object);
typedef int (*OleDrawEntry)(void* object, HDC dc, const RECT* bounds, const RECT* windowBounds, HDC format);
typedef int (*OleBoundsEntry)(void* object, RECT* bounds);
typedef int (*OleRegisterEntry)(const char* className, const char* document, LONG reserved, LONG_PTR* handle);
typedef int (*OleRevokeEntry)(LONG_PTR document);

constexpr char kOleLibrary[] = "olecli32.dll";
constexpr char kProtocol[] = "StdFileEditing";
constexpr int kRenderDraw = 1;
constexpr size_t kTitleChars = 260;

// A table of this type in gOle is either empty or complete, so a non-null library is the one test
// that all eight entries can be called.
struct OleEntries {
  HMODULE library = nullptr;
  OleActivateEntry activate = nullptr;
  OleCreateLinkEntry createLink = nullptr;
  OleObjectEntry remove = nullptr;
  OleDrawEntry draw = nullptr;
  OleBoundsEntry bounds = nullptr;
  OleObjectEntry releaseStatus = nullptr;
  OleRegisterEntry registerDocument = nullptr;
  OleRevokeEntry revokeDocument = nullptr;
};

std::mutex gOleMutex;
OleEntries gOle;

// The library with all eight entries, loaded by the first call that needs
// it; a library lacking one is let go again, and a later call tries anew.
const OleEntries* oleEntries() {
  // The lock covers the load and the binding as well, so two threads arriving together cannot both
  // load the library. The pointer handed out stays valid after the lock is released, because gOle
  // is not changed again once it is filled.
  std::lock_guard lock(gOleMutex);
  if (gOle.library) return &gOle;
  HMODULE library = LoadLibraryA(kOleLibrary);
  if (!library) return nullptr;
  // The entries are gathered in a local table and copied to gOle after the check. A half-bound
  // library therefore never shows up in the early return above.
  OleEntries e;
  e.library = library;
  e.activate = MdwBindEntry<OleActivateEntry>(library, "OleActivate");
  e.createLink = MdwBindEntry<OleCreateLinkEntry>(library, "OleCreateLinkFromFile");
  e.remove = MdwBindEntry<OleObjectEntry>(library, "OleDelete");
  e.draw = MdwBindEntry<OleDrawEntry>(library, "OleDraw");
  e.bounds = MdwBindEntry<OleBoundsEntry>(library, "OleQueryBounds");
  e.releaseStatus = MdwBindEntry<OleObjectEntry>(library, "OleQueryReleaseStatus");
  e.registerDocument = MdwBindEntry<OleRegisterEntry>(library, "OleRegisterClientDoc");
  e.revokeDocument = MdwBindEntry<OleRevokeEntry>(library, "OleRevokeClientDoc");
  if (!e.activate || !e.createLink || !e.remove || !e.draw || !e.bounds || !e.releaseStatus || !e.registerDocument ||
      !e.revokeDocument) {
    FreeLibrary(library);
    return nullptr;
  }
  gOle = e;
  return &gOle;
}

// The wrappers: status 1 without calling anything when the library is not
// there.
int oleActivate(void* object, UINT verb, HWND window) {
  const OleEntries* e = oleEntries();
  return e ? e->activate(object, verb, TRUE, TRUE, window, nullptr) : MD_OLE_WAIT_FOR_RELEASE;
}
int oleCreateLink(void* client, const char* file, LONG_PTR document, const char* name, void** object) {
  const OleEntries* e = oleEntries();
  return e ? e->createLink(kProtocol, client, nullptr, file, nullptr, document, name, object, kRenderDraw, 0)
           : MD_OLE_WAIT_FOR_RELEASE;
}
int oleDelete(void* object) {
  const OleEntries* e = oleEntries();
  return e ? e->remove(object) : MD_OLE_WAIT_FOR_RELEASE;
}
int oleDraw(void* object, HDC dc, const RECT* bounds) {
  const OleEntries* e = oleEntries();
  return e ? e->draw(object, dc, bounds, nullptr, nullptr) : MD_OLE_WAIT_FOR_RELEASE;
}
int oleQueryBounds(void* object, RECT* bounds) {
  const OleEntries* e = oleEntries();
  return e ? e->bounds(object, bounds) : MD_OLE_WAIT_FOR_RELEASE;
}
int oleQueryReleaseStatus(void* object) {
  const OleEntries* e = oleEntries();
  return e ? e->releaseStatus(object) : MD_OLE_WAIT_FOR_RELEASE;
}
int oleRegisterClientDoc(const char* className, const char* document, LONG_PTR* handle) {
  const OleEntries* e = oleEntries();
  return e ? e->registerDocument(className, document, 0, handle) : MD_OLE_WAIT_FOR_RELEASE;
}
int oleRevokeClientDoc(LONG_PTR document) {
  const OleEntries* e = oleEntries();
  return e ? e->revokeDocument(document) : MD_OLE_WAIT_FOR_RELEASE;
}

// A status that is done, or done once the object is released.
bool settled(int status, void* object) {
  // MD_OLE_WAIT_FOR_RELEASE means the library has accepted the call and is still working on the
  // object, so the answer has to wait. Any other status counts as a failure at once.
  if (status == MD_OLE_OK) return true;
  return status == MD_OLE_WAIT_FOR_RELEASE && MdwWaitForRelease(object) == 0;
}

HGLOBAL sharedBlock(size_t size) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size); }

int streamFile(void* stream) { return static_cast<MdOleStreamRecord*>(stream)->file; }

// One transfer, or chunks of 61,440 bytes above 65,535; a short chunk (or
// a failed one) ends it.
template <class Move>
DWORD transfer(DWORD count, Move move) {
  // A whole transfer that fails gives 0, while a chunked one gives the bytes moved before the
  // failure. A count of 150,000 goes as 61,440, 61,440 and 27,120.
  if (count <= MD_OLE_WHOLE_LIMIT) {
    const UINT moved = move(0, count);
    return moved == static_cast<UINT>(HFILE_ERROR) ? 0 : moved;
  }
  DWORD done = 0;
  while (done < count) {
    const UINT chunk = std::min<DWORD>(MD_OLE_CHUNK, count - done);
    const UINT moved = move(done, chunk);
    if (moved == static_cast<UINT>(HFILE_ERROR)) break;
    done += moved;
    // Fewer bytes than asked for means the end of the file or a full disk. Stopping here also
    // keeps a move of 0 bytes from looping for ever.
    if (moved < chunk) break;
  }
  return done;
}

// The DC goes first, because GDI does not delete a bitmap that is still selected into one. The
// cleared handles make the next MdwDrawOleItem build a new pair.
void dropSlotBitmap(MdOleSlot* slot) {
  if (slot->memoryDc) DeleteDC(slot->memoryDc);
  if (slot->bitmap) DeleteObject(slot->bitmap);
  slot->memoryDc = nullptr;
  slot->bitmap = nullptr;
  slot->drawnWidth = slot->drawnHeight = 0;
}

void fill(HDC dc, int width, int height, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
}

// The bounds in device units of the screen: MM_HIMETRIC turned by the
// screen DC's own mapping.
SIZE deviceSizeOf(const RECT& himetric) {
  // An empty size is the answer when there is no screen DC, and MdwDrawOleItem then falls back to
  // the item's own size.
  HDC screen = GetDC(nullptr);
  if (!screen) return SIZE{};
  const int oldMode = SetMapMode(screen, MM_HIMETRIC);
  POINT corners[2] = {{himetric.left, himetric.top}, {himetric.right, himetric.bottom}};
  LPtoDP(screen, corners, 2);
  SetMapMode(screen, oldMode);
  ReleaseDC(nullptr, screen);
  // The y axis of MM_HIMETRIC points up and that of the device down, so the differences can come
  // out negative; only their amounts matter.
  return SIZE{std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
}

}  // namespace

// Runs a message loop until the library no longer reports the object busy. The loop is needed
// because OLE 1 talks to its server through window messages of this thread. Other windows'
// messages are dispatched too, so engine code can be re-entered during the wait. The 0 returned
// says that the object is free, not that the operation went well.
LONG MdwWaitForRelease(void* object) {
  while (oleQueryReleaseStatus(object) == MD_OLE_BUSY) {
    MSG message{};
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) return -1;
    if (got == 0) {
      // The application's loop must still see the quit.
      PostQuitMessage(static_cast<int>(message.wParam));
      return -1;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

// Can be called before each link: with both blocks present it changes nothing, and with one
// present it makes the other. On failure both are freed, including one that was there before, so
// the session holds either both blocks or none.
LONG MdwInitOleClient(WCT* session) {
  MdSessionDrawing& d = session->drawing;
  if (d.oleClient && d.oleStream) return 0;
  HGLOBAL client = d.oleClient ? static_cast<HGLOBAL>(d.oleClient) : sharedBlock(sizeof(MdOleClientRecord));
  HGLOBAL stream = d.oleStream ? static_cast<HGLOBAL>(d.oleStream) : sharedBlock(sizeof(MdOleStreamRecord));
  auto* c = client ? static_cast<MdOleClientRecord*>(GlobalLock(client)) : nullptr;
  auto* s = stream ? static_cast<MdOleStreamRecord*>(GlobalLock(stream)) : nullptr;
  if (!c || !s) {
    if (c) GlobalUnlock(client);
    if (s) GlobalUnlock(stream);
    if (client) GlobalFree(client);
    if (stream) GlobalFree(stream);
    d.oleClient = d.oleStream = nullptr;
    return -1;
  }
  // Locked for the session's life: the library keeps the tables' addresses.
  c->entries.callBack = MdwOleCallBack;
  c->table = &c->entries;
  s->entries.get = MdwReadStream;
  s->entries.put = MdwWriteStream;
  s->table = &s->entries;
  // Until a real file handle is put here, reads and writes through this stream fail and the
  // transfers return 0.
  s->file = HFILE_ERROR;
  d.oleClient = client;
  d.oleStream = stream;
  return 0;
}

// Returns -1 also when one of the blocks was missing at the start, though it still frees the
// other. Linked objects hold the address of the client table inside the first block, so they have
// to be deleted before this runs.
LONG MdwFreeOleClient(WCT* session) {
  MdSessionDrawing& d = session->drawing;
  bool ok = d.oleClient && d.oleStream;
  for (void** record : {&d.oleClient, &d.oleStream}) {
    if (!*record) continue;
    HGLOBAL block = static_cast<HGLOBAL>(*record);
    // Undoes the lock that MdwInitOleClient left in place.
    GlobalUnlock(block);
    // GlobalFree stands to the left of the && so that it runs even when ok is already false.
    ok = GlobalFree(block) == nullptr && ok;
    *record = nullptr;
  }
  return ok ? 0 : -1;
}

DWORD MdwReadStream(void* stream, void* buffer, DWORD count) {
  const int file = streamFile(stream);
  // The offset moves only the place in the buffer; the file's own position advances with each
  // read.
  return transfer(count, [&](DWORD at, UINT n) { return _lread(file, static_cast<BYTE*>(buffer) + at, n); });
}

DWORD MdwWriteStream(void* stream, const void* buffer, DWORD count) {
  const int file = streamFile(stream);
  return transfer(count, [&](DWORD at, UINT n) { return _lwrite(file, static_cast<const char*>(buffer) + at, n); });
}

// The library passes back the client pointer given to it when the link was created, which is how
// the notice finds its item and block. Every notice is answered with 1, whether it is used or not.
int MdwOleCallBack(void* client, int notification, void* object) {
  if (notification != MD_OLE_CHANGED) return 1;
  auto* c = static_cast<MdOleObject*>(client);
  if (!c->ready) {
    // The first change notice comes with the link itself.
    c->ready = 1;
    return 1;
  }
  (void)object;
  // The record can live on the stack, because MdwRouteRequest copies an event into a node of the
  // session's pool before dispatching it.
  MdRequestNode record{};
  record.body.key.requestClass = MD_CLASS_EVENT;
  record.body.key.routing = 0;
  record.body.key.eventCode = MD_CODE_OLE;
  // The item's address travels in the event's x field, so that the receiver can tell which picture
  // changed.
  record.body.event.x = reinterpret_cast<LONG_PTR>(c->item);
  MdwRouteRequest(MD_CODE_OLE, &record, c->block->session, c->block);
  return 1;
}

// Links the file in steps that each depend on the one before: find its full path, set up the
// client tables, register a client document, then create the object under it. The result is -5
// when the file is not found or cannot be linked, -1 when the tables fail, and -2 when the
// registration or the memory fails.
LONG MdwCreateOleLink(PCT* block, MdPictureItem* item, const char* fileName) {
  WCT* session = block->session;
  char full[MAX_PATH + 1] = {};
  if (!fileName || SearchPathA(session->formDirectory, fileName, nullptr, MAX_PATH, full, nullptr) == 0) return -5;
  if (MdwInitOleClient(session) != 0) return -1;
  MdOleSlot* slot = &item->ole;
  char title[kTitleChars + 1] = {};
  GetWindowTextA(session->frameWindow, title, static_cast<int>(sizeof title));
  LONG_PTR document = 0;
  const int registered = oleRegisterClientDoc(title, full, &document);
  if (registered != MD_OLE_OK && registered != MD_OLE_WAIT_FOR_RELEASE) return -2;
  auto* client = static_cast<MdOleObject*>(MdwHeapAlloc(sizeof(MdOleObject)));
  if (!client) {
    oleRevokeClientDoc(document);
    return -2;
  }
  // This lock and unlock are a balanced pair on top of the lock kept by MdwInitOleClient, so the
  // copied table address stays valid afterwards.
  auto* record = static_cast<MdOleClientRecord*>(GlobalLock(static_cast<HGLOBAL>(session->drawing.oleClient)));
  client->table = record->table;
  GlobalUnlock(static_cast<HGLOBAL>(session->drawing.oleClient));
  // These fields are filled before the link is created, because the callback can already run
  // during that call or during the wait after it.
  client->document = document;
  client->block = block;
  client->item = item;
  client->slot = slot;
  const unsigned number = ++session->drawing.linkedObjects;
  char name[kTitleChars + 16];
  // The running number keeps object names apart within a session: with the title "Orders", the
  // tenth link is "Orders #00a". A failed link uses up its number too.
  std::snprintf(name, sizeof name, "%s #%03x", title, number);
  slot->object = client;
  const int linked = oleCreateLink(client, full, document, name, &client->object);
  if (!settled(linked, client->object)) {
    if (client->object) oleDelete(client->object);
    oleRevokeClientDoc(document);
    MdwHeapFree(client);
    slot->object = nullptr;
    return -5;
  }
  return 0;
}

// An item without an object counts as deleted and gives 0. Otherwise all steps run even if one
// fails, and the failure shows only in the result.
LONG MdwDeleteOleItem(PCT*, MdPictureItem* item) {
  MdOleSlot* slot = &item->ole;
  MdOleObject* client = slot->object;
  if (!client) return 0;
  bool ok = true;
  // The wait comes before the heap block is freed, because the library calls back with that
  // block's address while it works on the object.
  if (client->object) ok = settled(oleDelete(client->object), client->object);
  const int revoked = oleRevokeClientDoc(client->document);
  ok = (revoked == MD_OLE_OK || revoked == MD_OLE_WAIT_FOR_RELEASE) && ok;
  MdwHeapFree(client);
  dropSlotBitmap(slot);
  slot->object = nullptr;
  return ok ? 0 : -1;
}

// Draws the object into the slot's memory bitmap, not onto the window, and leaves the size and fit
// mode there for whoever paints the item. The bitmap is reused while the size stays the same.
LONG MdwDrawOleItem(PCT* block, MdPictureItem* item, BYTE flags) {
  MdOleSlot* slot = &item->ole;
  MdOleObject* client = slot->object;
  RECT bounds{};
  if (!client || oleQueryBounds(client->object, &bounds) != MD_OLE_OK) return -1;
  const SIZE itemSize = MdwItemPixelSize(block, item);
  SIZE size = deviceSizeOf(bounds);
  if (size.cx <= 0 || size.cy <= 0) {
    size = itemSize;
  } else if (size.cx > itemSize.cx || size.cy > itemSize.cy) {
    // Both sides shrink by the smaller ratio, which keeps the proportions: 400 x 100 in an item of
    // 200 x 100 gives a scale of 0.5 and a size of 200 x 50. Objects smaller than the item are not
    // enlarged. The lower limit of 1 keeps a very flat picture from getting a side of 0.
    const double scale =
        std::min(static_cast<double>(itemSize.cx) / size.cx, static_cast<double>(itemSize.cy) / size.cy);
    size = SIZE{std::max(1, static_cast<int>(size.cx * scale)), std::max(1, static_cast<int>(size.cy * scale))};
  }
  if (size.cx != slot->drawnWidth || size.cy != slot->drawnHeight) dropSlotBitmap(slot);
  const COLORREF background = MdwColour(block->session, item->background);
  const RECT area{0, 0, size.cx, size.cy};
  if (slot->memoryDc) {
    // The old picture is painted over first, since the object need not cover its whole area.
    fill(slot->memoryDc, size.cx, size.cy, background);
    if (oleDraw(client->object, slot->memoryDc, &area) != MD_OLE_OK) return -1;
  } else {
    HDC windowDc = GetDC(block->window);
    if (!windowDc) return -1;
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(windowDc, size.cx, size.cy) : nullptr;
    ReleaseDC(block->window, windowDc);
    if (!bitmap) {
      if (memory) DeleteDC(memory);
      return -1;
    }
    SelectObject(memory, bitmap);
    fill(memory, size.cx, size.cy, background);
    if (oleDraw(client->object, memory, &area) != MD_OLE_OK) {
      DeleteDC(memory);
      DeleteObject(bitmap);
      return -1;
    }
    // The slot takes over the DC and bitmap only after a successful draw; until then the failure
    // paths above delete them here.
    slot->memoryDc = memory;
    slot->bitmap = bitmap;
  }
  slot->drawnWidth = size.cx;
  slot->drawnHeight = size.cy;
  slot->fitMode = (flags & MD_ITEM_FLAG_CENTRED) ? MD_FIT_CENTRED : MD_FIT_TOP_LEFT;
  return 0;
}

// The server gets the frame window, not the I/O window, as its client window. The call returns
// after the object is released, so messages may be dispatched in the meantime.
LONG MdwActivateOleItem(MdPictureItem* item, PCT* block, UINT verb) {
  MdOleObject* client = item->ole.object;
  if (!client) return -1;
  return settled(oleActivate(client->object, verb, block->session->frameWindow), client->object) ? 0 : -1;
}
