// A program that the presentation tests run under their own X server: a
// top-level A window with a menu bar, a child with scroll bars, a grandchild
// over the child's edge, and a top-level W window. Each window logs the
// messages it gets to the file named by the first argument; commands come
// one a line on standard input and are answered "ok" on standard output.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "w32gdi/w32gdi.h"
#include "w32user/imm.h"
#include "w32user/w32user.h"

namespace {

// Opened by main before a window exists and closed after the message loop. Only the window thread
// writes to it, so it needs no lock; the reader thread touches just the queue, its mutex and topW.
FILE* logFile = nullptr;
HWND topA = nullptr, topW = nullptr, child = nullptr, grand = nullptr;
COLORREF grandColour = RGB(0, 0, 255);
// The commands "capture" and "refusesize" set these two flags, and no command clears them: they
// hold until the process ends.
bool captureOnPress = false;
bool refuseSize = false;
// The reader thread may still take a line while the process ends: what it
// uses is never destroyed.
std::mutex& commandsMutex = *new std::mutex;
std::deque<std::string>& commands = *new std::deque<std::string>;
constexpr UINT kCommand = WM_APP + 1;

// A handle is stored only once its CreateWindowEx call has returned, so messages that arrive
// during creation are logged under "other".
const char* nameOf(HWND h) {
  if (h == topA) return "a";
  if (h == topW) return "w";
  if (h == child) return "child";
  if (h == grand) return "grand";
  return "other";
}

// Flushed after each line, so that a test reading the file while the program still runs finds the
// line there.
void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(logFile, format, args);
  va_end(args);
  std::fputc('\n', logFile);
  std::fflush(logFile);
}

void logMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      const char* kind = msg == WM_KEYDOWN ? "keydown" : msg == WM_KEYUP ? "keyup"
                         : msg == WM_SYSKEYDOWN ? "syskeydown" : "syskeyup";
      // The key's details are packed in lp: the scan code in bits 16 to 23, the extended-key flag
      // in bit 24 and the previous state in bit 30, which is 1 for an auto-repeated press. The
      // high bit of GetKeyState means that the key is down.
      logLine("%s %s vk=%02X scan=%02X ext=%d prev=%d shift=%d ctrl=%d", nameOf(h), kind, static_cast<unsigned>(wp),
              static_cast<unsigned>((lp >> 16) & 0xFF), static_cast<int>((lp >> 24) & 1),
              static_cast<int>((lp >> 30) & 1), (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0,
              (GetKeyState(VK_CONTROL) & 0x8000) ? 1 : 0);
      break;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      logLine("%s %s %02X", nameOf(h), msg == WM_CHAR ? "char" : "syschar", static_cast<unsigned>(wp));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE: {
      const char* kind = msg == WM_LBUTTONDOWN ? "lbuttondown" : msg == WM_LBUTTONUP ? "lbuttonup"
                         : msg == WM_LBUTTONDBLCLK ? "lbuttondblclk" : msg == WM_RBUTTONDOWN ? "rbuttondown"
                         : msg == WM_RBUTTONUP ? "rbuttonup" : "mousemove";
      // The coordinates are signed words: under capture the pointer can lie left of or above the
      // client area, and a low word of FFFB must then read as -5, not 65531.
      logLine("%s %s %d %d", nameOf(h), kind, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      break;
    }
    case WM_MOVE:
      logLine("%s move %d %d", nameOf(h), static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      break;
    case WM_SIZE:
      logLine("%s size %u %d %d", nameOf(h), static_cast<unsigned>(wp), LOWORD(lp), HIWORD(lp));
      break;
    case WM_WINDOWPOSCHANGED: {
      const auto* p = reinterpret_cast<const WINDOWPOS*>(lp);
      logLine("%s poschanged %d %d %d %d", nameOf(h), p->x, p->y, p->cx, p->cy);
      break;
    }
    case WM_SYSCOMMAND:
      // The low four bits of wp belong to the system and are masked off: F063 is logged as F060,
      // which is SC_CLOSE.
      logLine("%s syscommand %04X", nameOf(h), static_cast<unsigned>(wp & 0xFFF0));
      break;
    case WM_CLOSE:
      logLine("%s close", nameOf(h));
      break;
    case WM_COMMAND:
      logLine("%s command %u", nameOf(h), static_cast<unsigned>(LOWORD(wp)));
      break;
    case WM_IME_COMPOSITION:
      logLine("%s imecomposition %X", nameOf(h), static_cast<unsigned>(lp));
      break;
    case WM_INITMENU:
      logLine("%s initmenu", nameOf(h));
      break;
    case WM_INITMENUPOPUP:
      logLine("%s initmenupopup", nameOf(h));
      break;
    case WM_MENUSELECT:
      // When a menu closes, the flags word is FFFF and the item is 0, so the line ends in "0
      // FFFF".
      logLine("%s menuselect %X %X", nameOf(h), static_cast<unsigned>(LOWORD(wp)), static_cast<unsigned>(HIWORD(wp)));
      break;
    case WM_VSCROLL:
    case WM_HSCROLL:
      logLine("%s %s %u %d", nameOf(h), msg == WM_VSCROLL ? "vscroll" : "hscroll", static_cast<unsigned>(LOWORD(wp)),
              static_cast<short>(HIWORD(wp)));
      break;
    default:
      break;
  }
}

// Draws the whole client area every time, but BeginPaint clips the output to the update region, so
// a partial invalidation changes only its own pixels. BeginPaint also validates that region;
// without it WM_PAINT would keep coming.
void paintSolid(HWND h, COLORREF colour) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
  // Something that is not flat: a diagonal line and a box.
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, r.right, r.bottom);
  Rectangle(dc, 5, 5, 25, 18);
  EndPaint(h, &ps);
}

// Stdout is normally a pipe here and so fully buffered: without the flush the driving test would
// wait for an answer still held in the buffer.
void answer(const std::string& what) {
  std::printf("ok %s\n", what.c_str());
  std::fflush(stdout);
}

// Writes each window's raster and where it lies: "name x y cx cy" of its
// client area on the screen, and "inner" of the top-level window.
void saveWindows(const std::string& folder) {
  FILE* f = std::fopen((folder + "/windows.txt").c_str(), "w");
  for (HWND h : {topA, child, grand}) {
    ZunTestSaveWindowPng(h, (folder + "/" + nameOf(h) + ".png").c_str());
    RECT c;
    GetClientRect(h, &c);
    POINT o{0, 0};
    ClientToScreen(h, &o);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height; the
    // position comes from mapping the client origin to the screen.
    std::fprintf(f, "%s %ld %ld %ld %ld\n", nameOf(h), static_cast<long>(o.x), static_cast<long>(o.y),
                 static_cast<long>(c.right), static_cast<long>(c.bottom));
  }
  RECT cw;
  GetWindowRect(child, &cw);
  // The outer rectangle, with the client edge and scroll bars that the "child" line leaves out.
  // Created at 240 by 160, the child reports that size here and a smaller one there.
  std::fprintf(f, "childwindow %ld %ld %ld %ld\n", static_cast<long>(cw.left), static_cast<long>(cw.top),
               static_cast<long>(cw.right - cw.left), static_cast<long>(cw.bottom - cw.top));
  RECT w;
  GetWindowRect(topA, &w);
  std::fprintf(f, "window %ld %ld %ld %ld\n", static_cast<long>(w.left), static_cast<long>(w.top),
               static_cast<long>(w.right - w.left), static_cast<long>(w.bottom - w.top));
  std::fclose(f);
}

// Runs on the window thread. Most verbs fall through to the answer at the end, so "ok" means that
// the work and its log lines are done; "track", "trackanswered", "msgbox" and "quit" answer first
// and return, to avoid a second answer. An unknown verb does nothing and is still answered.
void runCommand(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "repaint") {
    grandColour = RGB(255, 128, 0);
    RECT r{0, 0, 30, 20};
    // Only the top left 30 by 20 pixels are invalidated, so the new colour shows there and the
    // rest of the grandchild keeps the old one. UpdateWindow paints at once, before the answer
    // goes out.
    InvalidateRect(grand, &r, FALSE);
    UpdateWindow(grand);
  } else if (verb == "scroll") {
    // With no rectangle given, the whole client area moves up by 10 pixels; the strip uncovered at
    // the bottom becomes invalid and is painted by the UpdateWindow that follows.
    ScrollWindow(child, 0, -10, nullptr, nullptr);
    UpdateWindow(child);
  } else if (verb == "save") {
    std::string folder;
    in >> folder;
    saveWindows(folder);
  } else if (verb == "caret") {
    SetFocus(child);
    CreateCaret(child, nullptr, 4, 16);
    SetCaretPos(60, 40);
    ShowCaret(child);
  } else if (verb == "hide") {
    ShowWindow(topA, SW_HIDE);
  } else if (verb == "show") {
    ShowWindow(topA, SW_SHOW);
  } else if (verb == "destroy") {
    DestroyWindow(topA);
  } else if (verb == "focus") {
    std::string which;
    in >> which;
    SetForegroundWindow(which == "w" ? topW : topA);
    SetFocus(which == "w" ? topW : topA);
  } else if (verb == "warp") {
    int x = 0, y = 0;
    in >> x >> y;
    SetCursorPos(x, y);
  } else if (verb == "capture") {
    captureOnPress = true;
  } else if (verb == "refusesize") {
    refuseSize = true;
  } else if (verb == "spot") {
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    in >> form.ptCurrentPos.x >> form.ptCurrentPos.y;
    HIMC context = ImmGetContext(topA);
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(topA, context);
  } else if (verb == "keystate") {
    logLine("keystate shift=%d", (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0);
  } else if (verb == "track" || verb == "trackanswered") {
    // Answered first: the menu waits for the user.
    answer(verb);
    if (verb == "trackanswered") ZunTestAnswerPopupMenu(101);
    // TPM_RETURNCMD makes the call return the chosen item's id instead of sending WM_COMMAND:
    // "track 101" for "Open", "track 0" when the menu is dismissed. Submenu 0 is the "File" popup
    // built in main.
    const UINT chosen = TrackPopupMenu(GetSubMenu(GetMenu(topA), 0), TPM_RETURNCMD, 500, 500, 0, topA, nullptr);
    logLine("track %u", chosen);
    return;
  } else if (verb == "msgbox") {
    // Answered first: the box waits for the user. Caption "a" is "確認",
    // "b" is "設定" (code page 932).
    std::string which;
    in >> which;
    answer(verb);
    const char* caption = which == "b" ? "\x90\xDD\x92\xE8" : "\x8A\x6D\x94\x46";
    // Returns only when a button is chosen: 6 is logged for Yes, 7 for No. Commands are window
    // messages, so the box's own message loop can dispatch "savebox" meanwhile.
    const int got = MessageBoxA(topA, "First line\nSecond line", caption, MB_YESNO | MB_ICONQUESTION);
    logLine("msgbox %d", got);
    return;
  } else if (verb == "savebox") {
    std::string folder;
    in >> folder;
    HWND box = FindWindowA("ZunMessageBox", nullptr);
    FILE* f = std::fopen((folder + "/box.txt").c_str(), "w");
    // Saves one window's image and its client area in screen coordinates, in the line format
    // saveWindows uses.
    auto place = [&](const char* name, HWND h) {
      ZunTestSaveWindowPng(h, (folder + "/" + name + ".png").c_str());
      RECT c;
      GetClientRect(h, &c);
      POINT o{0, 0};
      ClientToScreen(h, &o);
      std::fprintf(f, "%s %ld %ld %ld %ld\n", name, static_cast<long>(o.x), static_cast<long>(o.y),
                   static_cast<long>(c.right), static_cast<long>(c.bottom));
    };
    place("box", box);
    place("yes", GetDlgItem(box, IDYES));
    place("no", GetDlgItem(box, IDNO));
    std::fclose(f);
  } else if (verb == "savepopup") {
    std::string folder;
    in >> folder;
    // Class "#32768" is the system's class for popup menus, so this verb is meant for the time a
    // menu is open.
    ZunTestSaveWindowPng(FindWindowA("#32768", nullptr), (folder + "/popup.png").c_str());
  } else if (verb == "quit") {
    answer(verb);
    PostQuitMessage(0);
    return;
  }
  answer(verb);
}

// Shared by both window classes. It logs first, then acts, and hands all but commands and painting
// to the default procedure. That matters for the log as well: the default handling of
// WM_WINDOWPOSCHANGED is what sends WM_MOVE and WM_SIZE.
LRESULT handle(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  logMessage(h, msg, wp, lp);
  switch (msg) {
    case kCommand: {
      std::string line;
      {
        std::lock_guard lock(commandsMutex);
        // The queue holds a line for each kCommand, since the reader pushes before it posts and
        // posts once per line.
        line = commands.front();
        commands.pop_front();
      }
      // The mutex is already released here. A menu or message box opened by the command runs a
      // nested message loop that can re-enter this case on the same thread, and locking a
      // std::mutex twice would deadlock.
      runCommand(line);
      return 0;
    }
    case WM_PAINT:
      if (h == grand) {
        paintSolid(h, grandColour);
      } else if (h == child) {
        paintSolid(h, RGB(0, 160, 0));
      } else {
        paintSolid(h, h == topW ? RGB(200, 200, 255) : RGB(255, 255, 200));
      }
      return 0;
    case WM_LBUTTONDOWN:
      // Class "ShownA" has CS_DBLCLKS, so the second press of a double click arrives there as
      // WM_LBUTTONDBLCLK and does not take the capture.
      if (captureOnPress) SetCapture(h);
      break;
    case WM_LBUTTONUP:
      if (captureOnPress) ReleaseCapture();
      break;
    case WM_WINDOWPOSCHANGING:
      // The structure may be changed before the system applies it: SWP_NOSIZE drops the new width
      // and height, while a move still goes through.
      if (refuseSize && h == topA) reinterpret_cast<WINDOWPOS*>(lp)->flags |= SWP_NOSIZE;
      break;
    case WM_DESTROY:
      if (h == topA) topA = nullptr;
      // Only the end of the W window stops the program; the A window can be destroyed and commands
      // still work.
      if (h == topW) PostQuitMessage(0);
      break;
    default:
      break;
  }
  // The default procedure must match how the class was registered, because messages such as
  // WM_SETTEXT carry strings in that encoding.
  return unicode ? DefWindowProcW(h, msg, wp, lp) : DefWindowProcA(h, msg, wp, lp);
}

LRESULT CALLBACK procA(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return handle(h, msg, wp, lp, false); }
LRESULT CALLBACK procW(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return handle(h, msg, wp, lp, true); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  logFile = std::fopen(argv[1], "w");
  if (!logFile) return 2;
  WNDCLASSA ca{};
  ca.style = CS_DBLCLKS;
  ca.lpfnWndProc = procA;
  ca.lpszClassName = "ShownA";
  // A system colour passed as a brush is its index plus one, which keeps index 0 distinct from no
  // brush.
  ca.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&ca);
  WNDCLASSW cw{};
  cw.lpfnWndProc = procW;
  cw.lpszClassName = u"ShownW";
  RegisterClassW(&cw);

  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 101, "Open");
  AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "Grey");
  // With MF_POPUP the id argument carries the submenu's handle. The bar then owns the submenu, and
  // the window given the bar destroys both with itself.
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_STRING | MF_GRAYED, 103, "Help");
  // The window's text is Japanese ("帳票" in code page 932).
  topA = CreateWindowExA(0, "ShownA", "\x92\xA0\x95\x5B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 420, 300,
                         nullptr, bar, nullptr, nullptr);
  child = CreateWindowExA(WS_EX_CLIENTEDGE, "ShownA", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 20, 30,
                          240, 160, topA, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  // Range 0 to 99 with a page of 20 lets the thumb reach at most 99 - 20 + 1 = 80; it starts at
  // 30.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 30, 0};
  SetScrollInfo(child, SB_VERT, &si, TRUE);
  SetScrollInfo(child, SB_HORZ, &si, TRUE);
  // At 180,100 with size 90 by 70 it would reach 270,170, beyond the child's 240 by 160, so its
  // right and bottom parts are clipped.
  grand = CreateWindowExA(0, "ShownA", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 180, 100, 90, 70, child,
                          reinterpret_cast<HMENU>(2), nullptr, nullptr);
  topW = CreateWindowExW(0, u"ShownW", u"W", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 600, 80, 300,
                         200, nullptr, nullptr, nullptr, nullptr);
  // The W window was created last and would otherwise be the active one.
  SetForegroundWindow(topA);

  // Started after the windows exist, since it posts to topW. That window is the target because
  // "destroy" removes topA. At end of input the thread just finishes and the message loop goes on.
  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard lock(commandsMutex);
        commands.push_back(line);
      }
      PostMessageA(topW, kCommand, 0, 0);
    }
  });
  reader.detach();
  answer("ready");
  MSG m;
  // GetMessageA gives 0 for WM_QUIT and -1 on an error; either ends the loop.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  std::fclose(logFile);
  // The reader thread may still be in its read: the process ends without
  // running destructors under it.
  std::fflush(stdout);
  std::_Exit(0);
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration (as in the test programs): the leak check leaves it out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
