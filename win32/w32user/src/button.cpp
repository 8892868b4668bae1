// The system class "button": push buttons, check boxes (two and three
// states, manual and automatic), radio buttons (manual and automatic, by
// group) and group boxes. A click is a press and a release inside the
// button, by the mouse or by the space bar; it notifies the parent with
// WM_COMMAND BN_CLICKED. Buttons paint as the classic ones do, in the
// colours that the parent's WM_CTLCOLORBTN leaves in the DC and the font
// of WM_SETFONT.
#include "internal.h"

namespace zun::user {

namespace {

// The button's state word in its extra bytes: BST_ bits.
LONG_PTR stateOf(HWND hwnd) { return GetWindowLongPtrW(hwnd, 0); }
// Bits 0 and 1 hold the check state, and BST_PUSHED and BST_FOCUS share the same word. A caller
// must therefore read the old word, change its own bits and write the whole back, or it wipes the
// others.
void setState(HWND hwnd, LONG_PTR s) { SetWindowLongPtrW(hwnd, 0, s); }

// The style is read afresh on each call, so a type changed by BM_SETSTYLE counts from the next
// message. Types are consecutive numbers under the mask, not single bits, and have to be compared
// with ==, not tested with &.
UINT typeOf(HWND hwnd) { return static_cast<UINT>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool isCheckable(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// Only these types may hold BST_INDETERMINATE; setCheck turns it into BST_CHECKED for the others.
bool isThreeState(UINT type) { return type == BS_3STATE || type == BS_AUTO3STATE; }

// The parent draws an owner-drawn button: WM_DRAWITEM with the button's DC,
// its client rectangle and its state; for the action given.
void drawOwnerDrawn(HWND hwnd, HDC dc, UINT action) {
  HWND parent = GetParent(hwnd);
  // An owner-drawn button without a parent stays unpainted, because nobody else could draw it.
  if (!parent || !dc) return;
  const LONG_PTR s = GetWindowLongPtrW(hwnd, 0);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemAction = action;
  // ODS_ bits are built from the button's own state word, so callers must store the new state
  // before they ask for a drawing; otherwise the parent draws the old look.
  dis.itemState = ((s & BST_PUSHED) ? ODS_SELECTED : 0) | ((s & BST_FOCUS) ? ODS_FOCUS : 0) |
                  (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = dc;
  GetClientRect(hwnd, &dis.rcItem);
  // SendMessageW returns only when the parent has finished drawing, so the structure on the stack
  // outlives its use.
  SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// A change of the pushed look or the focus: an owner-drawn button has its
// parent draw that change at once, other buttons paint again.
void redrawFor(HWND hwnd, UINT action) {
  if ((static_cast<UINT>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK) != BS_OWNERDRAW) {
    // No erase is asked for, since the paint functions fill their whole rectangle themselves;
    // erasing first would only add flicker.
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  HDC dc = GetDC(hwnd);
  drawOwnerDrawn(hwnd, dc, action);
  ReleaseDC(hwnd, dc);
}

// Redraws only when the bit really changes. The message handlers rely on this: they may call it
// again for a release that has already happened, and the second call does nothing.
void setPushed(HWND hwnd, bool pushed) {
  const LONG_PTR s = stateOf(hwnd);
  const LONG_PTR next = pushed ? (s | BST_PUSHED) : (s & ~static_cast<LONG_PTR>(BST_PUSHED));
  if (next != s) {
    setState(hwnd, next);
    redrawFor(hwnd, ODA_SELECT);
  }
}

void setCheck(HWND hwnd, WPARAM check) {
  const UINT type = typeOf(hwnd);
  if (!isCheckable(type)) return;
  // Only the two check bits of the caller's value are kept, so a wild value cannot set BST_PUSHED
  // or BST_FOCUS.
  LONG_PTR value = static_cast<LONG_PTR>(check & 3);
  if (value == BST_INDETERMINATE && !isThreeState(type)) value = BST_CHECKED;
  const LONG_PTR s = stateOf(hwnd);
  // Swaps the check bits and keeps the rest. A focused, pushed button has 8 + 4 = 12; checking it
  // gives (12 & ~3) | 1 = 13.
  const LONG_PTR next = (s & ~static_cast<LONG_PTR>(3)) | value;
  if (next != s) {
    setState(hwnd, next);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

// The automatic radio buttons of hwnd's group: the siblings from the last
// one with WS_GROUP up to the next one with WS_GROUP.
std::vector<HWND> radioGroupOf(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  std::vector<HWND> siblings;
  // The siblings are collected first because the group has to be searched in both directions from
  // hwnd.
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
  size_t me = 0;
  while (me < siblings.size() && siblings[me] != hwnd) ++me;
  // Walks back to the nearest sibling with WS_GROUP, hwnd itself included, or to the first child
  // if none has it. With A(WS_GROUP), B, C, D(WS_GROUP) and hwnd = C, first becomes 0 and the loop
  // below takes A, B and C and stops at D.
  size_t first = me;
  while (first > 0 && !(GetWindowLongW(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
  std::vector<HWND> group;
  for (size_t i = first; i < siblings.size(); ++i) {
    // The test skips i == first, because the group's own first member normally carries WS_GROUP
    // and would end the group at once.
    if (i > first && (GetWindowLongW(siblings[i], GWL_STYLE) & WS_GROUP)) break;
    if (typeOf(siblings[i]) == BS_AUTORADIOBUTTON) {
      WCHAR name[8];
      // The low style bits mean something else in other classes, so the class name has to confirm
      // that this is a button. The buffer holds 7 characters and the terminator: "Button" fits,
      // and a longer name is cut to 7 characters and cannot match.
      if (GetClassNameW(siblings[i], name, 8) && upperAscii(name) == u"BUTTON") group.push_back(siblings[i]);
    }
  }
  return group;
}

// Changes the check state of the automatic types first and tells the parent afterwards, so a
// parent that asks for BM_GETCHECK inside its BN_CLICKED handler gets the new state. The manual
// types reach the default case: their parent has to set the check itself.
void click(HWND hwnd) {
  const UINT type = typeOf(hwnd);
  const LONG_PTR check = stateOf(hwnd) & 3;
  switch (type) {
    case BS_AUTOCHECKBOX:
      // Any check state other than zero goes back to unchecked.
      setCheck(hwnd, check ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked 0, checked 1, indeterminate 2 and back: (2 + 1) % 3 = 0.
      setCheck(hwnd, static_cast<WPARAM>((check + 1) % 3));
      break;
    case BS_AUTORADIOBUTTON:
      for (HWND other : radioGroupOf(hwnd)) {
        // The siblings are changed by message, not by setCheck, so each one's own window procedure
        // sees the change, even if a program has subclassed it.
        if (other != hwnd) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      setCheck(hwnd, BST_CHECKED);
      break;
    default:
      break;
  }
  HWND parent = GetParent(hwnd);
  if (parent) {
    // The parent may do anything here, even destroy the button. Nothing after this call uses hwnd,
    // and the callers in buttonProc make click their last step for a message; keep it so.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
  }
}

// The font of WM_SETFONT in the second extra slot.
constexpr int kFontSlot = sizeof(LONG_PTR);
// An odd size gives the circle a middle pixel, so the radio mark, inset by 4 on each side, is 13 -
// 8 = 5 wide and centred.
constexpr int kBoxSize = 13;  // the check box and the radio button's circle
constexpr int kBoxGap = 4;    // between the box and the text

HFONT fontOf(HWND hwnd) { return reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, kFontSlot)); }

// LineTo leaves out its end point, so x2, y2 is not drawn; callers pass one pixel beyond the last
// they want. The old pen goes back before DeleteObject, because a pen must not be deleted while it
// is selected.
void frameLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The dotted focus mark around a rectangle.
void focusMark(HDC dc, const RECT& r) {
  HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The empty brush keeps Rectangle from filling over the text that is already drawn inside.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

std::u16string textOf(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  // The buffer has one place more than the length for the terminator. The resize to the count
  // really copied drops it again, so size() is the number of characters to draw; a button without
  // text gives an empty string.
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), n + 1)));
  return text;
}

// A push button: the face, raised (sunken while pushed) edges, a default
// button's dark frame, the centred text in the system's colours.
void paintPush(HWND hwnd, HDC dc, RECT r, LONG_PTR state, bool disabled) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (typeOf(hwnd) == BS_DEFPUSHBUTTON) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    // Moves the edges inside the dark frame, which would otherwise be painted over by them.
    InflateRect(&r, -1, -1);
  }
  const bool pushed = state & BST_PUSHED;
  // Swapping the two colours while pushed makes the raised edge look sunken.
  const COLORREF light = GetSysColor(pushed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  const COLORREF dark = GetSysColor(pushed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
  // The end points share out the corners, as LineTo omits the last pixel. For a 10 by 10 button
  // the light top covers x 0 to 8 and the light left side y 0 to 8, while the dark bottom and
  // right side cover 0 to 9 and so own both corners they meet the light lines in.
  frameLine(dc, r.left, r.top, r.right - 1, r.top, light);
  frameLine(dc, r.left, r.top, r.left, r.bottom - 1, light);
  frameLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, dark);
  frameLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, dark);
  const COLORREF keptText = SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  const int keptMode = SetBkMode(dc, TRANSPARENT);
  std::u16string text = textOf(hwnd);
  RECT inside = r;
  // The text moves one pixel right and down with the press.
  if (pushed) OffsetRect(&inside, 1, 1);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetBkMode(dc, keptMode);
  SetTextColor(dc, keptText);
  if (state & BST_FOCUS) {
    InflateRect(&r, -3, -3);
    focusMark(dc, r);
  }
}

// A check box or radio button: the box or circle and the mark in the DC's
// text colour on the window colour, then the text beside it.
void paintCheck(HWND hwnd, HDC dc, const RECT& r, HBRUSH background, LONG_PTR state, bool disabled) {
  FillRect(dc, &r, background);
  const UINT type = typeOf(hwnd);
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // Read before anything changes the DC's text colour, so an enabled button uses what the parent
  // chose in WM_CTLCOLORBTN.
  const COLORREF ink = disabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
  // Centres the box vertically: in a client area 20 high, top is (0 + 20 - 13) / 2 = 3 and the box
  // covers rows 3 to 15.
  const int top = (r.top + r.bottom - kBoxSize) / 2;
  const RECT box{r.left, top, r.left + kBoxSize, top + kBoxSize};
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HBRUSH inkBrush = CreateSolidBrush(ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
  const LONG_PTR check = state & 3;
  if (radio) {
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (check == BST_CHECKED) {
      // The mark uses the ink brush for its filling. oldBrush still holds the DC's first brush, so
      // the restore below is right for both paths.
      SelectObject(dc, inkBrush);
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
  } else {
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    if (check == BST_INDETERMINATE) {
      const RECT inside{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
      FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNSHADOW));
    } else if (check == BST_CHECKED) {
      // The tick: down from the left to the bottom, then up to the right,
      // three pixels thick.
      for (int d = 0; d < 3; ++d) {
        const POINT tick[3] = {{box.left + 3, box.top + 5 + d}, {box.left + 5, box.top + 7 + d},
                               {box.left + 10, box.top + 2 + d}};
        // Three copies of the stroke, each a row lower than the last, make the thickness. With the
        // box at 0, 0 the first runs through (3,5), (5,7) and (10,2).
        Polyline(dc, tick, 3);
      }
    }
  }
  // Both objects made here must leave the DC before they are deleted.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(inkBrush);
  DeleteObject(pen);
  const COLORREF keptText = SetTextColor(dc, ink);
  const int keptMode = SetBkMode(dc, TRANSPARENT);
  std::u16string text = textOf(hwnd);
  RECT label{box.right + kBoxGap, r.top, r.right, r.bottom};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SetBkMode(dc, keptMode);
  SetTextColor(dc, keptText);
  if ((state & BST_FOCUS) && !text.empty()) {
    RECT extent = label;
    // DT_CALCRECT only measures and writes the text's size into extent, which is why a copy of
    // label is passed.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    const int height = extent.bottom - extent.top;
    // The mark surrounds the text with one pixel to spare, centred like the text itself. With r
    // from 0 to 20 and text 16 high it runs from (20 - 16) / 2 - 1 = 1 to (20 + 16) / 2 + 1 = 19.
    const RECT mark{label.left - 1, (r.top + r.bottom - height) / 2 - 1, extent.right + 1,
                    (r.top + r.bottom + height) / 2 + 1};
    focusMark(dc, mark);
  }
}

// A group box: the frame in the shadow colour below the middle of the
// caption, the caption in the DC's text colour on the background.
void paintGroup(HWND hwnd, HDC dc, const RECT& r, HBRUSH background, bool disabled) {
  FillRect(dc, &r, background);
  std::u16string text = textOf(hwnd);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The top line passes through the middle of the caption: a caption 16 high puts it 8 below the
  // top.
  const int lineY = r.top + size.cy / 2;
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  frameLine(dc, r.left, lineY, r.right - 1, lineY, shadow);
  frameLine(dc, r.left, lineY, r.left, r.bottom - 1, shadow);
  frameLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, shadow);
  frameLine(dc, r.right - 1, lineY, r.right - 1, r.bottom, shadow);
  if (text.empty()) return;
  RECT caption{r.left + 8, r.top, r.left + 8 + size.cx, r.top + size.cy};
  // Clears the piece of the top line behind the caption, so this must follow the frame and precede
  // the text.
  FillRect(dc, &caption, background);
  // Both branches yield the colour in force before, so the restore at the end works whether or not
  // it was changed.
  const COLORREF keptText = disabled ? SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT)) : GetTextColor(dc);
  const int keptMode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption, DT_LEFT | DT_SINGLELINE);
  SetBkMode(dc, keptMode);
  SetTextColor(dc, keptText);
}

void paint(HWND hwnd, HDC dc) {
  if (typeOf(hwnd) == BS_OWNERDRAW) {
    drawOwnerDrawn(hwnd, dc, ODA_DRAWENTIRE);
    return;
  }
  RECT r{};
  GetClientRect(hwnd, &r);
  // The font is selected before the parent is asked for colours and before any text is measured,
  // since the group box and the focus mark take their sizes from it.
  if (HFONT font = fontOf(hwnd)) SelectObject(dc, font);
  // The parent chooses the colours and the background brush.
  HBRUSH background = nullptr;
  if (HWND parent = GetParent(hwnd))
    background = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  // Without a parent, or when it returns no brush, the system's button colours are set in the DC
  // so that the paint functions still find a defined text colour.
  if (!background) {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    background = GetSysColorBrush(COLOR_BTNFACE);
  }
  const bool disabled = !IsWindowEnabled(hwnd);
  const LONG_PTR state = stateOf(hwnd);
  switch (typeOf(hwnd)) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      paintPush(hwnd, dc, r, state, disabled);
      break;
    case BS_GROUPBOX:
      paintGroup(hwnd, dc, r, background, disabled);
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      paintCheck(hwnd, dc, r, background, state, disabled);
      break;
    default:
      // User buttons paint themselves.
      break;
  }
}

// Tells the dialog manager how to treat the button: which push button is the default one, which
// can become it, and which buttons are radio buttons. A group box reports itself as static, as it
// takes no input.
LRESULT dialogCode(HWND hwnd) {
  switch (typeOf(hwnd)) {
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const bool groupBox = typeOf(hwnd) == BS_GROUPBOX;
  switch (msg) {
    case WM_NCHITTEST:
      // Lets the mouse reach the windows that the group box surrounds.
      if (groupBox) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      return dialogCode(hwnd);
    case BM_GETCHECK:
      return isCheckable(typeOf(hwnd)) ? (stateOf(hwnd) & 3) : 0;
    case BM_SETCHECK:
      setCheck(hwnd, wp);
      return 0;
    case BM_GETSTATE:
      return stateOf(hwnd);
    case BM_SETSTATE:
      setPushed(hwnd, wp != 0);
      return 0;
    case BM_SETSTYLE: {
      const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
      // Replaces only the low 16 bits, where the button's own styles are, and keeps the WS_ bits:
      // 0x50010000 with wp = 1 becomes 0x50010001.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (wp & 0xFFFF)));
      if (lp) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // As a mouse click in the button's corner.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click.
    // Treating it as a press makes two fast clicks count as two.
    case WM_LBUTTONDBLCLK:
      if (groupBox) return 0;
      SetFocus(hwnd);
      // The capture brings the release here even when the mouse has left the button; WM_LBUTTONUP
      // ignores releases without it.
      SetCapture(hwnd);
      setPushed(hwnd, true);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != hwnd) return 0;
      // Must be read before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler clears
      // BST_PUSHED, and the click would be lost.
      const bool pushed = stateOf(hwnd) & BST_PUSHED;
      ReleaseCapture();
      RECT client;
      GetClientRect(hwnd, &client);
      // The coordinates are signed, because a captured mouse can be left of or above the button:
      // 0xFFFB is -5, not 65531.
      const POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
      setPushed(hwnd, false);
      if (pushed && PtInRect(&client, pt)) click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      setPushed(hwnd, false);
      return 0;
    case WM_KEYDOWN:
      // Bit 30 of lp is set when the key was already down, so automatic repeats are ignored and a
      // press that was cancelled does not start again while the key is held.
      if (wp == VK_SPACE && !((lp >> 30) & 1)) setPushed(hwnd, true);
      return 0;
    case WM_KEYUP:
      // A release counts only if the press is still in force; losing the focus in between clears
      // BST_PUSHED and cancels the click.
      if (wp == VK_SPACE && (stateOf(hwnd) & BST_PUSHED)) {
        setPushed(hwnd, false);
        click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      setState(hwnd, stateOf(hwnd) | BST_FOCUS);
      redrawFor(hwnd, ODA_FOCUS);
      return 0;
    case WM_KILLFOCUS: {
      const bool pushed = stateOf(hwnd) & BST_PUSHED;
      // Both bits go before the capture is released. The WM_CAPTURECHANGED that follows then finds
      // nothing to change, and the one redraw below reports focus and press together.
      setState(hwnd, stateOf(hwnd) & ~static_cast<LONG_PTR>(BST_FOCUS | BST_PUSHED));
      if (GetCapture() == hwnd) ReleaseCapture();
      redrawFor(hwnd, pushed ? ODA_FOCUS | ODA_SELECT : ODA_FOCUS);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      SetWindowLongPtrW(hwnd, kFontSlot, static_cast<LONG_PTR>(wp));
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(fontOf(hwnd));
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      // The default procedure stores the text first; the repaint reads it back through textOf.
      const LRESULT result = DefWindowProcW(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return result;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void registerSystemClasses(State& s) {
  auto button = std::make_shared<WindowClass>();
  button->name = u"Button";
  button->atom = s.nextAtom++;
  button->style = CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  button->proc = buttonProc;
  button->unicode = true;
  // Two slots: the state word at offset 0 and the font at kFontSlot. A further slot needs a larger
  // value here.
  button->windowExtra = 2 * sizeof(LONG_PTR);
  // This flag makes unregisterClass pass over the class and lets registerClass accept a program's
  // own class with the same name.
  button->system = true;
  s.classes.push_back(button);
  s.procForms[buttonProc] = true;
  registerListClasses(s);
  registerTextControlClasses(s);
  registerCommonControlClasses(s);
}

}  // namespace zun::user

using namespace zun::user;

W32API LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

W32API BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextA(item, lpString) : FALSE;
}

W32API UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  // Emptied first, so the caller has a valid empty string even when the control does not exist.
  if (lpString && cchMax > 0) lpString[0] = '\0';
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? static_cast<UINT>(GetWindowTextA(item, lpString, cchMax)) : 0;
}

W32API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  // A checked radio button does not clear its neighbours this way; only a click or
  // CheckRadioButton does. Buttons that cannot be checked ignore the message, and the result is
  // still TRUE.
  SendMessageA(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

W32API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

W32API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  // Goes by identifiers, not by WS_GROUP. For 10 to 12 with 11 to check, 10 and 12 are cleared;
  // identifiers without a control are skipped, and a check identifier outside the range leaves the
  // whole range unchecked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    HWND item = GetDlgItem(hDlg, id);
    if (item) SendMessageA(item, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
