// The end of the session from the test API: each top-level window is asked
// and then told.
#include "internal.h"

using namespace zun::user;

W32API BOOL ZunTestEndSession(DWORD flags) {
  std::vector<HWND> windows;
  {
    Lock lock(state().mutex);
    Window* desktop = findWindowQuiet(state().desktop);
    if (desktop) windows = desktop->children;
  }
  std::vector<HWND> asked;
  bool agreed = true;
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    asked.push_back(h);
    if (!SendMessageA(h, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(flags))) {
      agreed = false;
      break;
    }
  }
  for (HWND h : agreed ? windows : asked) {
    if (IsWindow(h)) SendMessageA(h, WM_ENDSESSION, agreed, static_cast<LPARAM>(flags));
  }
  return agreed;
}
