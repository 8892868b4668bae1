// The user's work on a window's standard scroll bars, kept as a tracking
// state of the window's thread rather than a nested loop: the press takes
// the capture, and the moves and the release are handled as they arrive,
// so that one thread can both drive the mouse and be the window's thread.
// An arrow gives SB_LINEUP/SB_LINEDOWN, repeated on a timer while held; the
// track beside the thumb gives SB_PAGEUP/SB_PAGEDOWN, also repeated; a
// thumb drag gives SB_THUMBTRACK for each move and SB_THUMBPOSITION at the
// release; every release ends with SB_ENDSCROLL.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFF0;
constexpr UINT kFirstRepeat = 400;
constexpr UINT kRepeat = 50;

enum class Part { FirstArrow, PageBefore, Thumb, PageAfter, LastArrow };

struct Track {
  HWND hwnd = nullptr;
  int bar = SB_VERT;
  Part part = Part::Thumb;
  int grab = 0;      // where the thumb was taken, from its start
  int position = 0;  // the thumb's position being dragged
};

thread_local std::optional<Track> track;

// The bar's rectangle on the screen and its scroll information.
bool barOf(HWND hwnd, int bar, RECT& rect, ScrollBar& info) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return false;
  const POINT o = clientOriginOnScreen(*w);
  const RECT c = clientRectOf(*w);
  if (bar == SB_VERT) {
    rect = {o.x + c.right, o.y, o.x + c.right + GetSystemMetrics(SM_CXVSCROLL), o.y + c.bottom};
  } else {
    rect = {o.x, o.y + c.bottom, o.x + c.right, o.y + c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  }
  info = w->scroll[bar];
  return true;
}

std::optional<Part> partAt(const ScrollParts& parts, POINT pt) {
  if (PtInRect(&parts.first, pt)) return Part::FirstArrow;
  if (PtInRect(&parts.last, pt)) return Part::LastArrow;
  if (!rectEmpty(parts.thumb) && PtInRect(&parts.thumb, pt)) return Part::Thumb;
  if (!PtInRect(&parts.track, pt)) return std::nullopt;
  if (rectEmpty(parts.thumb)) return std::nullopt;
  const bool before = track && track->bar == SB_HORZ ? pt.x < parts.thumb.left : pt.y < parts.thumb.top;
  return before ? Part::PageBefore : Part::PageAfter;
}

UINT codeOf(Part part) {
  switch (part) {
    case Part::FirstArrow:
      return SB_LINEUP;
    case Part::LastArrow:
      return SB_LINEDOWN;
    case Part::PageBefore:
      return SB_PAGEUP;
    case Part::PageAfter:
      return SB_PAGEDOWN;
    default:
      return SB_THUMBTRACK;
  }
}

void send(const Track& t, UINT code, int position) {
  const UINT msg = t.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  bool unicode = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(t.hwnd);
    if (!w) return;
    unicode = w->unicode;
  }
  callProc(t.hwnd, msg, MAKEWPARAM(code, static_cast<WORD>(position)), 0, unicode);
}

// Repeats an arrow or a page while the pointer stays on that part.
void CALLBACK repeat(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (!track || track->hwnd != hwnd || track->part == Part::Thumb) return;
  RECT rect{};
  ScrollBar info;
  if (!barOf(hwnd, track->bar, rect, info)) return;
  POINT pt{};
  GetCursorPos(&pt);
  if (partAt(scrollBarParts(rect, track->bar == SB_VERT, info), pt) == track->part) send(*track, codeOf(track->part), 0);
  SetTimer(hwnd, kRepeatTimer, kRepeat, repeat);
}

// The thumb's position for a pointer along the bar.
int thumbPosition(const Track& t, POINT pt) {
  RECT rect{};
  ScrollBar info;
  if (!barOf(t.hwnd, t.bar, rect, info)) return t.position;
  const bool vertical = t.bar == SB_VERT;
  const ScrollParts parts = scrollBarParts(rect, vertical, info);
  const int trackStart = vertical ? parts.track.top : parts.track.left;
  const int trackLength = vertical ? parts.track.bottom - parts.track.top : parts.track.right - parts.track.left;
  const int thumb = vertical ? parts.thumb.bottom - parts.thumb.top : parts.thumb.right - parts.thumb.left;
  const long long last = static_cast<long long>(info.max) - std::max<long long>(static_cast<long long>(info.page) - 1, 0);
  const long long positions = last - info.min;
  if (trackLength <= thumb || positions <= 0) return info.min;
  const int at = (vertical ? pt.y : pt.x) - trackStart - t.grab;
  const long long pos = info.min + (static_cast<long long>(at) * positions + (trackLength - thumb) / 2) /
                                       (trackLength - thumb);
  return static_cast<int>(std::clamp<long long>(pos, info.min, last));
}

}  // namespace

void beginScrollTrack(HWND hwnd, int hit, POINT screen) {
  const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  RECT rect{};
  ScrollBar info;
  if (!barOf(hwnd, bar, rect, info)) return;
  const bool vertical = bar == SB_VERT;
  const ScrollParts parts = scrollBarParts(rect, vertical, info);
  Track t;
  t.hwnd = hwnd;
  t.bar = bar;
  track = t;
  const std::optional<Part> part = partAt(parts, screen);
  if (!part) {
    track.reset();
    return;
  }
  track->part = *part;
  track->grab = vertical ? screen.y - parts.thumb.top : screen.x - parts.thumb.left;
  track->position = info.pos;
  SetCapture(hwnd);
  if (*part != Part::Thumb) {
    send(*track, codeOf(*part), 0);
    SetTimer(hwnd, kRepeatTimer, kFirstRepeat, repeat);
  }
}

bool scrollTrackTakes(const MSG& msg) {
  // While it runs, the tracking takes every mouse move and release of the
  // thread, as a modal loop would: a release that came before the capture
  // was taken went to the window under the pointer.
  if (!track) return false;
  if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
    if (track->part == Part::Thumb) {
      track->position = thumbPosition(*track, msg.pt);
      send(*track, SB_THUMBTRACK, track->position);
    }
    return true;
  }
  if (msg.message != WM_LBUTTONUP && msg.message != WM_NCLBUTTONUP) return false;
  const Track t = *track;
  track.reset();
  KillTimer(t.hwnd, kRepeatTimer);
  if (t.part == Part::Thumb) send(t, SB_THUMBPOSITION, t.position);
  send(t, SB_ENDSCROLL, 0);
  ReleaseCapture();
  return true;
}

}  // namespace zun::user
