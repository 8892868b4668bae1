// A second process of the same ZUN_HOME that makes windows and prints their
// handle numbers, one a line in hexadecimal.
#include <cstdio>

#include "w32user/w32user.h"

int main() {
  for (int i = 0; i < 5; ++i) {
    HWND h = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!h) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "Static";
      RegisterClassA(&wc);
      h = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    if (!h) return 1;
    std::printf("%llx\n", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(h)));
  }
  return 0;
}
