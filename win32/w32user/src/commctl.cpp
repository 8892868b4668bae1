// The common controls' shared part: their classes, the notifications to the
// parent, the A/W text of their messages, and InitCommonControls(Ex), which
// has nothing left to do since the classes exist with the library.
#include <algorithm>

#include "internal.h"

namespace zun::user {

// Registers the common control classes in the State passed in and gives the controls their common
// helpers. registerCommonControlClasses passes each procedure to addSystemClass, which draws an
// atom, marks the class global and enters the procedure in procForms. Controls report to their
// parent through sendNotify or commandNotify, and exchange message text through textIn and
// copyTextOut, which work in UTF-16 inside and convert when the ansi flag is set.
void addSystemClass(State& s, const char16_t* name, WNDPROC proc, UINT style) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->atom = s.nextAtom++;
  c->style = style | CS_GLOBALCLASS;
  c->proc = proc;
  c->unicode = true;
  c->system = true;
  s.classes.push_back(c);
  s.procForms[proc] = true;
}

void registerCommonControlClasses(State& s) {
  addSystemClass(s, u"SysListView32", listViewProcedure(), CS_DBLCLKS);
  addSystemClass(s, u"msctls_updown32", upDownProcedure(), CS_HREDRAW | CS_VREDRAW);
  addSystemClass(s, u"tooltips_class32", toolTipProcedure(), CS_DBLCLKS | CS_SAVEBITS);
  addSystemClass(s, u"msctls_progress32", progressProcedure(), CS_HREDRAW | CS_VREDRAW);
  addSystemClass(s, u"SysAnimate32", animateProcedure(), CS_DBLCLKS);
  addSystemClass(s, u"#32768", menuPopupProcedure(), CS_SAVEBITS);
}

// hdr usually heads a larger structure, so the parent's changes through the pointer reach the
// caller; without a parent the answer is 0.
LRESULT sendNotify(HWND control, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = control;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  hdr->code = code;
  HWND parent = GetParent(control);
  return parent ? SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

void commandNotify(HWND control, int code) {
  HWND parent = GetParent(control);
  if (parent) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
  }
}

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

namespace {

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The longest prefix of a code page 932 text that fits in n bytes without
// splitting a double-byte character.
size_t fittingBytes(const std::string& text, size_t n) {
  size_t at = 0;
  while (at < text.size()) {
    // A lead byte at the very end counts as one byte, so the walk cannot pass the end. With two
    // double-byte characters and n = 3, the second would reach 4, and 2 is returned.
    const size_t width = isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
    if (at + width > n) break;
    at += width;
  }
  return at;
}

}  // namespace

// max includes the closing zero but the result does not: max 5 allows 4 bytes or UTF-16 units and
// returns at most 4.
int copyTextOut(const std::u16string& text, void* buffer, int max, bool ansi) {
  if (!buffer || max <= 0) return 0;
  if (ansi) {
    const std::string bytes = ansiFromWide(text);
    const size_t n = fittingBytes(bytes, static_cast<size_t>(max - 1));
    auto* out = static_cast<char*>(buffer);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = 0;
    return static_cast<int>(n);
  }
  size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  // A surrogate pair is not split either.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  auto* out = static_cast<char16_t*>(buffer);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
  return static_cast<int>(n);
}

std::u16string textIn(const void* text, bool ansi) {
  if (!text) return {};
  return ansi ? wideFromAnsi(static_cast<const char*>(text)) : wideFromPointer(static_cast<const WCHAR*>(text));
}

}  // namespace zun::user

W32API void WINAPI InitCommonControls(void) {}

W32API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  // The structure's size must match exactly; which classes the caller asks for is not looked at.
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
