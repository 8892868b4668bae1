// The least behaviour of window-layer calls whose code has not landed yet:
// no menu is left to destroy and no bitmap loads. The window layer's own versions replace them.
#include "window_stand_ins.h"

#include <cstring>

#include "window_layer.h"

LONG MdwDestroyMenus(void*) { return 0; }

LONG MdwDestroyMenu(void*) { return 0; }

LONG MdwLoadBitmapFile(HWND, void*, const char*, const char*, WCT*) { return -1; }

LONG MdwFreeBitmap(void*) { return 0; }

// ---------------------------------------------------------------------------
// Session open and close until the frame-window, device, DDE and
// alternative-engine Parts of the layer land: the frame and client windows
// with the window information's title, place and state, and a fixed 8 x 16
// cell; I/O windows at the partition's place; no card reader driver, touch
// panel library or alternative engine is found; the menu, cursor,
// foreground, timer, hooks, OLE and graph calls change nothing.
namespace {

constexpr BYTE kCellWidth = 8;
constexpr BYTE kCellHeight = 16;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

int windowValue(const WCT* session, MdWindowValue which, int fallback) {
  const MdWindowInfo* info = session->windowInfo;
  const WORD value = info ? info->window[which] : 0;
  if (!value) return fallback;
  if (!(info->cellForms & (1u << which))) return value;
  const bool horizontal = which == MD_WIN_POSX || which == MD_WIN_SIZEX;
  const int cell = horizontal ? session->cellWidth : session->cellHeight + session->lineSpacing;
  const bool position = which == MD_WIN_POSX || which == MD_WIN_POSY;
  return position ? cell * (value - 1) : cell * value;
}

HWND createWindow(const WCT* session, int classIndex, const char* title, DWORD style, int x, int y, int w, int h,
                  HWND parent) {
  MdwEngine& engine = MdwState();
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    WCHAR wide[MD_WINFO_TITLE_CHARS + 1] = {};
    MultiByteToWideChar(932, 0, title, -1, wide, MD_WINFO_TITLE_CHARS);
    return CreateWindowExW(0, engine.classNamesWide[classIndex], wide, style, x, y, w, h, parent, nullptr,
                           engine.instance, nullptr);
  }
  return CreateWindowExA(0, engine.classNames[classIndex], title, style, x, y, w, h, parent, nullptr, engine.instance,
                         nullptr);
}

}  // namespace

LONG MdwCreateFrameWindow(WCT* session, const char*) {
  session->cellWidth = kCellWidth;
  session->cellHeight = kCellHeight;
  session->frameSizeValue = kCellHeight;
  char title[MD_WINFO_TITLE_CHARS + 1] = {};
  if (session->windowInfo) std::memcpy(title, session->windowInfo->title, MD_WINFO_TITLE_CHARS);
  const int x = windowValue(session, MD_WIN_POSX, 0);
  const int y = windowValue(session, MD_WIN_POSY, 0);
  const int w = windowValue(session, MD_WIN_SIZEX, kDefaultWidth);
  const int h = windowValue(session, MD_WIN_SIZEY, kDefaultHeight);
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!(session->stateFlags & 0x0002)) style |= WS_VISIBLE;
  if ((session->stateFlags & 0x0001) && (style & WS_VISIBLE)) style |= WS_MAXIMIZE;
  HWND parent = session->parentWindow ? session->parentWindow : session->ownerWindow;
  session->frameWindow = createWindow(session, 0, title, style, x, y, w, h, parent);
  if (!session->frameWindow) return -1;
  SetWindowLongPtrA(session->frameWindow, 0, reinterpret_cast<LONG_PTR>(session));
  RECT client{};
  GetClientRect(session->frameWindow, &client);
  session->clientWindow = createWindow(session, 1, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                                       client.bottom, session->frameWindow);
  if (!session->clientWindow) {
    DestroyWindow(session->frameWindow);
    session->frameWindow = nullptr;
    return -1;
  }
  SetWindowLongPtrA(session->clientWindow, 0, reinterpret_cast<LONG_PTR>(session));
  return 0;
}

LONG MdwCreateIoWindow(WCT* session, PCT* partition) {
  const RECT& r = partition->position;
  partition->window = createWindow(session, 2, "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, session->clientWindow);
  if (!partition->window) return -1;
  SetWindowLongPtrA(partition->window, 0, reinterpret_cast<LONG_PTR>(partition));
  return 0;
}

LONG MdwDestroyFrameWindow(WCT* session) {
  if (session->frameWindow && !DestroyWindow(session->frameWindow)) return -1;
  session->frameWindow = nullptr;
  session->clientWindow = nullptr;
  for (MdListLinks* l = session->ioWindows.first; l; l = l->next) reinterpret_cast<PCT*>(l)->window = nullptr;
  return 0;
}

LONG MdwDisableCloseMenu(WCT*) { return 0; }
LONG MdwLoadMenuDll(WCT*, MdPoolEntry*) { return 0; }
void MdwSetCursorShape(WCT*, int) {}
void MdwBringToForeground(WCT*) {}
LONG MdwKillTimer(HWND window, UINT_PTR id) { return KillTimer(window, id) ? 0 : -1; }
LONG MdwLoadCardReader(WCT*) { return -1; }
void MdwFreeCardReader(WCT*) {}
LONG MdwCloseCardReader(WCT*) { return 0; }
LONG MdwLoadTouchPanel() { return -1; }
void MdwEndTouchPanel(WCT*) {}
void MdwFreeTouchPanel() {}
void MdwFreeOleClient(WCT*) {}
void MdwFreeGraph(WCT*) {}
void MdwOpenDoneHook(WCT*) {}
void MdwCloseHook(WCT*) {}
LONG MdwDdeConnect(WCT*, const char*, const char*, const char*) { return -1; }
bool MdwIsAltSession(const WCT*) { return false; }

WCT* MdwAltOpen(DoldOpenArea*, MpFeedbackArea* feedback, const char*, const MdWindowInfo*) {
  // The alternative engine's library is not there.
  feedback->returnCode[0] = 'G';
  feedback->returnCode[1] = 'O';
  return reinterpret_cast<WCT*>(-1);
}
