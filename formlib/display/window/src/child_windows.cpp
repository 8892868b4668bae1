// The I/O windows (class 3) of a session and the block windows (class 4)
// inside them: created, placed, centred, shown, hidden, activated and
// destroyed.
#include "window_layer.h"

namespace {

constexpr int kIoWindowClass = 2;     // class 3
constexpr int kBlockWindowClass = 3;  // class 4
constexpr WORD kClientEdgeLevel = MD_OS_LEVEL_95;
// The two border pixels of a centred window in a session with borders.
constexpr int kCentredBorder = 2;

// For a child window the menu argument of CreateWindowEx carries the child identifier, hence the
// cast. No record is passed along: messages sent during creation arrive before attach has stored
// it.
HWND createChild(const WCT* session, int classIndex, DWORD exStyle, DWORD style, const RECT& place, HWND parent,
                 UINT_PTR identifier) {
  MdwEngine& engine = MdwState();
  const int w = place.right - place.left, h = place.bottom - place.top;
  auto* menu = reinterpret_cast<HMENU>(identifier);
  // The class name has to match the call, so the session's code kind picks both the wide or narrow
  // function and the name table.
  if (session->codeKind == MD_CODE_KIND_UNICODE)
    return CreateWindowExW(exStyle, engine.classNamesWide[classIndex], u"", style, place.left, place.top, w, h, parent,
                           menu, engine.instance, nullptr);
  return CreateWindowExA(exStyle, engine.classNames[classIndex], "", style, place.left, place.top, w, h, parent, menu,
                         engine.instance, nullptr);
}

// Slot 0 of the window's extra memory points to the record, which therefore has to outlive the
// window or be detached first, as MdwDestroyChildWindow does. The draw context keeps its own copy
// of the handle.
void attach(PCT* block, HWND window) {
  SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(block));
  block->window = window;
  block->draw.window = window;
}

SIZE borderOf(const WCT* session) {
  const int* m = session->drawing.metrics;
  return SIZE{m[MD_METRIC_BORDER_X], m[MD_METRIC_BORDER_Y]};
}

// The window's rectangle in its parent's client coordinates.
RECT placeInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // A RECT is mapped as two points. MoveWindow expects a child's place in these coordinates, while
  // GetWindowRect answers in screen ones.
  if (HWND parent = GetParent(window)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace

// Creates the window hidden. Defaults and border go into a local copy of the rectangle, so
// block->position keeps the values it was given.
LONG MdwCreateIoWindow(WCT* session, PCT* block) {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (block->flags & MD_PCT_BORDER) style |= WS_BORDER;
  if (block->flags & MD_PCT_VSCROLL) style |= WS_VSCROLL;
  if (block->flags & MD_PCT_HSCROLL) style |= WS_HSCROLL;
  RECT place = block->position;
  RECT client{};
  GetClientRect(session->clientWindow, &client);
  // An empty width or height stands for the client window's: left and right both 10 in a client
  // 640 wide give a right edge of 650.
  if (place.right == place.left) place.right = place.left + client.right;
  if (place.bottom == place.top) place.bottom = place.top + client.bottom;
  // The border lies inside the window rectangle, so the window grows by it on both sides to keep
  // the client area at the requested size: 100 pixels with a border of 1 become 102.
  if (block->flags & MD_PCT_BORDER) {
    const SIZE border = borderOf(session);
    place.right += 2 * border.cx;
    place.bottom += 2 * border.cy;
  }
  HWND window =
      createChild(session, kIoWindowClass, WS_EX_LEFT, style, place, session->clientWindow, block->identifier);
  if (!window) return -1;
  attach(block, window);
  block->lineSpacing = session->lineSpacing;
  // A missing scroll bar counts as 0 wide or high.
  block->scrollBarWidth = static_cast<WORD>((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  block->scrollBarHeight = static_cast<WORD>((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  // The frame's requests show it.
  ShowWindow(window, SW_HIDE);
  UpdateWindow(window);
  return 0;
}

// Needs the I/O window to exist already, as it becomes the parent. Unlike an I/O window, the block
// window is shown at once.
LONG MdwCreateBlockWindow(PCT* block) {
  const PCT* io = block->owner;
  const WCT* session = block->session;
  if (!io || !io->window || !session) return -1;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  DWORD exStyle = 0;
  // The sunken edge is an extended style used from kClientEdgeLevel upwards; below that level a
  // plain border takes its place.
  if (block->itemFrame && session->frame3d) {
    if (MdwState().osLevel < kClientEdgeLevel)
      style |= WS_BORDER;
    else
      exStyle = WS_EX_CLIENTEDGE;
  }
  HWND window = createChild(session, kBlockWindowClass, exStyle, style, block->position, io->window, block->itemNumber);
  if (!window) return -1;
  attach(block, window);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return 0;
}

// The flags in what choose position, size or both. The window's present rectangle supplies the
// part not asked for.
LONG MdwResizeChildWindow(WCT* session, PCT* block, int what) {
  if (!block->window) return -1;
  RECT r = placeInParent(block->window);
  int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  if (what & MD_RESIZE_POSITION) {
    x = block->position.left;
    y = block->position.top;
  }
  if (what & MD_RESIZE_SIZE) {
    w = block->position.right - block->position.left;
    h = block->position.bottom - block->position.top;
    // The same widening as in MdwCreateIoWindow; without it a resize would take the border out of
    // the client area.
    if (block->kind == MD_PCT_IO_WINDOW && (block->flags & MD_PCT_BORDER)) {
      const SIZE border = borderOf(session);
      w += 2 * border.cx;
      h += 2 * border.cy;
    }
  }
  return MoveWindow(block->window, x, y, w, h, TRUE) ? 0 : -1;
}

// Sizes the window from the session's cells, limited to the client area: 60 columns of 8 pixels in
// a client 640 wide give 480, placed at x = 80. The result is not written to block->position, so a
// later MdwResizeChildWindow with MD_RESIZE_POSITION goes back to the stored place.
LONG MdwCenterChildWindow(WCT* session, PCT* block, int columns, int lines) {
  if (!block->window) return -1;
  RECT client{};
  GetClientRect(session->clientWindow, &client);
  int w = columns * session->cellWidth;
  if (session->windowInfo && session->windowInfo->switches[MD_SW_BORDER] == 'Y') w += kCentredBorder;
  int h = lines * (session->cellHeight + session->lineSpacing);
  if (w > client.right) w = client.right;
  if (h > client.bottom) h = client.bottom;
  const int x = (client.right - w) / 2, y = (client.bottom - h) / 2;
  return MoveWindow(block->window, x, y, w, h, TRUE) ? 0 : -1;
}

LONG MdwShowChildWindow(PCT* block) {
  ShowWindow(block->window, SW_SHOWNORMAL);
  // Asks for a repaint without erasing the background first.
  InvalidateRect(block->window, nullptr, FALSE);
  return 0;
}

LONG MdwHideChildWindow(PCT* block) {
  ShowWindow(block->window, SW_HIDE);
  return 0;
}

LONG MdwActivateChildWindow(PCT* block, int focus) {
  BringWindowToTop(block->window);
  // Values other than 1 raise the window but leave the keyboard focus alone.
  if (focus == 1) SetFocus(block->window);
  return 0;
}

LONG MdwSetFocus(const HWND* holder, int flag) {
  // A flag other than 1 takes the focus from the thread's windows, and holder is then not read.
  SetFocus(flag == 1 ? *holder : nullptr);
  return 0;
}

int MdwChildWindowHook(PCT*, int) { return 0; }

LONG MdwDestroyChildWindow(PCT* block) {
  HWND window = block->window;
  // A window already gone, for instance destroyed along with its parent, counts as success.
  if (!window || !IsWindow(window)) return 0;
  // No message of the destruction reaches the procedures with the record.
  SetWindowLongPtrA(window, 0, 0);
  const BOOL destroyed = DestroyWindow(window);
  // The handles are cleared even if the destruction fails, as the window no longer leads to the
  // record.
  block->window = nullptr;
  block->draw.window = nullptr;
  return destroyed ? 0 : -1;
}
