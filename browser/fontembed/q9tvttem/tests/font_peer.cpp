// A second layer process of the test's home for the registration tests: it
// keeps a window of its own that counts WM_FONTCHANGE messages and answers
// one line a command read from standard input:
//   listed FACE       1 when the face (hexadecimal code page 932) is listed
//   ink FACE TEXT     the ink box of TEXT (hexadecimal) drawn in FACE
//   changes N         the font changes received, once N have come (or 20 s)
//   quit              ends
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "font_drawing.h"
#include "w32user/w32user.h"

namespace {

int fontChanges = 0;

LRESULT CALLBACK peer(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_FONTCHANGE) {
    ++fontChanges;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void pumpMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Waits on the message queue (not on a clock) until n changes have come.
int waitForChanges(int n) {
  const DWORD start = GetTickCount();
  pumpMessages();
  while (fontChanges < n && GetTickCount() - start < 20000) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT);
    pumpMessages();
  }
  return fontChanges;
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = peer;
  wc.lpszClassName = "FontPeer";
  RegisterClassA(&wc);
  if (!CreateWindowExA(0, "FontPeer", "font peer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                       nullptr))
    return 1;
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string command, face, text;
    in >> command >> face >> text;
    pumpMessages();
    if (command == "listed") {
      std::cout << (fonts::faceListed(fonts::fromHex(face)) ? 1 : 0) << std::endl;
    } else if (command == "ink") {
      const fonts::Ink ink = fonts::inkOf(fonts::fromHex(face), fonts::fromHex(text));
      std::cout << ink.left << ' ' << ink.top << ' ' << ink.right << ' ' << ink.bottom << std::endl;
    } else if (command == "changes") {
      std::cout << waitForChanges(std::stoi(face)) << std::endl;
    } else {
      break;
    }
  }
  return 0;
}
