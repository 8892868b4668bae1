// The default window procedure: Windows' defaults for the messages a
// window does not handle itself.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

// Converts the caller's text before taking the lock, so the lock is held only for the swap into
// the window. A null lp stores an empty text and still answers TRUE; FALSE means that the window
// was not found.
LRESULT setText(HWND hwnd, LPARAM lp, bool unicode) {
  std::u16string text;
  if (lp) text = unicode ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : wideFromAnsi(reinterpret_cast<LPCSTR>(lp));
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return FALSE;
  w->text = std::move(text);
  return TRUE;
}

// Returns a copy made under the lock, so getText and WM_GETTEXTLENGTH can convert and measure it
// after the lock is released. A missing window reads as empty text.
std::u16string textOf(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  return w ? w->text : std::u16string();
}

// The size includes the terminator and counts characters for the W form, bytes for the A form. The
// result is the number copied without the terminator.
LRESULT getText(HWND hwnd, WPARAM size, LPARAM buffer, bool unicode) {
  // The test for zero has to come before size - 1 is used: WPARAM is unsigned, so 0 - 1 would wrap
  // to a huge room.
  if (!buffer || size == 0) return 0;
  const std::u16string text = textOf(hwnd);
  if (unicode) {
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
    return static_cast<LRESULT>(n);
  }
  const std::string ansi = ansiFromWide(text);
  auto* out = reinterpret_cast<char*>(buffer);
  size_t cut = 0;
  // Advances by whole characters so that a double-byte one is never split. With size 4 and two
  // double-byte characters the room is 3 bytes: the first step brings cut to 2, the second would
  // need 4, so 2 bytes and the terminator are written.
  while (cut < ansi.size()) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[cut])) ? 2 : 1;
    if (cut + step > size - 1) break;
    cut += step;
  }
  std::memcpy(out, ansi.data(), cut);
  out[cut] = '\0';
  return static_cast<LRESULT>(cut);
}

// Narrows the point down from the outside: window, client area, frame, caption, menu bar, scroll
// bars. The order matters, because each test relies on the earlier ones having returned; the menu
// test, for one, checks only the lower edge of the bar.
LRESULT hitTest(HWND hwnd, LPARAM lp) {
  // Screen coordinates can be negative, so each half is sign-extended: 0xFFFF is -1, not 65535.
  const POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return HTNOWHERE;
  const RECT outer = windowRectOnScreen(*w);
  if (!PtInRect(&outer, pt)) return HTNOWHERE;
  const POINT origin = clientOriginOnScreen(*w);
  const RECT client = clientRectOf(*w);
  RECT inner = client;
  OffsetRect(&inner, origin.x, origin.y);
  if (PtInRect(&inner, pt)) return HTCLIENT;
  // The caption, scroll bars and menu are kept out of these insets, so insideFrame still contains
  // them for the tests further down.
  const RECT frame = frameInsets(w->style & ~(WS_CAPTION | WS_VSCROLL | WS_HSCROLL), w->exStyle, false);
  RECT insideFrame{outer.left + frame.left, outer.top + frame.top, outer.right - frame.right,
                   outer.bottom - frame.bottom};
  if (!PtInRect(&insideFrame, pt)) {
    // Without WS_THICKFRAME the edges cannot be dragged, so the frame gives one code instead of
    // eight directions.
    if (!(w->style & WS_THICKFRAME)) return HTBORDER;
    const bool left = pt.x < insideFrame.left, right = pt.x >= insideFrame.right;
    const bool top = pt.y < insideFrame.top, bottom = pt.y >= insideFrame.bottom;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : HTRIGHT;
  }
  int captionBottom = insideFrame.top;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
  // window with only a border has no caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    const int caption = GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    captionBottom += caption;
    if (pt.y < insideFrame.top + caption) {
      const int button = GetSystemMetrics(SM_CXSIZE);
      // The close button is tested first and wins where a very narrow caption makes the two button
      // areas overlap.
      if ((w->style & WS_SYSMENU) && pt.x >= insideFrame.right - button) return HTCLOSE;
      if ((w->style & WS_SYSMENU) && pt.x < insideFrame.left + button) return HTSYSMENU;
      return HTCAPTION;
    }
  }
  if (hasMenuBar(*w) && pt.y < captionBottom + GetSystemMetrics(SM_CYMENU)) return HTMENU;
  // The client area excludes the bars, so a point beyond its right edge is on the vertical one.
  // The corner where both bars meet counts as vertical.
  if ((w->style & WS_VSCROLL) && pt.x >= inner.right) return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && pt.y >= inner.bottom) return HTHSCROLL;
  return HTBORDER;
}

LRESULT calcSize(HWND hwnd, WPARAM wp, LPARAM lp) {
  if (!lp) return 0;
  // With wp set, the first rectangle of NCCALCSIZE_PARAMS is the one to change; otherwise lp is a
  // plain RECT. Either way the window rectangle comes in and the client rectangle goes out in the
  // same place.
  RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return 0;
  const RECT insets = frameInsets(w->style, w->exStyle, hasMenuBar(*w));
  r->left += insets.left;
  r->top += insets.top;
  // Keeps the client area from turning negative: a window from 0 to 4 with insets of 3 gets left 3
  // and right max(3, 1) = 3, an empty width.
  r->right = std::max(r->left, r->right - insets.right);
  r->bottom = std::max(r->top, r->bottom - insets.bottom);
  return 0;
}

// Derives WM_MOVE and WM_SIZE from the position change, so a window that handles
// WM_WINDOWPOSCHANGED itself does not get them from here.
LRESULT windowPosChanged(HWND hwnd, LPARAM lp, bool unicode) {
  const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
  if (!pos) return 0;
  RECT client{};
  POINT origin{};
  WPARAM kind = SIZE_RESTORED;
  {
    // The geometry is copied inside this scope and the messages go out after it, so the window's
    // procedure does not run under this lock. WM_SIZE carries the copied size even if the WM_MOVE
    // handler resizes the window.
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return 0;
    client = clientRectOf(*w);
    origin = {w->rect.left + w->insets.left, w->rect.top + w->insets.top};
    if (w->style & WS_MINIMIZE) kind = SIZE_MINIMIZED;
    if (w->style & WS_MAXIMIZE) kind = SIZE_MAXIMIZED;
  }
  if (!(pos->flags & SWP_NOMOVE)) callProc(hwnd, WM_MOVE, 0, MAKELONG(origin.x, origin.y), unicode);
  // A changed frame can alter the client area while the outer size stays the same, so
  // SWP_FRAMECHANGED sends WM_SIZE despite SWP_NOSIZE.
  if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)) {
    callProc(hwnd, WM_SIZE, kind, MAKELONG(client.right, client.bottom), unicode);
  }
  return 0;
}

LRESULT sysCommand(HWND hwnd, WPARAM wp, bool unicode) {
  // The low four bits are not part of the command: 0xF032 becomes 0xF030, SC_MAXIMIZE.
  switch (wp & 0xFFF0) {
    case SC_CLOSE:
      // Goes through the window's own procedure, which can refuse to close; only the default for
      // WM_CLOSE destroys the window.
      return callProc(hwnd, WM_CLOSE, 0, 0, unicode);
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      return 0;
    default:
      return 0;  // the menu loop and moving or sizing by hand have no meaning headless
  }
}

HBRUSH classBrush(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  return w ? w->cls->background : nullptr;
}

// WM_SETICON keeps the icon of its kind and answers the one it replaces.
LRESULT setIcon(HWND hwnd, WPARAM kind, LPARAM icon) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  // The kind is used as an index, so anything above ICON_BIG is refused, ICON_SMALL2 included;
  // that kind is only for reading.
  if (!w || kind > ICON_BIG) return 0;
  HICON& slot = w->icons[kind];
  HICON old = slot;
  slot = reinterpret_cast<HICON>(icon);
  return reinterpret_cast<LRESULT>(old);
}

// ICON_SMALL2 answers the small icon, else the big one.
LRESULT getIcon(HWND hwnd, WPARAM kind) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return 0;
  HICON icon = kind == ICON_SMALL2 ? (w->icons[ICON_SMALL] ? w->icons[ICON_SMALL] : w->icons[ICON_BIG])
               : kind <= ICON_BIG  ? w->icons[kind]
                                   : nullptr;
  return reinterpret_cast<LRESULT>(icon);
}

HICON classIcon(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  return w ? w->cls->icon : nullptr;
}

LRESULT mouseActivate(HWND hwnd, WPARAM wp, LPARAM lp, bool unicode) {
  HWND parent = nullptr;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (w && (w->style & WS_CHILD)) parent = w->parent;
  }
  // A child asks its parent first.
  if (parent) {
    // Sent after the lock is released, because the parent's procedure runs here. A parent that is
    // itself a child and falls back on this default asks its own parent in turn; the first nonzero
    // answer wins.
    const LRESULT r = sendMessage(parent, WM_MOUSEACTIVATE, wp, lp, unicode, 0, INFINITE, nullptr);
    if (r) return r;
  }
  return MA_ACTIVATE;
}

// Shared by both entry points; unicode tells which form the strings behind lp have and in which
// form text is returned.
LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  switch (msg) {
    case WM_NCCREATE: {
      if (lp) {
        if (unicode) {
          setText(hwnd, reinterpret_cast<LPARAM>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpszName), true);
        } else {
          setText(hwnd, reinterpret_cast<LPARAM>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpszName), false);
        }
      }
      // FALSE here would make the creation of the window fail.
      return TRUE;
    }
    case WM_NCCALCSIZE:
      return calcSize(hwnd, wp, lp);
    case WM_NCHITTEST:
      return hitTest(hwnd, lp);
    case WM_NCACTIVATE:
      return TRUE;
    case WM_NOTIFYFORMAT:
      // The form in which the window takes the notices of its controls.
      return lp == NF_QUERY ? (unicode ? NFR_UNICODE : NFR_ANSI) : 0;
    case WM_SETTEXT: {
      const LRESULT r = setText(hwnd, lp, unicode);
      presentNotify(ZUN_PRESENT_TEXT, hwnd);
      return r;
    }
    case WM_GETTEXT:
      return getText(hwnd, wp, lp, unicode);
    case WM_GETTEXTLENGTH: {
      const std::u16string text = textOf(hwnd);
      // The A length is in bytes, so two double-byte characters count 4 instead of 2. A buffer for
      // getText needs one more for the terminator.
      return static_cast<LRESULT>(unicode ? text.size() : ansiFromWide(text).size());
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_ERASEBKGND: {
      HBRUSH brush = backgroundBrush(classBrush(hwnd));
      // Zero tells the sender that the background has not been erased.
      if (!brush) return 0;
      if (wp) {
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wp), &client, brush);
      }
      return 1;
    }
    case WM_SETICON:
      return setIcon(hwnd, wp, lp);
    case WM_GETICON:
      return getIcon(hwnd, wp);
    case WM_ICONERASEBKGND: {
      // The desktop's colour behind a minimised window's icon.
      if (!wp) return 0;
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wp), &client, GetSysColorBrush(COLOR_DESKTOP));
      return 1;
    }
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(classIcon(hwnd));
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty BeginPaint and EndPaint pair validates the update region; without it WM_PAINT
      // would keep coming back.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_WINDOWPOSCHANGED:
      return windowPosChanged(hwnd, lp, unicode);
    case WM_ACTIVATE:
      // A nonzero high word means that the window is minimised, and then it does not take the
      // focus.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) SetFocus(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
      return mouseActivate(hwnd, wp, lp, unicode);
    case WM_SETCURSOR:
      return FALSE;
    case WM_SYSCOMMAND:
      return sysCommand(hwnd, wp, unicode);
    case WM_NCLBUTTONDOWN:
      // For this message wp is a hit-test code such as hitTest returns, and lp holds screen
      // coordinates, sign-extended as there.
      if (wp == HTVSCROLL || wp == HTHSCROLL) {
        beginScrollTrack(hwnd, static_cast<int>(wp), POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))});
      } else if (wp == HTMENU) {
        runMenuBarLoop(hwnd, POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))});
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return defaultKeyHandling(hwnd, msg, wp, lp);
    case WM_IME_COMPOSITION:
      // A composition still in progress has no result string and produces no characters.
      if (static_cast<DWORD>(lp) & GCS_RESULTSTR) imeSendResultCharacters(hwnd, unicode);
      return 0;
    case WM_IME_CHAR:
      imePostCharacter(hwnd, wp, lp, unicode);
      return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_NOTIFY:
    case WM_IME_SETCONTEXT:
      return 0;
    // The limits behind lp stay as the sender filled them in.
    case WM_GETMINMAXINFO:
      return 0;
    default:
      return 0;
  }
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return defaultProc(hWnd, Msg, wParam, lParam, false);
}

W32API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return defaultProc(hWnd, Msg, wParam, lParam, true);
}

// The previous procedure of a subclassed window may be of the other form;
// its messages are converted as a direct call would convert them.
W32API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return callProcWith(lpPrevWndFunc, procIsUnicode(lpPrevWndFunc, false), hWnd, Msg, wParam, lParam, false);
}

// The last argument gives the form of the incoming message, while procIsUnicode determines that of
// the procedure being called.
W32API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return callProcWith(lpPrevWndFunc, procIsUnicode(lpPrevWndFunc, true), hWnd, Msg, wParam, lParam, true);
}
