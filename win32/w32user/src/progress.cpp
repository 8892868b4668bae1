// The progress bar "msctls_progress32": a range (0-100 unless set), a
// position kept inside it and a step (10 unless set). Stepping past the end
// of the range starts over from its beginning, as the bar of a long task
// that does not know its length does.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

struct Progress {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
};

std::mutex progressMutex;
std::map<HWND, Progress> bars;

using ProgressLock = std::lock_guard<std::mutex>;

int clampTo(const Progress& p, long long value) {
  return static_cast<int>(std::clamp<long long>(value, p.low, p.high));
}

// A step past either end continues from the other end of the range.
int wrapTo(const Progress& p, long long value) {
  const long long span = static_cast<long long>(p.high) - p.low;
  if (span <= 0) return p.low;
  if (value > p.high) return static_cast<int>(p.low + (value - p.low) % span);
  if (value < p.low) return static_cast<int>(p.high - (p.low - value) % span);
  return static_cast<int>(value);
}

LRESULT packRange(const Progress& p) {
  return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.low), static_cast<WORD>(p.high))));
}

// Answers a progress message; nullopt for the others. changed tells
// whether the position moved (the bar is then painted again).
std::optional<LRESULT> progressMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool& changed) {
  ProgressLock lock(progressMutex);
  Progress& p = bars[hwnd];
  const int before = p.pos;
  std::optional<LRESULT> result;
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const int low = msg == PBM_SETRANGE ? LOWORD(lp) : static_cast<int>(wp);
      const int high = msg == PBM_SETRANGE ? HIWORD(lp) : static_cast<int>(lp);
      if (high < low) return 0;
      result = packRange(p);
      p.low = low;
      p.high = high;
      p.pos = clampTo(p, p.pos);
      break;
    }
    case PBM_GETRANGE: {
      if (auto* out = reinterpret_cast<PBRANGE*>(lp)) *out = PBRANGE{p.low, p.high};
      return wp ? p.low : p.high;
    }
    case PBM_SETPOS:
      result = p.pos;
      p.pos = clampTo(p, static_cast<int>(wp));
      break;
    case PBM_DELTAPOS:
      result = p.pos;
      p.pos = clampTo(p, static_cast<long long>(p.pos) + static_cast<int>(wp));
      break;
    case PBM_SETSTEP:
      result = p.step;
      p.step = static_cast<int>(wp);
      break;
    case PBM_GETSTEP:
      return p.step;
    case PBM_STEPIT:
      result = p.pos;
      p.pos = wrapTo(p, static_cast<long long>(p.pos) + p.step);
      break;
    case PBM_GETPOS:
      return p.pos;
    default:
      return std::nullopt;
  }
  changed = p.pos != before;
  return result;
}

// The sunken bar on the face colour, filled in the highlight colour over
// the position's share of its inner width.
void paintProgress(HWND hwnd, HDC dc, const RECT& r) {
  Progress p;
  {
    ProgressLock lock(progressMutex);
    p = bars[hwnd];
  }
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  drawEdge3D(dc, r, true);
  const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  const long long span = static_cast<long long>(p.high) - p.low;
  if (span <= 0 || inner.right <= inner.left) return;
  const bool vertical = styleOf(hwnd) & PBS_VERTICAL;
  const long long length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  const int filled = static_cast<int>(length * (static_cast<long long>(p.pos) - p.low) / span);
  const RECT bar = vertical ? RECT{inner.left, inner.bottom - filled, inner.right, inner.bottom}
                            : RECT{inner.left, inner.top, inner.left + filled, inner.bottom};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
}

LRESULT CALLBACK progressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintProgress(hwnd, dc, r); });
    return 0;
  }
  bool changed = false;
  if (auto r = progressMessage(hwnd, msg, wp, lp, changed)) {
    if (changed) InvalidateRect(hwnd, nullptr, FALSE);
    return *r;
  }
  if (msg == WM_NCDESTROY) {
    ProgressLock lock(progressMutex);
    bars.erase(hwnd);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

WNDPROC progressProcedure() { return progressProc; }

}  // namespace zun::user
