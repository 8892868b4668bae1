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
// Session open and close until the I/O-window, device, DDE and
// alternative-engine Parts of the layer land: I/O windows at the
// partition's place; no card reader driver, touch panel library or
// alternative engine is found; the menu, hooks, OLE and graph calls change
// nothing.
namespace {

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

LONG MdwCreateIoWindow(WCT* session, PCT* partition) {
  const RECT& r = partition->position;
  partition->window = createWindow(session, 2, "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, session->clientWindow);
  if (!partition->window) return -1;
  SetWindowLongPtrA(partition->window, 0, reinterpret_cast<LONG_PTR>(partition));
  return 0;
}

LONG MdwDisableCloseMenu(WCT*) { return 0; }
LONG MdwLoadMenuDll(WCT*, MdPoolEntry*) { return 0; }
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
