// Windows: creation and destruction with their messages, the trees of
// parents, owners and children, text, styles and the window words.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

// Both CreateWindowEx entries fill one of these with names already widened. createWindow takes it
// by value, so it can add defaults and style bits to its own copy.
struct CreateArgs {
  DWORD exStyle;
  std::u16string className;
  // Nonzero when the class was given as an atom; className is then empty.
  ATOM atom;
  std::u16string text;
  DWORD style;
  int x, y, cx, cy;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  LPVOID param;
  // Picks the CREATESTRUCT form and the form of the creation messages. The window's own form comes
  // from its class instead.
  bool unicode;
  // The caller's own strings, handed back in CREATESTRUCT as given.
  const void* rawName;
  // May be an atom rather than a pointer to text, so it is passed on but must not be read as a
  // string.
  const void* rawClass;
};

// Defaults for CW_USEDEFAULT: overlapped windows cascade from the top left
// corner at three quarters of the screen's size; other windows get 0.
void applyDefaults(CreateArgs& a, size_t topLevelCount) {
  // WS_OVERLAPPED is zero and cannot be tested for, so overlapped means that both other bits are
  // absent.
  const bool overlapped = !(a.style & (WS_POPUP | WS_CHILD));
  if (a.x == CW_USEDEFAULT) {
    // The cascade starts again after ten windows: 3 existing siblings give 78, 10 give 0 and 12
    // give 52.
    const int step = static_cast<int>(topLevelCount % 10) * 26;
    a.x = overlapped ? step : 0;
    // y joins the cascade only if it was left to default too; a default x with y = 40 keeps the
    // 40.
    if (overlapped && a.y == CW_USEDEFAULT) a.y = step;
    if (a.y == CW_USEDEFAULT) a.y = 0;
  }
  if (a.y == CW_USEDEFAULT) a.y = 0;
  if (a.cx == CW_USEDEFAULT) {
    // A default width replaces the height as well, whatever the caller gave for it. On a 1920 by
    // 1080 screen an overlapped window gets 1440 by 810.
    a.cx = overlapped ? GetSystemMetrics(SM_CXSCREEN) * 3 / 4 : 0;
    a.cy = overlapped ? GetSystemMetrics(SM_CYSCREEN) * 3 / 4 : 0;
  }
  if (a.cy == CW_USEDEFAULT) a.cy = 0;
  // The clamp has to follow the defaults: CW_USEDEFAULT is itself a negative int and would be
  // turned into 0 before it was recognised.
  a.cx = std::max(a.cx, 0);
  a.cy = std::max(a.cy, 0);
}

}  // namespace

// Sends WM_NCCALCSIZE and keeps the client area the procedure computes.
void recalcClient(HWND hwnd, bool unicode) {
  RECT r{};
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return;
    r = w->rect;
  }
  // The procedure runs without the lock and may destroy the window, so w is looked up again
  // afterwards and the first pointer is not reused.
  callProc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r), unicode);
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return;
  // The client area is kept as distances from the window's four edges. A window from 100,100 to
  // 500,400 whose procedure answers 104,130 to 496,396 gets insets 4, 30, 4, 4. A client edge
  // outside the window counts as 0.
  w->insets = {std::max<LONG>(r.left - w->rect.left, 0), std::max<LONG>(r.top - w->rect.top, 0),
               std::max<LONG>(w->rect.right - r.right, 0), std::max<LONG>(w->rect.bottom - r.bottom, 0)};
}

namespace {

// createWindow sends this before WM_NCCREATE, so a procedure can receive it before it has set up
// any data of its own for the window.
void sendMinMaxInfo(HWND hwnd, bool unicode) {
  MINMAXINFO info{};
  info.ptMaxSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
  info.ptMaxPosition = {-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
  info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  callProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), unicode);
}

// Removes a window that never finished creation, or whose destruction has
// sent its messages, from the tables.
void unlinkWindow(HWND hwnd) {
  // All cleaning up that needs w comes before the erase from s.windows at the end, which can drop
  // the last reference to the Window and leave w dangling.
  State& s = state();
  Lock lock(s.mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w) return;
  if (Window* parent = findWindowQuiet(w->parent)) std::erase(parent->children, hwnd);
  if (w->queue) {
    onWindowGone(*w->queue, hwnd);
    auto& timers = w->queue->timers;
    // Timers and posted messages go with the window, so the queue holds nothing for a handle that
    // no longer names one.
    std::erase_if(timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    auto& posted = w->queue->posted;
    std::erase_if(posted, [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; });
  }
  if (s.foreground == hwnd) s.foreground = nullptr;
  // A child has no menu to give up: its hMenu argument was stored as its id.
  menusWindowGone(hwnd, (w->style & WS_CHILD) ? nullptr : w->menu);
  // The surfaces' lock is taken here inside the windows' lock. Code that took them the other way
  // round could deadlock with this.
  surfacesWindowGone(hwnd);
  --w->cls->windows;
  s.windows.erase(hwnd);
}

// WM_NCDESTROY for the children first, then for the window itself.
void finishDestroy(HWND hwnd) {
  // The loop needs a copy of the list, because each child's unlinkWindow erases it from the
  // parent's own list. For W with child C and grandchild G, WM_NCDESTROY goes to G, C, W. A child
  // that a handler has already destroyed ends at the lookup.
  std::vector<HWND> children;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return;
    children = w->children;
  }
  for (HWND c : children) finishDestroy(c);
  callProc(hwnd, WM_NCDESTROY, 0, 0, false);
  unlinkWindow(hwnd);
  // Sent once the handle has left the tables and the lock is free.
  presentNotify(ZUN_PRESENT_DESTROYED, hwnd);
}

// WM_DESTROY for the window first, then for its children: while a window
// handles it, its children still exist.
void sendDestroy(HWND hwnd) {
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return;
    // Set on every window of the tree, so a handler that calls DestroyWindow on one of them gets
    // TRUE at once and starts no second destruction. FindWindowExA also passes over marked
    // windows.
    w->destroying = true;
  }
  callProc(hwnd, WM_DESTROY, 0, 0, false);
  std::vector<HWND> children;
  {
    Lock lock(state().mutex);
    // Read after WM_DESTROY, so children that the handler created or destroyed are taken into
    // account.
    if (Window* w = findWindowQuiet(hwnd)) children = w->children;
  }
  for (HWND c : children) sendDestroy(c);
}

// CREATESTRUCTA and CREATESTRUCTW differ only in the types of their name and class pointers. The
// shared fields are filled here and createWindow sets those two.
template <class CS>
void fillCreateStruct(CS& cs, const CreateArgs& a, HWND parentForCs) {
  cs.lpCreateParams = a.param;
  cs.hInstance = a.instance;
  cs.hMenu = a.menu;
  cs.hwndParent = parentForCs;
  cs.cx = a.cx;
  cs.cy = a.cy;
  cs.x = a.x;
  cs.y = a.y;
  cs.style = static_cast<LONG>(a.style);
  cs.dwExStyle = a.exStyle;
}

// Enters the window in the tables under the lock, then sends its messages with the lock released:
// WM_GETMINMAXINFO for framed or overlapped windows, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
// WM_SIZE, WM_MOVE and, for children, WM_PARENTNOTIFY. ShowWindow comes last. A handler may
// destroy the window at any of these steps, so only the handle is carried from one to the next and
// it is looked up again when the Window is needed.
HWND createWindow(CreateArgs a) {
  presentationStartOnce();
  State& s = state();
  HWND hwnd = nullptr;
  HWND parentForCs = a.parent;
  {
    Lock lock(s.mutex);
    auto cls = findClass(a.className, a.atom, a.instance);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    HWND parent = s.desktop;
    HWND owner = nullptr;
    if (a.parent == HWND_MESSAGE) {
      // HWND_MESSAGE is a marker and not a window. The new window hangs under messageRoot, while
      // CREATESTRUCT reports no parent.
      parent = s.messageRoot;
      parentForCs = nullptr;
    } else if (a.parent) {
      Window* p = findWindow(a.parent);
      if (!p) return nullptr;
      if (a.style & WS_CHILD) {
        parent = a.parent;
      } else {
        // A top-level window's parent argument names its owner, which is
        // always a top-level window.
        owner = topLevelOf(a.parent);
      }
    } else if (a.style & WS_CHILD) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // An overlapped window gets a caption whether it asked for one or not. The bits are added to
    // a, so the procedure sees them in CREATESTRUCT too.
    if (!(a.style & (WS_POPUP | WS_CHILD))) {
      a.style |= WS_CLIPSIBLINGS | WS_CAPTION;
      a.exStyle |= WS_EX_WINDOWEDGE;
    }
    Window* parentWindow = findWindowQuiet(parent);
    // This has to run before fillCreateStruct copies a, or the procedure would see CW_USEDEFAULT
    // as a coordinate. The new window is not in the list yet, so the first one cascades from 0.
    applyDefaults(a, parentWindow->children.size());

    auto w = std::make_shared<Window>();
    w->handle = allocateWindowHandle();
    w->cls = cls;
    w->proc = cls->proc;
    w->unicode = cls->unicode;
    // Visible only once ShowWindow runs after WM_CREATE.
    w->style = a.style & ~WS_VISIBLE;
    w->exStyle = a.exStyle;
    w->parent = parent;
    w->owner = owner;
    w->rect = windowRect(a.x, a.y, a.cx, a.cy);
    w->restore = w->rect;
    w->instance = a.instance;
    // The hMenu argument has two meanings: the control id of a child, which GetDlgItem searches
    // for, or the menu of any other window.
    if (a.style & WS_CHILD) {
      w->id = reinterpret_cast<LONG_PTR>(a.menu);
    } else {
      w->menu = a.menu;
    }
    // The extra bytes start as zero, and this size is the bound that readWindowLong holds indexes
    // to.
    w->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
    // Ties the window to the creating thread; DestroyWindow refuses a caller with a different
    // queue.
    w->queue = currentQueueLocked();
    ++cls->windows;
    hwnd = w->handle;
    s.windows[hwnd] = w;
    if (parent == s.desktop || parent == s.messageRoot) {
      // New top-level windows come on top of the others (below topmost ones
      // unless topmost themselves).
      auto& list = parentWindow->children;
      // The list runs from top to bottom. If it holds topmost T1, T2 and then normal N1, a normal
      // window gives T1, T2, new, N1 and a topmost one gives new, T1, T2, N1.
      auto it = list.begin();
      if (!(a.exStyle & WS_EX_TOPMOST)) {
        while (it != list.end() && findWindowQuiet(*it) && (findWindowQuiet(*it)->exStyle & WS_EX_TOPMOST)) ++it;
      }
      list.insert(it, hwnd);
    } else {
      // Children keep their creation order: the first one is on top.
      parentWindow->children.push_back(hwnd);
    }
  }

  const bool u = a.unicode;
  CREATESTRUCTA csA{};
  CREATESTRUCTW csW{};
  // Points at one of the two structs above, which live only until this function returns, so a
  // procedure must copy what it wants to keep.
  LPARAM csParam = 0;
  if (u) {
    fillCreateStruct(csW, a, parentForCs);
    csW.lpszName = static_cast<LPCWSTR>(a.rawName);
    csW.lpszClass = static_cast<LPCWSTR>(a.rawClass);
    csParam = reinterpret_cast<LPARAM>(&csW);
  } else {
    fillCreateStruct(csA, a, parentForCs);
    csA.lpszName = static_cast<LPCSTR>(a.rawName);
    csA.lpszClass = static_cast<LPCSTR>(a.rawClass);
    csParam = reinterpret_cast<LPARAM>(&csA);
  }

  if ((a.style & WS_THICKFRAME) || !(a.style & (WS_POPUP | WS_CHILD))) sendMinMaxInfo(hwnd, u);
  if (!callProc(hwnd, WM_NCCREATE, 0, csParam, u)) {
    // A window refused at WM_NCCREATE gets WM_NCDESTROY but no WM_DESTROY. One refused at
    // WM_CREATE, below, gets both.
    finishDestroy(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The insets must be known before WM_CREATE, whose handler may already ask for the client area.
  recalcClient(hwnd, u);
  if (callProc(hwnd, WM_CREATE, 0, csParam, u) == -1) {
    sendDestroy(hwnd);
    finishDestroy(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT client{};
  POINT origin{};
  {
    Lock lock(s.mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return nullptr;  // destroyed while being created
    w->created = true;
    client = clientRectOf(*w);
    // The client area's corner in the coordinates of w->rect: a window at 100,100 with left and
    // top insets 4 and 30 reports 104,130 in WM_MOVE.
    origin = {w->rect.left + w->insets.left, w->rect.top + w->insets.top};
  }
  callProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right, client.bottom), u);
  callProc(hwnd, WM_MOVE, 0, MAKELONG(origin.x, origin.y), u);
  if ((a.style & WS_CHILD) && !(a.exStyle & WS_EX_NOPARENTNOTIFY)) {
    // The event is in the low word and the child's id, cut to 16 bits, in the high word: id 5 with
    // WM_CREATE (1) gives 0x00050001.
    callProc(a.parent, WM_PARENTNOTIFY, MAKELONG(WM_CREATE, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(a.menu))),
             reinterpret_cast<LPARAM>(hwnd), u);
  }
  if (!IsWindow(hwnd)) return nullptr;
  // Only a window created visible is shown, maximised or minimised as its
  // style asks: a hidden window with those styles stays hidden.
  if (a.style & WS_VISIBLE) {
    // Maximise wins if both style bits are set.
    const int how = (a.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (a.style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    ShowWindow(hwnd, how);
  }
  // ShowWindow runs the procedure as well, so the window may have been destroyed since the last
  // test.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// The form of a system class's procedure; nothing for any other procedure.
// (The caller holds the state's lock.)
std::optional<bool> systemProcForm(WNDPROC proc) {
  // The first system class with this procedure decides. With no match, setWindowLong falls back to
  // the form of the setter that was called.
  for (const auto& c : state().classes) {
    if (c->system && c->proc == proc) return c->unicode;
  }
  return std::nullopt;
}

// The window words: the built-in indexes, then the extra bytes.
bool readWindowLong(const Window& w, int index, LONG_PTR& value, size_t width) {
  // This is also setWindowLong's check: an index refused here is never written, so the copy into
  // the extra bytes there has no bounds test of its own.
  switch (index) {
    case GWLP_WNDPROC:
      value = reinterpret_cast<LONG_PTR>(w.proc);
      return true;
    case GWLP_HINSTANCE:
      value = reinterpret_cast<LONG_PTR>(w.instance);
      return true;
    case GWLP_HWNDPARENT:
      value = reinterpret_cast<LONG_PTR>((w.style & WS_CHILD) ? w.parent : w.owner);
      return true;
    case GWLP_ID:
      value = (w.style & WS_CHILD) ? w.id : reinterpret_cast<LONG_PTR>(w.menu);
      return true;
    case GWL_STYLE:
      // Going through LONG extends the sign: WS_POPUP, 0x80000000, reads as 0xFFFFFFFF80000000 in
      // a 64-bit LONG_PTR.
      value = static_cast<LONG>(w.style);
      return true;
    case GWL_EXSTYLE:
      value = static_cast<LONG>(w.exStyle);
      return true;
    case GWLP_USERDATA:
      value = w.userData;
      return true;
    default:
      break;
  }
  // The sign is tested first, as the cast would turn -1 into a huge size. The whole value must
  // fit: with 8 extra bytes, a 4-byte read is accepted at index 4 and refused at 5.
  if (index < 0 || static_cast<size_t>(index) + width > w.extra.size()) return false;
  // Starts at zero so that a narrow read leaves the upper bytes clear. Four-byte values are then
  // sign-extended and two-byte values are not: 0xFFFFFFFF reads as -1, but 0xFFFF as 65535.
  ULONG_PTR raw = 0;
  std::memcpy(&raw, w.extra.data() + index, width);
  value = width == 4   ? static_cast<LONG>(static_cast<DWORD>(raw))
          : width == 2 ? static_cast<LONG_PTR>(raw)
                       : static_cast<LONG_PTR>(raw);
  return true;
}

// Zero is both a possible value and the failure result. Success does not clear the last error, so
// a caller who must tell them apart has to clear it before the call.
LONG_PTR windowLong(HWND hwnd, int index, size_t width) {
  Lock lock(state().mutex);
  Window* w = findWindow(hwnd);
  if (!w) return 0;
  LONG_PTR value = 0;
  if (!readWindowLong(*w, index, value, width)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (width == 4) value = static_cast<LONG>(value);
  return value;
}

void changeStyle(HWND hwnd, int index, DWORD newStyle, bool unicode) {
  STYLESTRUCT ss{};
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return;
    ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
  }
  ss.styleNew = newStyle;
  // The procedure gets the struct itself and may edit styleNew. Whatever it leaves there is what
  // gets stored and what WM_STYLECHANGED reports.
  callProc(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss), unicode);
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return;
    (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
  }
  callProc(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss), unicode);
  presentNotify(ZUN_PRESENT_STYLE, hwnd);
}

// The old value is read and the new one written under one lock, so the result is the value that
// was replaced. The two style indexes are the exception: changeStyle stores them later, because
// its messages must go out with the lock released.
LONG_PTR setWindowLong(HWND hwnd, int index, LONG_PTR value, size_t width, bool unicode) {
  LONG_PTR old = 0;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    if (!readWindowLong(*w, index, old, width)) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    if (width == 4) old = static_cast<LONG>(old);
    switch (index) {
      case GWL_STYLE:
      case GWL_EXSTYLE:
        break;  // below, with its messages
      case GWLP_WNDPROC:
        // Subclassing: the new procedure gets messages in its own form. A
        // system class's procedure put back (unsubclassing) keeps the form
        // of its class, whichever setter gives it back.
        w->proc = reinterpret_cast<WNDPROC>(value);
        w->unicode = systemProcForm(w->proc).value_or(unicode);
        noteProcForm(w->proc, w->unicode);
        break;
      case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
      case GWLP_HWNDPARENT:
        // For a child the value is dropped: its parent changes through SetParent, which also has
        // to edit the child lists.
        if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
        break;
      case GWLP_ID:
        if (w->style & WS_CHILD) {
          w->id = value;
        } else {
          w->menu = reinterpret_cast<HMENU>(value);
        }
        break;
      case GWLP_USERDATA:
        w->userData = value;
        break;
      default:
        // Takes the low-order bytes of value, which relies on the same little-endian layout as
        // readWindowLong.
        std::memcpy(w->extra.data() + index, &value, width);
        break;
    }
  }
  if (index == GWL_STYLE || index == GWL_EXSTYLE) changeStyle(hwnd, index, static_cast<DWORD>(value), unicode);
  // Cleared so that a returned 0 can be told apart from a failure.
  SetLastError(0);
  return old;
}

// Splits a class argument into text or atom. Null gives an empty name and atom 0, just as an empty
// string does, so FindWindowExA tests the pointer itself to see whether a class was given.
template <class Char>
std::u16string nameArg(const Char* name, ATOM& atom) {
  atom = 0;
  if (!name) return {};
  if (isAtomName(name)) {
    atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    return {};
  }
  if constexpr (sizeof(Char) == 1) {
    return wideFromAnsi(name);
  } else {
    return std::u16string(name);
  }
}

// A nonzero atom decides alone and the name is ignored. Names are compared after upperAscii on
// both sides, so "Edit" finds "EDIT".
bool classMatches(const Window& w, const std::u16string& name, ATOM atom) {
  if (atom) return w.cls->atom == atom;
  return upperAscii(w.cls->name) == upperAscii(name);
}

// Compares the whole stored text, so "Note" does not find "Notepad". No WM_GETTEXT is sent, and
// the search can run under the lock.
bool textMatches(const Window& w, const std::u16string& text) { return upperAscii(w.text) == upperAscii(text); }

}  // namespace

// The caller holds the state's lock. For a button in a panel in a frame this gives the frame. The
// climb stops below the root, and also at a child whose parent is not in these tables.
HWND topLevelOf(HWND hwnd) {
  Window* w = findWindowQuiet(hwnd);
  while (w && (w->style & WS_CHILD)) {
    Window* p = findWindowQuiet(w->parent);
    if (!p || isRoot(p->handle)) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

}  // namespace zun::user

using namespace zun::user;

W32API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam) {
  if (ZunTestCallFails("CreateWindowExA")) return nullptr;
  if (!lpClassName) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  CreateArgs a{};
  a.exStyle = dwExStyle;
  a.className = nameArg(lpClassName, a.atom);
  a.text = lpWindowName ? wideFromAnsi(lpWindowName) : std::u16string();
  a.style = dwStyle;
  a.x = X;
  a.y = Y;
  a.cx = nWidth;
  a.cy = nHeight;
  a.parent = hWndParent;
  a.menu = hMenu;
  a.instance = hInstance;
  a.param = lpParam;
  a.unicode = false;
  a.rawName = lpWindowName;
  a.rawClass = lpClassName;
  return createWindow(a);
}

W32API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam) {
  if (ZunTestCallFails("CreateWindowExW")) return nullptr;
  if (!lpClassName) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  CreateArgs a{};
  a.exStyle = dwExStyle;
  a.className = nameArg(lpClassName, a.atom);
  a.text = wideFromPointer(lpWindowName);
  a.style = dwStyle;
  a.x = X;
  a.y = Y;
  a.cx = nWidth;
  a.cy = nHeight;
  a.parent = hWndParent;
  a.menu = hMenu;
  a.instance = hInstance;
  a.param = lpParam;
  a.unicode = true;
  a.rawName = lpWindowName;
  a.rawClass = lpClassName;
  return createWindow(a);
}

// Tells the parent, hides the window, moves activation on and destroys the owned windows, then
// walks the tree twice. For W with child C the order is WM_DESTROY to W and C, then WM_NCDESTROY
// to C and W.
W32API BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (ZunTestCallFails("DestroyWindow")) return FALSE;
  HWND parent = nullptr;
  bool notifyParent = false;
  bool visible = false;
  LONG_PTR id = 0;
  std::vector<HWND> owned;
  {
    State& s = state();
    Lock lock(s.mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    if (isRoot(hWnd) || w->queue != currentQueueLocked()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    // Set before any message goes out, so a handler that calls DestroyWindow on the same window
    // ends at the test above.
    w->destroying = true;
    parent = w->parent;
    id = w->id;
    notifyParent = (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    visible = (w->style & WS_VISIBLE) != 0;
    for (auto& [h, other] : s.windows) {
      // Only collected here: destroying them inside the loop would change s.windows while it is
      // being walked.
      if (other->owner == hWnd && !other->destroying) owned.push_back(h);
    }
  }
  if (notifyParent) {
    callProc(parent, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, static_cast<WORD>(id)), reinterpret_cast<LPARAM>(hWnd),
             false);
  }
  if (visible) {
    setWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool active = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hWnd);
    // Asked only now, since the messages sent above may have changed the active window.
    active = w && w->queue && w->queue->in->active == hWnd;
  }
  // Activation moves on to another window before this one goes.
  if (active) activateWindow(nullptr, WA_INACTIVE);
  // Owned windows go before their owner.
  for (HWND h : owned) DestroyWindow(h);
  sendDestroy(hWnd);
  finishDestroy(hWnd);
  return TRUE;
}

W32API BOOL WINAPI IsWindow(HWND hWnd) {
  {
    Lock lock(state().mutex);
    if (findWindowQuiet(hWnd)) return TRUE;
  }
  // A handle unknown here may belong to another process. The question goes out with the lock
  // already released.
  return remoteIsWindow(hWnd);
}

W32API BOOL WINAPI IsWindowUnicode(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  return w && w->unicode;
}

W32API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  // Follows parents only while WS_CHILD is set, so a grandchild counts, an owned popup does not,
  // and a window is not its own child.
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == hWndParent) return TRUE;
    w = findWindowQuiet(w->parent);
  }
  return FALSE;
}

W32API HWND WINAPI GetParent(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return nullptr;
  // Any window without WS_CHILD reports its owner, which may be null, and not the desktop;
  // GA_PARENT in GetAncestor gives the parent in the tree.
  if (w->style & WS_CHILD) return w->parent;
  return w->owner;
}

W32API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  Lock lock(state().mutex);
  Window* w = findWindow(hwnd);
  if (!w || isRoot(hwnd)) return nullptr;
  switch (gaFlags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return topLevelOf(hwnd);
    // For a button in a dialog owned by a frame, GA_ROOT gives the dialog and this gives the
    // frame.
    case GA_ROOTOWNER: {
      Window* top = findWindowQuiet(topLevelOf(hwnd));
      while (top && top->owner) top = findWindowQuiet(top->owner);
      return top ? top->handle : nullptr;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

W32API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  if (foreignHandleBlock(hWndChild)) return remoteSetParent(hWndChild, hWndNewParent).value_or(nullptr);
  State& s = state();
  Lock lock(s.mutex);
  Window* w = findWindow(hWndChild);
  if (!w || isRoot(hWndChild)) return nullptr;
  HWND target = hWndNewParent ? (hWndNewParent == HWND_MESSAGE ? s.messageRoot : hWndNewParent) : s.desktop;
  Window* p = findWindowQuiet(target);
  if (!p) {
    // A window of another process can hold this one: it keeps the handle
    // as its parent; the other process knows nothing of it.
    lock.unlock();
    if (!foreignHandleBlock(target) || !remoteIsWindow(target))
      return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
    lock.lock();
    // The window may have been destroyed while the lock was free, so the earlier pointer is not
    // used again.
    w = findWindow(hWndChild);
    if (!w) return nullptr;
    HWND old = w->parent;
    if (Window* oldParent = findWindowQuiet(old)) std::erase(oldParent->children, hWndChild);
    w->parent = target;
    return old;
  }
  // A window cannot become its own descendant.
  for (Window* up = p; up; up = findWindowQuiet(up->parent)) {
    // The walk starts at the new parent itself, so a window is also refused as its own parent.
    // Moving A under its grandchild G visits G, then the child between them, then A, and fails.
    if (up == w) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (isRoot(up->handle)) break;
  }
  HWND old = w->parent;
  if (Window* oldParent = findWindowQuiet(old)) std::erase(oldParent->children, hWndChild);
  // The window arrives on top of its new siblings, whereas createWindow puts a new child at the
  // bottom.
  p->children.insert(p->children.begin(), hWndChild);
  // WS_CHILD and the owner stay as they were; a caller who wants them changed has to do it
  // separately.
  w->parent = target;
  // The window keeps its position numbers, now in the new parent's client area.
  return old;
}

W32API HWND WINAPI GetDesktopWindow(void) { return state().desktop; }

W32API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return nullptr;
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return w->owner;
  if (uCmd == GW_ENABLEDPOPUP) {
    // Gives the first match in the order of the table, which need not be the topmost popup.
    for (auto& [h, other] : state().windows) {
      if (other->owner == hWnd && (other->style & WS_VISIBLE) && !(other->style & WS_DISABLED)) return h;
    }
    return nullptr;
  }
  Window* parent = findWindowQuiet(w->parent);
  if (!parent) return nullptr;
  const auto& siblings = parent->children;
  // Siblings run from top to bottom, so next means lower. Among A, B, C, window B has next C and
  // previous A, while A has no previous and C no next.
  auto it = std::find(siblings.begin(), siblings.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.begin() || it == siblings.end()) ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_GW_COMMAND);
      return nullptr;
  }
}

W32API HWND WINAPI GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : state().desktop, GW_CHILD); }

W32API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Lock lock(state().mutex);
  Window* w = findWindow(hDlg);
  if (!w) return nullptr;
  for (HWND c : w->children) {
    Window* child = findWindowQuiet(c);
    // Looks at direct children only, and the upper one wins if two share an id. Ids are compared
    // as int, so only the low 32 bits count.
    if (child && static_cast<int>(child->id) == nIDDlgItem) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

W32API int WINAPI GetDlgCtrlID(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w || !(w->style & WS_CHILD)) return 0;
  return static_cast<int>(w->id);
}

W32API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
  ATOM atom = 0;
  const std::u16string className = nameArg(lpszClass, atom);
  const std::u16string text = lpszWindow ? wideFromAnsi(lpszWindow) : std::u16string();
  State& s = state();
  Lock lock(s.mutex);
  HWND root = hWndParent ? (hWndParent == HWND_MESSAGE ? s.messageRoot : hWndParent) : s.desktop;
  Window* parent = findWindow(root);
  if (!parent) return nullptr;
  bool started = hWndChildAfter == nullptr;
  for (HWND h : parent->children) {
    // The search begins just below hWndChildAfter, so passing each result back in steps through
    // the matches. If that window is not among the children, the search never starts and ends as
    // not found.
    if (!started) {
      started = h == hWndChildAfter;
      continue;
    }
    Window* w = findWindowQuiet(h);
    if (!w || w->destroying) continue;
    // A null class or text sets no condition, whereas an empty text matches only windows whose
    // text is empty.
    if (lpszClass && !classMatches(*w, className, atom)) continue;
    if (lpszWindow && !textMatches(*w, text)) continue;
    return h;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

W32API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

W32API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) {
    lock.unlock();
    const auto remote = remoteThreadProcess(hWnd);
    // On this path lpdwProcessId is left untouched.
    if (!remote) return 0;
    if (lpdwProcessId) *lpdwProcessId = remote->second;
    return remote->first;
  }
  if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
  return w->queue ? w->queue->threadId : 0;
}

// ---- text -----------------------------------------------------------------

namespace {

// Copies text into a caller's buffer of count units, cut to fit, terminated.
template <class C>
int copyCut(const std::basic_string<C>& text, C* out, int count) {
  // count must be at least 1, or count - 1 would become a huge size. "Hello" with count 5 is cut
  // to "Hell" and returns 4, the terminator not counted.
  const size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

W32API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Emptied first, so the caller has a terminated string even when the call fails below.
  lpString[0] = '\0';
  if (auto remote = foreignHandleBlock(hWnd) ? remoteText(hWnd, false) : std::nullopt) {
    return copyCut(ansiFromWide(*remote), lpString, nMaxCount);
  }
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  // Asks by message and does not read the stored text, so a procedure that handles WM_GETTEXT
  // itself decides the answer.
  return static_cast<int>(sendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                      reinterpret_cast<LPARAM>(lpString), false, 0, INFINITE, nullptr));
}

W32API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  lpString[0] = u'\0';
  if (auto remote = foreignHandleBlock(hWnd) ? remoteText(hWnd, false) : std::nullopt) {
    return copyCut(*remote, reinterpret_cast<char16_t*>(lpString), nMaxCount);
  }
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  return static_cast<int>(sendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                      reinterpret_cast<LPARAM>(lpString), true, 0, INFINITE, nullptr));
}

W32API int WINAPI GetWindowTextLengthA(HWND hWnd) {
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  return static_cast<int>(sendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0, false, 0, INFINITE, nullptr));
}

W32API int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), 0;
  return static_cast<int>(sendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0, true, 0, INFINITE, nullptr));
}

W32API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  // Null becomes an empty string, so the procedure receives a pointer it can read.
  return static_cast<BOOL>(sendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : ""), false,
                                       0, INFINITE, nullptr));
}

W32API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  return static_cast<BOOL>(sendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u""), true,
                                       0, INFINITE, nullptr));
}

// ---- window words ---------------------------------------------------------------

W32API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) { return static_cast<LONG>(windowLong(hWnd, nIndex, 4)); }
W32API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(windowLong(hWnd, nIndex, 4)); }
// On a 64-bit build this covers eight extra bytes where GetWindowLong covers four, so a value
// should be read at the width it was stored with.
W32API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) { return windowLong(hWnd, nIndex, sizeof(LONG_PTR)); }
W32API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) { return windowLong(hWnd, nIndex, sizeof(LONG_PTR)); }
W32API WORD WINAPI GetWindowWord(HWND hWnd, int nIndex) { return static_cast<WORD>(windowLong(hWnd, nIndex, 2)); }

// The flag does not affect the stored value. It sets the form for a new GWLP_WNDPROC and for the
// style messages.
W32API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(setWindowLong(hWnd, nIndex, dwNewLong, 4, false));
}
W32API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(setWindowLong(hWnd, nIndex, dwNewLong, 4, true));
}
W32API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return setWindowLong(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR), false);
}
W32API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return setWindowLong(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR), true);
}
W32API WORD WINAPI SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord) {
  // The built-in indexes are negative and hold fields wider than a word; setWindowLong would
  // replace the whole field with these 16 bits.
  if (nIndex < 0) return SetLastError(ERROR_INVALID_INDEX), 0;
  return static_cast<WORD>(setWindowLong(hWnd, nIndex, wNewWord, 2, false));
}
