// The presentation seam: the switch that asks for windows to be shown to
// people, the loading of the presentation module, the notifications of
// window changes it receives, and the entries it calls: input on the test
// API's road and the composed image of a top-level window with its
// descendants and the non-client parts the layer itself does not paint
// (borders and edges, scroll bars, the menu bar row, the caret).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

constexpr const char* kDisplayKey = "Software\\ZUN\\Layer\\Display";
constexpr DWORD kPresentationEvent = 2010;

// Null while the windows are headless. It is set once the module has started and filled its table,
// so a reader that sees a pointer can call through it.
std::atomic<ZunPresentationNotices*> activeNotices{nullptr};
// Static storage, because the module receives its address and activeNotices points to it from then
// on.
ZunPresentationNotices noticesTable{};

std::string lowerAscii(std::string s) {
  // The cast to unsigned char is needed: std::tolower is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The switch: ZUN_PRESENTATION for one run, else the settings value.
std::string presentationSetting() {
  // An empty variable counts as not set and falls through to the settings value.
  if (const char* env = std::getenv("ZUN_PRESENTATION"); env && *env) return lowerAscii(env);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "none";
  char data[32] = {};
  // One byte is held back, so the zeroed buffer stays terminated even if the stored value has no
  // terminator. A value that does not fit makes the query fail and gives "none".
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  const LONG r = RegQueryValueExA(key, "Presentation", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return "none";
  return lowerAscii(data);
}

// Leaves a warning in the event log and nothing else: the program goes on without shown windows.
// If no event source can be had, it is silent.
void logHeadless(const char* why) {
  HANDLE source = RegisterEventSourceA(nullptr, "ZunUser");
  if (!source) return;
  const char* display = std::getenv("DISPLAY");
  const std::string text = std::string("The windows stay headless: ") + why + " (DISPLAY \"" +
                           (display ? display : "") + "\").";
  LPCSTR strings[] = {text.c_str()};
  ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, kPresentationEvent, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

// ---- input entries ------------------------------------------------------------

BOOL entryKey(UINT scan, BOOL extended, BOOL down) { return injectScan(scan, extended != FALSE, down != FALSE); }

BOOL entryMouse(UINT msg, int x, int y) { return ZunTestMouse(msg, x, y); }

BOOL entryImeKey(UINT scan, BOOL extended) {
  const UINT vk = keyAtPosition(scan, extended != FALSE);
  // A key position without a virtual key is still delivered, as VK_PROCESSKEY.
  return imeDeliverKey(vk ? vk : VK_PROCESSKEY);
}

BOOL entryImeSpot(POINT* screen) { return screen && imeSpotOnScreen(*screen); }

BOOL entryImeResult(const WCHAR* text, int count) {
  // A negative count is treated as an empty text, since the cast to size_t would turn it into a
  // huge length.
  return imeDeliverResult(ansiFromWide(std::u16string_view(reinterpret_cast<const char16_t*>(text),
                                                           static_cast<size_t>(std::max(count, 0)))));
}

void entryActivate(HWND top) {
  bool ok = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(top);
    // A disabled window, such as the owner of an open message box, is not activated. The check is
    // made under the lock, the activation outside it and on the window's thread.
    ok = w && w->queue && !(w->style & WS_DISABLED);
  }
  if (ok) runOnWindowThread(top, [top] { activateWindow(top, WA_ACTIVE); });
}

// Posted rather than sent, so the window's own message loop handles it; a modal loop such as the
// message box's can pick it up there.
void entryClose(HWND top) { postMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0, false); }

void entryPlaced(HWND top, const RECT* inner) {
  RECT insets{};
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(top);
    if (!w) return;
    // Reverses presentedRect. The insets run from the window's edge to the client area, but inner
    // already contains the menu row and scroll bars, so these are taken out. With a top inset of
    // 42, a menu row of 19 and inner.top at 100, the window's top is 100 - 23 = 77.
    insets = w->insets;
    if (hasMenuBar(*w)) insets.top -= GetSystemMetrics(SM_CYMENU);
    if (w->style & WS_VSCROLL) insets.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL) insets.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // Without a caption the presented rectangle is the whole window, so nothing is added. This has
    // to come last, as it discards the adjustments above.
    if ((w->style & WS_CAPTION) != WS_CAPTION) insets = RECT{};
  }
  // The window manager's move or resize reaches the window as a user's drag
  // would, through the window's own thread.
  const RECT r{inner->left - insets.left, inner->top - insets.top, inner->right + insets.right,
               inner->bottom + insets.bottom};
  // The rectangle is captured by value: the caller's inner pointer is not used once the work is
  // handed over.
  runOnWindowThread(top, [top, r] {
    setWindowPos(top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // A size the window refused puts the X window back.
    presentNotify(ZUN_PRESENT_PLACED, top);
  });
}

void entryShowState(HWND top, int cmdShow) {
  runOnWindowThread(top, [top, cmdShow] { ShowWindow(top, cmdShow); });
}

void entryReleaseKeys() { releaseAllKeys(); }

void entryLocks(BOOL caps, BOOL num) { setLockToggles(caps != FALSE, num != FALSE); }

std::string utf8Of(const std::u16string& text) {
  // The first call measures and the second converts. A measured length of 0 or less gives an empty
  // string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

int entryTopLevels(ZunPresentWindow* out, int max) {
  Lock lock(state().mutex);
  Window* desktop = findWindowQuiet(state().desktop);
  if (!desktop) return 0;
  int n = 0;
  // The desktop's children are kept top of the z-order first, so the output has that order too.
  for (HWND h : desktop->children) {
    Window* w = findWindowQuiet(h);
    // Leaves out windows without a message queue and those still being created or already being
    // destroyed. Hidden windows are listed; the caller can tell them by the style.
    if (!w || !w->queue || !w->created || w->destroying) continue;
    if (n >= max) break;
    ZunPresentWindow& p = out[n++];
    p = ZunPresentWindow{};
    p.hwnd = h;
    p.owner = w->owner;
    p.inner = presentedRect(*w);
    p.style = w->style;
    p.exStyle = w->exStyle;
    p.minimized = (w->style & WS_MINIMIZE) != 0;
    const std::string title = utf8Of(w->text);
    // The entry was zeroed above and the copy stops one byte short, so a long title is cut but
    // stays terminated.
    std::strncpy(p.titleUtf8, title.c_str(), sizeof p.titleUtf8 - 1);
  }
  return n;
}

UINT entryCursorShape() { return systemCursorId(GetCursor()); }

HWND entryCapture() {
  Lock lock(state().mutex);
  Window* fg = findWindowQuiet(state().foreground);
  // The capture is kept per input state, so the one that counts is that of the foreground window's
  // queue. Null when there is no foreground window or it has no queue.
  return fg && fg->queue ? fg->queue->in->capture : nullptr;
}

POINT entryCursorPos() {
  Lock lock(state().mutex);
  return state().cursor;
}

UINT entryBlinkTime() { return GetCaretBlinkTime(); }

// ---- composition --------------------------------------------------------------

// A visible window of the tree being composed, in screen coordinates.
struct Node {
  HWND hwnd = nullptr;
  RECT window{};
  RECT client{};
  DWORD style = 0;
  DWORD exStyle = 0;
  bool child = false;
  HMENU menu = nullptr;
  // Indexed by SB_HORZ (0) and SB_VERT (1), like the window's own array.
  ScrollBar scroll[2];
  std::vector<Node> children;  // bottom of the z-order first
};

// Copies the tree recursively, so that the drawing can run after the lock is released. The caller
// holds the lock. Visibility is checked for the children but not for the window passed in.
Node snapshot(const Window& w) {
  Node n;
  n.hwnd = w.handle;
  n.window = windowRectOnScreen(w);
  const POINT origin = clientOriginOnScreen(w);
  const RECT c = clientRectOf(w);
  // The client rectangle starts at 0,0, so its right and bottom are the width and height to add to
  // the origin.
  n.client = {origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
  n.style = w.style;
  n.exStyle = w.exStyle;
  n.child = (w.style & WS_CHILD) != 0;
  n.menu = hasMenuBar(w) ? w.menu : nullptr;
  n.scroll[0] = w.scroll[0];
  n.scroll[1] = w.scroll[1];
  // Walks the list backwards: it has the top window first, while drawing needs the bottom one
  // first so that upper siblings cover lower ones.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    Window* c2 = findWindowQuiet(*it);
    if (c2 && (c2->style & WS_VISIBLE) && (c2->style & WS_CHILD)) n.children.push_back(snapshot(*c2));
  }
  return n;
}

RECT offsetBy(RECT r, POINT o) {
  // Subtracts the origin, turning screen coordinates into image coordinates: with o at 100,50 a
  // window at 130,70 lands at 30,20.
  OffsetRect(&r, -o.x, -o.y);
  return r;
}

void fillColour(HDC dc, const RECT& r, int colour) {
  // The brush belongs to the system and must not be deleted.
  if (!rectEmpty(r)) FillRect(dc, &r, GetSysColorBrush(colour));
}

// A raised or sunken band of one pixel: top-left colour, bottom-right colour.
void edgeBand(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  fillColour(dc, {r.left, r.top, r.right, r.top + 1}, topLeft);
  fillColour(dc, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
  // Drawn after the top and left sides, so the two corners they share, bottom left and top right,
  // get the bottom-right colour.
  fillColour(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fillColour(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void raisedBox(HDC dc, const RECT& r) {
  fillColour(dc, r, COLOR_BTNFACE);
  edgeBand(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  RECT inner = r;
  InflateRect(&inner, -1, -1);
  edgeBand(dc, inner, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

// The frame of a child window or of a window without a caption.
void drawFrame(HDC dc, const Node& n, POINT o) {
  RECT r = offsetBy(n.window, o);
  if (n.style & WS_THICKFRAME || n.style & WS_DLGFRAME || n.exStyle & WS_EX_DLGMODALFRAME) {
    // One metric serves all four sides. The outermost ring is light against dark shadow, the
    // second highlight against shadow, and any further rings are plain face colour.
    const int width = GetSystemMetrics((n.style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
    for (int i = 0; i < width; ++i) {
      edgeBand(dc, r, i == 1 ? COLOR_BTNHIGHLIGHT : (i == 0 ? COLOR_3DLIGHT : COLOR_BTNFACE),
               i == 0 ? COLOR_3DDKSHADOW : (i == 1 ? COLOR_BTNSHADOW : COLOR_BTNFACE));
      InflateRect(&r, -1, -1);
    }
  } else if (n.style & WS_BORDER) {
    edgeBand(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    InflateRect(&r, -1, -1);
  }
  // r has already shrunk past the frame or border, so the two rings of the client edge lie
  // directly inside it.
  if (n.exStyle & WS_EX_CLIENTEDGE) {
    edgeBand(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&r, -1, -1);
    edgeBand(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    InflateRect(&r, -1, -1);
  }
  if (n.exStyle & WS_EX_STATICEDGE) edgeBand(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
}

void arrowGlyph(HDC dc, const RECT& box, int direction) {
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // A quarter of the shorter side, but at least 2 so that the arrow stays visible. In a box from
  // 0,0 to 16,16 s is 4, and the up arrow has its tip at 8,5 and its base from 4,10 to 12,10.
  const int s = std::max<int>(2, std::min(box.right - box.left, box.bottom - box.top) / 4);
  POINT p[3];
  switch (direction) {
    case 0:  // up
      p[0] = {cx, cy - s / 2 - 1}, p[1] = {cx - s, cy + s / 2}, p[2] = {cx + s, cy + s / 2};
      break;
    case 1:  // down
      p[0] = {cx, cy + s / 2 + 1}, p[1] = {cx - s, cy - s / 2}, p[2] = {cx + s, cy - s / 2};
      break;
    case 2:  // left
      p[0] = {cx - s / 2 - 1, cy}, p[1] = {cx + s / 2, cy - s}, p[2] = {cx + s / 2, cy + s};
      break;
    default:  // right
      p[0] = {cx + s / 2 + 1, cy}, p[1] = {cx - s / 2, cy - s}, p[2] = {cx - s / 2, cy + s};
      break;
  }
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNTEXT));
  // Without a pen the polygon is filled but gets no outline in another colour.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, p, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void drawScrollBar(HDC dc, const RECT& bar, bool vertical, const ScrollBar& sb) {
  // The same division that scrollBarParts gives to its other callers decides what is drawn here,
  // so a change to the geometry belongs there.
  const ScrollParts parts = scrollBarParts(bar, vertical, sb);
  fillColour(dc, parts.track, COLOR_SCROLLBAR);
  raisedBox(dc, parts.first);
  raisedBox(dc, parts.last);
  arrowGlyph(dc, parts.first, vertical ? 0 : 2);
  arrowGlyph(dc, parts.last, vertical ? 1 : 3);
  // The thumb is empty when there is nothing to scroll or the track is too short.
  if (!rectEmpty(parts.thumb)) raisedBox(dc, parts.thumb);
}

void drawScrollBars(HDC dc, const Node& n, POINT o) {
  const RECT c = offsetBy(n.client, o);
  const bool v = (n.style & WS_VSCROLL) != 0, h = (n.style & WS_HSCROLL) != 0;
  const int vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
  // The bars lie outside the client area, to the right of it and below it. Where both exist, the
  // square between their ends belongs to neither and is filled separately.
  if (v) drawScrollBar(dc, {c.right, c.top, c.right + vw, c.bottom}, true, n.scroll[SB_VERT]);
  if (h) drawScrollBar(dc, {c.left, c.bottom, c.right, c.bottom + hh}, false, n.scroll[SB_HORZ]);
  if (v && h) fillColour(dc, {c.right, c.bottom, c.right + vw, c.bottom + hh}, COLOR_BTNFACE);
}

void drawMenuBar(HDC dc, const Node& n, POINT o) {
  // The layout is asked for by handle at drawing time and is not part of the snapshot. Its
  // rectangles are in screen coordinates, like the node's.
  const std::vector<MenuBarItem> items = menuBarLayout(n.hwnd);
  RECT row = menuBarRow(n.hwnd);
  fillColour(dc, offsetBy(row, o), COLOR_MENU);
  HFONT font = menuFont();
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (const MenuBarItem& item : items) {
    const RECT r = offsetBy(item.rect, o);
    const bool grey = (item.state & (MF_GRAYED | MF_DISABLED)) != 0;
    SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    SIZE extent{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(item.text.data()), static_cast<int>(item.text.size()), &extent);
    TextOutW(dc, r.left + (r.right - r.left - extent.cx) / 2, r.top + (r.bottom - r.top - extent.cy) / 2,
             reinterpret_cast<LPCWSTR>(item.text.data()), static_cast<int>(item.text.size()));
  }
  SelectObject(dc, old);
}

void clipTo(HDC dc, const RECT& r) {
  // The old clip has to go first: IntersectClipRect can only narrow, and without the reset a
  // window would be cut by the clip of the one drawn before it.
  SelectClipRgn(dc, nullptr);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
}

// Draws the node and its descendants; clip is where the node may draw (its
// parent's client area, narrowed up the chain), in image coordinates.
void drawNode(HDC dc, const Node& n, POINT o, const RECT& clip, bool presentedFrame, HWND caretOwner,
              RECT& caretClip) {
  // An empty intersection ends the whole branch, since descendants draw inside their parent's
  // client area.
  const RECT own = rectIntersection(clip, offsetBy(n.window, o));
  if (rectEmpty(own)) return;
  clipTo(dc, own);
  // Frame, scroll bars and menu row are drawn with the clip of the whole window; the narrower
  // client clip follows for the content.
  if (presentedFrame) drawFrame(dc, n, o);
  drawScrollBars(dc, n, o);
  if (n.menu) drawMenuBar(dc, n, o);
  const RECT client = rectIntersection(own, offsetBy(n.client, o));
  if (rectEmpty(client)) return;
  clipTo(dc, client);
  // A window without a raster to copy shows as a plain area in the window colour.
  if (!copyWindowRaster(n.hwnd, dc, n.client.left - o.x, n.client.top - o.y)) fillColour(dc, client, COLOR_WINDOW);
  // Notes where the caret's window is visible. If the walk does not reach that window, the
  // rectangle stays empty and no caret is drawn.
  if (n.hwnd == caretOwner) caretClip = client;
  // Children are framed even when the root is not, and are drawn after the parent's content so
  // that they lie over it.
  for (const Node& c : n.children) drawNode(dc, c, o, client, true, caretOwner, caretClip);
}

void drawCaret(HDC dc, const Caret& caret, POINT clientOrigin, const RECT& clip) {
  clipTo(dc, clip);
  const int x = clientOrigin.x + caret.pos.x, y = clientOrigin.y + caret.pos.y;
  // All three ways invert what is underneath: a bitmap is combined by exclusive or, kind 1 inverts
  // through a grey brush, and the rest, including kind 2 without a bitmap, inverts the full
  // rectangle.
  if (caret.kind == 2 && caret.bitmap) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, caret.bitmap);
    BitBlt(dc, x, y, caret.size.cx, caret.size.cy, src, 0, 0, SRCINVERT);
    SelectObject(src, old);
    DeleteDC(src);
  } else if (caret.kind == 1) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, x, y, caret.size.cx, caret.size.cy, PATINVERT);
    SelectObject(dc, old);
  } else {
    PatBlt(dc, x, y, caret.size.cx, caret.size.cy, DSTINVERT);
  }
}

// Works in two stages: under the lock it copies the window tree and the caret, then it draws from
// the copies into a bitmap of its own. pixels must have room for cx * cy values, written row by
// row from the top.
BOOL entryCompose(HWND top, BOOL caretOn, DWORD* pixels, int cx, int cy) {
  if (!pixels || cx <= 0 || cy <= 0) return FALSE;
  Node root;
  RECT inner{};
  bool framed = false;
  Caret caret;
  POINT caretOrigin{};
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(top);
    // Children are refused, as they appear as part of their top-level window.
    if (!w || (w->style & WS_CHILD) || !w->queue) return FALSE;
    root = snapshot(*w);
    inner = presentedRect(*w);
    framed = (w->style & WS_CAPTION) != WS_CAPTION;
    caret = w->queue->in->caret;
    Window* owner = findWindowQuiet(caret.owner);
    // A null owner stands for "no caret" from here on. That covers the off phase of blinking, a
    // hidden caret, an owner that is gone, and a caret in another top-level window of the same
    // queue.
    if (!caretOn || caret.hideCount > 0 || !owner || topLevelOf(caret.owner) != top) {
      caret.owner = nullptr;
    } else {
      caretOrigin = clientOriginOnScreen(*owner);
    }
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  // A negative height puts the top row first in memory, the order in which the pixels are handed
  // over.
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The top-left corner of the presented rectangle becomes 0,0 in the image, so a window's caption
  // and outer frame fall at negative coordinates and are cut off.
  const POINT o{inner.left, inner.top};
  const RECT all{0, 0, cx, cy};
  // Gives a defined colour to whatever the windows leave uncovered, for example when cx and cy are
  // larger than the window.
  fillColour(dc, all, COLOR_BTNFACE);
  RECT caretClip{};
  drawNode(dc, root, o, all, framed, caret.owner, caretClip);
  if (caret.owner && !rectEmpty(caretClip)) {
    // Drawn after the whole tree, because it inverts the finished picture.
    drawCaret(dc, caret, POINT{caretOrigin.x - o.x, caretOrigin.y - o.y}, caretClip);
  }
  SelectClipRgn(dc, nullptr);
  // Rows of 32-bit pixels have no padding, so one copy of cx * cy * 4 bytes takes the whole image.
  std::memcpy(pixels, bits, static_cast<size_t>(cx) * static_cast<size_t>(cy) * 4);
  // The bitmap has to be out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return TRUE;
}

ZunPresentationEntries entriesTable() {
  ZunPresentationEntries e{};
  e.size = sizeof e;
  e.key = entryKey;
  e.mouse = entryMouse;
  e.imeKey = entryImeKey;
  e.imeResult = entryImeResult;
  e.imeSpot = entryImeSpot;
  e.activate = entryActivate;
  e.close = entryClose;
  e.placed = entryPlaced;
  e.showState = entryShowState;
  e.releaseKeys = entryReleaseKeys;
  e.locks = entryLocks;
  e.topLevels = entryTopLevels;
  e.compose = entryCompose;
  e.cursorShape = entryCursorShape;
  e.capture = entryCapture;
  e.cursorPos = entryCursorPos;
  e.caretBlinkTime = entryBlinkTime;
  return e;
}

// The presentation's thread is stopped by an exit handler that it
// registers when it starts; what the thread reaches in the layer (the
// windows' state, the rasters, menus, fonts and the drawing library's
// tables) is made before, so that it is destroyed after that handler ran.
void makeWhatThePresentationReaches() {
  // Exit handlers and the destructors of statics run in reverse order of their registration. If
  // the presentation's thread comes to use another lazily made static, it has to be touched here
  // as well.
  state();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  // The small bitmap is there to be drawn on: the calls below run the same drawing functions as
  // the composition, and the picture is thrown away.
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, menuFont());
  const RECT r{0, 0, 4, 4};
  fillColour(dc, r, COLOR_MENU);
  SIZE extent{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(u"A"), 1, &extent);
  TextOutW(dc, 0, 0, reinterpret_cast<LPCWSTR>(u"A"), 1);
  arrowGlyph(dc, r, 0);
  PatBlt(dc, 0, 0, 1, 1, DSTINVERT);
  clipTo(dc, r);
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // These calls are made for what they set up on first use; their results are ignored.
  GetMenuItemCount(nullptr);
  copyWindowRaster(nullptr, nullptr, 0, 0);
  GetCursor();
  GetCaretBlinkTime();
}

void startPresentation() {
  const std::string setting = presentationSetting();
  // Any other setting, including "none", leaves the windows headless without a log entry.
  if (setting != "x11") return;
  // Must come before the module starts its thread, or the order of destruction at exit would be
  // reversed.
  makeWhatThePresentationReaches();
  HMODULE module = LoadLibraryA("w32x11");
  auto start = module ? reinterpret_cast<ZUNPRESENTATIONSTART>(
                            reinterpret_cast<void*>(GetProcAddress(module, "ZunPresentationStart")))
                      : nullptr;
  if (!start) {
    logHeadless("the X11 presentation module cannot be loaded");
    return;
  }
  // Static, so the table stays valid for as long as the module may call through the pointer.
  static const ZunPresentationEntries entries = entriesTable();
  noticesTable = ZunPresentationNotices{};
  noticesTable.size = sizeof noticesTable;
  // The changed entry is required, because presentNotify calls it without a test.
  if (!start(&entries, &noticesTable) || !noticesTable.changed) {
    logHeadless("no X display can be opened");
    return;
  }
  // Comes last: until this store presentationOn answers false and notifications are dropped, even
  // those sent while the module starts.
  activeNotices.store(&noticesTable);
}

}  // namespace

void presentationStartOnce() {
  static std::once_flag once;
  // Threads that call at the same time wait until the first has finished. A start that failed is
  // not tried again in this process.
  std::call_once(once, startPresentation);
}

bool presentationOn() { return activeNotices.load() != nullptr; }

void presentNotify(UINT what, HWND hwnd) {
  // The pointer is loaded once and then used, so the test and the call see the same value.
  // Headless, this does nothing.
  if (ZunPresentationNotices* n = activeNotices.load()) n->changed(what, hwnd);
}

RECT presentedRect(const Window& w) {
  // Without a caption the whole window is presented, frame included. With one, it is the client
  // area plus menu row and scroll bars: a client area of 300 by 200 with a 19 pixel menu row and a
  // 16 pixel vertical bar gives 316 by 219. entryPlaced reverses this, so the two must change
  // together.
  if ((w.style & WS_CAPTION) != WS_CAPTION) return windowRectOnScreen(w);
  const POINT origin = clientOriginOnScreen(w);
  const RECT c = clientRectOf(w);
  RECT r{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
  if (hasMenuBar(w)) r.top -= GetSystemMetrics(SM_CYMENU);
  if (w.style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w.style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

ScrollParts scrollBarParts(const RECT& bar, bool vertical, const ScrollBar& sb) {
  ScrollParts p;
  const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  const int across = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // The arrows are square until the bar gets too short and then share its length: a bar 20 long
  // and 16 across has two arrows of 10 and no track.
  const int arrow = std::min(across, length / 2);
  auto span = [&](int from, int to) {
    return vertical ? RECT{bar.left, bar.top + from, bar.right, bar.top + to}
                    : RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
  };
  p.first = span(0, arrow);
  p.last = span(length - arrow, length);
  p.track = span(arrow, length - arrow);
  const int track = length - 2 * arrow;
  // With no range, or a track under 8 pixels, the arrows and the track are returned without
  // setting a thumb.
  if (sb.max <= sb.min || track < 8) return p;
  const long long range = static_cast<long long>(sb.max) - sb.min + 1;
  // The thumb takes the share of the track that the page has in the range; without a page it is
  // square. A vertical bar 16 wide and 116 long, range 0 to 99, page 10, has a track of 84 and a
  // thumb of 84 * 10 / 100 = 8, which is also the minimum.
  int thumb = sb.page ? static_cast<int>(track * static_cast<long long>(sb.page) / range) : across;
  thumb = std::clamp(thumb, std::min(8, track), track);
  // The last position that can be reached still shows a full page: 99 - 9 = 90 in the same
  // example.
  const long long last = static_cast<long long>(sb.max) - std::max<long long>(static_cast<long long>(sb.page) - 1, 0);
  const long long positions = last - sb.min;
  // Position 45 of 90 moves the thumb by (84 - 8) * 45 / 90 = 38, so it spans 54 to 62. When the
  // page covers the whole range there is nowhere to go and it stays at the start.
  const int at = positions > 0 ? static_cast<int>((track - thumb) * (sb.pos - sb.min) / positions) : 0;
  p.thumb = span(arrow + at, arrow + at + thumb);
  return p;
}

}  // namespace zun::user

using namespace zun::user;

// The composition that the presentation puts on the screen, without the
// blinking caret, written as a PNG file; headless too.
W32API BOOL ZunTestSaveComposedPng(HWND top, const char* linuxPath) {
  if (!linuxPath) return FALSE;
  RECT inner{};
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(top);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    // Read under the lock to size the buffer; entryCompose then takes the lock again for its own
    // snapshot.
    inner = presentedRect(*w);
  }
  const int cx = inner.right - inner.left, cy = inner.bottom - inner.top;
  if (cx <= 0 || cy <= 0) return FALSE;
  std::vector<DWORD> pixels(static_cast<size_t>(cx) * static_cast<size_t>(cy));
  if (!entryCompose(top, FALSE, pixels.data(), cx, cy)) return FALSE;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  BOOL ok = FALSE;
  if (bitmap && bits) {
    // The new bitmap has the same layout as the composed pixels, 32 bits and top row first, so
    // they can be copied in one piece.
    std::memcpy(bits, pixels.data(), pixels.size() * 4);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Saved through the DC, so the bitmap has to be selected into it at this point.
    ok = ZunGdiSaveBitmapPng(dc, linuxPath);
    SelectObject(dc, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(dc);
  return ok;
}
