// A test program under the plug-in host's file name: a plain HTTP transfer
// of argv[1] with a parent window disables the topmost window for its
// length. Prints the calls the window library's stand-in saw.
#include <cstdio>

#include "q9tvura1/q9tvura1.h"
#include "w32base/w32base.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HMODULE user = LoadLibraryA(argv[2]);  // the stand-in of the window library
  typedef int (*Take)(HWND*, UINT*, WPARAM*, LPARAM*, int);
  auto take = reinterpret_cast<Take>(reinterpret_cast<void (*)()>(GetProcAddress(user, "ZunFakeUserTake")));
  if (!take) return 3;
  CQWInet session(reinterpret_cast<HWND>(0x00A0B0C0));
  LONG result = session.Session(argv[1], nullptr, 0, nullptr, nullptr, nullptr);
  HWND w[16];
  UINT m[16];
  WPARAM wp[16];
  LPARAM lp[16];
  int n = take(w, m, wp, lp, 16);
  std::printf("%d", static_cast<int>(result));
  for (int i = 0; i < n; ++i)
    std::printf(" %x:%lu:%ld", m[i], static_cast<unsigned long>(wp[i]), static_cast<long>(lp[i]));
  std::printf("\n");
  return 0;
}
