// The window procedures of the four classes, as far as the request road
// needs them: a request node (0x501) is routed as code 144, an asynchronous
// cancel (0x502) of the session window as code 145, each inside the API
// lock; every other message goes to the default procedure.
#include "window_layer.h"

namespace {

LRESULT defaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK MdwFrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != MD_MSG_REQUEST && message != MD_MSG_CANCEL) return defaultProcessing(window, message, wParam, lParam);
  WCT* session = MdwSessionOfWindow(window);
  if (!session) return defaultProcessing(window, message, wParam, lParam);
  MdwEnterLock();
  const WORD code = message == MD_MSG_REQUEST ? MD_CODE_REQUEST : MD_CODE_CANCEL;
  MdwRouteRequest(code, reinterpret_cast<MdRequestNode*>(lParam), session, nullptr);
  MdwLeaveLock();
  return 0;
}

LRESULT CALLBACK MdwClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return defaultProcessing(window, message, wParam, lParam);
}

LRESULT CALLBACK MdwIOWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == MD_BLINK_TIMER) {
    if (PCT* block = MdwBlockOfWindow(window)) {
      MdwEnterLock();
      MdwBlinkStep(block);
      MdwLeaveLock();
      return 0;
    }
  }
  if (message != MD_MSG_REQUEST || !IsWindow(window)) return defaultProcessing(window, message, wParam, lParam);
  PCT* block = MdwBlockOfWindow(window);
  if (!block) return defaultProcessing(window, message, wParam, lParam);
  MdwEnterLock();
  MdwRouteRequest(MD_CODE_REQUEST, reinterpret_cast<MdRequestNode*>(lParam), block->session, block);
  MdwLeaveLock();
  return 0;
}

LRESULT CALLBACK MdwBlockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return MdwIOWindowProc(window, message, wParam, lParam);
}

LRESULT CALLBACK MdwCtrlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return defaultProcessing(window, message, wParam, lParam);
}
