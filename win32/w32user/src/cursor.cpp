// Cursors and icons as handles. The system's own cursors and icons have
// fixed handles by their numbers; a module's come from its registered
// resources, and files from their icon or cursor header. The cursor's
// position stays inside the screen and the clipping rectangle.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

// Hands out cursor and icon handles, tracks the current cursor, and draws icons. Handles are plain
// numbers in separate ranges: those of system images are computed from their ids, while loaded
// ones are entries in CursorState. LoadCursorA and LoadIconA go through load, LoadImageA adds
// files and a wanted size, and DrawIcon follows a loaded handle back to its module's resource. The
// table, clip rectangle and position are shared under the state lock, which the file and resource
// lookups do without.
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
  // Handles of resources and files, until destroyed, with the module and
  // the RT_ICON resource of a module's icon (none for cursors and files).
  struct Image {
    HMODULE module = nullptr;
    WORD iconId = 0;
  };
  // Entries without a module can be selected and destroyed but have no image to draw.
  std::map<HICON, Image> loaded;
  ULONG_PTR next = kLoadedImages;
};

CursorState& cursors() {
  static CursorState* c = new CursorState;  // guarded by the state lock
  return *c;
}

bool isSystemId(LPCSTR name) {
  // Tested first, because the low 16 bits of a real string pointer could also fall in the range.
  if (!IS_INTRESOURCE(name)) return false;
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  return id >= kFirstSystemId && id <= kLastSystemId;
}

HICON systemHandle(LPCSTR name, bool cursor) {
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  // Ids map four apart: 32513 becomes 0x11004 as a cursor and 0x12004 as an icon.
  return reinterpret_cast<HICON>((cursor ? kSystemCursors : kSystemIcons) + (id - kFirstSystemId) * 4u);
}

bool isSystemHandle(HICON h) {
  const auto n = reinterpret_cast<ULONG_PTR>(h);
  // The two ranges lie 0x1000 apart, so the mask folds icons onto cursors: 0x12004 leaves 4, which
  // is index 1 of at most 139.
  return n >= kSystemCursors && n < kLoadedImages && (n & 3) == 0 &&
         ((n - kSystemCursors) & 0xFFF) / 4 <= kLastSystemId - kFirstSystemId;
}

// Callers hold the state lock. Numbers only go up, so a destroyed handle is not given out again;
// the first is 0x13004.
HICON newHandle(HMODULE module = nullptr, WORD iconId = 0) {
  CursorState& c = cursors();
  c.next += 4;
  HICON h = reinterpret_cast<HICON>(c.next);
  c.loaded[h] = {module, iconId};
  return h;
}

constexpr int kDefaultIconSize = 32;
constexpr size_t kGroupHeader = 6;
constexpr size_t kGroupEntry = 14;

WORD word(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// The RT_ICON id of a group icon's image of the size (width 0 is 256), or
// of its first image when none has that size; 0 when the group is empty.
WORD iconOfGroup(HMODULE module, HRSRC group, int size) {
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  const DWORD length = SizeofResource(module, group);
  if (!data || length < kGroupHeader) return 0;
  const WORD count = word(data + 4);
  WORD chosen = 0;
  // An entry is read only if it fits whole: 34 bytes hold two, 6 + 2 * 14, and a larger count
  // stops there.
  for (WORD i = 0; i < count && kGroupHeader + (i + 1) * kGroupEntry <= length; ++i) {
    const BYTE* entry = data + kGroupHeader + i * kGroupEntry;
    const int width = entry[0] ? entry[0] : 256;
    const WORD id = word(entry + 12);
    if (!chosen) chosen = id;
    if (width == size) return id;
  }
  return chosen;
}

// A module's icon or cursor: the resource must be registered; a group
// icon's image of the size asked for must be there too.
HICON fromResource(HINSTANCE module, LPCSTR name, bool cursor, int size) {
  // A cursor resource only has to exist; nothing of it is kept, so the handle has no module.
  if (cursor) {
    if (!FindResourceA(module, name, RT_GROUP_CURSOR) && !FindResourceA(module, name, RT_CURSOR)) return nullptr;
    Lock lock(state().mutex);
    return newHandle();
  }
  WORD iconId = 0;
  if (HRSRC group = FindResourceA(module, name, RT_GROUP_ICON)) {
    iconId = iconOfGroup(module, group, size ? size : kDefaultIconSize);
    if (!iconId || !FindResourceA(module, MAKEINTRESOURCEA(iconId), RT_ICON)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  } else if (FindResourceA(module, name, RT_ICON) && IS_INTRESOURCE(name)) {
    // The id is kept as a number, so an icon stored under a string name is refused without a
    // group.
    iconId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  } else {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Lock lock(state().mutex);
  return newHandle(module, iconId);
}

// A DIB icon image (its header's height counts the image and the mask)
// of 24 or 32 bits through its 1-bit AND mask.
bool drawIconImage(HDC dc, int x, int y, const BYTE* data, DWORD length) {
  // The fields read below end at byte 16, inside these 40 bytes.
  if (length < 40) return false;
  auto dword = [&](size_t at) {
    return static_cast<LONG>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
  };
  const LONG headerSize = dword(0), width = dword(4), height = dword(8) / 2;
  const WORD bits = word(data + 14);
  if (headerSize < 40 || width <= 0 || height <= 0 || width > 256 || height > 256 || (bits != 24 && bits != 32))
    return false;
  // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, so 52 bytes, and their mask row
  // is 4.
  const size_t colourStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t colourAt = static_cast<size_t>(headerSize);
  const size_t maskAt = colourAt + colourStride * height;
  // Checked before any pixel is read. A 32 by 32 image of 24 bits needs 40 + 3072 + 128 = 3240
  // bytes.
  if (maskAt + maskStride * height > length) return false;
  for (LONG row = 0; row < height; ++row) {
    // Rows are stored bottom up, so row 0 on the screen is the last one in the data.
    const BYTE* colours = data + colourAt + colourStride * (height - 1 - row);
    const BYTE* mask = data + maskAt + maskStride * (height - 1 - row);
    for (LONG col = 0; col < width; ++col) {
      // The leftmost pixel is the highest bit: column 10 tests 0x20 of byte 1.
      if (mask[col / 8] & (0x80 >> (col % 8))) continue;  // transparent
      // Bytes come as blue, green, red; a fourth byte, in 32-bit images, is ignored.
      const BYTE* p = colours + col * (bits / 8);
      SetPixel(dc, x + col, y + row, RGB(p[2], p[1], p[0]));
    }
  }
  return true;
}

// The built-in image of the system icons: a dark-framed square, its inside
// filled with a colour of the icon's own.
void drawSystemIcon(HDC dc, int x, int y, HICON icon) {
  static const COLORREF kFills[] = {RGB(0, 0, 255),   RGB(255, 0, 0),   RGB(0, 128, 255),
                                    RGB(255, 255, 0), RGB(0, 128, 255), RGB(0, 160, 0)};
  // Six colours serve all the ids in turn, so 32512 and 32518 both get the first.
  const auto index = ((reinterpret_cast<ULONG_PTR>(icon) - kSystemIcons) / 4) % 6;
  const int size = GetSystemMetrics(SM_CXICON);
  // With a size of 32 the frame spans 28 pixels and the fill 24, leaving a margin of 2 around.
  RECT outer{x + 2, y + 2, x + size - 2, y + size - 2};
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  HBRUSH fill = CreateSolidBrush(kFills[index]);
  FillRect(dc, &outer, frame);
  InflateRect(&outer, -2, -2);
  FillRect(dc, &outer, fill);
  DeleteObject(frame);
  DeleteObject(fill);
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
  // Type and count follow two zero bytes; the header starts zeroed, so a short read still decodes
  // defined values.
  if (!read || got != sizeof header || header[0] || header[1] || kind != (cursor ? 2 : 1) || count == 0) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  Lock lock(state().mutex);
  return newHandle();
}

HICON load(HINSTANCE module, LPCSTR name, bool cursor) {
  if (!name) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  // System ids are served only without a module; with one, the same number is looked up in its
  // resources.
  if (!module && isSystemId(name)) return systemHandle(name, cursor);
  if (!module) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
  return fromResource(module, name, cursor, 0);
}

bool destroy(HICON h) {
  if (isSystemHandle(h)) return true;  // shared: never destroyed
  Lock lock(state().mutex);
  if (!cursors().loaded.erase(h)) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), false;
  // Otherwise GetCursor would go on returning a handle that no longer exists.
  if (cursors().current == h) cursors().current = nullptr;
  return true;
}

POINT clamped(POINT p) {
  const CursorState& c = cursors();
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (c.clipped) area = rectIntersection(area, c.clip);
  // The right edge is exclusive: on a 640-pixel screen x = 700 becomes 639. The inner max keeps
  // the limits in order when clip and screen do not meet, where the point goes to 0,0.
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

W32API HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int, UINT fuLoad) {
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
  if (!name) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (!hInst && isSystemId(name)) return systemHandle(name, cursor);
  if (!hInst) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
  // Only the width counts, and only for icons; 0 means 32.
  return fromResource(hInst, name, cursor, cx);
}

namespace zun::user {

// Undoes systemHandle for cursors: 0x11004 gives 32513. Null, loaded handles and icons give 0.
UINT systemCursorId(HCURSOR cursor) {
  const auto n = reinterpret_cast<ULONG_PTR>(cursor);
  if (n < kSystemCursors || n >= kSystemIcons || (n & 3) != 0) return 0;
  const ULONG_PTR id = kFirstSystemId + (n - kSystemCursors) / 4;
  return id <= kLastSystemId ? static_cast<UINT>(id) : 0;
}

}  // namespace zun::user

W32API BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return destroy(hCursor); }
W32API BOOL WINAPI DestroyIcon(HICON hIcon) { return destroy(hIcon); }

W32API HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  Lock lock(state().mutex);
  HCURSOR old = cursors().current;
  cursors().current = hCursor;
  if (old != hCursor) presentNotify(ZUN_PRESENT_CURSOR, nullptr);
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
  presentNotify(ZUN_PRESENT_CURSOR_POS, nullptr);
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
  // Comes after the new clip is stored, so that the position moves inside it at once.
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

W32API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  if (!hDC || !hIcon) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // System handles are not in loaded, so they must be sorted out before the lookup.
  if (isSystemHandle(hIcon)) {
    drawSystemIcon(hDC, X, Y, hIcon);
    return TRUE;
  }
  CursorState::Image image;
  {
    Lock lock(state().mutex);
    const auto found = cursors().loaded.find(hIcon);
    if (found == cursors().loaded.end()) return SetLastError(ERROR_INVALID_CURSOR_HANDLE), FALSE;
    // Copied so that the resource work below runs without the lock, even if the entry is destroyed
    // meanwhile.
    image = found->second;
  }
  if (!image.module) return TRUE;  // an icon file: nothing kept to draw
  HRSRC resource = FindResourceA(image.module, MAKEINTRESOURCEA(image.iconId), RT_ICON);
  if (!resource) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), FALSE;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(image.module, resource)));
  // FALSE also when the image is not a 24- or 32-bit one of at most 256 by 256.
  return data && drawIconImage(hDC, X, Y, data, SizeofResource(image.module, resource));
}
