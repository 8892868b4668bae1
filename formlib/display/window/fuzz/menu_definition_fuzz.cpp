// Menu definitions of a form as any bytes: the first two bytes give the item
// and group counts, the rest is the definition, copied into a block exactly
// its size so that a walk reading past it is caught. The menu built must
// hold no more than the bar and eight groups.
#include <cstdint>
#include <cstring>
#include <vector>

#include "window_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static WCT session = [] {
    WCT s{};
    std::memcpy(s.links.tag, "WCT ", 4);
    s.recordCodeKind = 0;
    return s;
  }();
  const std::vector<BYTE> definition(data + 2, data + size);
  MdMenuRecord menu{};
  if (MdwBuildMenu(&session, definition.empty() ? nullptr : definition.data(), static_cast<DWORD>(definition.size()),
                   &menu, data[0], data[1]) != 0)
    return 0;
  if (GetMenuItemCount(menu.bar) > 8) __builtin_trap();
  MdMenuKey key{};
  for (WORD command = 100; command < 900; command += 37) MdwFindMenuKey(&menu, command, &key);
  MdMenuState state{};
  MdwMarkMenuGroups(&state, &menu);
  DestroyMenu(menu.bar);
  return 0;
}
