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

LRESULT CALLBACK progressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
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
