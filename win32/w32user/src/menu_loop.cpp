// The menu loop that a user runs: a press on the menu bar row, or a pop-up
// menu tracked without an answer while the presentation shows the windows.
// It runs on the owner's thread with the owner holding the capture, shows
// each open pop-up menu as a window of the menu class ("#32768") that
// paints its items, and takes the thread's mouse and keys until an item is
// chosen, the user clicks elsewhere or presses Escape. The owner gets
// WM_INITMENU, WM_INITMENUPOPUP and WM_MENUSELECT as ZunTestChooseMenuItem
// sends them, WM_MENUSELECT(0xFFFF, 0) at the end, then the command.
#include <algorithm>
#include <deque>

#include "internal.h"

namespace zun::user {

namespace {

// Runs the interactive menu as a modal message loop inside MenuLoop. runMenuBarLoop and
// runPopupMenuLoop create one loop object per use; it opens the first pop-up, then loop() feeds
// mouse and key messages to mouse() and key() until done_ is set, and finish() closes everything.
// Open pop-ups form a stack in open_, outermost first, each with a snapshot of its items for hit
// tests, while painting reads the menu again. The outcome is chosen_, where 0 means no choice.
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kTextLeft = 20;  // room for a check mark
constexpr int kTextRight = 16;
constexpr UINT kNonClientRightDown = 0x00A4;
constexpr UINT kNonClientRightUp = 0x00A5;
constexpr UINT kLastNonClientMouse = 0x00A9;

struct PopupItem {
  RECT rect{};  // client coordinates of the pop-up window
  // Stays 0 for an item with a sub-menu, which has no command to choose.
  UINT id = 0;
  UINT state = 0;
  HMENU sub = nullptr;
  std::u16string text;
  bool separator() const { return (state & MF_SEPARATOR) != 0; }
  // Holds for items with a sub-menu as well; callers look at sub first.
  bool choosable() const { return !separator() && !(state & (MF_GRAYED | MF_DISABLED)); }
};

// What a pop-up window shows: its menu and the highlighted item.
struct PopupView {
  HMENU menu = nullptr;
  // Index into the items, or -1 while none is highlighted.
  int highlight = -1;
};

// Gives the text as drawn in a pop-up: mnemonic marks are dropped and a tab becomes a space, so
// "&Open\tCtrl+O" is shown as "Open Ctrl+O". The bar cuts its text at the tab instead.
std::u16string itemText(HMENU menu, int pos) {
  char text[256] = {};
  GetMenuStringA(menu, static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
  std::u16string out;
  for (char16_t c : wideFromAnsi(text)) {
    if (c == u'&') continue;
    out.push_back(c == u'\t' ? u' ' : c);
  }
  return out;
}

// Lays the items out from top to bottom and measures them in the menu font; open() and paintPopup
// share it so that hit tests and drawing use the same geometry. Three normal items and a separator
// give a height of 3 * 18 + 8 = 62.
std::vector<PopupItem> popupItems(HMENU menu, SIZE* size) {
  std::vector<PopupItem> items;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, menuFont());
  int width = 80, y = 0;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    PopupItem item;
    item.state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    item.sub = GetSubMenu(menu, i);
    item.id = item.sub ? 0 : GetMenuItemID(menu, i);
    const int h = item.separator() ? kSeparatorHeight : kItemHeight;
    if (!item.separator()) {
      item.text = itemText(menu, i);
      SIZE extent{};
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(item.text.data()), static_cast<int>(item.text.size()),
                            &extent);
      // The widest text decides, with 80 as the least: a text 60 wide needs 20 + 60 + 16 = 96.
      width = std::max<int>(width, kTextLeft + extent.cx + kTextRight);
    }
    item.rect = RECT{0, y, 0, y + h};
    y += h;
    items.push_back(std::move(item));
  }
  // The right edges wait until here, because the common width is known only after the last item is
  // measured.
  for (PopupItem& item : items) item.rect.right = width;
  SelectObject(dc, old);
  DeleteDC(dc);
  if (size) *size = SIZE{width, y};
  return items;
}

void fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void paintPopup(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Null until open() has stored the view; then only the background is painted.
  const auto* view = reinterpret_cast<const PopupView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  RECT client;
  GetClientRect(hwnd, &client);
  fill(dc, client, COLOR_MENU);
  if (view) {
    HGDIOBJ old = SelectObject(dc, menuFont());
    SetBkMode(dc, TRANSPARENT);
    const std::vector<PopupItem> items = popupItems(view->menu, nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
      const PopupItem& item = items[i];
      const RECT& r = item.rect;
      if (item.separator()) {
        const int mid = (r.top + r.bottom) / 2;
        fill(dc, {r.left + 1, mid - 1, r.right - 1, mid}, COLOR_BTNSHADOW);
        fill(dc, {r.left + 1, mid, r.right - 1, mid + 1}, COLOR_BTNHIGHLIGHT);
        continue;
      }
      const bool lit = static_cast<int>(i) == view->highlight;
      const bool grey = (item.state & (MF_GRAYED | MF_DISABLED)) != 0;
      if (lit) fill(dc, r, COLOR_HIGHLIGHT);
      // Gray wins over the highlight, so a disabled item under the pointer has a lit background
      // but keeps its gray text.
      const int textColour = grey ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
      SetTextColor(dc, GetSysColor(textColour));
      SIZE extent{};
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(item.text.data()), static_cast<int>(item.text.size()),
                            &extent);
      TextOutW(dc, r.left + kTextLeft, r.top + (r.bottom - r.top - extent.cy) / 2,
               reinterpret_cast<LPCWSTR>(item.text.data()), static_cast<int>(item.text.size()));
      if (item.state & MF_CHECKED) {
        // A tick: two strokes in the text colour.
        const int x = r.left + 6, y = (r.top + r.bottom) / 2;
        for (int k = 0; k < 2; ++k) {
          // The short stroke goes down one pixel per step, the long one below climbs two, and they
          // meet near the bottom.
          fill(dc, {x + k, y + k - 1, x + k + 1, y + k + 2}, textColour);
          fill(dc, {x + 2 + k * 2, y + 1 - k * 2 - 2, x + 4 + k * 2, y + 1 - k * 2 + 1}, textColour);
        }
      }
      if (item.sub) {
        // The arrow of a sub-menu.
        const int x = r.right - 10, y = (r.top + r.bottom) / 2;
        // Four columns of height 7, 5, 3 and 1 make a triangle pointing right.
        for (int k = 0; k < 4; ++k) fill(dc, {x + k, y - 3 + k, x + k + 1, y + 4 - k}, textColour);
      }
    }
    SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK popupProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      paintPopup(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area, so erasing first would only add flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      // A click on a pop-up must not take the activation away from the owner.
      return MA_NOACTIVATE;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// One open pop-up menu of the loop.
struct Open {
  HMENU menu = nullptr;
  HWND window = nullptr;
  POINT origin{};  // of its client area on the screen
  // Taken when the pop-up opens; hit tests and choices work on this copy, not on the live menu.
  std::vector<PopupItem> items;
  // The window holds a pointer to this field, so an Open must not move once its window has been
  // given the address.
  PopupView view;
};

class MenuLoop {
 public:
  MenuLoop(HWND owner, HMENU bar, bool system) : owner_(owner), bar_(bar), system_(system) {}

  // Runs the loop; the chosen command, or 0.
  UINT runFromBar(POINT press) {
    // Sent before the layout is taken, so that changes the owner makes to the bar are measured
    // too.
    send(WM_INITMENU, reinterpret_cast<WPARAM>(bar_), 0);
    barItems_ = menuBarLayout(owner_);
    if (!openBarItemAt(press)) {
      finish();
      return 0;
    }
    return loop();
  }

  UINT runPopup(HMENU menu, POINT at) {
    open(menu, at);
    return loop();
  }

 private:
  LRESULT send(UINT msg, WPARAM wp, LPARAM lp) { return SendMessageA(owner_, msg, wp, lp); }

  // Switches the loop to the bar item under a screen point and returns whether there is one. An
  // item with a sub-menu opens it; one without becomes barCommand_, to be chosen on release or
  // with Enter.
  bool openBarItemAt(POINT pt) {
    for (size_t i = 0; i < barItems_.size(); ++i) {
      const MenuBarItem& item = barItems_[i];
      if (!PtInRect(&item.rect, pt)) continue;
      // The pointer moving within the same bar item must not close and reopen its menu.
      if (static_cast<int>(i) == barIndex_ && !open_.empty()) return true;
      // This also clears barCommand_, so it has to come before the new item sets it.
      closeAll();
      barIndex_ = static_cast<int>(i);
      // The layout leaves separators out, so the index in barItems_ and the position in the menu
      // can differ: with a separator at position 1, the second entry has position 2.
      HMENU sub = GetSubMenu(bar_, item.position);
      if (sub) {
        // Sent before open(), which measures the items, so what the owner changes now appears in
        // the pop-up.
        send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), static_cast<LPARAM>(item.position));
        send(WM_MENUSELECT, MAKEWPARAM(item.position, item.state | MF_POPUP), reinterpret_cast<LPARAM>(bar_));
        open(sub, POINT{item.rect.left, item.rect.bottom});
      } else {
        send(WM_MENUSELECT, MAKEWPARAM(GetMenuItemID(bar_, item.position), item.state),
             reinterpret_cast<LPARAM>(bar_));
        // A grayed bar item leaves 0 here, so neither a release nor Enter can choose it.
        barCommand_ = (item.state & (MF_GRAYED | MF_DISABLED)) ? 0 : GetMenuItemID(bar_, item.position);
      }
      return true;
    }
    return false;
  }

  void open(HMENU menu, POINT at) {
    Open o;
    o.menu = menu;
    SIZE size{};
    o.items = popupItems(menu, &size);
    o.view.menu = menu;
    const int border = GetSystemMetrics(SM_CXBORDER);
    o.window = CreateWindowExW(WS_EX_TOPMOST, u"#32768", u"", WS_POPUP | WS_BORDER, at.x, at.y,
                               size.cx + 2 * border, size.cy + 2 * border, owner_, nullptr, nullptr, nullptr);
    o.origin = POINT{at.x + border, at.y + border};
    open_.push_back(std::move(o));
    // The address is taken from the element in the deque, not from the local o, which is gone
    // after this call. It is stored before the window is shown, so the first paint already finds
    // its view.
    Open& top = open_.back();
    SetWindowLongPtrW(top.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&top.view));
    ShowWindow(top.window, SW_SHOWNOACTIVATE);
    UpdateWindow(top.window);
  }

  void closeAll() {
    for (Open& o : open_) DestroyWindow(o.window);
    open_.clear();
    barCommand_ = 0;
  }

  // The open pop-up and item under a screen point.
  bool itemAt(POINT pt, Open*& menu, int& index) {
    // Searches from the last opened pop-up back, since a sub-menu lies over its parent where they
    // overlap.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      for (size_t i = 0; i < it->items.size(); ++i) {
        RECT r = it->items[i].rect;
        OffsetRect(&r, it->origin.x, it->origin.y);
        if (PtInRect(&r, pt)) {
          menu = &*it;
          index = static_cast<int>(i);
          return true;
        }
      }
    }
    return false;
  }

  void highlight(Open& o, int index) {
    // Mouse moves within one item stop here, so the owner gets WM_MENUSELECT only when the
    // highlight changes.
    if (o.view.highlight == index) return;
    o.view.highlight = index;
    InvalidateRect(o.window, nullptr, TRUE);
    UpdateWindow(o.window);
    if (index < 0) return;
    const PopupItem& item = o.items[static_cast<size_t>(index)];
    if (item.separator()) return;
    // The low word is the position for an item with a sub-menu, and the command for the others.
    send(WM_MENUSELECT, MAKEWPARAM(item.sub ? index : item.id, item.state | (system_ ? MF_SYSMENU : 0)),
         reinterpret_cast<LPARAM>(o.menu));
  }

  // Opens the sub-menu of the highlighted item, if it is one.
  void openSub(Open& o) {
    if (o.view.highlight < 0) return;
    const PopupItem item = o.items[static_cast<size_t>(o.view.highlight)];
    if (!item.sub || !item.choosable()) return;
    // Closes whatever was opened deeper than o, so that o is the last again: with A, B and C open
    // and o being A, C goes first, then B. This relies on o being an element of open_; otherwise
    // the stack would run empty.
    while (&open_.back() != &o) {
      DestroyWindow(open_.back().window);
      open_.pop_back();
    }
    send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.sub), static_cast<LPARAM>(o.view.highlight));
    // The sub-menu starts at the right edge of its item, level with the item's top.
    const POINT at{o.origin.x + item.rect.right, o.origin.y + item.rect.top};
    open(item.sub, at);
  }

  bool overBar(POINT pt) const {
    for (const MenuBarItem& item : barItems_) {
      if (PtInRect(&item.rect, pt)) return true;
    }
    return false;
  }

  // Sorts one mouse message by what lies under it: an item of a pop-up, the bar, or neither. It
  // uses m.pt, which is in screen coordinates for client and non-client messages alike.
  void mouse(const MSG& m) {
    const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                       m.message == kNonClientRightDown;
    const bool release = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP || m.message == WM_RBUTTONUP ||
                         m.message == kNonClientRightUp;
    Open* o = nullptr;
    int index = -1;
    if (itemAt(m.pt, o, index)) {
      highlight(*o, index);
      const PopupItem& item = o->items[static_cast<size_t>(index)];
      // Any mouse message over such an item opens its sub-menu, a plain move included.
      if (item.sub) {
        openSub(*o);
      } else if (release && item.choosable()) {
        chosen_ = item.id;
        done_ = true;
      }
      return;
    }
    if (bar_ && overBar(m.pt)) {
      // While a pop-up is open, moving along the bar is enough to switch; with none open it takes
      // a press.
      if (press || !open_.empty()) openBarItemAt(m.pt);
      if (release && barCommand_) {
        chosen_ = barCommand_;
        done_ = true;
      }
      return;
    }
    // A press anywhere else ends the loop without a choice.
    if (press) done_ = true;
  }

  void key(UINT vk) {
    // Keys act on the innermost pop-up.
    Open* o = open_.empty() ? nullptr : &open_.back();
    switch (vk) {
      case VK_ESCAPE:
        done_ = true;
        break;
      case VK_RETURN:
        if (o && o->view.highlight >= 0) {
          const PopupItem& item = o->items[static_cast<size_t>(o->view.highlight)];
          if (item.sub) {
            openSub(*o);
          } else if (item.choosable()) {
            chosen_ = item.id;
            done_ = true;
          }
        } else if (barCommand_) {
          chosen_ = barCommand_;
          done_ = true;
        }
        break;
      case VK_DOWN:
      case VK_UP:
        if (o && !o->items.empty()) {
          const int n = static_cast<int>(o->items.size());
          int i = o->view.highlight;
          // Steps past separators and wraps around; from no highlight (-1), Down lands on 0 and Up
          // on the last item. The limit of n steps ends the search even if the menu holds nothing
          // but separators. Grayed items can be highlighted, but Enter does not choose them.
          for (int step = 0; step < n; ++step) {
            i = vk == VK_DOWN ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
            if (!o->items[static_cast<size_t>(i)].separator()) break;
          }
          highlight(*o, i);
        }
        break;
      case VK_RIGHT:
        if (o && o->view.highlight >= 0 && o->items[static_cast<size_t>(o->view.highlight)].sub) {
          openSub(*o);
        } else {
          moveOnBar(1);
        }
        break;
      case VK_LEFT:
        // Left closes one sub-menu level; at the outermost pop-up it goes to the previous bar
        // item.
        if (open_.size() > 1) {
          DestroyWindow(open_.back().window);
          open_.pop_back();
        } else {
          moveOnBar(-1);
        }
        break;
      default:
        break;
    }
  }

  void moveOnBar(int step) {
    // Without a bar, as for a pop-up from TrackPopupMenu, Left and Right have nothing to move
    // along.
    if (!bar_ || barItems_.empty() || barIndex_ < 0) return;
    const int n = static_cast<int>(barItems_.size());
    // Adding n keeps the remainder from going negative: from item 0 of 3, a step of -1 gives (0 -
    // 1 + 3) % 3 = 2.
    const int next = (barIndex_ + step + n) % n;
    const RECT& r = barItems_[static_cast<size_t>(next)].rect;
    // Goes through the middle of the item's rectangle, so keys and mouse share one way of opening
    // it.
    openBarItemAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }

  UINT loop() {
    // With the capture, mouse messages reach this thread even when the pointer is over other
    // windows, which is how a press elsewhere is noticed.
    SetCapture(owner_);
    MSG m;
    while (!done_) {
      const BOOL got = GetMessageA(&m, nullptr, 0, 0);
      if (got <= 0) {
        // WM_QUIT ends the loop and goes on to the thread's own loop.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      // The client and the non-client mouse messages.
      if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
          (m.message >= WM_NCMOUSEMOVE && m.message <= kLastNonClientMouse)) {
        mouse(m);
      } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        key(static_cast<UINT>(m.wParam));
      } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP || m.message == WM_CHAR ||
                 m.message == WM_SYSCHAR) {
        // The loop's own keys.
      } else {
        // Other messages go on as usual, so painting and timers keep working while the menu is
        // open.
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      // Code run for any message may destroy the owner. The loop then leaves at once, dropping a
      // choice already made and skipping finish(), which would send to that window.
      if (!IsWindow(owner_)) return 0;
    }
    finish();
    return chosen_;
  }

  void finish() {
    closeAll();
    // The capture is released only if the owner still has it, so that one taken by another window
    // in the meantime is left alone.
    if (GetCapture() == owner_) ReleaseCapture();
    send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  }

  HWND owner_;
  HMENU bar_;
  bool system_;
  std::vector<MenuBarItem> barItems_;
  // Index into barItems_, not a menu position; -1 until a bar item has been opened.
  int barIndex_ = -1;
  UINT barCommand_ = 0;
  // A deque, because adding and removing at the back leaves the other elements in place, and each
  // pop-up window keeps a pointer into its own.
  std::deque<Open> open_;
  UINT chosen_ = 0;
  bool done_ = false;
};

}  // namespace

WNDPROC menuPopupProcedure() { return popupProcedure; }

void runMenuBarLoop(HWND owner, POINT press) {
  HMENU bar = GetMenu(owner);
  if (!bar) return;
  MenuLoop loop(owner, bar, false);
  const UINT chosen = loop.runFromBar(press);
  // The command is sent after the loop has closed its windows and given up the capture, so a
  // handler may open a dialog or another menu. The owner is checked again because finish() has
  // sent it a message.
  if (chosen && IsWindow(owner)) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

// Only returns the command; TrackPopupMenu has already sent WM_INITMENUPOPUP for this menu, and
// afterwards checks the choice and delivers it. The null bar switches off the parts of the loop
// that deal with the bar.
UINT runPopupMenuLoop(HWND owner, HMENU menu, POINT at, bool system) {
  MenuLoop loop(owner, nullptr, system);
  return loop.runPopup(menu, at);
}

}  // namespace zun::user
