// A second program of the same ZUN_HOME for the window procedure tests: it
// acts on a window of the test process, given by its handle in hexadecimal,
// as another application would: "close" sends WM_CLOSE, "move X Y W H"
// moves and sizes it. It prints the call's result.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "w32user/w32user.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoull(argv[1], nullptr, 16)));
  if (std::strcmp(argv[2], "close") == 0) {
    std::printf("%lld\n", static_cast<long long>(SendMessageA(window, WM_CLOSE, 0, 0)));
    return 0;
  }
  if (std::strcmp(argv[2], "move") == 0 && argc == 7) {
    const BOOL moved =
        MoveWindow(window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), TRUE);
    std::printf("%d\n", moved ? 1 : 0);
    return 0;
  }
  return 2;
}
