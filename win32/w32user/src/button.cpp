// The system class "button": push buttons, check boxes (two and three
// states, manual and automatic), radio buttons (manual and automatic, by
// group) and group boxes. A click is a press and a release inside the
// button, by the mouse or by the space bar; it notifies the parent with
// WM_COMMAND BN_CLICKED.
#include "internal.h"

namespace zun::user {

namespace {

// The button's state word in its extra bytes: BST_ bits.
LONG_PTR stateOf(HWND hwnd) { return GetWindowLongPtrW(hwnd, 0); }
void setState(HWND hwnd, LONG_PTR s) { SetWindowLongPtrW(hwnd, 0, s); }

UINT typeOf(HWND hwnd) { return static_cast<UINT>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool isCheckable(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

bool isThreeState(UINT type) { return type == BS_3STATE || type == BS_AUTO3STATE; }

void setPushed(HWND hwnd, bool pushed) {
  const LONG_PTR s = stateOf(hwnd);
  const LONG_PTR next = pushed ? (s | BST_PUSHED) : (s & ~static_cast<LONG_PTR>(BST_PUSHED));
  if (next != s) {
    setState(hwnd, next);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void setCheck(HWND hwnd, WPARAM check) {
  const UINT type = typeOf(hwnd);
  if (!isCheckable(type)) return;
  LONG_PTR value = static_cast<LONG_PTR>(check & 3);
  if (value == BST_INDETERMINATE && !isThreeState(type)) value = BST_CHECKED;
  const LONG_PTR s = stateOf(hwnd);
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
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) siblings.push_back(h);
  size_t me = 0;
  while (me < siblings.size() && siblings[me] != hwnd) ++me;
  size_t first = me;
  while (first > 0 && !(GetWindowLongW(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
  std::vector<HWND> group;
  for (size_t i = first; i < siblings.size(); ++i) {
    if (i > first && (GetWindowLongW(siblings[i], GWL_STYLE) & WS_GROUP)) break;
    if (typeOf(siblings[i]) == BS_AUTORADIOBUTTON) {
      WCHAR name[8];
      if (GetClassNameW(siblings[i], name, 8) && upperAscii(name) == u"BUTTON") group.push_back(siblings[i]);
    }
  }
  return group;
}

void click(HWND hwnd) {
  const UINT type = typeOf(hwnd);
  const LONG_PTR check = stateOf(hwnd) & 3;
  switch (type) {
    case BS_AUTOCHECKBOX:
      setCheck(hwnd, check ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      setCheck(hwnd, static_cast<WPARAM>((check + 1) % 3));
      break;
    case BS_AUTORADIOBUTTON:
      for (HWND other : radioGroupOf(hwnd)) {
        if (other != hwnd) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
      }
      setCheck(hwnd, BST_CHECKED);
      break;
    default:
      break;
  }
  HWND parent = GetParent(hwnd);
  if (parent) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
  }
}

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
    case WM_LBUTTONDBLCLK:
      if (groupBox) return 0;
      SetFocus(hwnd);
      SetCapture(hwnd);
      setPushed(hwnd, true);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != hwnd) return 0;
      const bool pushed = stateOf(hwnd) & BST_PUSHED;
      ReleaseCapture();
      RECT client;
      GetClientRect(hwnd, &client);
      const POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
      setPushed(hwnd, false);
      if (pushed && PtInRect(&client, pt)) click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      setPushed(hwnd, false);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && !((lp >> 30) & 1)) setPushed(hwnd, true);
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && (stateOf(hwnd) & BST_PUSHED)) {
        setPushed(hwnd, false);
        click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      setState(hwnd, stateOf(hwnd) | BST_FOCUS);
      return 0;
    case WM_KILLFOCUS:
      setState(hwnd, stateOf(hwnd) & ~static_cast<LONG_PTR>(BST_FOCUS | BST_PUSHED));
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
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
  button->windowExtra = 2 * sizeof(LONG_PTR);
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
  if (lpString && cchMax > 0) lpString[0] = '\0';
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? static_cast<UINT>(GetWindowTextA(item, lpString, cchMax)) : 0;
}

W32API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageA(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

W32API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

W32API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
    HWND item = GetDlgItem(hDlg, id);
    if (item) SendMessageA(item, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
