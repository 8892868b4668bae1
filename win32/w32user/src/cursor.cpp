// Cursors and icons as handles. The system's own cursors and icons have
// fixed handles by their numbers; a module's come from its registered
// resources, and files from their icon or cursor header. The cursor's
// position stays inside the screen and the clipping rectangle.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include "internal.h"

namespace zun::user {

namespace {

constexpr WORD kFirstSystemId = 32512;
constexpr WORD kLastSystemId = 32651;
constexpr ULONG_PTR kSystemCursors = 0x00011000;
constexpr ULONG_PTR kSystemIcons = 0x00012000;
constexpr ULONG_PTR kLoadedImages = 0x00013000;

struct CursorState {
  HCURSOR current = nullptr;
  int showCount = 0;
  bool clipped = false;
  RECT clip{};
  std::set<HICON> loaded;  // handles of resources and files, until destroyed
  ULONG_PTR next = kLoadedImages;
};

CursorState& cursors() {
  static CursorState* c = new CursorState;  // guarded by the state lock
  return *c;
}

bool isSystemId(LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return false;
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  return id >= kFirstSystemId && id <= kLastSystemId;
}

HICON systemHandle(LPCSTR name, bool cursor) {
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  return reinterpret_cast<HICON>((cursor ? kSystemCursors : kSystemIcons) + (id - kFirstSystemId) * 4u);
}

bool isSystemHandle(HICON h) {
  const auto n = reinterpret_cast<ULONG_PTR>(h);
  return n >= kSystemCursors && n < kLoadedImages && (n & 3) == 0 &&
         ((n - kSystemCursors) & 0xFFF) / 4 <= kLastSystemId - kFirstSystemId;
}

HICON newHandle() {
  CursorState& c = cursors();
  c.next += 4;
  HICON h = reinterpret_cast<HICON>(c.next);
  c.loaded.insert(h);
  return h;
}

// A module's icon or cursor: the resource must be registered.
HICON fromResource(HINSTANCE module, LPCSTR name, bool cursor) {
  const LPCSTR group = MAKEINTRESOURCEA(cursor ? 12 : 14);  // the group resources
  const LPCSTR single = cursor ? RT_CURSOR : RT_ICON;
  if (!FindResourceA(module, name, group) && !FindResourceA(module, name, single)) return nullptr;
  Lock lock(state().mutex);
  return newHandle();
}

// An icon (type 1) or cursor (type 2) file, by its header.
HICON fromFile(LPCSTR name, bool cursor) {
  const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BYTE header[6] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(file, header, sizeof header, &got, nullptr);
  CloseHandle(file);
  const WORD kind = static_cast<WORD>(header[2] | (header[3] << 8));
  const WORD count = static_cast<WORD>(header[4] | (header[5] << 8));
  if (!read || got != sizeof header || header[0] || header[1] || kind != (cursor ? 2 : 1) || count == 0) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  Lock lock(state().mutex);
  return newHandle();
}

HICON load(HINSTANCE module, LPCSTR name, bool cursor) {
  if (!name) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (!module && isSystemId(name)) return systemHandle(name, cursor);
  if (!module) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
  return fromResource(module, name, cursor);
}

bool destroy(HICON h) {
  if (isSystemHandle(h)) return true;  // shared: never destroyed
  Lock lock(state().mutex);
  if (!cursors().loaded.erase(h)) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), false;
  if (cursors().current == h) cursors().current = nullptr;
  return true;
}

POINT clamped(POINT p) {
  const CursorState& c = cursors();
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (c.clipped) area = rectIntersection(area, c.clip);
  p.x = std::clamp<LONG>(p.x, area.left, std::max(area.left, area.right - 1));
  p.y = std::clamp<LONG>(p.y, area.top, std::max(area.top, area.bottom - 1));
  return p;
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  return load(hInstance, lpCursorName, true);
}

W32API HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) { return load(hInstance, lpIconName, false); }

W32API HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int, int, UINT fuLoad) {
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
    // Bitmaps come with the drawing library's image loading.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const bool cursor = type == IMAGE_CURSOR;
  if (fuLoad & LR_LOADFROMFILE) {
    if (!name || IS_INTRESOURCE(name)) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    return fromFile(name, cursor);
  }
  return load(hInst, name, cursor);
}

W32API BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return destroy(hCursor); }
W32API BOOL WINAPI DestroyIcon(HICON hIcon) { return destroy(hIcon); }

W32API HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  Lock lock(state().mutex);
  HCURSOR old = cursors().current;
  cursors().current = hCursor;
  return old;
}

W32API HCURSOR WINAPI GetCursor(void) {
  Lock lock(state().mutex);
  return cursors().current;
}

W32API int WINAPI ShowCursor(BOOL bShow) {
  Lock lock(state().mutex);
  return cursors().showCount += bShow ? 1 : -1;
}

W32API BOOL WINAPI SetCursorPos(int X, int Y) {
  Lock lock(state().mutex);
  state().cursor = clamped({X, Y});
  return TRUE;
}

W32API BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  *lpPoint = state().cursor;
  return TRUE;
}

W32API BOOL WINAPI ClipCursor(const RECT* lpRect) {
  Lock lock(state().mutex);
  CursorState& c = cursors();
  c.clipped = lpRect != nullptr;
  if (lpRect) c.clip = *lpRect;
  state().cursor = clamped(state().cursor);
  return TRUE;
}

W32API BOOL WINAPI GetClipCursor(LPRECT lpRect) {
  if (!lpRect) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  *lpRect = cursors().clipped ? rectIntersection(screen, cursors().clip) : screen;
  return TRUE;
}
