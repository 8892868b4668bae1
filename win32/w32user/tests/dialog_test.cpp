// Dialogs made from templates and answered headless: a dialog with an
// edit, a combo box and a check box answered from the test API and from the
// settings, the default button when nobody answers, and the answers in the
// event log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "template_writer.h"
#include "w32user/w32user.h"

namespace {

using zun_test::TemplateWriter;

// These ids tie the parts together: the template creates the controls with them, the procedures
// read them back, and answer strings and registry values name them in decimal, as in "101=".
constexpr int kName = 101, kPaper = 102, kDuplex = 103;

TemplateWriter printSettings() {
  // The second argument matches the number of item calls that follow, here five; adding a control
  // means changing both.
  TemplateWriter t(u"印刷設定", 5);
  t.item(0x81, ES_AUTOHSCROLL | WS_TABSTOP, kName, u"");
  t.item(0x85, CBS_DROPDOWNLIST | WS_TABSTOP, kPaper, u"");
  t.item(0x80, BS_AUTOCHECKBOX | WS_TABSTOP, kDuplex, u"両面");
  t.item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, u"OK");
  t.item(0x80, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, u"キャンセル");
  return t;
}

// What the dialog's procedure saw when it ended.
struct Outcome {
  std::string name;
  // -1 is also what CB_GETCURSEL gives when nothing is selected, so it can't be mistaken for the
  // first entry, 0.
  int paper = -1;
  UINT duplex = 0;
  bool initialised = false;
};
// Shared by settingsProc and signInProc, and read by the tests after the dialog has closed.
// signInProc replaces only the name, so the other fields keep the values of an earlier dialog.
Outcome outcome;

INT_PTR CALLBACK settingsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // Starts afresh for each dialog, so a test can't pass on what the previous run left behind.
      outcome = Outcome{};
      outcome.initialised = true;
      // The order fixes the indexes the tests expect: A4 is 0, B5 is 1 and A3 is 2.
      for (const char* paper : {"A4", "B5", "A3"}) {
        SendDlgItemMessageA(dlg, kPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
      }
      SendDlgItemMessageA(dlg, kPaper, CB_SETCURSEL, 0, 0);
      SetDlgItemTextA(dlg, kName, "default");
      return TRUE;
    case WM_COMMAND:
      // OK and Cancel both record the controls, so the tests can check the answers of a cancelled
      // dialog too.
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        char name[64] = {};
        GetDlgItemTextA(dlg, kName, name, sizeof name);
        outcome.name = name;
        outcome.paper = static_cast<int>(SendDlgItemMessageA(dlg, kPaper, CB_GETCURSEL, 0, 0));
        outcome.duplex = IsDlgButtonChecked(dlg, kDuplex);
        // The button's id becomes the return value of DialogBoxIndirectParamA.
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Returns the whole log as raw bytes, including records of earlier dialogs. ZUN_HOME must be set.
// A file that can't be opened gives an empty string, so a check that some text is absent needs
// another beside it that finds text.
std::string eventLog() {
  std::ifstream in(std::string(std::getenv("ZUN_HOME")) + "/log/Application.evt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Dialogs, AnsweredFromTheTestApiThenTheSettingsThenTheDefaultButton) {
  const TemplateWriter t = printSettings();
  const std::string caption = "\x88\xF3\x8D\xFC\x90\xDD\x92\xE8";  // 印刷設定

  // The answer is set first because the dialog call returns only once the dialog has ended. The
  // combo box is answered by its text, B5, which gives index 1; button=1 is IDOK.
  ZunTestAnswerDialog(caption.c_str(), "101=\x8C\xA9\x90\xCF\x8F\x91;102=B5;103=1;button=1");  // 見積書
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), nullptr, settingsProc, 0), IDOK);
  EXPECT_TRUE(outcome.initialised);
  EXPECT_EQ(outcome.name, "\x8C\xA9\x90\xCF\x8F\x91");
  EXPECT_EQ(outcome.paper, 1);
  EXPECT_EQ(outcome.duplex, BST_CHECKED);

  HKEY key = nullptr;
  const std::string path = "Software\\ZUN\\Layer\\Dialogs\\" + caption;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // "#2" chooses by index where "B5" chose by text, giving A3. The size 3 counts the terminating
  // zero.
  RegSetValueExA(key, "102", 0, REG_SZ, reinterpret_cast<const BYTE*>("#2"), 3);
  const DWORD cancel = IDCANCEL;
  RegSetValueExA(key, "Button", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&cancel), sizeof cancel);
  RegCloseKey(key);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), nullptr, settingsProc, 0), IDCANCEL);
  EXPECT_EQ(outcome.paper, 2);
  // The settings hold no value for 101, so the edit keeps the text from WM_INITDIALOG.
  EXPECT_EQ(outcome.name, "default");
  // Without this the next dialog would be answered from the settings again instead of falling to
  // its default button.
  RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());

  // Nobody answers: the default push button.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), nullptr, settingsProc, 0), IDOK);
  EXPECT_EQ(outcome.paper, 0);
  EXPECT_EQ(outcome.duplex, BST_UNCHECKED);

  const std::string log = eventLog();
  EXPECT_NE(log.find("test"), std::string::npos);
  EXPECT_NE(log.find("settings"), std::string::npos);
  EXPECT_NE(log.find("default"), std::string::npos);
}

// Accepts initialisation and ignores everything else, so no button press ever reaches EndDialog.
INT_PTR CALLBACK stubbornProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(Dialogs, AProcedureThatNeverEndsIsCancelledAndModelessDialogsStay) {
  const TemplateWriter t = printSettings();
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), nullptr, stubbornProc, 0), IDCANCEL);

  // Returns with the dialog still open and settingsProc's initialisation done; the checks below
  // work on its live controls.
  HWND modeless = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, settingsProc, 0);
  ASSERT_NE(modeless, nullptr);
  HWND name = GetDlgItem(modeless, kName);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(GetFocus(), name);  // WM_INITDIALOG's TRUE: the first tab stop
  char cls[16] = {};
  GetClassNameA(name, cls, sizeof cls);
  EXPECT_STREQ(cls, "Edit");
  RECT r{};
  GetWindowRect(name, &r);
  EXPECT_GT(r.right - r.left, 80);  // dialog units became pixels
  EXPECT_TRUE(SetDlgItemInt(modeless, kName, static_cast<UINT>(-42), TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(modeless, kName, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  // The edit holds "-42", which can't be read as unsigned, so ok turns FALSE.
  GetDlgItemInt(modeless, kName, &ok, FALSE);
  EXPECT_FALSE(ok);
  DestroyWindow(modeless);
}

// A sign-in dialog: the password edit's answer reaches the edit, and the
// event log holds "********" in its place.
INT_PTR CALLBACK signInProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    char text[64] = {};
    GetDlgItemTextA(dlg, kName, text, sizeof text);
    outcome.name = text;
    EndDialog(dlg, IDOK);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

// Only the first edit has ES_PASSWORD, so its answer is masked while "scott" is logged as it
// stands. The mask has eight asterisks for a password of ten characters, so it doesn't show the
// length.
TEST(Dialogs, APasswordAnswerIsLoggedMasked) {
  TemplateWriter t(u"接続", 3);
  t.item(0x81, ES_PASSWORD | WS_TABSTOP, kName, u"");
  t.item(0x81, WS_TABSTOP, kPaper, u"");
  t.item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, u"OK");
  // The answer is given without a caption and still reaches this dialog.
  ZunTestAnswerDialog(nullptr, "101=Tiger-7781;102=scott;button=1");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), nullptr, signInProc, 0), IDOK);
  EXPECT_EQ(outcome.name, "Tiger-7781");
  const std::string log = eventLog();
  EXPECT_EQ(log.find("Tiger-7781"), std::string::npos);
  EXPECT_NE(log.find("101=********;102=scott;button=1"), std::string::npos);
}

// The keyboard of a person in a dialog: the arrows within a radio group
// and a group of push buttons, and mnemonics with Alt or alone.
void pumpDialog(HWND dlg) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // IsDialogMessageA dispatches what it handles itself, so only the messages it declines are
    // translated and dispatched here; doing both would process a key twice.
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

// Presses and releases one key, with Alt held around it if asked, then empties the queue, so focus
// and check marks are up to date on return.
void tap(HWND dlg, UINT vk, bool alt = false) {
  if (alt) ZunTestKeyDown(VK_MENU);
  ZunTestKeyDown(vk);
  ZunTestKeyUp(vk);
  if (alt) ZunTestKeyUp(VK_MENU);
  pumpDialog(dlg);
}

int g_pressed = 0;
// Notes the button without ending the dialog, so the test can go on pressing keys.
INT_PTR CALLBACK keyboardProc(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) g_pressed = LOWORD(wp);
  return msg == WM_INITDIALOG;
}

TEST(Dialogs, ArrowsMoveWithinGroupsAndMnemonicsChooseTheirControls) {
  constexpr int kLabel = 110, kEdit = 111, kFirst = 112, kSecond = 113, kThird = 114, kBoth = 115;
  TemplateWriter t(u"キー操作", 9);
  // A static control takes no focus, so Alt+L goes to the control after it. The edit must
  // therefore follow directly.
  t.item(0x82, SS_LEFT, kLabel, u"帳票名(&L):");
  t.item(0x81, ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, kEdit, u"");
  // WS_GROUP opens a group that runs up to the next item with the style. The three radio buttons
  // form one, and the arrows wrap inside it.
  t.item(0x80, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, kFirst, u"縦");
  t.item(0x80, BS_AUTORADIOBUTTON, kSecond, u"横");
  t.item(0x80, BS_AUTORADIOBUTTON, kThird, u"自動");
  t.item(0x80, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kBoth, u"両面(&D)");
  t.item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, u"OK");
  t.item(0x80, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, u"取消(&C)");
  t.item(0x82, SS_LEFT | SS_NOPREFIX, 116, u"&X");
  HWND dlg = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, keyboardProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  SetActiveWindow(dlg);
  ZunTestResetInput();
  CheckRadioButton(dlg, kFirst, kThird, kFirst);
  SetFocus(GetDlgItem(dlg, kFirst));
  // Each row starts from the focus and check mark the row before it left, so the order matters.
  // From kFirst, down gives kSecond, right kThird, down wraps to kFirst and up wraps back to
  // kThird.
  const struct {
    const char* what;
    UINT vk;
    bool alt;
    int focus;
    int checked;  // the radio button checked after the key
  } steps[] = {
      {"down", VK_DOWN, false, kSecond, kSecond},  {"right", VK_RIGHT, false, kThird, kThird},
      {"wraps", VK_DOWN, false, kFirst, kFirst},   {"up wraps", VK_UP, false, kThird, kThird},
      {"tab from a button without a tab stop", VK_TAB, false, kBoth, kThird},
      {"left in a group of one", VK_LEFT, false, kBoth, kThird},
      {"alt+L", 'L', true, kEdit, kThird},          {"typed L", 'L', false, kEdit, kThird},
      {"alt+D", 'D', true, kBoth, kThird},          {"push group", VK_TAB, false, IDOK, kThird},
      {"right on OK", VK_RIGHT, false, IDCANCEL, kThird}, {"no prefix", 'X', false, IDCANCEL, kThird},
  };
  for (const auto& step : steps) {
    tap(dlg, step.vk, step.alt);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, step.focus)) << step.what;
    // Looks at all three buttons after each key, which also catches two being checked at once.
    for (int id : {kFirst, kSecond, kThird})
      EXPECT_EQ(IsDlgButtonChecked(dlg, id), id == step.checked ? BST_CHECKED : BST_UNCHECKED) << step.what << id;
  }
  char text[16] = {};
  GetDlgItemTextA(dlg, kEdit, text, sizeof text);
  EXPECT_STREQ(text, "l");  // typed into the edit, which takes characters
  // Alt+D toggled the box once; the left arrow in its group of one had left it alone.
  EXPECT_EQ(IsDlgButtonChecked(dlg, kBoth), BST_CHECKED);
  // With the focus on a button, the mnemonic alone presses its button.
  g_pressed = 0;
  tap(dlg, 'C');
  EXPECT_EQ(g_pressed, IDCANCEL);
  DestroyWindow(dlg);
  ZunTestResetInput();
}

}  // namespace
