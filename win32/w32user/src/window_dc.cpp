// Window device contexts. Each window that draws has a raster of its own
// client area (32 bits, as the display), made on first use and remade, white,
// when the client size changes; its one DC is handed out by GetDC and
// BeginPaint with fresh attributes each time (saved on the way out, restored
// on the way back). Lock order: the windows' lock, then the surfaces' lock,
// then the drawing library's.
#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ original = nullptr;
  SIZE size{};
};

struct Surfaces {
  std::mutex mutex;
  std::map<HWND, Surface> byWindow;
  HDC display = nullptr;
};

Surfaces& surfaces() {
  static Surfaces s;
  return s;
}

// Under the surfaces' lock.
HDC displayDC() {
  if (!surfaces().display) surfaces().display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  return surfaces().display;
}

void release(Surface& s) {
  if (!s.dc) return;
  SelectObject(s.dc, s.original);
  DeleteObject(s.bitmap);
  DeleteDC(s.dc);
  s = Surface{};
}

// The DC of the window's raster, the raster fitted to the client size.
HDC surfaceOf(HWND hwnd, SIZE client) {
  client.cx = std::max<LONG>(client.cx, 1);
  client.cy = std::max<LONG>(client.cy, 1);
  std::lock_guard<std::mutex> lock(surfaces().mutex);
  Surface& s = surfaces().byWindow[hwnd];
  if (s.dc && s.size.cx == client.cx && s.size.cy == client.cy) return s.dc;
  release(s);
  s.dc = CreateCompatibleDC(displayDC());
  s.bitmap = CreateCompatibleBitmap(displayDC(), client.cx, client.cy);
  if (!s.dc || !s.bitmap) {
    if (s.bitmap) DeleteObject(s.bitmap);
    if (s.dc) DeleteDC(s.dc);
    surfaces().byWindow.erase(hwnd);
    return nullptr;
  }
  s.original = SelectObject(s.dc, s.bitmap);
  s.size = client;
  PatBlt(s.dc, 0, 0, client.cx, client.cy, WHITENESS);
  return s.dc;
}

}  // namespace

HDC windowDC(HWND hwnd) {
  SIZE client{};
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hwnd);
    if (!w || isRoot(hwnd)) return nullptr;
    const RECT r = clientRectOf(*w);
    client = {r.right - r.left, r.bottom - r.top};
  }
  HDC dc = surfaceOf(hwnd, client);
  if (dc) SaveDC(dc);
  return dc;
}

bool releaseWindowDC(HWND hwnd, HDC dc) {
  {
    std::lock_guard<std::mutex> lock(surfaces().mutex);
    auto it = surfaces().byWindow.find(hwnd);
    if (it == surfaces().byWindow.end() || it->second.dc != dc) return false;
    RestoreDC(dc, -1);
  }
  presentNotify(ZUN_PRESENT_RASTER, hwnd);
  return true;
}

bool copyWindowRaster(HWND hwnd, HDC dc, int x, int y) {
  std::lock_guard<std::mutex> lock(surfaces().mutex);
  auto it = surfaces().byWindow.find(hwnd);
  if (it == surfaces().byWindow.end() || !it->second.dc) return false;
  const Surface& s = it->second;
  return BitBlt(dc, x, y, s.size.cx, s.size.cy, s.dc, 0, 0, SRCCOPY) != FALSE;
}

void surfacesWindowGone(HWND hwnd) {
  std::lock_guard<std::mutex> lock(surfaces().mutex);
  auto it = surfaces().byWindow.find(hwnd);
  if (it == surfaces().byWindow.end()) return;
  release(it->second);
  surfaces().byWindow.erase(it);
}

HBRUSH backgroundBrush(HBRUSH classBrush) {
  // A class brush may be a system colour index plus one.
  const ULONG_PTR v = reinterpret_cast<ULONG_PTR>(classBrush);
  if (v != 0 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
  return classBrush;
}

}  // namespace zun::user

using namespace zun::user;

W32API HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd || hWnd == GetDesktopWindow()) {
    // The screen.
    std::lock_guard<std::mutex> lock(surfaces().mutex);
    return displayDC();
  }
  return windowDC(hWnd);
}

W32API int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  if (!hWnd || hWnd == GetDesktopWindow()) {
    std::lock_guard<std::mutex> lock(surfaces().mutex);
    return hDC && hDC == surfaces().display ? 1 : 0;
  }
  return releaseWindowDC(hWnd, hDC) ? 1 : 0;
}

W32API HWND WINAPI WindowFromDC(HDC hDC) {
  std::lock_guard<std::mutex> lock(surfaces().mutex);
  for (const auto& [hwnd, s] : surfaces().byWindow) {
    if (s.dc == hDC) return hwnd;
  }
  return hDC && hDC == surfaces().display ? GetDesktopWindow() : nullptr;
}

W32API BOOL ZunTestSaveWindowPng(HWND hWnd, const char* linuxPath) {
  HDC dc = windowDC(hWnd);
  if (!dc) return FALSE;
  const BOOL ok = ZunGdiSaveBitmapPng(dc, linuxPath);
  releaseWindowDC(hWnd, dc);
  return ok;
}
