// The shell's folders and the headless folder browser: special folders as
// item id lists freed by the shell's allocator, and the browser driven the
// way the print control and the support tool drive it (caption and initial
// folder set from the callback), answered by the test API, the settings and
// the OK button.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "w32base/testapi.h"
#include "w32spool/w32spool.h"
#include "w32user/w32user.h"

namespace {

// Paths in upper case: the layer gives back the case the folders have on disk.
std::string upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for the negative values that
  // plain char can hold for bytes above 0x7F.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string pathOf(LPCITEMIDLIST list) {
  char path[MAX_PATH] = {};
  return SHGetPathFromIDListA(list, path) ? upper(path) : std::string("<none>");
}

// Takes the allocator's way of freeing a list, where other tests use ILFree. SHGetMalloc hands out
// a reference, which is released after use.
void freeList(LPITEMIDLIST list) {
  LPMALLOC malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  malloc->Free(list);
  malloc->Release();
}

TEST(ShellFolders, SpecialFoldersAreExistingFileSystemFoldersOrVirtualOnes) {
  // Each folder is looked up twice, as an item list turned into a path and as a path directly, and
  // both ways have to agree.
  for (int csidl : {CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_WINDOWS, CSIDL_SYSTEM,
                    CSIDL_PROGRAM_FILES, CSIDL_COMMON_APPDATA, CSIDL_DESKTOPDIRECTORY}) {
    SCOPED_TRACE(csidl);
    LPITEMIDLIST list = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &list), S_OK);
    const std::string path = pathOf(list);
    char direct[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, direct, csidl, FALSE));
    EXPECT_EQ(path, upper(direct));
    EXPECT_EQ(path.substr(0, 3), "C:\\");
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    freeList(list);
  }
  // The desktop is the empty list; its path is the desktop folder.
  LPITEMIDLIST desktop = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
  EXPECT_EQ(desktop->mkid.cb, 0);
  // An empty list consists of its terminator alone, the two bytes of a zero cb.
  EXPECT_EQ(ILGetSize(desktop), 2u);
  char desktopPath[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktopPath, CSIDL_DESKTOPDIRECTORY, FALSE));
  EXPECT_EQ(pathOf(desktop), upper(desktopPath));
  ILFree(desktop);
  // The computer's drives are no file-system folder.
  LPITEMIDLIST drives = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
  EXPECT_EQ(pathOf(drives), "<none>");
  freeList(drives);
  // Starts as a value that is not null, so the check below proves that the failing call cleared
  // it.
  LPITEMIDLIST unknown = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &unknown), E_INVALIDARG);
  EXPECT_EQ(unknown, nullptr);
}

TEST(ShellFolders, TheLocationCallAnswersTheFailureRules) {
  // The 2 selects the second call: the first and third succeed, the one between fails. The caller
  // sees E_FAIL, and the injected code is found in the last error.
  ZunTestFailCall("SHGetSpecialFolderLocation", 2, ERROR_NOT_ENOUGH_MEMORY);
  LPITEMIDLIST first = nullptr;
  LPITEMIDLIST failed = reinterpret_cast<LPITEMIDLIST>(1);
  LPITEMIDLIST after = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &first), S_OK);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &failed), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &after), S_OK);
  ILFree(first);
  ILFree(after);
}

TEST(ShellFolders, ItemListsOfPathsGiveTheirFullPathBack) {
  EXPECT_EQ(ILCreateFromPathA("C:\\no such folder"), nullptr);
  LPITEMIDLIST root = ILCreateFromPathA("c:\\");
  EXPECT_EQ(pathOf(root), "C:\\");
  ILFree(root);
  // The trailing backslash is dropped from a folder's path, while the root above keeps the one it
  // needs.
  LPITEMIDLIST windows = ILCreateFromPathA("C:\\WINDOWS\\");
  EXPECT_EQ(pathOf(windows), "C:\\WINDOWS");
  ILFree(windows);
}

// What the browser's callback saw, and the actions it takes.
struct CallbackLog {
  // With both arguments left out, the callback records what it sees and changes nothing in the
  // browser.
  CallbackLog(std::string c = "", std::string folder = "") : caption(std::move(c)), initialFolder(std::move(folder)) {}
  std::string caption, initialFolder;
  bool disableOk = false;
  std::vector<std::string> messages;  // "init", "sel:<path>"
};

// The browser passes BROWSEINFOA's lParam back as data, which is how the callback reaches its log.
// "init" is recorded before anything is sent to the window, because setting the selection can
// report a change while the callback is still running, and the log would otherwise show that
// change first.
int CALLBACK browseCallback(HWND window, UINT message, LPARAM value, LPARAM data) {
  auto* log = reinterpret_cast<CallbackLog*>(data);
  if (message == BFFM_INITIALIZED) {
    log->messages.push_back("init");
    if (!log->caption.empty()) SetWindowTextA(window, log->caption.c_str());
    // TRUE as the message's wParam says that the folder is given as a path string and not as an
    // item list.
    if (!log->initialFolder.empty())
      SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(log->initialFolder.c_str()));
    if (log->disableOk) SendMessageA(window, BFFM_ENABLEOK, 0, 0);
  } else if (message == BFFM_SELCHANGED) {
    log->messages.push_back("sel:" + pathOf(reinterpret_cast<LPCITEMIDLIST>(value)));
  }
  return 0;
}

class FolderBrowser : public ::testing::Test {
 protected:
  // base_ is in upper case so that it can be compared with what pathOf returns. The folders may
  // exist from an earlier test, in which case creating them fails without consequence.
  void SetUp() override {
    ZunTestClearDialogAnswers();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    base_ = upper(temp) + "BROWSE";
    CreateDirectoryA(base_.c_str(), nullptr);
    CreateDirectoryA((base_ + "\\ONE").c_str(), nullptr);
    CreateDirectoryA((base_ + "\\TWO").c_str(), nullptr);
  }
  // Removes the settings for the caption "Pick", which would otherwise answer later browsers that
  // use it.
  void TearDown() override {
    ZunTestClearDialogAnswers();
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\Folders\\Pick");
  }

  // Browses below the root folder (CSIDL_DRIVES when none), as the control does.
  std::string browse(CallbackLog& log, const char* rootPath = nullptr, std::string* display = nullptr) {
    LPITEMIDLIST root = nullptr;
    if (rootPath)
      root = ILCreateFromPathA(rootPath);
    else
      SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &root);
    // A recognisable start value, so that a display name the browser never wrote would show up as
    // such.
    char name[MAX_PATH] = "unchanged";
    BROWSEINFOA bi{};
    bi.pidlRoot = root;
    bi.pszDisplayName = name;
    bi.lpszTitle = "Folder:";
    // OK is limited to file-system folders. The list of drives is none, so a browser rooted there
    // needs a selection before OK can be pressed.
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = browseCallback;
    // The log is passed by address; it outlives the browser because SHBrowseForFolderA returns
    // only when the dialog is done.
    bi.lParam = reinterpret_cast<LPARAM>(&log);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
    const std::string path = chosen ? pathOf(chosen) : std::string("<cancel>");
    if (display) *display = upper(name);
    ILFree(chosen);
    ILFree(root);
    return path;
  }

  std::string base_;
};

TEST_F(FolderBrowser, OkTakesTheFolderTheCallbackSelected) {
  // The folder is handed over with a trailing backslash and reported without one.
  CallbackLog log{"Pick", base_ + "\\ONE\\"};
  std::string display;
  EXPECT_EQ(browse(log, nullptr, &display), base_ + "\\ONE");
  EXPECT_EQ(display, "ONE");
  EXPECT_EQ(log.messages, (std::vector<std::string>{"init", "sel:" + base_ + "\\ONE"}));
  // With nothing selected below the drives, OK cannot be pressed.
  CallbackLog none;
  EXPECT_EQ(browse(none), "<cancel>");
  EXPECT_EQ(none.messages, std::vector<std::string>{"init"});
}

TEST_F(FolderBrowser, AnswersAreTakenByCaptionAndRefusedOnesPassOn) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // for the caption "Pick"; "" cancels
    const char* setting;               // the settings' folder, or none
    std::string expected;
  };
  // In the file case the path climbs from ONE to BROWSE and on to its parent, then comes back down
  // to BROWSE\\X.TXT. That is an existing file and no folder, so it is refused, and OK takes the
  // callback's selection, ONE. In the case before it, THREE was never created, so the settings'
  // TWO is next in line.
  const std::vector<Case> cases = {
      {"the test's answer", {base_ + "\\TWO"}, nullptr, base_ + "\\TWO"},
      {"a missing folder, then the settings", {base_ + "\\THREE"}, "TWO", base_ + "\\TWO"},
      {"a file, then OK", {base_ + "\\ONE\\..\\..\\BROWSE\\X.TXT"}, nullptr, base_ + "\\ONE"},
      {"a cancel", {""}, nullptr, "<cancel>"},
      {"the settings' cancel", {}, "CANCEL", "<cancel>"},
  };
  // Made for the case that answers with a file; the handle is closed at once because the file just
  // has to exist.
  CloseHandle(CreateFileA((base_ + "\\X.TXT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZunTestAnswerFolderDialog("Other caption", (base_ + "\\TWO").c_str());  // never used: another caption
    for (const std::string& a : c.answers) ZunTestAnswerFolderDialog("Pick", a.empty() ? nullptr : a.c_str());
    // Removes the key of the previous round, so that its Folder or Answer value does not carry
    // over.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\Folders\\Pick");
    if (c.setting) {
      HKEY key = nullptr;
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\Folders\\Pick", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr);
      // A cancel is stored under the value name Answer, a folder as a full path under Folder.
      const std::string value = std::string(c.setting) == "CANCEL" ? "CANCEL" : base_ + "\\" + c.setting;
      RegSetValueExA(key, value == "CANCEL" ? "Answer" : "Folder", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
      RegCloseKey(key);
    }
    // The caption is set by the callback while the browser starts, so answers for "Pick" can match
    // only after that has happened.
    CallbackLog log{"Pick", base_ + "\\ONE"};
    EXPECT_EQ(browse(log), c.expected);
    // Also discards the answer for "Other caption", which no browser here takes and which would
    // pile up from round to round.
    ZunTestClearDialogAnswers();
  }
}

TEST_F(FolderBrowser, TheRootBoundsTheChoiceAndOkMayBeDisabled) {
  // Rooted at a folder: it is the first selection, and a folder outside it
  // is refused, as is a selection the callback asks for outside it.
  ZunTestAnswerFolderDialog(nullptr, "C:\\WINDOWS");
  // The log shows one selection, the root TWO. The callback's request for a folder outside the
  // root leaves no trace in it.
  CallbackLog outside{"", "C:\\WINDOWS"};
  EXPECT_EQ(browse(outside, (base_ + "\\TWO").c_str()), base_ + "\\TWO");
  EXPECT_EQ(outside.messages, (std::vector<std::string>{"init", "sel:" + base_ + "\\TWO"}));

  CallbackLog disabled{"", base_ + "\\ONE"};
  disabled.disableOk = true;
  // TWO would be a valid answer below the drives. The result is still a cancel, since an answer
  // needs the OK button that the callback has disabled.
  ZunTestAnswerFolderDialog(nullptr, (base_ + "\\TWO").c_str());
  EXPECT_EQ(browse(disabled), "<cancel>");
}

TEST(ShellFolders, TheBrowserIsFoundThroughTheShellsModuleName) {
  HMODULE shell = LoadLibraryA("SHELL32.DLL");
  ASSERT_NE(shell, nullptr);
  EXPECT_NE(GetProcAddress(shell, "SHBrowseForFolderA"), nullptr);
  EXPECT_NE(GetProcAddress(shell, "SHGetMalloc"), nullptr);
  FreeLibrary(shell);
}

}  // namespace
