// A message box that a user answers, for when the presentation shows the
// windows and neither the test API nor the settings answer: a window that
// paints its caption bar, an icon letter and the text lines, with push
// buttons of the button class, that disables its owner and runs a modal
// loop until a button is clicked, Enter chooses the default button or
// Escape the cancel button (where the box has one).
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

constexpr const char16_t* kClassName = u"ZunMessageBox";
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 8;
constexpr int kIcon = 32;

struct Box {
  std::u16string caption;
  std::vector<std::u16string> lines;
  // Zero means no icon: the painting and the size calculation then both leave out the icon column.
  char16_t icon = 0;
  // Zero means not answered yet and keeps the modal loop running, so a button's id must not be
  // zero.
  int answer = 0;
};

// The buttons' Japanese captions.
const char16_t* captionOf(int id) {
  switch (id) {
    case IDOK:
      return u"OK";
    case IDCANCEL:
      return u"キャンセル";
    case IDABORT:
      return u"中止(&A)";
    case IDRETRY:
      return u"再試行(&R)";
    case IDIGNORE:
      return u"無視(&I)";
    case IDYES:
      return u"はい(&Y)";
    case IDNO:
      return u"いいえ(&N)";
    case IDTRYAGAIN:
      return u"再実行(&T)";
    case IDCONTINUE:
      return u"続行(&C)";
    default:
      return u"?";
  }
}

char16_t iconLetter(UINT type) {
  // The mask drops the button and default-button bits that share the type value. Without an icon
  // bit the result is 0.
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return u'×';
    case MB_ICONQUESTION:
      return u'?';
    case MB_ICONEXCLAMATION:
      return u'!';
    case MB_ICONASTERISK:
      return u'i';
    default:
      return 0;
  }
}

HFONT messageFont() {
  // Made once, on first use, and kept. The measuring, the painting and the buttons share this one
  // font, so the measured widths match what is drawn.
  static HFONT font = [] {
    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof m;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    return CreateFontIndirectA(&m.lfMessageFont);
  }();
  return font;
}

int captionHeight() { return GetSystemMetrics(SM_CYCAPTION); }

SIZE textExtent(HDC dc, const std::u16string& s) {
  SIZE e{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(s.data()), static_cast<int>(s.size()), &e);
  return e;
}

void paintBox(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Null until showMessageBox stores the pointer after creating the window. A paint before that
  // fills just the background.
  const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (box) {
    HGDIOBJ old = SelectObject(dc, messageFont());
    SetBkMode(dc, TRANSPARENT);
    // The caption bar is part of the client area, since the window style has no WS_CAPTION. Every
    // position below it starts from bar.bottom.
    const RECT bar{0, 0, client.right, captionHeight()};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    const SIZE c = textExtent(dc, box->caption);
    TextOutW(dc, 4, (bar.bottom - c.cy) / 2, reinterpret_cast<LPCWSTR>(box->caption.data()),
             static_cast<int>(box->caption.size()));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // These margins must agree with the size calculation in showMessageBox: two gaps left of the
    // icon or text, and two gaps between the caption bar and the first line.
    int x = kGap * 2;
    const int top = bar.bottom + kGap * 2;
    if (box->icon) {
      const RECT frame{x, top, x + kIcon, top + kIcon};
      FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWTEXT));
      const std::u16string letter(1, box->icon);
      const SIZE l = textExtent(dc, letter);
      TextOutW(dc, x + (kIcon - l.cx) / 2, top + (kIcon - l.cy) / 2, reinterpret_cast<LPCWSTR>(letter.data()), 1);
      // The text moves right by 32 + 16 = 48 pixels, the same amount as iconPart in
      // showMessageBox.
      x += kIcon + kGap * 2;
    }
    int y = top;
    for (const std::u16string& line : box->lines) {
      TextOutW(dc, x, y, reinterpret_cast<LPCWSTR>(line.data()), static_cast<int>(line.size()));
      // The step is the height of "A" and not of the line itself, so that empty lines take up a
      // full row too.
      y += std::max<int>(textExtent(dc, u"A").cy, 1);
    }
    SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK boxProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_PAINT:
      paintBox(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero says that the background is dealt with. paintBox fills the whole client area
      // itself, and BeginPaint then reports fErase as FALSE.
      return 1;
    case WM_COMMAND:
      // A clicked button reports its id in the low word. Storing it here ends the loop in
      // showMessageBox, which tests the answer after each dispatched message.
      if (box && HIWORD(wp) == BN_CLICKED) box->answer = LOWORD(wp);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void registerBoxClass() {
  // The static's initialiser registers the class once per process, however many boxes are shown.
  // If it fails, CreateWindowExW fails later and the box returns its default answer.
  static bool done = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = boxProcedure;
    c.lpszClassName = reinterpret_cast<LPCWSTR>(kClassName);
    return RegisterClassW(&c) != 0;
  }();
  (void)done;
}

std::vector<std::u16string> splitLines(const std::u16string& text) {
  // Starts with one line, so that lines.back() is valid from the first character and an empty text
  // gives one empty line.
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') continue;
    if (text[i] == u'\n') {
      lines.emplace_back();
      continue;
    }
    lines.back().push_back(text[i]);
  }
  // One final line break adds no blank row: "a\r\nb\n" gives "a" and "b", while "a\n\n" keeps one
  // empty line after "a".
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

bool hasCancel(const std::vector<int>& buttons) {
  return std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
}

}  // namespace

int showMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                   const std::vector<int>& buttons, int defaultId) {
  // The class must exist before the window is created. The Box lives on this stack frame and the
  // window holds a bare pointer to it, so the window has to be destroyed before this function
  // returns.
  registerBoxClass();
  Box box;
  box.caption = wideFromAnsi(caption);
  box.lines = splitLines(wideFromAnsi(text));
  box.icon = iconLetter(type);

  // The size: the text beside the icon, the buttons below, centred on the
  // screen.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, messageFont());
  // The caption counts towards the width as well, with two gaps of room, so that a long caption
  // over a short text still fits its bar.
  int textWidth = textExtent(dc, box.caption).cx + 2 * kGap;
  const int lineHeight = textExtent(dc, u"A").cy;
  for (const auto& line : box.lines) textWidth = std::max<int>(textWidth, textExtent(dc, line).cx);
  // The shared font has to leave the DC before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  const int iconPart = box.icon ? kIcon + kGap * 2 : 0;
  // There is a gap between buttons but none after the last: two buttons take 2 * (75 + 8) - 8 =
  // 158 pixels.
  const int buttonsWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kGap) - kGap;
  const int width = std::max(kGap * 4 + iconPart + textWidth, kGap * 4 + buttonsWidth);
  const int textHeight = std::max(static_cast<int>(box.lines.size()) * lineHeight, box.icon ? kIcon : 0);
  // From the top: the caption bar, two gaps, the text or icon, four gaps, the buttons, and two
  // gaps below them.
  const int height = captionHeight() + kGap * 4 + textHeight + kGap * 2 + kButtonHeight + kGap * 2;
  const int border = GetSystemMetrics(SM_CXDLGFRAME);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // WS_DLGFRAME without WS_BORDER is not a full WS_CAPTION, so the presentation treats this as a
  // window without a caption and draws its frame itself. The border is added on both sides because
  // width and height describe the client area.
  HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, reinterpret_cast<LPCWSTR>(kClassName),
                              reinterpret_cast<LPCWSTR>(box.caption.c_str()), WS_POPUP | WS_DLGFRAME, x, y,
                              width + 2 * border, height + 2 * border, owner, nullptr, nullptr, nullptr);
  if (!hwnd) return defaultId;
  // Messages sent during creation came before this, which is why the procedure tests the pointer
  // for null.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  int bx = (width - buttonsWidth) / 2;
  HWND defaultButton = nullptr;
  for (int id : buttons) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND b = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"button"), reinterpret_cast<LPCWSTR>(captionOf(id)), style,
                             bx, height - kGap * 2 - kButtonHeight, kButtonWidth, kButtonHeight, hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont()), FALSE);
    if (id == defaultId) defaultButton = b;
    bx += kButtonWidth + kGap;
  }
  // Remembers the owner's state, so that an owner that was disabled before the box appeared stays
  // disabled after it.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  if (defaultButton) SetFocus(defaultButton);
  UpdateWindow(hwnd);
  MSG m;
  bool quit = false;
  while (!box.answer && IsWindow(hwnd)) {
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
      quit = true;
      break;
    }
    // Both keys are taken before dispatch, so the focused button does not see them. Escape in a
    // box without a cancel button is swallowed and the box stays open.
    if (m.message == WM_KEYDOWN && (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE)) {
      if (m.wParam == VK_RETURN) box.answer = defaultId;
      if (m.wParam == VK_ESCAPE && hasCancel(buttons)) box.answer = IDCANCEL;
      continue;
    }
    // entryClose in the presentation posts this message when the window is to be closed. The low
    // four bits of the command belong to the system and are masked off. Without a cancel button
    // the request is dropped.
    if (m.message == WM_SYSCOMMAND && m.hwnd == hwnd && (m.wParam & 0xFFF0) == SC_CLOSE) {
      if (hasCancel(buttons)) box.answer = IDCANCEL;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // A loop that ended without an answer, by WM_QUIT or because the window went away, counts as the
  // default button.
  const int answer = box.answer ? box.answer : defaultId;
  // The owner is enabled before the box is destroyed, because a disabled window cannot take the
  // activation back and another window would get it.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  // The loop consumed the WM_QUIT, so it is posted again with its exit code for the caller's own
  // message loop to end on.
  if (quit) PostQuitMessage(static_cast<int>(m.wParam));
  return answer;
}

}  // namespace zun::user
