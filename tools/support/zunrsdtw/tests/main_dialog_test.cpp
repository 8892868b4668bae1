// The main dialog through the windows library's test API: its two modes'
// controls, and the run that OK and Enter in the folder box start.
#include "collector_test_support.h"
#include "run_test_support.h"
#include "w32spool/dialogs.h"
#include "w32user/testapi.h"

namespace {

using namespace sdtwtest;

// The window is made with Create rather than DoModal, so it stays open while its controls are read
// and no scripted answer is needed to close it.
TEST(MainDialog, OpensWithEachModesControls) {
  struct Case {
    bool admin;
    // Control ids; one id may stand in several lists. 1003 in administrator mode is visible,
    // checked and disabled at once, so the user sees it but cannot clear it. In the other mode
    // 1002 takes that place.
    std::vector<int> visible, hidden, checked, disabled;
  };
  const Case cases[] = {
      {true, {1003, 1011, 1004, 1005, 1019, 1016, 1000}, {1002, 1007}, {1003, 1004, 1005, 1019, 1016}, {1003}},
      {false, {1002, 1007, 1005, 1000}, {1003, 1011, 1004, 1019, 1016}, {1002, 1005}, {1002}},
  };
  Folder folder("sdtw_dialog_open");
  // The folder box is filled from TMP when the dialog opens, so this has to be set before Create;
  // the last check of the loop reads it back with a closing backslash.
  EnvGuard tmp("TMP", folder.windows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.admin);
    CPVRSdtApp app;
    // The mode is set before the dialog is built, since it decides which controls the opened
    // window shows.
    app.m_bAdmin = c.admin;
    CPVRSdtDlg dialog(app);
    ASSERT_TRUE(dialog.Create(102u));
    // The dialog itself is not shown here: the controls' own visibility.
    for (int id : c.visible) EXPECT_TRUE(dialog.GetDlgItem(id)->GetStyle() & WS_VISIBLE) << id;
    for (int id : c.hidden) EXPECT_FALSE(dialog.GetDlgItem(id)->GetStyle() & WS_VISIBLE) << id;
    for (int id : c.checked) EXPECT_EQ(dialog.IsDlgButtonChecked(id), BST_CHECKED) << id;
    for (int id : c.disabled) EXPECT_FALSE(dialog.GetDlgItem(id)->IsWindowEnabled()) << id;
    std::string text;
    dialog.GetDlgItem(1000)->GetWindowText(text);
    EXPECT_EQ(text, folder.windows + "\\");  // the temporary folder in long names
    dialog.DestroyWindow();
  }
}

// Both ways of starting the run must give the same result, status, collectors and message, so the
// two rounds differ in the last answer alone.
TEST(MainDialog, EnterInTheFolderBoxRunsAsOkDoes) {
  Folder folder("sdtw_dialog_enter");
  for (const char* press : {"enter=1000", "button=1012"}) {
    SCOPED_TRACE(press);
    // An earlier round may have left its output here; without it both rounds start from the same
    // state.
    std::filesystem::remove_all(folder.lin("ZUN_FLD"));
    ScriptedApp app;
    app.m_bAdmin = TRUE;
    CPVRSdtDlg dialog(app);
    const size_t mark = messageBoxMark();
    // The script must be in place before DoModal, which blocks until the dialog ends. It fills the
    // folder box, sets 1004 to 0 (it is checked when the dialog opens) and then presses.
    ZunTestAnswerDialog("#102", ("1000=\"" + folder.windows + "\";1004=0;" + press).c_str());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(app.m_nStatus, 0);
    // The order is compared as well as the set: 4, 5 and 6 come before 0, 1 and 2. The numbers 3,
    // 14, 15 and 17 do not occur in this run.
    EXPECT_EQ(app.slots(), (std::vector<int>{4, 5, 6, 0, 1, 2, 7, 8, 9, 10, 11, 12, 13, 16, 18}));
    EXPECT_EQ(app.m_strDestFolder, folder.windows + "\\");
    const auto texts = messagesSince(mark);
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(sjis("障害調査用情報は正常に採取されました。"), 0), 0u);
  }
}

TEST(MainDialog, ARefusedFolderKeepsTheDialogOpen) {
  ScriptedApp app;
  app.m_bAdmin = TRUE;
  CPVRSdtDlg dialog(app);
  const size_t mark = messageBoxMark();
  // A relative folder is refused, キャンセル then closes the dialog.
  ZunTestAnswerDialog("#102", "1000=relative\\x;button=1012;button=1013");
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // The status of the refused OK outlives the cancel: the dialog returns IDCANCEL, yet the
  // application still holds -7.
  EXPECT_EQ(app.m_nStatus, -7);
  EXPECT_TRUE(app.calls.empty());
  EXPECT_EQ(messagesSince(mark),
            std::vector<std::string>{sjis("障害調査用情報格納先フォルダはフルパスで指定してください。")});
}

TEST(MainDialog, SystemMenuCommand16OpensTheVersionDialog) {
  CPVRSdtApp app;
  app.m_bAdmin = TRUE;
  CPVRSdtDlg dialog(app);
  ASSERT_TRUE(dialog.Create(102u));
  // FALSE asks for the window's own copy of the system menu, the one that carries the added
  // command; TRUE would reset it to the default menu.
  HMENU menu = GetSystemMenu(dialog.m_hWnd, FALSE);
  ASSERT_NE(menu, nullptr);
  char text[128] = {};
  // MF_BYCOMMAND makes 16 a command id, not a position. The call returns the length of the text, 0
  // when there is no such item.
  EXPECT_GT(GetMenuStringA(menu, 16, text, sizeof text, MF_BYCOMMAND), 0);
  EXPECT_EQ(std::string(text), sjis("ﾊﾞｰｼﾞｮﾝ情報(ZUNRSdt) (&A)..."));
  const size_t mark = dialogMark();
  // SendMessage returns after the command has been handled, so the version dialog is already on
  // record at the next line.
  dialog.SendMessage(WM_SYSCOMMAND, 16, 0);
  EXPECT_EQ(dialogsSince(mark), std::vector<std::string>{"#100"});
  dialog.DestroyWindow();

  // What it shows: the program's name and the versions of its version block.
  CAboutDlg about("ZUNRSdtW", nullptr);
  ASSERT_TRUE(about.Create(100u));
  std::string name, file, product;
  about.GetDlgItem(1100)->GetWindowText(name);
  about.GetDlgItem(1101)->GetWindowText(file);
  about.GetDlgItem(1102)->GetWindowText(product);
  EXPECT_EQ(name, "ZUNRSdtW");
  // Just the label is compared, so a new version number does not break the test; the whole text is
  // printed on failure.
  EXPECT_EQ(file.rfind(sjis("ファイルバージョン "), 0), 0u) << file;
  EXPECT_EQ(product.rfind(sjis("製品バージョン "), 0), 0u) << product;
  about.DestroyWindow();
}

TEST(MainDialog, BrowseButtonTakesTheChosenFolder) {
  Folder folder("sdtw_dialog_browse");
  fs::create_directories(folder.lin("a"));
  fs::create_directories(folder.lin("b"));
  const std::string caption = sjis("フォルダの参照");
  CPVRSdtApp app;
  app.m_bAdmin = TRUE;
  CPVRSdtDlg dialog(app);
  ASSERT_TRUE(dialog.Create(102u));
  const auto boxText = [&dialog] {
    std::string text;
    dialog.GetDlgItem(1000)->GetWindowText(text);
    return text;
  };
  struct Case {
    std::string typed;
    const char* answer;  // null: the browser's default, OK on the initial selection
    bool cancel;
    std::string shown;
  };
  // In the first row the box holds a quoted path with blanks inside and outside the quotes. Once
  // both are stripped the browser starts at a, and OK there returns a with a single closing
  // backslash.
  const Case cases[] = {
      {"  \" " + folder.win("a") + "\\ \"  ", nullptr, false, folder.win("a") + "\\"},  // quotes removed first
      {folder.win("a"), "b", false, folder.win("b") + "\\"},
      {folder.win("a"), nullptr, true, folder.win("a")},  // a cancel changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dialog.SetDlgItemText(1000, c.typed.c_str());
    // A null path scripts a cancel. That differs from a row whose answer is null with cancel
    // false, where no answer is set and the browser falls back to its default.
    if (c.cancel) ZunTestAnswerFolderDialog(caption.c_str(), nullptr);
    if (c.answer) ZunTestAnswerFolderDialog(caption.c_str(), folder.win(c.answer).c_str());
    // The browser opens and closes inside this call, so its answer has to be set beforehand and
    // the box can be read straight afterwards.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
    EXPECT_EQ(boxText(), c.shown);
  }
  // Drops answers that were not used up, which could otherwise reach a dialog of a later test.
  ZunTestClearDialogAnswers();
  dialog.DestroyWindow();
}

}  // namespace
