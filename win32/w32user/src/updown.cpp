// The up-down control "msctls_updown32": a position in a range (100 down to
// 0 until set, so that the up arrow lowers it), an optional buddy window
// that shows the position as its text (UDS_SETBUDDYINT) and passes the up
// and down arrow keys on (UDS_ARROWKEYS). Each step by the user asks the
// parent first (UDN_DELTAPOS, which may change or refuse it) and then tells
// it with WM_VSCROLL (WM_HSCROLL for UDS_HORZ); positions set by messages
// notify nobody.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

struct UpDown {
  int lower = 100;  // the minimum position ...
  int upper = 0;    // ... and the maximum, which may be the smaller
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  std::vector<UDACCEL> accel{{0, 1}};
  bool pressed = false;
  bool pressedUp = false;  // which half the press fell on
};

// A buddy whose arrow keys the up-down takes: its previous procedure.
struct Buddy {
  HWND upDown = nullptr;
  WNDPROC previous = nullptr;
};

std::mutex upDownMutex;
std::map<HWND, UpDown> upDowns;
std::map<HWND, Buddy> buddies;

using UpDownLock = std::lock_guard<std::mutex>;

UpDown snapshot(HWND hwnd) {
  UpDownLock lock(upDownMutex);
  return upDowns[hwnd];
}

int clampToRange(const UpDown& u, long long value) {
  return static_cast<int>(std::clamp<long long>(value, std::min(u.lower, u.upper), std::max(u.lower, u.upper)));
}

// The position as the buddy shows it: decimal with a thousands separator
// unless UDS_NOTHOUSANDS, or hexadecimal in base 16.
std::u16string formatPosition(int pos, int base, bool thousands) {
  char text[32];
  if (base == 16) {
    snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(pos));
    return wideFromAnsi(text);
  }
  std::string digits = std::to_string(pos < 0 ? -static_cast<long long>(pos) : static_cast<long long>(pos));
  if (thousands) {
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  }
  return wideFromAnsi((pos < 0 ? "-" : "") + digits);
}

// The buddy's text read as a position; nullopt when it is not a number.
std::optional<long long> parsePosition(std::u16string text, int base) {
  std::string t = ansiFromWide(text);
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == ','; }), t.end());
  bool negative = false;
  size_t at = 0;
  if (base == 10 && at < t.size() && (t[at] == '-' || t[at] == '+')) negative = t[at++] == '-';
  if (base == 16 && t.size() >= at + 2 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) at += 2;
  if (at >= t.size() || t.size() - at > 10) return std::nullopt;
  long long value = 0;
  for (; at < t.size(); ++at) {
    const char c = t[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
  }
  return negative ? -value : value;
}

void showInBuddy(HWND hwnd) {
  if (!(styleOf(hwnd) & UDS_SETBUDDYINT)) return;
  const UpDown u = snapshot(hwnd);
  if (!u.buddy || !IsWindow(u.buddy)) return;
  const std::u16string text = formatPosition(u.pos, u.base, !(styleOf(hwnd) & UDS_NOTHOUSANDS));
  SendMessageW(u.buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Takes the buddy's number as the position when it is one in the range;
// answers whether the buddy held a valid position.
bool readBuddy(HWND hwnd) {
  const UpDown u = snapshot(hwnd);
  if (!(styleOf(hwnd) & UDS_SETBUDDYINT) || !u.buddy || !IsWindow(u.buddy)) return true;
  const int length = static_cast<int>(SendMessageW(u.buddy, WM_GETTEXTLENGTH, 0, 0));
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  SendMessageW(u.buddy, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  const auto value = parsePosition(text, u.base);
  if (!value || *value != clampToRange(u, *value)) return false;
  UpDownLock lock(upDownMutex);
  upDowns[hwnd].pos = static_cast<int>(*value);
  return true;
}

int setPosition(HWND hwnd, long long value) {
  int previous = 0;
  {
    UpDownLock lock(upDownMutex);
    UpDown& u = upDowns[hwnd];
    previous = u.pos;
    u.pos = clampToRange(u, value);
  }
  showInBuddy(hwnd);
  return previous;
}

void scrollNotify(HWND hwnd, WORD code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  const UINT msg = (styleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendMessageW(parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// One step by the user: up (toward the maximum) or down.
void step(HWND hwnd, bool up) {
  readBuddy(hwnd);
  const UpDown u = snapshot(hwnd);
  const int increment = static_cast<int>(u.accel.empty() ? 1 : u.accel.front().nInc);
  const int toward = (u.upper >= u.lower) == up ? 1 : -1;
  NMUPDOWN nm{};
  nm.iPos = u.pos;
  nm.iDelta = toward * increment;
  if (sendNotify(hwnd, UDN_DELTAPOS, &nm.hdr)) return;
  const int low = std::min(u.lower, u.upper);
  const int high = std::max(u.lower, u.upper);
  long long next = static_cast<long long>(u.pos) + nm.iDelta;
  if (next > high || next < low) {
    if (styleOf(hwnd) & UDS_WRAP) {
      next = next > high ? low : high;
    } else {
      next = std::clamp<long long>(next, low, high);
    }
  }
  if (next == u.pos) return;
  setPosition(hwnd, next);
  scrollNotify(hwnd, SB_THUMBPOSITION, static_cast<int>(next));
}

bool isArrow(WPARAM vk) { return vk == VK_UP || vk == VK_DOWN; }

LRESULT CALLBACK buddyProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Buddy b;
  {
    UpDownLock lock(upDownMutex);
    auto it = buddies.find(hwnd);
    if (it == buddies.end()) return DefWindowProcW(hwnd, msg, wp, lp);
    b = it->second;
    if (msg == WM_NCDESTROY) buddies.erase(it);
  }
  if (msg == WM_KEYDOWN && isArrow(wp) && IsWindow(b.upDown)) {
    step(b.upDown, wp == VK_UP);
    return 0;
  }
  if (msg == WM_KEYUP && isArrow(wp) && IsWindow(b.upDown)) {
    scrollNotify(b.upDown, SB_ENDSCROLL, snapshot(b.upDown).pos);
    return 0;
  }
  return CallWindowProcW(b.previous, hwnd, msg, wp, lp);
}

// Gives the buddy back its own procedure (unless someone subclassed it
// after us, in which case our procedure stays and passes everything on).
void releaseBuddy(HWND buddy) {
  Buddy b;
  {
    UpDownLock lock(upDownMutex);
    auto it = buddies.find(buddy);
    if (it == buddies.end()) return;
    b = it->second;
  }
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(buddy, GWLP_WNDPROC)) == buddyProc) {
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(b.previous));
    UpDownLock lock(upDownMutex);
    buddies.erase(buddy);
  } else {
    UpDownLock lock(upDownMutex);
    buddies[buddy].upDown = nullptr;
  }
}

// The rectangle of a window in its parent's client coordinates.
RECT rectInParent(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// UDS_ALIGNRIGHT / UDS_ALIGNLEFT: the up-down takes the buddy's height and
// the room it needs at the buddy's edge.
void alignWithBuddy(HWND hwnd, HWND buddy) {
  const DWORD style = styleOf(hwnd);
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || GetParent(buddy) != GetParent(hwnd)) return;
  const RECT b = rectInParent(buddy);
  RECT self{};
  GetWindowRect(hwnd, &self);
  int width = self.right - self.left;
  if (width <= 0) width = GetSystemMetrics(SM_CXVSCROLL);
  width = std::min(width, static_cast<int>(b.right - b.left));
  const int height = b.bottom - b.top;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(buddy, nullptr, b.left, b.top, b.right - b.left - width, height, flags);
    SetWindowPos(hwnd, nullptr, b.right - width, b.top, width, height, flags);
  } else {
    SetWindowPos(buddy, nullptr, b.left + width, b.top, b.right - b.left - width, height, flags);
    SetWindowPos(hwnd, nullptr, b.left, b.top, width, height, flags);
  }
}

HWND setBuddy(HWND hwnd, HWND buddy) {
  HWND previous = nullptr;
  {
    UpDownLock lock(upDownMutex);
    previous = upDowns[hwnd].buddy;
    upDowns[hwnd].buddy = buddy;
  }
  if (previous && previous != buddy) releaseBuddy(previous);
  if (!buddy || !IsWindow(buddy)) return previous;
  if ((styleOf(hwnd) & UDS_ARROWKEYS) && previous != buddy) {
    bool known = false;
    {
      UpDownLock lock(upDownMutex);
      auto it = buddies.find(buddy);
      known = it != buddies.end();
      if (known) it->second.upDown = hwnd;
    }
    if (!known) {
      const auto old =
          reinterpret_cast<WNDPROC>(SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddyProc)));
      UpDownLock lock(upDownMutex);
      buddies[buddy] = Buddy{hwnd, old};
    }
  }
  alignWithBuddy(hwnd, buddy);
  showInBuddy(hwnd);
  return previous;
}

LRESULT getPosition(HWND hwnd, BOOL* error) {
  const bool valid = readBuddy(hwnd);
  if (error) *error = valid ? FALSE : TRUE;
  return snapshot(hwnd).pos;
}

std::optional<LRESULT> upDownMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UDM_SETRANGE:
    case UDM_SETRANGE32: {
      UpDownLock lock(upDownMutex);
      UpDown& u = upDowns[hwnd];
      u.upper = msg == UDM_SETRANGE ? static_cast<SHORT>(LOWORD(lp)) : static_cast<int>(lp);
      u.lower = msg == UDM_SETRANGE ? static_cast<SHORT>(HIWORD(lp)) : static_cast<int>(wp);
      return 0;
    }
    case UDM_GETRANGE: {
      const UpDown u = snapshot(hwnd);
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(u.upper), static_cast<WORD>(u.lower))));
    }
    case UDM_GETRANGE32: {
      const UpDown u = snapshot(hwnd);
      if (auto* low = reinterpret_cast<int*>(wp)) *low = u.lower;
      if (auto* high = reinterpret_cast<int*>(lp)) *high = u.upper;
      return 0;
    }
    case UDM_SETPOS:
      return setPosition(hwnd, static_cast<SHORT>(LOWORD(lp)));
    case UDM_SETPOS32:
      return setPosition(hwnd, static_cast<int>(lp));
    case UDM_GETPOS: {
      BOOL error = FALSE;
      const LRESULT pos = getPosition(hwnd, &error);
      return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(pos), error ? 1 : 0)));
    }
    case UDM_GETPOS32:
      return getPosition(hwnd, reinterpret_cast<BOOL*>(lp));
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(setBuddy(hwnd, reinterpret_cast<HWND>(wp)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(snapshot(hwnd).buddy);
    case UDM_SETBASE: {
      if (wp != 10 && wp != 16) return 0;
      int previous = 0;
      {
        UpDownLock lock(upDownMutex);
        previous = upDowns[hwnd].base;
        upDowns[hwnd].base = static_cast<int>(wp);
      }
      showInBuddy(hwnd);
      return previous;
    }
    case UDM_GETBASE:
      return snapshot(hwnd).base;
    case UDM_SETACCEL: {
      const auto* in = reinterpret_cast<const UDACCEL*>(lp);
      if (!in || wp == 0) return FALSE;
      UpDownLock lock(upDownMutex);
      upDowns[hwnd].accel.assign(in, in + wp);
      return TRUE;
    }
    case UDM_GETACCEL: {
      const UpDown u = snapshot(hwnd);
      if (auto* out = reinterpret_cast<UDACCEL*>(lp)) {
        std::copy_n(u.accel.begin(), std::min(u.accel.size(), static_cast<size_t>(wp)), out);
      }
      return static_cast<LRESULT>(u.accel.size());
    }
    default:
      return std::nullopt;
  }
}

// Which arrow a click at the point in the client area hits.
bool clickIsUp(HWND hwnd, LPARAM lp) {
  RECT r{};
  GetClientRect(hwnd, &r);
  if (styleOf(hwnd) & UDS_HORZ) return static_cast<SHORT>(LOWORD(lp)) >= r.right / 2;
  return static_cast<SHORT>(HIWORD(lp)) < r.bottom / 2;
}

// The two arrow halves (up and down, or left and right with UDS_HORZ),
// the one held down sunken.
void paintUpDown(HWND hwnd, HDC dc, const RECT& r) {
  const UpDown u = snapshot(hwnd);
  const bool horizontal = styleOf(hwnd) & UDS_HORZ;
  const bool disabled = !IsWindowEnabled(hwnd);
  RECT first = r, second = r;
  if (horizontal) {
    first.right = second.left = (r.left + r.right) / 2;
  } else {
    first.bottom = second.top = (r.top + r.bottom) / 2;
  }
  // The first half is the down (left) arrow across, the up arrow upright.
  const bool firstIsUp = !horizontal;
  drawArrowButton(dc, first, horizontal ? 2 : 0, u.pressed && u.pressedUp == firstIsUp, disabled);
  drawArrowButton(dc, second, horizontal ? 3 : 1, u.pressed && u.pressedUp != firstIsUp, disabled);
}

LRESULT CALLBACK upDownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (auto r = upDownMessage(hwnd, msg, wp, lp)) return *r;
  switch (msg) {
    case WM_PAINT:
      paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintUpDown(hwnd, dc, r); });
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_CREATE:
      if (styleOf(hwnd) & UDS_AUTOBUDDY) setBuddy(hwnd, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(hwnd)) return 0;
      {
        UpDownLock lock(upDownMutex);
        upDowns[hwnd].pressed = true;
        upDowns[hwnd].pressedUp = clickIsUp(hwnd, lp);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      step(hwnd, clickIsUp(hwnd, lp));
      return 0;
    case WM_LBUTTONUP: {
      bool pressed = false;
      {
        UpDownLock lock(upDownMutex);
        pressed = upDowns[hwnd].pressed;
        upDowns[hwnd].pressed = false;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      if (pressed) scrollNotify(hwnd, SB_ENDSCROLL, snapshot(hwnd).pos);
      return 0;
    }
    case WM_KEYDOWN:
      if ((styleOf(hwnd) & UDS_ARROWKEYS) && isArrow(wp)) {
        step(hwnd, wp == VK_UP);
        return 0;
      }
      break;
    case WM_KEYUP:
      if ((styleOf(hwnd) & UDS_ARROWKEYS) && isArrow(wp)) {
        scrollNotify(hwnd, SB_ENDSCROLL, snapshot(hwnd).pos);
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_DESTROY: {
      const HWND buddy = snapshot(hwnd).buddy;
      if (buddy) releaseBuddy(buddy);
      break;
    }
    case WM_NCDESTROY: {
      UpDownLock lock(upDownMutex);
      upDowns.erase(hwnd);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

WNDPROC upDownProcedure() { return upDownProc; }

}  // namespace zun::user
