// Menus: objects with their items, kept under a lock of their own (taken
// after the windows' lock, never before it). Choices come from the test API
// or from the settings; the menu loop's messages are sent as Windows sends
// them.
#include <cstring>
#include <deque>
#include <optional>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

// Keeps menus in one map from handle to item list and answers the Win32 menu calls from it. A
// pop-up item names its sub-menu by handle, so a tree is walked by repeated lookups. Helpers such
// as menuOf, findItem and makeItem expect the menus' lock to be held, while insertItem, choosable,
// loadTemplate and menuExists take it themselves; the mutex is not recursive, so calling those
// with the lock held would deadlock. TrackPopupMenu and ZunTestChooseMenuItem release the lock
// before they send messages, because the owner's handlers may call back into these functions.
constexpr ULONG_PTR kMenuBase = 0x00500000;
constexpr ULONG_PTR kMenuStep = 4;
constexpr const char* kMenuAnswersKey = "Software\\ZUN\\Layer\\Menus";
// Flags an item keeps; the rest say how a call finds or changes it.
constexpr UINT kItemFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_OWNERDRAW | MF_POPUP |
                            MF_MENUBARBREAK | MF_MENUBREAK | MF_HILITE | MF_DEFAULT | MF_SEPARATOR | MF_RIGHTJUSTIFY;

struct Item {
  UINT flags = 0;
  // For MF_POPUP this is a handle to look up again on each use, not an owning pointer; the
  // sub-menu may already be gone from the map.
  UINT_PTR id = 0;  // the command, or the pop-up menu for MF_POPUP
  std::u16string text;
};

struct Menu {
  bool popup = false;
  // Makes TrackPopupMenu post the choice as WM_SYSCOMMAND instead of WM_COMMAND.
  bool system = false;
  std::vector<Item> items;
};

struct Menus {
  std::mutex mutex;
  // A std::map keeps its nodes in place, so a Menu pointer stays valid while other menus are
  // added; it ends when its own entry is erased.
  std::map<ULONG_PTR, Menu> byHandle;
  // The next handle to give out. It only grows, so a stale handle finds nothing rather than
  // another menu.
  ULONG_PTR next = kMenuBase;
  // Filled on the first GetSystemMenu for a window, and emptied by a revert or by menusWindowGone.
  std::map<HWND, HMENU> systemMenus;
  // Answers for coming TrackPopupMenu calls, first in, first out; a 0 stands for a menu closed
  // without a choice.
  std::deque<UINT> popupAnswers;
};

Menus& menus() {
  static Menus m;
  return m;
}

using MenuLock = std::lock_guard<std::mutex>;

// Under the menus' lock.
Menu* menuOf(HMENU h) {
  // Handles are plain map keys and are not dereferenced, so a null or made-up one simply gives
  // null here.
  auto it = menus().byHandle.find(reinterpret_cast<ULONG_PTR>(h));
  return it == menus().byHandle.end() ? nullptr : &it->second;
}

// Needs the menus' lock. Handles go up in fixed steps: 0x00500000 first, then 0x00500004.
HMENU newMenu(bool popup) {
  Menus& m = menus();
  const ULONG_PTR h = m.next;
  m.next += kMenuStep;
  m.byHandle[h].popup = popup;
  return reinterpret_cast<HMENU>(h);
}

// Destroys a menu and, through its MF_POPUP items, the menus below it. A handle that is no longer
// known is skipped, so a sub-menu destroyed earlier does no harm.
void destroyTree(HMENU h) {
  Menu* m = menuOf(h);
  if (!m) return;
  // The sub-menu handles are copied out first, because the erase below frees the item list that
  // holds them.
  std::vector<HMENU> subs;
  for (const Item& i : m->items) {
    if (i.flags & MF_POPUP) subs.push_back(reinterpret_cast<HMENU>(i.id));
  }
  // The entry goes before the recursion, so a menu met a second time further down is not found and
  // the walk stops there.
  menus().byHandle.erase(reinterpret_cast<ULONG_PTR>(h));
  for (HMENU s : subs) destroyTree(s);
}

// Where an item is found: its menu and its index.
struct Found {
  // Points into the map, so a Found may be used only under the same hold of the lock, and its
  // index only until the list changes.
  Menu* menu = nullptr;
  HMENU handle = nullptr;
  size_t index = 0;
};

// By position in this menu, or by command here and in its pop-up menus
// (depth first, as Windows searches).
std::optional<Found> findItem(HMENU h, UINT what, UINT flags) {
  Menu* m = menuOf(h);
  if (!m) return std::nullopt;
  if (flags & MF_BYPOSITION) {
    // Positions count from 0 and include separators; with 3 items, 2 is the last valid one.
    if (what >= m->items.size()) return std::nullopt;
    return Found{m, h, what};
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    // A pop-up item does not match a command itself, since its id is a menu handle; the search
    // goes into its menu instead. Such an item can be reached only by position.
    if (it.flags & MF_POPUP) {
      if (auto inner = findItem(reinterpret_cast<HMENU>(it.id), what, flags)) return inner;
    } else if (it.id == what && !(it.flags & MF_SEPARATOR)) {
      return Found{m, h, i};
    }
  }
  return std::nullopt;
}

// The pop-up menu (or the menu itself) that holds the command.
HMENU holderOf(HMENU h, UINT id) {
  Menu* m = menuOf(h);
  if (!m) return nullptr;
  for (const Item& it : m->items) {
    if (it.flags & MF_POPUP) {
      if (HMENU inner = holderOf(reinterpret_cast<HMENU>(it.id), id)) return inner;
    } else if (it.id == id && !(it.flags & MF_SEPARATOR)) {
      return h;
    }
  }
  return nullptr;
}

// Builds the item that insertItem and ModifyMenuA store, dropping flags that only steer the call,
// such as MF_BYPOSITION. Gives nothing when MF_POPUP names a menu that does not exist, so the
// caller can fail before it changes the list.
std::optional<Item> makeItem(UINT flags, UINT_PTR id, const std::u16string& text) {
  Item item;
  item.flags = flags & kItemFlags;
  item.id = id;
  if (flags & MF_POPUP) {
    if (!menuOf(reinterpret_cast<HMENU>(id))) return std::nullopt;
    menuOf(reinterpret_cast<HMENU>(id))->popup = true;
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) item.text = text;
  return item;
}

std::u16string textOf(LPCSTR s, UINT flags) {
  // With these flags the pointer argument need not be a string (it can be a bitmap handle or the
  // application's own value), so it must not be read as text.
  if (flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW) || !s) return {};
  return wideFromAnsi(s);
}

std::u16string textOf(LPCWSTR s, UINT flags) {
  if (flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW) || !s) return {};
  return wideFromPointer(s);
}

// Serves both append and insert. Position 0xFFFFFFFF means the end; otherwise it is an index or a
// command, depending on MF_BYPOSITION. The text arrives already converted, so the conversion
// happens outside the lock.
BOOL insertItem(HMENU h, UINT position, UINT flags, UINT_PTR id, const std::u16string& text) {
  MenuLock lock(menus().mutex);
  Menu* m = menuOf(h);
  if (!m) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
  auto item = makeItem(flags, id, text);
  if (!item) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
  // The default is the end of the list, which also covers a command that findItem does not find.
  size_t at = m->items.size();
  if (position != 0xFFFFFFFFu) {
    if (flags & MF_BYPOSITION) {
      // An index past the end appends: position 9 in a menu of 3 items inserts at 3.
      at = std::min<size_t>(position, m->items.size());
    } else if (auto f = findItem(h, position, MF_BYCOMMAND)) {
      // The command may stand in a nested pop-up menu; the new item then goes before it there, not
      // into the menu the caller named.
      m = f->menu;
      at = f->index;
    }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), *item);
  return TRUE;
}

// The system menu of a window, as Windows gives it for an overlapped window.
HMENU makeSystemMenu() {
  HMENU h = newMenu(true);
  // The entry was just added under the same lock, so the lookup cannot give null.
  Menu& m = *menuOf(h);
  m.system = true;
  m.items = {{0, SC_RESTORE, u"元のサイズに戻す(&R)"}, {0, SC_MOVE, u"移動(&M)"},
             {0, SC_SIZE, u"サイズ変更(&S)"},          {0, SC_MINIMIZE, u"最小化(&N)"},
             {0, SC_MAXIMIZE, u"最大化(&X)"},          {MF_SEPARATOR, 0, u""},
             {0, SC_CLOSE, u"閉じる(&C)\tAlt+F4"}};
  return h;
}

// Looks under the current user's settings for a key named after the owner's caption and takes its
// DWORD value "Answer". A missing key, a missing value or another type means no answer, which
// differs from a stored 0. The caption is cut at 255 bytes. Call it without the menus' lock, as it
// asks the window for its text.
std::optional<UINT> settingsAnswer(HWND owner) {
  char caption[256] = {};
  GetWindowTextA(owner, caption, sizeof caption);
  const std::string key = std::string(kMenuAnswersKey) + "\\" + caption;
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG rc = RegQueryValueExA(k, "Answer", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

// The item of a command that a user can choose: present and not grayed.
bool choosable(HMENU h, UINT id) {
  MenuLock lock(menus().mutex);
  auto f = findItem(h, id, MF_BYCOMMAND);
  return f && !(f->menu->items[f->index].flags & (MF_GRAYED | MF_DISABLED));
}

// Reads one level of a menu template into menu; returns the end or null.
const BYTE* readTemplateLevel(const BYTE* at, const BYTE* end, HMENU menu, int depth) {
  // Bounds the recursion, since the nesting depth comes from the data: levels 0 to 16 are read, a
  // deeper one fails.
  if (depth > 16) return nullptr;
  for (;;) {
    // Each read is preceded by a check of the remaining bytes, so data that breaks off early gives
    // null instead of running past the end.
    if (end - at < 2) return nullptr;
    WORD flags;
    // memcpy is used because the data need not be aligned for a WORD.
    memcpy(&flags, at, 2);
    at += 2;
    WORD id = 0;
    if (!(flags & MF_POPUP)) {
      if (end - at < 2) return nullptr;
      memcpy(&id, at, 2);
      at += 2;
    }
    std::u16string text;
    for (;;) {
      if (end - at < 2) return nullptr;
      char16_t c;
      memcpy(&c, at, 2);
      at += 2;
      if (c == 0) break;
      text.push_back(c);
    }
    // MF_END has the same value as MF_HILITE (0x80), which items keep, so it is removed here;
    // otherwise the last item of each level would be stored as highlighted. An entry with no text
    // and command 0 that is not a pop-up becomes a separator.
    const UINT itemFlags = (flags & ~MF_END) | (text.empty() && !(flags & MF_POPUP) && id == 0 ? MF_SEPARATOR : 0);
    if (flags & MF_POPUP) {
      HMENU sub = newMenu(true);
      at = readTemplateLevel(at, end, sub, depth + 1);
      if (!at) return nullptr;
      menuOf(menu)->items.push_back({itemFlags & kItemFlags, reinterpret_cast<UINT_PTR>(sub), text});
    } else {
      menuOf(menu)->items.push_back({itemFlags & kItemFlags, id, text});
    }
    // Tests the flags as read, because itemFlags no longer has MF_END. For a pop-up entry this
    // comes after its sub-level, so its end mark closes this level and not the inner one.
    if (flags & MF_END) return at;
  }
}

// The header is two words: a version, which must be 0, and the number of bytes to skip before the
// first entry. With an offset of 4 the entries start at byte 8.
HMENU loadTemplate(const BYTE* data, size_t size) {
  if (!data || size < 4) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  WORD version, offset;
  memcpy(&version, data, 2);
  memcpy(&offset, data + 2, 2);
  if (version != 0 || 4u + offset > size) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  MenuLock lock(menus().mutex);
  HMENU h = newMenu(false);
  // The whole read happens under one hold of the lock, so no other thread sees a half-built menu.
  if (!readTemplateLevel(data + 4 + offset, data + size, h, 0)) {
    destroyTree(h);
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  }
  return h;
}

}  // namespace

// Drops what belongs to a window that is going away: its system menu, if one was ever made, and
// the bar passed in, which may be null.
void menusWindowGone(HWND hwnd, HMENU bar) {
  MenuLock lock(menus().mutex);
  auto it = menus().systemMenus.find(hwnd);
  if (it != menus().systemMenus.end()) {
    destroyTree(it->second);
    menus().systemMenus.erase(it);
  }
  // A window destroys the menu bar it still holds.
  if (bar) destroyTree(bar);
}

bool menuExists(HMENU h) {
  MenuLock lock(menus().mutex);
  return menuOf(h) != nullptr;
}

}  // namespace zun::user

using namespace zun::user;

W32API HMENU WINAPI CreateMenu(void) {
  MenuLock lock(menus().mutex);
  return newMenu(false);
}

W32API HMENU WINAPI CreatePopupMenu(void) {
  MenuLock lock(menus().mutex);
  return newMenu(true);
}

W32API BOOL WINAPI DestroyMenu(HMENU hMenu) {
  // Sub-menus go too; a menu that should outlive its parent has to be taken out with RemoveMenu
  // first.
  MenuLock lock(menus().mutex);
  if (!menuOf(hMenu)) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
  destroyTree(hMenu);
  return TRUE;
}

W32API BOOL WINAPI IsMenu(HMENU hMenu) { return menuExists(hMenu) ? TRUE : FALSE; }

W32API BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return insertItem(hMenu, 0xFFFFFFFFu, uFlags, uIDNewItem, textOf(lpNewItem, uFlags));
}

W32API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  return insertItem(hMenu, 0xFFFFFFFFu, uFlags, uIDNewItem, textOf(lpNewItem, uFlags));
}

W32API BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  return insertItem(hMenu, uPosition, uFlags, uIDNewItem, textOf(lpNewItem, uFlags));
}

W32API BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  return insertItem(hMenu, uPosition, uFlags, uIDNewItem, textOf(lpNewItem, uFlags));
}

W32API BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
  MenuLock lock(menus().mutex);
  auto f = findItem(hMnu, uPosition, uFlags);
  if (!f) return SetLastError(ERROR_MENU_ITEM_NOT_FOUND), FALSE;
  // The new item is made completely before the old one is overwritten, so a bad pop-up handle
  // leaves the menu as it was. Replacing a pop-up item does not destroy its old sub-menu.
  auto item = makeItem(uFlags, uIDNewItem, textOf(lpNewItem, uFlags));
  if (!item) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
  f->menu->items[f->index] = *item;
  return TRUE;
}

// Takes the item out but leaves a sub-menu alive, so its handle can be used again; DeleteMenu
// destroys it as well.
W32API BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  MenuLock lock(menus().mutex);
  auto f = findItem(hMenu, uPosition, uFlags);
  if (!f) return SetLastError(ERROR_MENU_ITEM_NOT_FOUND), FALSE;
  f->menu->items.erase(f->menu->items.begin() + static_cast<std::ptrdiff_t>(f->index));
  return TRUE;
}

W32API BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  MenuLock lock(menus().mutex);
  auto f = findItem(hMenu, uPosition, uFlags);
  if (!f) return SetLastError(ERROR_MENU_ITEM_NOT_FOUND), FALSE;
  // A copy, because the erase below ends the item while its flags and handle are still needed.
  const Item gone = f->menu->items[f->index];
  f->menu->items.erase(f->menu->items.begin() + static_cast<std::ptrdiff_t>(f->index));
  if (gone.flags & MF_POPUP) destroyTree(reinterpret_cast<HMENU>(gone.id));
  return TRUE;
}

W32API int WINAPI GetMenuItemCount(HMENU hMenu) {
  MenuLock lock(menus().mutex);
  Menu* m = menuOf(hMenu);
  if (!m) return SetLastError(ERROR_INVALID_MENU_HANDLE), -1;
  return static_cast<int>(m->items.size());
}

W32API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  MenuLock lock(menus().mutex);
  Menu* m = menuOf(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return 0xFFFFFFFFu;
  const Item& it = m->items[static_cast<size_t>(nPos)];
  // A pop-up item gives 0xFFFFFFFF like a bad position, so that its menu handle does not pass for
  // a command.
  return (it.flags & MF_POPUP) ? 0xFFFFFFFFu : static_cast<UINT>(it.id);
}

W32API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
  MenuLock lock(menus().mutex);
  Menu* m = menuOf(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  const Item& it = m->items[static_cast<size_t>(nPos)];
  return (it.flags & MF_POPUP) ? reinterpret_cast<HMENU>(it.id) : nullptr;
}

W32API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  MenuLock lock(menus().mutex);
  auto f = findItem(hMenu, uId, uFlags);
  if (!f) return 0xFFFFFFFFu;
  const Item& it = f->menu->items[f->index];
  if (it.flags & MF_POPUP) {
    // A pop-up item: its flags in the low byte, its item count in the high byte.
    Menu* sub = menuOf(reinterpret_cast<HMENU>(it.id));
    // Example: a pop-up item with no other flags (0x10) and 3 items below it gives 0x310.
    return (it.flags & 0xFF) | (sub ? static_cast<UINT>(sub->items.size()) << 8 : 0);
  }
  return it.flags;
}

W32API int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
  std::string text;
  {
    MenuLock lock(menus().mutex);
    auto f = findItem(hMenu, uIDItem, flags);
    if (!f) return 0;
    text = ansiFromWide(f->menu->items[f->index].text);
  }
  // Without a buffer the result is the full length in ANSI bytes, not counting the terminator.
  if (!lpString || cchMax <= 0) return static_cast<int>(text.size());
  // One byte is kept for the terminator: a buffer of 4 receives at most 3 bytes of text.
  const size_t n = std::min(text.size(), static_cast<size_t>(cchMax - 1));
  memcpy(lpString, text.data(), n);
  lpString[n] = 0;
  return static_cast<int>(n);
}

// uEnable both says how to find the item and carries its new state, so 0 (by command, enabled) is
// a valid value. The result is the earlier gray and disabled bits, or -1 when there is no such
// item.
W32API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  MenuLock lock(menus().mutex);
  auto f = findItem(hMenu, uIDEnableItem, uEnable);
  if (!f) return -1;
  Item& it = f->menu->items[f->index];
  const UINT previous = it.flags & (MF_GRAYED | MF_DISABLED);
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

W32API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  MenuLock lock(menus().mutex);
  auto f = findItem(hMenu, uIDCheckItem, uCheck);
  if (!f) return 0xFFFFFFFFu;
  Item& it = f->menu->items[f->index];
  const DWORD previous = it.flags & MF_CHECKED;
  it.flags = (it.flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return previous;
}

// Looks only at the items of this menu, not into its pop-up menus. The range includes both ends:
// first 10, last 12, check 11 sets 11 and clears 10 and 12. If check is not among them, the range
// ends up with no mark and the result is FALSE.
W32API BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
  MenuLock lock(menus().mutex);
  Menu* m = menuOf(hmenu);
  if (!m) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
  bool found = false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : static_cast<UINT>(it.id);
    if (key < first || key > last || (it.flags & (MF_POPUP | MF_SEPARATOR))) continue;
    if (key == check) {
      it.flags |= MF_CHECKED;
      found = true;
    } else {
      it.flags &= ~MF_CHECKED;
    }
  }
  return found ? TRUE : FALSE;
}

W32API BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu) {
  // menuExists takes and releases the menus' lock before the windows' lock is taken below, so the
  // two are not held in the wrong order. A null menu is allowed and removes the bar; the earlier
  // menu is not destroyed.
  if (hMenu && !menuExists(hMenu)) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
  bool unicode = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) return SetLastError(ERROR_CHILD_WINDOW_MENU), FALSE;
    w->menu = hMenu;
    unicode = w->unicode;
  }
  // The menu bar's row changes the client area.
  recalcClient(hWnd, unicode);
  presentNotify(ZUN_PRESENT_MENU, hWnd);
  return TRUE;
}

W32API HMENU WINAPI GetMenu(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

W32API HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
  bool hasSystemMenu = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return nullptr;
    hasSystemMenu = (w->style & WS_SYSMENU) != 0;
  }
  MenuLock lock(menus().mutex);
  auto& all = menus().systemMenus;
  auto it = all.find(hWnd);
  // A revert only discards the window's copy, with any changes made to it; the next call without
  // bRevert builds a fresh one.
  if (bRevert) {
    if (it != all.end()) {
      destroyTree(it->second);
      all.erase(it);
    }
    return nullptr;
  }
  if (!hasSystemMenu) return nullptr;
  if (it != all.end()) return it->second;
  return all[hWnd] = makeSystemMenu();
}

W32API BOOL WINAPI DrawMenuBar(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w || !w->menu || (w->style & WS_CHILD)) return FALSE;
  presentNotify(ZUN_PRESENT_MENU, hWnd);
  return TRUE;
}

W32API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  bool system = false;
  {
    MenuLock lock(menus().mutex);
    Menu* m = menuOf(hMenu);
    if (!m) return SetLastError(ERROR_INVALID_MENU_HANDLE), FALSE;
    // Copied now, because the owner's handler for the message below may destroy the menu.
    system = m->system;
  }
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  // Sent before an answer is looked for, so the owner can still add, gray or check items, and the
  // choice is judged against the result.
  if (!(uFlags & TPM_NONOTIFY)) SendMessageA(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), system ? 1 : 0);
  std::optional<UINT> answer;
  {
    MenuLock lock(menus().mutex);
    // Queued answers come before the settings, and both before the interactive loop. Each call
    // uses up one queued answer, even if its item turns out not to be choosable.
    if (!menus().popupAnswers.empty()) {
      answer = menus().popupAnswers.front();
      menus().popupAnswers.pop_front();
    }
  }
  if (!answer) answer = settingsAnswer(hWnd);
  // Without an answer a user chooses, where the presentation shows the menu.
  if (!answer && presentationOn()) answer = runPopupMenuLoop(hWnd, hMenu, POINT{x, y}, system);
  // An answer of 0, an unknown command and a grayed item all end as 0, no choice. The check comes
  // last because items may have changed during the loop.
  const UINT chosen = answer && *answer && choosable(hMenu, *answer) ? *answer : 0;
  // With TPM_RETURNCMD the caller gets the command itself and nothing is posted. Otherwise TRUE
  // says only that the menu was tracked, not that something was chosen.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen) PostMessageA(hWnd, system ? WM_SYSCOMMAND : WM_COMMAND, system ? chosen : MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

W32API HMENU WINAPI LoadMenuIndirectA(const void* lpMenuTemplate) {
  // The caller's template carries no size: its items end it. A template from
  // memory is read up to a generous bound.
  return loadTemplate(static_cast<const BYTE*>(lpMenuTemplate), 0x10000);
}

W32API HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
  HRSRC found = FindResourceA(reinterpret_cast<HMODULE>(hInstance), lpMenuName, RT_MENU);
  if (!found) return nullptr;
  HGLOBAL data = LoadResource(reinterpret_cast<HMODULE>(hInstance), found);
  // A null from LockResource is turned down in loadTemplate, which also uses the resource's size
  // as the limit of the read.
  return loadTemplate(static_cast<const BYTE*>(LockResource(data)),
                      SizeofResource(reinterpret_cast<HMODULE>(hInstance), found));
}

// Plays a user's choice from the bar or the system menu through to the command. Returns FALSE if
// the item is missing or grayed, either at the start or after the owner has handled the opening
// messages.
W32API BOOL ZunTestChooseMenuItem(HWND hWnd, UINT id) {
  HMENU bar = GetMenu(hWnd);
  HMENU system = nullptr;
  {
    MenuLock lock(menus().mutex);
    auto it = menus().systemMenus.find(hWnd);
    if (it != menus().systemMenus.end()) system = it->second;
  }
  // The system menu is made only on demand, so for an id in the range of the system commands, such
  // as SC_CLOSE (0xF060), it is created here if the window has none yet.
  if (!system && (id & 0xF000) == 0xF000) system = GetSystemMenu(hWnd, FALSE);
  // The bar is tried first, so a command present in both menus counts as the bar's.
  HMENU root = bar && choosable(bar, id) ? bar : system && choosable(system, id) ? system : nullptr;
  if (!root) return FALSE;
  HMENU holder = nullptr;
  {
    MenuLock lock(menus().mutex);
    holder = holderOf(root, id);
  }
  const bool fromSystem = root == system;
  SendMessageA(hWnd, WM_INITMENU, reinterpret_cast<WPARAM>(root), 0);
  // An item directly on the bar opens no pop-up menu, so that message is left out for it.
  if (holder != root || fromSystem) {
    SendMessageA(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(holder), fromSystem ? 1 : 0);
  }
  // Read after the messages above, so it shows the state the owner has just set.
  const UINT state = GetMenuState(holder, id, MF_BYCOMMAND);
  SendMessageA(hWnd, WM_MENUSELECT, MAKEWPARAM(id, state | (fromSystem ? MF_SYSMENU : 0)),
               reinterpret_cast<LPARAM>(holder));
  // Items can change while the owner prepares the menu.
  if (!choosable(root, id)) return FALSE;
  SendMessageA(hWnd, fromSystem ? WM_SYSCOMMAND : WM_COMMAND, fromSystem ? id : MAKEWPARAM(id, 0), 0);
  return TRUE;
}

// Queue the answer before the code under test calls TrackPopupMenu; that call takes the oldest
// one.
W32API void ZunTestAnswerPopupMenu(UINT id) {
  MenuLock lock(menus().mutex);
  menus().popupAnswers.push_back(id);
}
