// The form-selection dialog driven through the layer's dialog answers:
// which scripts are listed and with which comments, the default folder, the
// sort by header clicks, the choice of one or several rows, the checks of
// OK, the Enter key in the folder field and the folder browser. What the
// dialog showed is read from its controls as it ends, by its owner window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "q9tvcmon/settings.h"
#include "support.h"
#include "w32base/testapi.h"
#include "w32spool/w32spool.h"
#include "w32user/w32user.h"

namespace {

using cmon_test::cp932;
using cmon_test::writeFile;
using Rows = std::vector<std::pair<std::string, std::string>>;

// What the dialog showed when it ended.
struct Seen {
  std::string caption, label, folder;
  Rows rows;
  DWORD listStyle = 0, listExStyle = 0;
  int listWidth = 0, columnWidths[2] = {};
  // The template size is in dialog units until seeDialog turns it into pixels; it can then be
  // compared with the client area.
  RECT client{}, templateSize{0, 0, 283, 203};
  // -1 stands for no such row, as the list view itself answers.
  int focusedRow = -1, selectedRow = -1;
  bool listHasFocus = false;
};

// Filled by ownerProcedure as the dialog ends, and read by the tests once choose has returned. It
// keeps its contents until the next dialog ends.
Seen seen;
// Work to do while the dialog is up. Empty means none.
std::function<void()> onOpened;

// "#32770" is the class of every standard dialog, message boxes included, so the window wanted is
// told apart by having a control 1003, the list.
HWND openDialog() {
  for (HWND h = FindWindowExA(nullptr, nullptr, "#32770", nullptr); h;
       h = FindWindowExA(nullptr, h, "#32770", nullptr)) {
    if (GetDlgItem(h, 1003)) return h;
  }
  return nullptr;
}

std::string textOf(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Has to run while the dialog's controls still exist. Without an open dialog it returns the
// defaults, with no rows and widths of 0.
Seen seeDialog() {
  Seen s;
  HWND dialog = openDialog();
  if (!dialog) return s;
  s.caption = textOf(dialog);
  GetClientRect(dialog, &s.client);
  MapDialogRect(dialog, &s.templateSize);
  s.label = textOf(GetDlgItem(dialog, 1006));
  s.folder = textOf(GetDlgItem(dialog, 1000));
  HWND list = GetDlgItem(dialog, 1003);
  s.listStyle = static_cast<DWORD>(GetWindowLongA(list, GWL_STYLE));
  s.listExStyle = static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  RECT client{};
  GetClientRect(list, &client);
  s.listWidth = client.right;
  for (int column = 0; column < 2; ++column)
    s.columnWidths[column] = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  // Starting from -1 searches from the first row on.
  s.focusedRow = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  s.selectedRow = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  s.listHasFocus = GetFocus() == list;
  const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    std::string texts[2];
    for (int column = 0; column < 2; ++column) {
      char text[1100] = {};
      // The message takes the row from wParam but the column from iSubItem, and copies the text
      // into the buffer given here.
      LVITEMA item{};
      item.iSubItem = column;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      texts[column] = text;
    }
    s.rows.emplace_back(texts[0], texts[1]);
  }
  return s;
}

// The dialog's owner: disabled as the dialog opens, it posts itself a note
// that runs onOpened once the dialog has been shown and filled; enabled as
// the dialog ends, it reads the dialog's controls.
LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENABLE && !wParam) {
    // Posted rather than called: at this moment the dialog is not ready, and the note is handled
    // later, when its message loop runs.
    PostMessageA(window, WM_APP, 0, 0);
  } else if (message == WM_APP) {
    if (onOpened) onOpened();
  } else if (message == WM_ENABLE && wParam) {
    // A modal dialog enables its owner again before its window is destroyed, which makes this the
    // last moment to read the controls.
    seen = seeDialog();
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The strings of the layer's message box records (event 2001): caption,
// text, answer, origin, style.
std::vector<std::vector<std::string>> messageBoxRecords() {
  std::vector<std::vector<std::string>> out;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return out;
  std::vector<BYTE> buffer(1 << 16);
  DWORD read = 0, needed = 0;
  // One read fills the buffer with as many whole records as fit; the loop ends when a read fails,
  // as it does past the last record.
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      // Records differ in length, so Length leads to the next one. The strings begin StringOffset
      // bytes from the start of the record and follow one another, each ended by a null, which is
      // why the step is the size plus 1.
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      if (r->EventID == 2001) {
        std::vector<std::string> strings;
        const char* s = reinterpret_cast<const char*>(r) + r->StringOffset;
        for (int i = 0; i < r->NumStrings; ++i) {
          strings.emplace_back(s);
          s += strings.back().size() + 1;
        }
        out.push_back(strings);
      }
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return out;
}

// Reads at most 65536 bytes. A file that does not open gives "", the same as an empty one.
std::string readFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(65536, '\0');
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// Empties the folder before removing it, since RemoveDirectoryA takes only empty ones. The entries
// "." and ".." must be skipped, or the recursion would go round in the same folder and climb to
// its parent. A folder that does not exist is no error, so SetUp can call this before creating its
// own.
void removeTree(const std::string& folder) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(folder + "\\" + name);
      else
        DeleteFileA((folder + "\\" + name).c_str());
    } while (FindNextFileA(search, &found));
    // Closed before the folder is removed, because an open search can keep it in use.
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// A script with the comment (UTF-8 here, code page 932 in the file).
std::string script(const std::string& comment) {
  return "[ENVIRONMENT]\r\nCOMMENT \"" + cp932(comment) + "\"\r\nMEDNAME form\r\n";
}

class ScriptList : public ::testing::Test {
 protected:
  void SetUp() override {
    ZunTestClearDialogAnswers();
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // The test's name is part of the path, so tests do not see one another's files; what an
    // earlier run left is removed first.
    root_ = std::string(temp) + "cmon-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    removeTree(root_);
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    WNDCLASSA wc{};
    wc.lpfnWndProc = ownerProcedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CmonTestOwner";
    // From the second test in the same process on, the class already exists and this call fails.
    // That does no harm, as the window is created from the class registered before.
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "CmonTestOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(owner_, nullptr);
    seen = Seen{};
    onOpened = nullptr;
    // The event log outlives a test, so the records already there are counted and later skipped by
    // boxTexts.
    boxesBefore_ = messageBoxRecords().size();
  }
  void TearDown() override {
    ZunTestClearDialogAnswers();
    // A failure set up by a test must not reach the next one.
    ZunTestClearFailures();
    onOpened = nullptr;
    DestroyWindow(owner_);
    removeTree(root_);
  }

  std::string folder(const std::string& name) {
    const std::string path = root_ + "\\" + name;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
  }

  // Runs the dialog with the answer; the list's owner is the test's window.
  int choose(CPrScriptList& list, const std::string& answer) {
    // Without this owner, ownerProcedure would not learn of the dialog's start and end, and
    // neither onOpened nor seen would work.
    list.m_pParentWnd = owner_;
    // The answer is a row of steps split by semicolons: "1003=#2,#0" selects rows, "click=1003:1"
    // clicks a column header, "enter=1000" presses Enter in the folder field, and "button="
    // presses a button, where 1 is OK, 2 is Cancel and 1002 opens the folder browser.
    ZunTestAnswerDialog("#138", answer.c_str());
    return list.GetScriptFile();
  }

  // The texts of the message boxes shown since the test began.
  std::vector<std::string> boxTexts() {
    std::vector<std::string> texts;
    const auto records = messageBoxRecords();
    // Element 1 of a record is the text; element 0 is the caption.
    for (size_t i = boxesBefore_; i < records.size(); ++i) texts.push_back(records[i][1]);
    return texts;
  }

  std::string root_;
  HWND owner_ = nullptr;
  size_t boxesBefore_ = 0;
};

TEST_F(ScriptList, OnlyScriptsOfAllowedNamesAreListedWithTheirComments) {
  const std::string forms = folder("forms");
  // None of these may be listed, though all of them end in .zun: two are reserved, and the others
  // have a bad first character, no name at all, or a semicolon.
  for (const char* reserved : {"config.zun", "default.zun", "~work.zun", ".zun", "a;b.zun"})
    writeFile(forms + "\\" + reserved, script("予約"));
  writeFile(forms + "\\a.zun", script("請求書"));
  writeFile(forms + "\\B.ZUN", script("納品書（控）"));
  // The trail byte of this name is a backslash, which must not be taken for a path separator.
  writeFile(forms + "\\" + cp932("表") + ".zun", script("表"));
  writeFile(forms + "\\plain.zun", "[ENVIRONMENT]\r\nMEDNAME form\r\n");
  // The length is given because the text holds a zero byte, where a plain conversion would stop.
  // Each of the two lines has 15 bytes with its line end, 30 in all.
  writeFile(forms + "\\broken.zun", std::string("[ENVIRONMENT]\r\nCOMMENT \"x\0y\"\r\n", 30));
  writeFile(forms + "\\notes.txt", script("別"));
  // A folder whose name looks like a script must be left out too.
  CreateDirectoryA((forms + "\\dir.zun").c_str(), nullptr);

  CPrScriptList list;
  list.m_strScriptDir = forms;
  list.m_strScriptName = "kept";
  std::vector<std::string> selected{"old"};
  list.m_pSelectedList = &selected;
  // Cancel: nothing changes.
  EXPECT_EQ(choose(list, "1003=#0;button=2"), 0);
  EXPECT_EQ(list.m_strScriptDir, forms);
  EXPECT_EQ(list.m_strScriptName, "kept");
  EXPECT_EQ(selected, std::vector<std::string>{"old"});
  EXPECT_EQ(list.m_bSingleSelect, 1);

  EXPECT_EQ(seen.caption, cp932("帳票名"));
  EXPECT_EQ(seen.client.right, seen.templateSize.right);
  EXPECT_EQ(seen.client.bottom, seen.templateSize.bottom);
  EXPECT_EQ(seen.label, cp932("帳票格納ディレクトリ(&A)："));
  EXPECT_EQ(seen.folder, forms);
  // Ascending by form name without regard to case; a script that does not
  // open, and one without COMMENT, have an empty comment.
  const Rows expected = {
      {"a", cp932("請求書")}, {"B", cp932("納品書（控）")}, {"broken", ""}, {"plain", ""}, {cp932("表"), cp932("表")}};
  EXPECT_EQ(seen.rows, expected);
  EXPECT_TRUE(boxTexts().empty());
  // One row at a time, the selection always shown, whole rows selected; the
  // name column takes 4/10 of the width, the comment the rest.
  EXPECT_EQ(seen.listStyle & (LVS_TYPEMASK | LVS_SINGLESEL | LVS_SHOWSELALWAYS),
            static_cast<DWORD>(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS));
  EXPECT_EQ(seen.listExStyle & LVS_EX_FULLROWSELECT, static_cast<DWORD>(LVS_EX_FULLROWSELECT));
  // Rules out a dialog that was never read: its widths would all be 0, and the two comparisons
  // below would hold for nothing.
  ASSERT_GT(seen.listWidth, 100);
  EXPECT_EQ(seen.columnWidths[0], seen.listWidth * 4 / 10);
  EXPECT_EQ(seen.columnWidths[0] + seen.columnWidths[1], seen.listWidth);
}

// The list starts sorted by name ascending, so the first click on that header already reverses it.
// A click on the other header starts ascending there, and going back to the name starts ascending
// again. By comment the order is あ, い, う, which gives c, a, B.
TEST_F(ScriptList, HeaderClicksSortByNameOrCommentAndReverse) {
  const std::string forms = folder("forms");
  writeFile(forms + "\\a.zun", script("い"));
  writeFile(forms + "\\B.zun", script("う"));
  writeFile(forms + "\\c.zun", script("あ"));
  const struct {
    const char* answer;
    std::vector<std::string> names;
  } cases[] = {
      {"button=2", {"a", "B", "c"}},
      {"click=1003:0;button=2", {"c", "B", "a"}},
      {"click=1003:0;click=1003:0;button=2", {"a", "B", "c"}},
      {"click=1003:1;button=2", {"c", "a", "B"}},
      {"click=1003:1;click=1003:1;button=2", {"B", "a", "c"}},
      {"click=1003:1;click=1003:0;button=2", {"a", "B", "c"}},
  };
  Seen opened;
  // Looks at the dialog while it is up, whereas seen shows it at its end, after the clicks.
  onOpened = [&] { opened = seeDialog(); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    CPrScriptList list;
    list.m_strScriptDir = forms;
    EXPECT_EQ(choose(list, c.answer), 0);
    std::vector<std::string> names;
    for (const auto& row : seen.rows) names.push_back(row.first);
    EXPECT_EQ(names, c.names);
    // The first case has no clicks, so its dialog is still as it was filled.
    if (&c == &cases[0]) {
      // As filled: the first row has the focus rectangle, not the
      // selection, and the list the keyboard focus.
      EXPECT_EQ(opened.focusedRow, 0);
      EXPECT_EQ(opened.selectedRow, -1);
      EXPECT_TRUE(opened.listHasFocus);
    }
  }
  // The function refers to the local variable opened, so it must not be kept beyond this test.
  onOpened = nullptr;
}

// The first case selects row 2 before row 0, yet the names must come back as a, c. They are added
// behind what the caller's list already held, so "old" stays in front.
TEST_F(ScriptList, TheChoiceGivesTheFirstSelectedNameAndEverySelectedOneInRowOrder) {
  const std::string forms = folder("forms");
  for (const char* name : {"a", "b", "c"}) writeFile(forms + "\\" + name + ".zun", script(name));
  const struct {
    int single;
    const char* answer;
    const char* name;
    std::vector<std::string> selected;
  } cases[] = {
      {0, "1003=#2,#0;button=1", "a", {"old", "a", "c"}},
      {1, "1003=#1;button=1", "b", {"old", "b"}},
      // Without a button the default one, OK, is pressed.
      {1, "1003=#2", "c", {"old", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    CPrScriptList list;
    list.m_strScriptDir = forms;
    list.m_bSingleSelect = c.single;
    std::vector<std::string> selected{"old"};
    list.m_pSelectedList = &selected;
    EXPECT_EQ(choose(list, c.answer), 1);
    EXPECT_EQ(list.m_strScriptName, c.name);
    EXPECT_EQ(list.m_strScriptDir, forms);
    EXPECT_EQ(selected, c.selected);
    // The caller's member decides the list's style: with 0 the single-selection style must be
    // absent.
    EXPECT_EQ((seen.listStyle & LVS_SINGLESEL) != 0, c.single == 1);
  }
  // A double click on a row is OK (the answer's Cancel comes too late).
  onOpened = [] {
    HWND list = GetDlgItem(openDialog(), 1003);
    // In the list's own coordinates y is 44: 20 for the header, 16 for the first row and 8 to
    // reach the middle of the second. ZunTestMouse is given the point in screen coordinates, hence
    // the conversion.
    POINT row{30, 20 + 16 + 8};  // the second row, below the header
    ClientToScreen(list, &row);
    // Two presses and releases at the same point, close together, make a double click.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP})
      ZunTestMouse(message, row.x, row.y);
  };
  CPrScriptList clicked;
  clicked.m_strScriptDir = forms;
  EXPECT_EQ(choose(clicked, "button=2"), 1);
  EXPECT_EQ(clicked.m_strScriptName, "b");
  onOpened = nullptr;
  // Without a list only the name comes back.
  CPrScriptList list;
  list.m_strScriptDir = forms;
  EXPECT_EQ(choose(list, "1003=#0;button=1"), 1);
  EXPECT_EQ(list.m_strScriptName, "a");
}

// The answers press OK and then Cancel. If OK is refused, the dialog stays open and Cancel ends it
// with 0; if OK is accepted, the dialog has ended with 1 and Cancel is not reached. The result
// therefore tells which of the two happened.
TEST_F(ScriptList, OkChecksTheFolderTextAndTheSelectionAndKeepsTheDialogOpen) {
  const std::string semicolon = folder("semi;colon");
  const std::string po = folder(cp932("ポスト"));  // the trail byte of ポ is a vertical bar
  for (const std::string& f : {semicolon, po}) writeFile(f + "\\a.zun", script("a"));
  const std::string refused =
      cp932("帳票格納ディレクトリに、指定できない文字( / , ; * ? \" < > | # )が含まれています。");
  // A folder that does not exist is not reported as such: its list is empty, so OK complains of
  // the missing selection. The same text appears for a filled list, whose first row has the focus
  // but is not selected.
  const struct {
    std::string folder;
    const char* answer;
    int result;
    std::vector<std::string> boxes;
  } cases[] = {
      {semicolon, "1003=#0;button=1;button=2", 0, {refused}},
      // The folder is checked before the selection.
      {root_ + "\\bar|s", "button=1;button=2", 0, {refused}},
      {root_ + "\\a#b", "button=1;button=2", 0, {refused}},
      {po, "1003=#0;button=1;button=2", 1, {}},
      {po, "button=1;button=2", 0, {cp932("帳票名が選択されていません。")}},
      {root_ + "\\missing", "button=1;button=2", 0, {cp932("帳票名が選択されていません。")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.answer);
    // Counted anew for each case, so that boxTexts returns the boxes of this run alone.
    boxesBefore_ = messageBoxRecords().size();
    CPrScriptList list;
    list.m_strScriptDir = c.folder;
    EXPECT_EQ(choose(list, c.answer), c.result);
    EXPECT_EQ(boxTexts(), c.boxes);
  }
  // Each box has the exclamation icon, OK and the dialog's caption.
  const auto records = messageBoxRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()[0], cp932("帳票名"));
  EXPECT_EQ(records.back()[4], "0x00000030");
}

// The caller's folder name is used twice: followed by "(&A)：" as the label, and bare at the start
// of the message. The dialog gets pointers to both strings, so they have to live until it ends.
TEST_F(ScriptList, TheCallersCaptionAndFolderNameAppearInTheDialogAndItsMessages) {
  const std::string forms = folder("semi;colon");
  writeFile(forms + "\\a.zun", script("a"));
  const std::string title = cp932("フォームの選択");
  const std::string label = cp932("出力先");
  CPrScriptList list;
  list.m_strScriptDir = forms;
  list.m_pstrTitle = &title;
  list.m_pstrDirLabel = &label;
  EXPECT_EQ(choose(list, "1003=#0;button=1;button=2"), 0);
  EXPECT_EQ(seen.caption, title);
  EXPECT_EQ(seen.label, cp932("出力先(&A)："));
  const auto records = messageBoxRecords();
  // Exactly one box was shown, so the last record is the one to check.
  ASSERT_EQ(records.size(), boxesBefore_ + 1);
  EXPECT_EQ(records.back()[0], title);
  EXPECT_EQ(records.back()[1], cp932("出力先に、指定できない文字( / , ; * ? \" < > | # )が含まれています。"));
}

TEST_F(ScriptList, EnterInTheFolderFieldReloadsTheListWithoutClosing) {
  const std::string forms = folder("forms");
  writeFile(forms + "\\a.zun", script("前"));
  const struct {
    const char* answer;
    Rows rows;
  } cases[] = {
      {"1003=#0;button=2", {{"a", cp932("前")}}},
      // Had Enter pressed OK, the selected row would have been chosen.
      {"1003=#0;enter=1000;button=2", {{"a", cp932("前")}, {"b", cp932("後")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Removes the file the case before created; otherwise the list would hold b from the start.
    DeleteFileA((forms + "\\b.zun").c_str());
    // Written after the list was filled, so b can appear only if the list is read again: without
    // Enter the dialog still ends with a alone.
    onOpened = [&] { writeFile(forms + "\\b.zun", script("後")); };
    CPrScriptList list;
    list.m_strScriptDir = forms;
    EXPECT_EQ(choose(list, c.answer), 0);
    EXPECT_EQ(seen.rows, c.rows);
  }
  EXPECT_TRUE(boxTexts().empty());
}

TEST_F(ScriptList, TheHelpKeyIsTakenAndDoesNothing) {
  const std::string forms = folder("forms");
  writeFile(forms + "\\a.zun", script("a"));
  // Starts at a value that is not TRUE, so the check below fails if the message was never sent.
  LRESULT answer = -1;
  // The layer keeps no help record: the dialog does not look at it.
  onOpened = [&] { answer = SendMessageA(openDialog(), WM_HELP, 0, 0); };
  CPrScriptList list;
  list.m_strScriptDir = forms;
  // The dialog goes on working after the help message, and OK still returns the selected row.
  EXPECT_EQ(choose(list, "1003=#0;button=1"), 1);
  EXPECT_EQ(answer, TRUE);
  EXPECT_EQ(list.m_strScriptName, "a");
  EXPECT_TRUE(boxTexts().empty());
}

TEST_F(ScriptList, AnEmptyFolderOpensOnTheResourceFolderElseOnTheCurrentDirectory) {
  const std::string config = "C:\\ZUN\\config.zun";
  const std::string savedConfig = readFile(config);
  // The first half of the test needs a resource folder in the configuration. It also shows that
  // the file was read, before it is overwritten below.
  ASSERT_NE(savedConfig.find("RESOURCEDIR"), std::string::npos);
  char savedCurrent[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof savedCurrent, savedCurrent);
  const std::string current = folder("current");
  writeFile(current + "\\here.zun", script("ここ"));
  writeFile("C:\\ZUN\\reports\\resource.zun", script("資源"));
  ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));

  CPrScriptList fromConfig;
  // No folder is set on this list, which makes the dialog choose one: here the configured resource
  // folder, although the current directory has a script as well.
  EXPECT_EQ(choose(fromConfig, "1003=#0;button=1"), 1);
  EXPECT_EQ(fromConfig.m_strScriptDir, "C:\\ZUN\\reports");
  EXPECT_EQ(fromConfig.m_strScriptName, "resource");
  EXPECT_EQ(seen.folder, "C:\\ZUN\\reports");

  // Now the configuration names no resource folder, which leaves the current directory.
  writeFile(config, "ERRMSG N\r\n");
  CPrScriptList fromCurrent;
  const int result = choose(fromCurrent, "1003=#0;button=1");
  // The results are kept and the configuration, the extra script and the current directory are put
  // back before anything is checked, so a failed check cannot leave the machine changed.
  const Seen seenCurrent = seen;
  writeFile(config, savedConfig);
  DeleteFileA("C:\\ZUN\\reports\\resource.zun");
  SetCurrentDirectoryA(savedCurrent);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fromCurrent.m_strScriptName, "here");
  // The current directory as the layer spells it.
  EXPECT_EQ(strcasecmp(fromCurrent.m_strScriptDir.c_str(), current.c_str()), 0) << fromCurrent.m_strScriptDir;
  EXPECT_EQ(seenCurrent.folder, fromCurrent.m_strScriptDir);
  EXPECT_EQ(seenCurrent.rows, (Rows{{"here", cp932("ここ")}}));
}

// The folder picked in the browser must reach the field, the list and, after OK, the caller's
// member. The second case starts from a path with a blank, a backslash and a tab around it, and
// gets the plain folder back.
TEST_F(ScriptList, TheFolderBrowserShowsAndListsTheChosenFolder) {
  const std::string forms = folder("forms");
  const std::string other = folder("other");
  writeFile(forms + "\\a.zun", script("a"));
  writeFile(other + "\\z.zun", script("ゼット"));
  const std::string label = cp932("帳票格納ディレクトリ");
  const struct {
    std::string start;
    const char* answerFolder;  // null: the browser's own answer, OK on its first selection
    std::string folder;
    Rows rows;
  } cases[] = {
      {forms, "other", other, {{"z", cp932("ゼット")}}},
      // The browser opens on the field's folder without its last backslash.
      {" " + other + "\\\t", nullptr, other, {{"z", cp932("ゼット")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    const std::string answer = c.answerFolder ? root_ + "\\" + c.answerFolder : "";
    if (c.answerFolder) ZunTestAnswerFolderDialog(label.c_str(), answer.c_str());
    CPrScriptList list;
    list.m_strScriptDir = c.start;
    // The row is selected after the browser has closed, because the list is filled again for the
    // new folder.
    EXPECT_EQ(choose(list, "button=1002;1003=#0;button=1"), 1);
    // Case is ignored, since the browser may spell the path differently.
    EXPECT_EQ(strcasecmp(seen.folder.c_str(), c.folder.c_str()), 0) << seen.folder;
    EXPECT_EQ(seen.rows, c.rows);
    EXPECT_EQ(strcasecmp(list.m_strScriptDir.c_str(), c.folder.c_str()), 0) << list.m_strScriptDir;
    EXPECT_EQ(list.m_strScriptName, "z");
  }
  EXPECT_TRUE(boxTexts().empty());
}

TEST_F(ScriptList, ABrowserThatCannotRunIsReportedAndChangesNothing) {
  const std::string forms = folder("forms");
  writeFile(forms + "\\a.zun", script("a"));
  // Makes this shell call fail as if memory had run out, so the browser cannot start.
  ZunTestFailCall("SHGetSpecialFolderLocation", 1, ERROR_NOT_ENOUGH_MEMORY);
  CPrScriptList list;
  list.m_strScriptDir = forms;
  // After the message the dialog is still usable: the old folder's first row can be selected and
  // OK returns it.
  EXPECT_EQ(choose(list, "button=1002;1003=#0;button=1"), 1);
  EXPECT_EQ(list.m_strScriptDir, forms);
  EXPECT_EQ(list.m_strScriptName, "a");
  EXPECT_EQ(boxTexts(), std::vector<std::string>{cp932("ディレクトリの参照に失敗しました。")});
}

}  // namespace
