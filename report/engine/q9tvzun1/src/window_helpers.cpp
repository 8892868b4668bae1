// The message pump that every long loop of the engine calls, so that the
// caller's windows stay responsive.
#include "engine.h"
#include "w32user/w32user.h"

ZUN_EXPORT int ZunWinGetmsg(void) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
