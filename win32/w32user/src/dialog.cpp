// IsDialogMessage: the keyboard interface of a dialog for any window that
// holds controls: Tab and Shift+Tab move the focus between the visible,
// enabled controls with WS_TABSTOP, Enter is the default button (or IDOK),
// Escape is IDCANCEL, the arrow keys move within a group (checking the
// radio button they reach), and a mnemonic ("&" letter) typed with Alt, or
// alone where the focus control takes no characters, chooses its control;
// a control that asks for those keys through WM_GETDLGCODE gets them.
// Everything else is translated and dispatched.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

bool isInside(HWND dialog, HWND hwnd) { return hwnd == dialog || IsChild(dialog, hwnd); }

bool isTabStop(HWND h) {
  const auto style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// Tab: the next (previous) visible, enabled control with WS_TABSTOP after
// the one that holds the focus in the dialog's order, wrapping round; the
// focus may be on a control without a tab stop (a radio button reached by
// the arrows) or inside one (a combo box's edit field).
void moveFocus(HWND dialog, bool backwards) {
  std::vector<HWND> all;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) all.push_back(h);
  if (all.empty()) return;
  HWND focus = GetFocus();
  while (focus && GetParent(focus) != dialog && focus != dialog) focus = GetParent(focus);
  const auto it = std::find(all.begin(), all.end(), focus);
  const size_t n = all.size();
  // Without a focus control, Tab starts before the first and Shift+Tab after the last.
  const size_t from = it != all.end() ? static_cast<size_t>(it - all.begin()) : (backwards ? 0 : n - 1);
  for (size_t step = 1; step <= n; ++step) {
    HWND next = all[(from + (backwards ? n - step : step)) % n];
    if (isTabStop(next)) {
      SetFocus(next);
      return;
    }
  }
}

int defaultButtonId(HWND dialog) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return GetDlgCtrlID(h);
  }
  return IDOK;
}

// The control of the dialog that holds the window (itself, or the control
// whose child it is: a combo box's edit field).
HWND controlOf(HWND dialog, HWND hwnd) {
  while (hwnd && GetParent(hwnd) != dialog && hwnd != dialog) hwnd = GetParent(hwnd);
  return hwnd == dialog ? nullptr : hwnd;
}

bool usable(HWND h) {
  const auto style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The controls of the group that holds the control: from the sibling with
// WS_GROUP before it (or the first) up to the next one with WS_GROUP.
std::vector<HWND> groupOf(HWND dialog, HWND control) {
  std::vector<HWND> all;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) all.push_back(h);
  const auto at = std::find(all.begin(), all.end(), control);
  if (at == all.end()) return {};
  size_t first = static_cast<size_t>(at - all.begin());
  while (first > 0 && !(GetWindowLongA(all[first], GWL_STYLE) & WS_GROUP)) --first;
  std::vector<HWND> group;
  for (size_t i = first; i < all.size(); ++i) {
    if (i > first && (GetWindowLongA(all[i], GWL_STYLE) & WS_GROUP)) break;
    group.push_back(all[i]);
  }
  return group;
}

// An arrow key in a group: the focus moves to the next usable control of
// the group (wrapping round); a radio button it reaches is checked.
void moveInGroup(HWND dialog, HWND focus, bool backwards) {
  HWND control = controlOf(dialog, focus);
  const std::vector<HWND> group = groupOf(dialog, control);
  const auto at = std::find(group.begin(), group.end(), control);
  if (at == group.end()) return;
  const size_t n = group.size(), from = static_cast<size_t>(at - group.begin());
  for (size_t step = 1; step < n; ++step) {
    HWND next = group[(from + (backwards ? n - step : step)) % n];
    if (!usable(next) || (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) continue;
    SetFocus(next);
    if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(next, BM_CLICK, 0, 0);
    return;
  }
}

// Whether the control's text marks the character as its mnemonic ("&x";
// "&&" is a plain "&").
bool hasMnemonic(HWND control, char16_t c) {
  WCHAR text[256] = {};
  GetWindowTextW(control, text, 256);
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text[i + 1] && foldCase(static_cast<char16_t>(text[i + 1])) == foldCase(c);
  }
  return false;
}

void command(HWND dialog, int id);

// A mnemonic: the static label's next usable control takes the focus; a
// push button is pressed, a check box or radio button clicked. Returns
// whether a control of the dialog has it.
bool chooseMnemonic(HWND dialog, char16_t c) {
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!usable(h) || !hasMnemonic(h, c)) continue;
    const LRESULT code = SendMessageA(h, WM_GETDLGCODE, 0, 0);
    if ((code & DLGC_STATIC) && (GetWindowLongA(h, GWL_STYLE) & SS_NOPREFIX)) continue;
    if (code & DLGC_STATIC) {
      for (HWND next = GetWindow(h, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
        if (usable(next) && !(SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
          SetFocus(next);
          if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(next, EM_SETSEL, 0, -1);
          return true;
        }
      }
      return true;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      command(dialog, GetDlgCtrlID(h));
    } else if (code & DLGC_BUTTON) {
      SetFocus(h);
      SendMessageA(h, BM_CLICK, 0, 0);
    } else {
      SetFocus(h);
    }
    return true;
  }
  return false;
}

// The character of a WM_CHAR or WM_SYSCHAR of an A window (one byte, or a
// double-byte character's lead byte).
char16_t characterOf(WPARAM wp) {
  const char byte = static_cast<char>(wp & 0xFF);
  const std::u16string wide = wideFromAnsi(std::string_view(&byte, 1));
  return wide.empty() ? 0 : wide[0];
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
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (allKeys || (wants & DLGC_WANTARROWS)) break;
        moveInGroup(hDlg, lpMsg->hwnd, lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP);
        return TRUE;
      default:
        break;
    }
  }
  if (lpMsg->message == WM_SYSCHAR || lpMsg->message == WM_CHAR) {
    // Alt and a mnemonic, or the mnemonic alone where the focus control
    // takes no characters.
    const LRESULT wants = SendMessageA(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
    const bool mayChoose = lpMsg->message == WM_SYSCHAR || !(wants & (DLGC_WANTCHARS | DLGC_WANTALLKEYS));
    const char16_t c = characterOf(lpMsg->wParam);
    if (mayChoose && c > u' ' && chooseMnemonic(hDlg, c)) return TRUE;
  }
  TranslateMessage(lpMsg);
  DispatchMessageA(lpMsg);
  return TRUE;
}
