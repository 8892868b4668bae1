// The hidden windows' procedure: each window keeps a record of its own from
// WM_NCCREATE to WM_NCDESTROY (for the end-session callbacks); every other
// message goes to DefWindowProc.
#include "interface.h"

namespace {

struct WindowRecord {
  HWND window;
  WPARAM wParam;  // of the last end-session message
  LPARAM lParam;
};

}  // namespace

ZUN_EXPORT LRESULT WINAPI MiWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* record = mi::allocate<WindowRecord>();
    if (!record) return FALSE;
    record->window = window;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
  } else if (message == WM_NCDESTROY) {
    mi::release(reinterpret_cast<void*>(SetWindowLongPtrA(window, 0, 0)));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
