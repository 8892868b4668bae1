// Menus a session holds beside the ones it builds: a menu resource loaded
// from a menu library, the release of a menu record's handles, and the
// close item of the session window's system menu.
#include <cstring>

#include "window_layer.h"

namespace {

constexpr size_t kLibraryNameRoom = 31;  // the library's file name with ".DLL"

}  // namespace

LONG MdwLoadMenuDll(WCT* session, const char* library, WORD menuName, MdMenuRecord* menu) {
  // The library's name comes blank-padded in 8 characters.
  size_t n = 0;
  while (n < 8 && library[n] != ' ' && library[n] != 0) ++n;
  char file[kLibraryNameRoom + 1];
  if (n == 0 || n + 4 > kLibraryNameRoom) return -1;
  std::memcpy(file, library, n);
  std::memcpy(file + n, ".DLL", 5);
  // One menu library at a time per session: the earlier one goes first.
  HMODULE& held = session->drawing.menuLibrary;
  if (held) {
    FreeLibrary(held);
    held = nullptr;
  }
  held = LoadLibraryA(file);
  if (!held) return -1;
  HMENU loaded = LoadMenuA(reinterpret_cast<HINSTANCE>(held), MAKEINTRESOURCEA(menuName));
  if (!loaded) return -1;
  std::memset(menu, 0, sizeof *menu);
  menu->bar = menu->handles[0] = loaded;
  return 0;
}

LONG MdwDestroyMenus(MdMenuRecord* menu) {
  if (!menu) return 0;
  // Destroying the bar takes its pop-ups with it; a pop-up that was never
  // put on the bar is destroyed on its own.
  bool ok = true;
  for (HMENU& h : menu->handles) {
    if (h && IsMenu(h)) ok = DestroyMenu(h) && ok;
    h = nullptr;
  }
  menu->bar = nullptr;
  return ok ? 0 : -1;
}

LONG MdwDestroyMenu(MdMenuRecord* menu) {
  if (!menu || !menu->bar) return 0;
  const BOOL destroyed = DestroyMenu(menu->bar);
  menu->bar = menu->handles[0] = nullptr;
  return destroyed ? 0 : -1;
}

LONG MdwDisableCloseMenu(WCT* session) {
  HMENU system = GetSystemMenu(session->frameWindow, FALSE);
  if (!system) return -1;
  return EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED) == -1 ? -1 : 0;
}
