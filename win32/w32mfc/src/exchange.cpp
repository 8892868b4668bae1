// Dialog data exchange: members to controls and, validated, back. A
// refusal shows the library's own message (texts_ja.txt) with the
// exclamation icon and the dialog's caption, puts the focus on the control
// and makes UpdateData answer FALSE.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "internal.h"
#include "texts_ja.h"

namespace {

// The numbers are the keys textOf looks for in the text table, so both must change together.
enum TextId : unsigned { kTooLong = 1, kNotInteger = 2, kOutOfRange = 3 };

const char* textOf(unsigned id) {
  for (unsigned i = 0; i < kW32mfcTexts_count; ++i) {
    if (kW32mfcTexts[i].id == id) return kW32mfcTexts[i].text;
  }
  // An unknown id gives an empty string, which both format and FailWithMessage can take where null
  // would break them.
  return "";
}

// The table's text is itself the format string, so its placeholders must fit long long values in
// the order a, b. A text with one placeholder ignores b. Results beyond 255 bytes are cut.
std::string format(unsigned id, long long a, long long b = 0) {
  char text[256];
  snprintf(text, sizeof text, textOf(id), a, b);
  return text;
}

std::string classOf(HWND hwnd) {
  // A failed query leaves the name empty, which matches none of the classes compared here.
  char name[32] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string windowText(HWND hwnd) {
  std::string text;
  CWnd::FromHandle(hwnd)->GetWindowText(text);
  return text;
}

// The edit's text as a decimal number (blanks around it allowed), or
// nothing.
bool parseInteger(const std::string& text, long long& value) {
  size_t start = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (start == std::string::npos) return false;
  // Only outer blanks are cut: " 42 " gives 42, while "4 2" fails in the digit check below.
  const std::string number = text.substr(start, end - start + 1);
  const char* digits = number.c_str();
  if (*digits == '+' || *digits == '-') ++digits;
  // A sign alone is not a number.
  if (!*digits) return false;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  // strtoll reports overflow only through errno and never resets it, so an old error must be
  // cleared first. A number too large for long long thus counts as unreadable.
  errno = 0;
  value = strtoll(number.c_str(), nullptr, 10);
  return errno == 0;
}

// The number of an edit of a member of type T (saving), or its text
// (loading).
template <class T>
void exchangeNumber(CDataExchange* dx, int id, T& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (!dx->m_bSaveAndValidate) {
    ::SetWindowTextA(control, std::to_string(value).c_str());
    return;
  }
  long long number = 0;
  // FailWithMessage ends in a throw, so the lines below run only with a parsed number, and a
  // refused text leaves the member unchanged.
  if (!parseInteger(windowText(control), number)) dx->FailWithMessage(textOf(kNotInteger));
  // The limits are compared as long long, before narrowing: for a short, 40000 is refused with
  // -32768 and 32767 in the message, and for a UINT, -1 is refused and does not wrap round.
  constexpr long long low = static_cast<long long>(std::numeric_limits<T>::min());
  constexpr long long high = static_cast<long long>(std::numeric_limits<T>::max());
  if (number < low || number > high) dx->FailWithMessage(format(kOutOfRange, low, high));
  value = static_cast<T>(number);
}

// Both limits are allowed values. The focus after a refusal goes to the last prepared control, so
// call the check right after the exchange of the same member.
template <class T>
void validateRange(CDataExchange* dx, T value, T low, T high) {
  if (!dx->m_bSaveAndValidate) return;
  if (value < low || value > high) {
    dx->FailWithMessage(format(kOutOfRange, static_cast<long long>(low), static_cast<long long>(high)));
  }
}

bool isRadioButton(HWND hwnd) {
  if (strcasecmp(classOf(hwnd).c_str(), "Button") != 0) return false;
  // The style's low bits hold one button type as a number, not as separate flags, so they are
  // masked and compared whole.
  const UINT type = static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

// Remembers the control for a later Fail or length check. A missing control is remembered as null,
// so a refusal cannot put the focus on the one before it.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_hWndLastControl = control;
  m_bEditLastControl = FALSE;
  return control;
}

// The edit mark must come after PrepareCtrl, which resets it; it makes Fail select the text.
HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  m_bEditLastControl = control != nullptr;
  return control;
}

void CDataExchange::Fail() {
  if (m_hWndLastControl && m_bSaveAndValidate) {
    ::SetFocus(m_hWndLastControl);
    // The range 0 to -1 selects the whole text, so that typing replaces the refused entry.
    if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  // Leaves DoDataExchange at once, skipping its remaining exchanges; UpdateData catches this and
  // answers FALSE. Members exchanged earlier keep their new values.
  throw zun::mfc::ExchangeFailed{};
}

void CDataExchange::FailWithMessage(const std::string& text) {
  std::string caption;
  m_pDlgWnd->GetWindowText(caption);
  ::MessageBoxA(m_pDlgWnd->m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
  // Comes after the message box has closed, so that the focus set here stays on the control.
  Fail();
}

W32MFC_API void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = windowText(control);
  } else {
    ::SetWindowTextA(control, value.c_str());
  }
}

W32MFC_API void DDX_Text(CDataExchange* dx, int id, int& value) { exchangeNumber(dx, id, value); }
W32MFC_API void DDX_Text(CDataExchange* dx, int id, long& value) { exchangeNumber(dx, id, value); }
W32MFC_API void DDX_Text(CDataExchange* dx, int id, short& value) { exchangeNumber(dx, id, value); }
W32MFC_API void DDX_Text(CDataExchange* dx, int id, UINT& value) { exchangeNumber(dx, id, value); }

W32MFC_API void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  } else {
    // States outside 0 to 2 are shown as unchecked: a member of 5 is sent as 0.
    const WPARAM state = value >= 0 && value <= static_cast<int>(BST_INDETERMINATE) ? static_cast<WPARAM>(value) : 0;
    ::SendMessageA(control, BM_SETCHECK, state, 0);
  }
}

// The id names the group's first button and the member is a zero-based index among its radio
// buttons, with -1 for none. Loading -1 therefore clears them all.
W32MFC_API void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (!first) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = first; button; button = GetWindow(button, GW_HWNDNEXT)) {
    // The first button normally carries WS_GROUP itself, so only a later window with that style
    // ends the group.
    if (button != first && (GetWindowLongA(button, GWL_STYLE) & WS_GROUP)) break;
    // Other controls within the group are passed over without counting: with a label between the
    // second and third radio buttons, the third still has index 2.
    if (!isRadioButton(button)) continue;
    if (dx->m_bSaveAndValidate) {
      // If several buttons are checked, the first one counts.
      if (::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED && value == -1) value = index;
    } else {
      ::SendMessageA(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

// An index of -1 stands for no selection in both directions; loading it clears the box.
W32MFC_API void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
  }
}

W32MFC_API void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (!control) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageA(control, LB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
  }
}

W32MFC_API void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Binds once, in whichever direction comes first. Later exchanges return before PrepareCtrl, so
  // the last prepared control stays the earlier one.
  if (control.m_hWnd) return;
  HWND item = dx->PrepareCtrl(id);
  if (item) control.SubclassWindow(item);
}

// Relies on the control of the exchange just before it. Loading sets the typing limit there;
// saving checks the size, which also covers text the limit did not stop. The size is in bytes:
// with a maximum of 10, ten bytes pass and eleven are refused.
W32MFC_API void DDV_MaxChars(CDataExchange* dx, const std::string& value, int maxBytes) {
  HWND control = dx->m_hWndLastControl;
  if (dx->m_bSaveAndValidate) {
    if (value.size() > static_cast<size_t>(maxBytes)) dx->FailWithMessage(format(kTooLong, maxBytes));
  } else if (control) {
    // A combo box has its own limit message, so the class decides which one is sent.
    const bool combo = strcasecmp(classOf(control).c_str(), "ComboBox") == 0;
    ::SendMessageA(control, combo ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(maxBytes), 0);
  }
}

// Checks only when saving; a value outside the limits already in the member is loaded without a
// message.
W32MFC_API void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  validateRange(dx, value, minValue, maxValue);
}
W32MFC_API void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue) {
  validateRange(dx, value, minValue, maxValue);
}
W32MFC_API void DDV_MinMaxShort(CDataExchange* dx, short value, short minValue, short maxValue) {
  validateRange(dx, value, minValue, maxValue);
}
W32MFC_API void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  validateRange(dx, value, minValue, maxValue);
}
