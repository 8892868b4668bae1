// The menu bar row of a top-level window: where it lies and where each item
// of the bar stands in it (the item's text in the menu font with a margin
// on each side), for the presentation's drawing and for the clicks on it.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

constexpr int kItemMargin = 7;

// The item's text as shown: without the mnemonic marks ("&&" is one "&"),
// and up to a tab (the accelerator's text is not shown on a bar).
std::u16string shownText(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\t') break;
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') out.push_back(u'&'), ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

HFONT menuFont() {
  static HFONT font = [] {
    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof m;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    return CreateFontIndirectA(&m.lfMenuFont);
  }();
  return font;
}

RECT menuBarRow(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w || !hasMenuBar(*w)) return RECT{};
  const POINT origin = clientOriginOnScreen(*w);
  const RECT c = clientRectOf(*w);
  const int right = origin.x + c.right + ((w->style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  return RECT{origin.x, origin.y - GetSystemMetrics(SM_CYMENU), right, origin.y};
}

std::vector<MenuBarItem> menuBarLayout(HWND hwnd) {
  std::vector<MenuBarItem> items;
  const RECT row = menuBarRow(hwnd);
  const HMENU menu = GetMenu(hwnd);
  if (!menu || rectEmpty(row)) return items;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, menuFont());
  int x = row.left;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const UINT itemState = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (itemState & MF_SEPARATOR) continue;
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    MenuBarItem item;
    item.text = shownText(wideFromAnsi(text));
    item.state = itemState;
    item.position = i;
    SIZE extent{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(item.text.data()), static_cast<int>(item.text.size()),
                          &extent);
    item.rect = RECT{x, row.top, x + extent.cx + 2 * kItemMargin, row.bottom};
    x = item.rect.right;
    items.push_back(std::move(item));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return items;
}

}  // namespace zun::user
