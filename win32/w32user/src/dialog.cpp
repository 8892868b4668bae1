// IsDialogMessage: the keyboard interface of a dialog for any window that
// holds controls: Tab and Shift+Tab move the focus between the visible,
// enabled controls with WS_TABSTOP, Enter is the default button (or IDOK),
// Escape is IDCANCEL; a control that asks for those keys through
// WM_GETDLGCODE gets them. Everything else is translated and dispatched.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

bool isInside(HWND dialog, HWND hwnd) { return hwnd == dialog || IsChild(dialog, hwnd); }

std::vector<HWND> tabStops(HWND dialog) {
  std::vector<HWND> stops;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    const auto style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(h);
  }
  return stops;
}

void moveFocus(HWND dialog, bool backwards) {
  const std::vector<HWND> stops = tabStops(dialog);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  // The control that holds the focus, or holds the window that does.
  while (focus && GetParent(focus) != dialog && focus != dialog) focus = GetParent(focus);
  auto it = std::find(stops.begin(), stops.end(), focus);
  size_t next = 0;
  if (it != stops.end()) {
    const size_t at = static_cast<size_t>(it - stops.begin());
    next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  } else if (backwards) {
    next = stops.size() - 1;
  }
  SetFocus(stops[next]);
}

int defaultButtonId(HWND dialog) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return GetDlgCtrlID(h);
  }
  return IDOK;
}

void command(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  SetLastError(0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
  if (!lpMsg || !IsWindow(hDlg) || !lpMsg->hwnd || !isInside(hDlg, lpMsg->hwnd)) return FALSE;
  if (lpMsg->message == WM_KEYDOWN) {
    const LRESULT wants = SendMessageA(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    const bool allKeys = (wants & DLGC_WANTALLKEYS) != 0;
    switch (lpMsg->wParam) {
      case VK_TAB:
        if (allKeys || (wants & DLGC_WANTTAB)) break;
        moveFocus(hDlg, GetKeyState(VK_SHIFT) & 0x8000);
        return TRUE;
      case VK_RETURN:
        if (allKeys) break;
        if (wants & DLGC_UNDEFPUSHBUTTON) {
          command(hDlg, GetDlgCtrlID(lpMsg->hwnd));  // Enter on a push button is that button
        } else {
          command(hDlg, defaultButtonId(hDlg));
        }
        return TRUE;
      case VK_ESCAPE:
        if (allKeys) break;
        command(hDlg, IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  TranslateMessage(lpMsg);
  DispatchMessageA(lpMsg);
  return TRUE;
}
