// Message boxes answered from the test API, the settings and the default
// button, and logged; the button class; the clipboard and its text
// conversions, judged by iconv.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recorder.h"
#include "w32user/w32user.h"

namespace {

// Reads the log in binary so the code page 932 bytes reach the searches unchanged. ZUN_HOME must
// be set, as its value goes straight into a std::string. A log that cannot be opened gives an
// empty string, so the searches on it fail.
std::string eventLog() {
  std::ifstream in(std::string(std::getenv("ZUN_HOME")) + "/log/Application.evt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stores the answer for one caption as the value "Answer" under a key named after that caption.
// The size is in bytes and, for REG_SZ, counts the final NUL: "retry" is 5 + 1 = 6. The ASSERT
// macros return only from this helper, which must therefore be void; the calling test goes on
// after a failure.
void setAnswerSetting(const char* caption, DWORD type, const void* data, DWORD size) {
  const std::string path = std::string("Software\\ZUN\\Layer\\MessageBoxes\\") + caption;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Answer", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(MessageBoxes, AnswersFromTestApiThenSettingsThenDefault) {
  const DWORD no = IDNO;
  setAnswerSetting("Saved", REG_DWORD, &no, sizeof no);
  setAnswerSetting("Named", REG_SZ, "retry", 6);
  setAnswerSetting("Wrong", REG_SZ, "yes", 4);  // not a button of an OK/Cancel box
  ZunTestAnswerMessageBox("Asked", IDCANCEL);
  // A null caption stands for any box, and the answer is used up once. "Asked" takes its own
  // answer and leaves this one for "Other"; were it still there for "Saved", that box would return
  // IDYES instead of IDNO. The order of the rows below therefore matters.
  ZunTestAnswerMessageBox(nullptr, IDYES);

  struct Case {
    const char* caption;
    UINT type;
    int answer;
  };
  const Case cases[] = {
      {"Asked", MB_OKCANCEL, IDCANCEL},                     // the test answer for this caption
      {"Other", MB_YESNO, IDYES},                           // the test answer for any caption
      {"Saved", MB_YESNOCANCEL, IDNO},                      // settings, by number
      {"Named", MB_ABORTRETRYIGNORE, IDRETRY},              // settings, by name
      {"Wrong", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},     // a bad answer gives the default button
      {"Plain", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},  // no answer: the default button
      {"Plain", MB_OK | MB_DEFBUTTON4, IDOK},               // a default past the buttons: the first
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", c.caption, c.type), c.answer) << c.caption;
  // The wide call must find the setting that was saved through the narrow API, and its Japanese
  // text gives the log a string that needs converting.
  EXPECT_EQ(MessageBoxW(nullptr, u"質問", u"Saved", MB_YESNO), IDNO);

  // Every box is in the event log with its answer and where it came from.
  const std::string log = eventLog();
  for (const char* s : {"Asked", "Other", "Saved", "Named", "Wrong", "Plain", "CANCEL", "RETRY", "settings", "test",
                        "\x8E\xBF\x96\xE2"}) {
    EXPECT_NE(log.find(s), std::string::npos) << s;
  }
}

// Each test gets a fresh parent window whose messages are recorded, so a button is judged by the
// WM_COMMAND it sends there.
class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears input state first, so keys or mouse buttons left by an earlier test cannot affect
    // this one.
    ZunTestResetInput();
    parent_ = rec::makeParent(200, 100, 400, 300);
  }
  void TearDown() override { rec::destroyParent(parent_); }
  // Places an 80 by 20 child in the parent's client coordinates. For a child window the menu
  // argument carries the control id, widened through ULONG_PTR to pointer size before the cast.
  HWND button(const char* text, DWORD style, int id, int x, int y) {
    return CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | style, x, y, 80, 20, parent_,
                           reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
  }
  // Pumps the pending input, then takes the recorded messages, so a call returns only the clicks
  // since the last one, in order of arrival. The high word of wParam is the notification and the
  // low word the control id.
  std::vector<int> clicked() {
    rec::pump();
    std::vector<int> ids;
    for (const auto& e : rec::only(rec::take(), {WM_COMMAND})) {
      if (HIWORD(e.wp) == BN_CLICKED) ids.push_back(LOWORD(e.wp));
    }
    return ids;
  }
  HWND parent_ = nullptr;
};

TEST_F(ButtonTest, MouseClicksAndTheSpaceBar) {
  HWND push = button("OK", BS_DEFPUSHBUTTON, 1, 10, 10);
  HWND check = button("Check", BS_AUTOCHECKBOX, 2, 10, 40);
  ASSERT_NE(push, nullptr);
  // Inside the push button, which covers x 10 to 89 and y 10 to 29 of the parent. The mouse calls
  // want screen coordinates, hence the conversion.
  POINT p{20, 20};
  ClientToScreen(parent_, &p);
  ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
  ZunTestMouse(WM_LBUTTONUP, p.x, p.y);
  EXPECT_EQ(clicked(), std::vector<int>{1});
  EXPECT_EQ(GetFocus(), push);
  // Pressed in the button, released outside: no click.
  ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
  ZunTestMouse(WM_LBUTTONUP, p.x + 200, p.y);
  EXPECT_TRUE(clicked().empty());

  SetFocus(check);
  ZunTestKeyDown(VK_SPACE);
  ZunTestKeyUp(VK_SPACE);
  EXPECT_EQ(clicked(), std::vector<int>{2});
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), static_cast<UINT>(BST_CHECKED));
  ZunTestKeyDown(VK_SPACE);
  ZunTestKeyUp(VK_SPACE);
  EXPECT_EQ(clicked(), std::vector<int>{2});
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessageA(push, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_BUTTON | DLGC_DEFPUSHBUTTON));
}

TEST_F(ButtonTest, CheckStatesAndRadioGroups) {
  HWND three = button("3", BS_AUTO3STATE, 3, 10, 10);
  HWND manual = button("m", BS_CHECKBOX, 4, 10, 40);
  // WS_GROUP starts a group that runs in creation order up to the next WS_GROUP, so r1 to r3
  // belong together and "o" stands apart. Creating them in another order would change the groups.
  HWND r1 = button("r1", BS_AUTORADIOBUTTON | WS_GROUP, 11, 100, 10);
  HWND r2 = button("r2", BS_AUTORADIOBUTTON, 12, 100, 40);
  HWND r3 = button("r3", BS_AUTORADIOBUTTON, 13, 100, 70);
  HWND other = button("o", BS_AUTORADIOBUTTON | WS_GROUP, 21, 200, 10);
  HWND box = button("group", BS_GROUPBOX, 30, 300, 10);
  ASSERT_NE(box, nullptr);

  std::vector<LRESULT> cycle;
  for (int i = 0; i < 3; ++i) {
    SendMessageA(three, BM_CLICK, 0, 0);
    cycle.push_back(SendMessageA(three, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(cycle, (std::vector<LRESULT>{BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}));
  // A manual check box only notifies; its owner checks it.
  SendMessageA(manual, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  CheckDlgButton(parent_, 4, BST_INDETERMINATE);  // not three-state: checked
  EXPECT_EQ(SendMessageA(manual, BM_GETCHECK, 0, 0), BST_CHECKED);

  // Checked before the others, so that the clicks in the first group get a chance to clear it
  // wrongly.
  SendMessageA(other, BM_CLICK, 0, 0);
  SendMessageA(r1, BM_CLICK, 0, 0);
  SendMessageA(r3, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
  CheckRadioButton(parent_, 11, 13, 12);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Only the BM_CLICK messages notify: three on 3, then 4, 21, 11 and 13. CheckDlgButton and
  // CheckRadioButton change states without adding an id here.
  EXPECT_EQ(clicked(), (std::vector<int>{3, 3, 3, 4, 21, 11, 13}));

  // A group box lets clicks through to its parent.
  POINT p{310, 15};
  ClientToScreen(parent_, &p);
  ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
  ZunTestMouse(WM_LBUTTONUP, p.x, p.y);
  rec::pump();
  EXPECT_EQ(rec::only(rec::take(), {WM_LBUTTONDOWN}).size(), 1u);  // the parent's, which is recorded

  char text[16];
  EXPECT_EQ(GetDlgItemTextA(parent_, 30, text, sizeof text), 5u);
  EXPECT_STREQ(text, "group");
}

TEST_F(ButtonTest, DialogKeysMoveTheFocusAndPressButtons) {
  HWND ok = button("OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 1, 10, 10);
  HWND check = button("c", BS_AUTOCHECKBOX | WS_TABSTOP, 2, 10, 40);
  HWND hidden = button("h", BS_PUSHBUTTON | WS_TABSTOP, 3, 10, 70);
  HWND other = button("o", BS_PUSHBUTTON | WS_TABSTOP, 5, 10, 100);
  // Hidden afterwards because button() always creates with WS_VISIBLE.
  ShowWindow(hidden, SW_HIDE);
  SetFocus(ok);
  // Acts as a dialog's message loop: IsDialogMessageA sees each message first, and only what it
  // declines is translated and dispatched. Shift stays down around the key so that Tab goes
  // backwards. The queue is empty on return, so the focus can be read at once.
  auto press = [&](UINT vk, bool shift = false) {
    if (shift) ZunTestKeyDown(VK_SHIFT);
    ZunTestKeyDown(vk);
    ZunTestKeyUp(vk);
    if (shift) ZunTestKeyUp(VK_SHIFT);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageA(parent_, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    }
  };
  std::vector<HWND> focus;
  press(VK_TAB);
  focus.push_back(GetFocus());
  press(VK_TAB);
  focus.push_back(GetFocus());
  press(VK_TAB);
  focus.push_back(GetFocus());
  press(VK_TAB, true);
  focus.push_back(GetFocus());
  EXPECT_EQ(focus, (std::vector<HWND>{check, other, ok, other}));  // the hidden one is passed over
  rec::clear();
  // The last Shift+Tab wrapped from the first button back to "o", so Enter sends 5. From the check
  // box it sends 1, and Escape sends IDCANCEL though no button here has that id.
  press(VK_RETURN);  // on a push button: that button
  SetFocus(check);
  press(VK_RETURN);  // elsewhere: the default button
  press(VK_ESCAPE);
  std::vector<int> commands;
  for (const auto& e : rec::only(rec::take(), {WM_COMMAND})) commands.push_back(LOWORD(e.wp));
  EXPECT_EQ(commands, (std::vector<int>{5, 1, IDCANCEL}));
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), static_cast<UINT>(BST_UNCHECKED));  // Enter does not toggle it
}

// Gives the expected bytes from a converter independent of the code under test. The text is
// written as it lies in memory, which matches UTF-16LE on a little-endian host. The inner scope
// closes the file before iconv reads it. If the command cannot start or prints nothing, the result
// is empty, which the caller checks.
std::string iconvFromUtf16(const std::u16string& text) {
  const std::string in = std::string(ZUN_TEST_OUT_DIR) + "/clipboard_utf16.bin";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
  }
  const std::string command = "iconv -f UTF-16LE -t CP932 " + in;
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  size_t n = 0;
  while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p) pclose(p);
  return out;
}

// SetClipboardData wants movable memory and owns the block once it succeeds, so the callers never
// free it.
HGLOBAL block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

TEST(Clipboard, TextConvertsBothWays) {
  HWND owner = rec::make("clip", WS_POPUP);
  const std::u16string wide = u"帳票 ABC 日本語";
  const std::string expectedAnsi = iconvFromUtf16(wide);
  ASSERT_FALSE(expectedAnsi.empty()) << "iconv is needed";

  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);  // not open
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  ASSERT_TRUE(OpenClipboard(owner));
  // Emptying also makes the window that opened the clipboard its owner, which the next check
  // relies on.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), owner);
  // size() leaves out the terminator, so it is added as a real character to be copied with the
  // text.
  std::u16string withZero = wide + u'\0';
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block(withZero.data(), withZero.size() * 2)), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  // One format was stored; CF_TEXT and CF_OEMTEXT are offered by conversion and count too.
  EXPECT_EQ(CountClipboardFormats(), 3);
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(text))), expectedAnsi);
  GlobalUnlock(text);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);  // made once
  ASSERT_TRUE(CloseClipboard());

  // And back: code page 932 in, UTF-16 out.
  ASSERT_TRUE(OpenClipboard(owner));
  // Drops the Unicode text stored above; otherwise the read below could return it without
  // converting anything.
  EmptyClipboard();
  SetClipboardData(CF_TEXT, block(expectedAnsi.c_str(), expectedAnsi.size() + 1));
  HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(unicode))), wide);
  GlobalUnlock(unicode);
  std::vector<UINT> formats;
  // Zero starts the enumeration and also ends it. The stored format comes first, then the
  // converted ones.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.push_back(f);
  EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT}));

  const UINT mine = RegisterClipboardFormatA("Zun Form");
  // Registered formats have ids from 0xC000 up. Names match without regard to case, and the first
  // spelling is the one kept.
  EXPECT_GE(mine, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("zun form"), mine);
  char name[16];
  EXPECT_EQ(GetClipboardFormatNameA(mine, name, sizeof name), 8);
  EXPECT_STREQ(name, "Zun Form");
  CloseClipboard();
  DestroyWindow(owner);
}

}  // namespace
