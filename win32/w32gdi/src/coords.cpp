// Mapping modes: window and viewport origins and extents, and the
// conversion of points between logical and device coordinates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gdi_internal.h"

namespace zun::gdi {

namespace {

// Rounds a / b to the nearest integer, halves away from zero. Every caller's
// a is a difference of two ints times an int, far inside the range.
long long divRound(long long a, long long b) {
  if (b < 0) {
    a = -a;
    b = -b;
  }
  return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// org2 + (v - org1) * ext2 / ext1 on one axis, counted wide.
long long mapAxis(LONG v, LONG org1, LONG ext1, LONG org2, LONG ext2) {
  return divRound((static_cast<long long>(v) - org1) * ext2, ext1) + org2;
}

}  // namespace

int saturateInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

int saturateInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX)));
}

int sumSaturated(int a, int b) { return saturateInt(static_cast<long long>(a) + b); }

int extentBetween(int a, int b) { return saturateInt(static_cast<long long>(b) - a); }

POINT toDevice(const DcState& s, POINT p) {
  return POINT{saturateInt(mapAxis(p.x, s.windowOrg.x, s.windowExt.cx, s.viewportOrg.x, s.viewportExt.cx)),
               saturateInt(mapAxis(p.y, s.windowOrg.y, s.windowExt.cy, s.viewportOrg.y, s.viewportExt.cy))};
}

POINT toLogical(const DcState& s, POINT p) {
  return POINT{saturateInt(mapAxis(p.x, s.viewportOrg.x, s.viewportExt.cx, s.windowOrg.x, s.windowExt.cx)),
               saturateInt(mapAxis(p.y, s.viewportOrg.y, s.viewportExt.cy, s.windowOrg.y, s.windowExt.cy))};
}

int deviceWidth(const DcState& s, int w) {
  if (w == 0) return 0;
  const long long d = std::llabs(divRound(static_cast<long long>(w) * s.viewportExt.cx, s.windowExt.cx));
  return static_cast<int>(std::clamp<long long>(d, 1, INT32_MAX));
}

LONG logicalX(const DcState& s, long long device) {
  return static_cast<LONG>(std::lround(std::fabs(double(device) * s.windowExt.cx / s.viewportExt.cx)));
}
LONG logicalY(const DcState& s, long long device) {
  return static_cast<LONG>(std::lround(std::fabs(double(device) * s.windowExt.cy / s.viewportExt.cy)));
}

RECT toDeviceRect(const DcState& s, int l, int t, int r, int b) {
  const POINT a = toDevice(s, POINT{l, t});
  const POINT c = toDevice(s, POINT{r, b});
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

namespace {

constexpr int kDpi = 96;

// Logical units an inch of the fixed-scale modes.
int unitsPerInch(int mode) {
  switch (mode) {
    case MM_LOMETRIC:
      return 254;
    case MM_HIMETRIC:
      return 2540;
    case MM_LOENGLISH:
      return 100;
    case MM_HIENGLISH:
      return 1000;
    case MM_TWIPS:
      return 1440;
    default:
      return 0;
  }
}

// In the isotropic mode the viewport extent shrinks on one axis so that a
// logical unit has the same size on both.
void fitIsotropic(DcState& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  const double sx = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  const double sy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  if (sx > sy) {
    const LONG cx = static_cast<LONG>(std::lround(sy * std::abs(s.windowExt.cx)));
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -cx : cx;
  } else if (sy > sx) {
    const LONG cy = static_cast<LONG>(std::lround(sx * std::abs(s.windowExt.cy)));
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -cy : cy;
  }
}

}  // namespace

}  // namespace zun::gdi

using namespace zun::gdi;

namespace {

template <class F>
BOOL onState(HDC hdc, F&& f) {
  return withDc(hdc, FALSE, [&](DcObject& dc) { return f(dc.state); });
}

// Replaces one of the DC's origins by what next makes of it, answering the
// old one.
template <class F>
BOOL changeOrigin(HDC hdc, POINT DcState::*origin, LPPOINT old, F&& next) {
  return onState(hdc, [&](DcState& s) {
    if (old) *old = s.*origin;
    s.*origin = next(s.*origin);
    return TRUE;
  });
}

// Extents change only in the two scalable modes; elsewhere the call
// succeeds and is ignored, as Windows does.
BOOL setExtent(HDC hdc, SIZE DcState::*extent, int x, int y, LPSIZE old) {
  return onState(hdc, [&](DcState& s) {
    if (old) *old = s.*extent;
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.*extent = SIZE{x, y};
    fitIsotropic(s);
    return TRUE;
  });
}

}  // namespace

W32API int WINAPI SetMapMode(HDC hdc, int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return 0;
  DcState& s = dc->state;
  const int old = s.mapMode;
  s.mapMode = mode;
  if (mode == MM_TEXT) {
    s.windowExt = SIZE{1, 1};
    s.viewportExt = SIZE{1, 1};
  } else if (const int units = unitsPerInch(mode)) {
    // y grows upwards in the metric and English modes.
    s.windowExt = SIZE{units, units};
    s.viewportExt = SIZE{kDpi, -kDpi};
  } else {
    // Entering a scalable mode keeps the extents of the mode left.
    fitIsotropic(s);
  }
  return old;
}

W32API int WINAPI GetMapMode(HDC hdc) {
  return withDc(hdc, 0, [](DcObject& dc) { return dc.state.mapMode; });
}

W32API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return changeOrigin(hdc, &DcState::windowOrg, old, [&](POINT) { return POINT{x, y}; });
}
W32API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT p) {
  return onState(hdc, [&](DcState& s) { return p ? (*p = s.windowOrg, TRUE) : FALSE; });
}
W32API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return changeOrigin(hdc, &DcState::viewportOrg, old, [&](POINT) { return POINT{x, y}; });
}
W32API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT p) {
  return onState(hdc, [&](DcState& s) { return p ? (*p = s.viewportOrg, TRUE) : FALSE; });
}
W32API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return changeOrigin(hdc, &DcState::viewportOrg, old, [&](POINT o) { return POINT{o.x + x, o.y + y}; });
}
W32API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return changeOrigin(hdc, &DcState::windowOrg, old, [&](POINT o) { return POINT{o.x + x, o.y + y}; });
}

W32API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  return setExtent(hdc, &DcState::windowExt, x, y, old);
}
W32API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE p) {
  return onState(hdc, [&](DcState& s) { return p ? (*p = s.windowExt, TRUE) : FALSE; });
}
W32API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  return setExtent(hdc, &DcState::viewportExt, x, y, old);
}
W32API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE p) {
  return onState(hdc, [&](DcState& s) { return p ? (*p = s.viewportExt, TRUE) : FALSE; });
}

W32API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, int c) {
  return onState(hdc, [&](DcState& s) {
    if (!pts && c > 0) return FALSE;
    for (int i = 0; i < c; ++i) pts[i] = toDevice(s, pts[i]);
    return TRUE;
  });
}
W32API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, int c) {
  return onState(hdc, [&](DcState& s) {
    if (!pts && c > 0) return FALSE;
    for (int i = 0; i < c; ++i) pts[i] = toLogical(s, pts[i]);
    return TRUE;
  });
}
