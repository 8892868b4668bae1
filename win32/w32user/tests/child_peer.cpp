// A second process of the same ZUN_HOME for the cross-process tests: it
// makes one window, prints its handle in hexadecimal, answers messages
// until it is told to quit, then prints how many WM_FONTCHANGE broadcasts
// reached it.
#include <cstdio>

#include "w32user/w32user.h"

namespace {

int fontChanges = 0;

LRESULT CALLBACK peer(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_USER + 1:  // both parameters keep 64 bits
      return static_cast<LRESULT>(wp + static_cast<WPARAM>(lp));
    case WM_USER + 2:  // calls back the window in wParam while its sender waits
      return SendMessageA(reinterpret_cast<HWND>(wp), WM_USER + 3, 0, 0) + 1;
    case WM_USER + 9:
      PostQuitMessage(0);
      return 0;
    case WM_COPYDATA: {
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      LRESULT sum = static_cast<LRESULT>(copy->dwData);
      for (DWORD i = 0; i < copy->cbData; ++i) sum += static_cast<const BYTE*>(copy->lpData)[i];
      return sum;
    }
    case WM_FONTCHANGE:
      ++fontChanges;
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = peer;
  wc.lpszClassName = "Peer";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "Peer", "peer window", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  if (!h) return 1;
  std::printf("%llx\n", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(h)));
  std::fflush(stdout);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  std::printf("fontchange %d\n", fontChanges);
  return 0;
}
