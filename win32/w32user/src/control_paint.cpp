// What the controls share when they paint: the font of WM_SETFONT, the
// colours the parent answers to WM_CTLCOLOR..., and the classic shapes
// (3-D edges, arrow buttons, the dotted focus mark) in the system colours.
#include "internal.h"

namespace zun::user {

// Gives the controls one way to keep their font, ask for colours and draw classic shapes. A
// control's procedure offers its message to controlFontMessage, where an empty optional means the
// message was not taken. Painting goes through paintControl, whose callback can call
// controlColours, which selects the stored font and asks the parent for a brush, and then the
// drawing helpers. Font reads and writes take the state lock, while messages, invalidation and
// drawing happen outside that locked section.
std::optional<LRESULT> controlFontMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(controlFont(hwnd));
  if (msg != WM_SETFONT) return std::nullopt;
  {
    Lock lock(state().mutex);
    if (Window* w = findWindowQuiet(hwnd)) w->font = reinterpret_cast<HFONT>(wp);
  }
  // The low word of WM_SETFONT's lParam asks for a redraw.
  if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

HFONT controlFont(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  return w ? w->font : nullptr;
}

HBRUSH controlColours(HWND hwnd, HDC dc, UINT ctlColor) {
  // The font goes in before the parent is asked, so the parent's handler can still replace it.
  if (HFONT font = controlFont(hwnd)) SelectObject(dc, font);
  HBRUSH brush = nullptr;
  if (HWND parent = GetParent(hwnd))
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, ctlColor, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (brush) return brush;
  // The system's own: statics on the dialog face, fields on the window colour.
  const int back = ctlColor == WM_CTLCOLORSTATIC || ctlColor == WM_CTLCOLORDLG ? COLOR_BTNFACE : COLOR_WINDOW;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(back));
  // The system owns this brush, so callers must not delete what they get here.
  return GetSysColorBrush(back);
}

void paintControl(HWND hwnd, const std::function<void(HDC, const RECT&)>& paint) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    paint(dc, client);
  }
  EndPaint(hwnd, &ps);
}

void fillColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void drawFocusMark(HDC dc, const RECT& r) {
  HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The pen must leave the DC before it is deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void drawEdge3D(HDC dc, const RECT& r, bool sunken) {
  // Sunken swaps the colours, so the top and left sides fall in shadow.
  const COLORREF light = GetSysColor(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
  fillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, light);
  fillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
  // Drawn after the top and left sides, so this second colour takes the top-right and bottom-left
  // corners.
  fillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
  fillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
}

void drawArrowButton(HDC dc, const RECT& r, int direction, bool pushed, bool disabled) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  drawEdge3D(dc, r, pushed);
  const int shift = pushed ? 1 : 0;
  const int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
  // Rows (or columns) of the triangle from its point: 1, 3, 5, 7 pixels
  // long, the point toward the direction.
  const COLORREF ink = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // With the centre at 10,10, up fills one pixel in row 8 at k = 0 and columns 7 to 13 in row 11
  // at k = 3.
  for (int k = 0; k < 4; ++k) {
    switch (direction) {
      case 0:  // up: the point at the top
        fillColour(dc, RECT{cx - k, cy - 2 + k, cx + k + 1, cy - 1 + k}, ink);
        break;
      case 1:  // down: the point at the bottom
        fillColour(dc, RECT{cx - k, cy + 1 - k, cx + k + 1, cy + 2 - k}, ink);
        break;
      case 2:  // left
        fillColour(dc, RECT{cx - 2 + k, cy - k, cx - 1 + k, cy + k + 1}, ink);
        break;
      default:  // right
        fillColour(dc, RECT{cx + 1 - k, cy - k, cx + 2 - k, cy + k + 1}, ink);
        break;
    }
  }
}

// r is a copy, so a format that makes DrawTextW change the rectangle does not affect the caller.
void drawTextIn(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF ink) {
  const COLORREF keptText = SetTextColor(dc, ink);
  const int keptMode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &r, format);
  SetBkMode(dc, keptMode);
  SetTextColor(dc, keptText);
}

SIZE textExtentIn(HWND hwnd, const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (HFONT font = controlFont(hwnd)) SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The height comes from the font, so empty text still measures one line.
  size.cy = tm.tmHeight;
  DeleteDC(dc);
  return size;
}

}  // namespace zun::user
