// The folder browser behind SHBrowseForFolderA, headless. Its window exists
// (hidden) so that the callback can set its caption and send it
// BFFM_SETSELECTIONA, BFFM_SETSTATUSTEXTA and BFFM_ENABLEOK. After
// BFFM_INITIALIZED and the BFFM_SELCHANGED of the first selection, the answer
// is the test API's folder for the window's caption, else the settings' (the
// key Folders under the dialogs' settings, a sub-key per caption), else the
// OK button on the selection. A folder the browser cannot show (missing, not
// a folder, outside the root) is refused and the next answer taken, as is
// any answer while the callback keeps OK disabled.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "dialog_answers.h"
#include "w32user/w32user.h"

using namespace zun::spool;

namespace {

// "フォルダの参照", the browser's own caption, in code page 932.
constexpr const char* kCaption = "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xcc\x8e\x51\x8f\xc6";
constexpr const char* kWindowClass = "ZunFolderBrowser";

struct Browser {
  BROWSEINFOA* info = nullptr;
  HWND window = nullptr;
  std::string root;       // the root's path; empty: the root shows every drive
  std::string selection;  // the selected folder's path; empty: none
  bool okEnabled = true;
  std::string status;
};

bool leadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Windows paths compared as the file system does: ASCII letters without
// regard to case, double-byte characters as they are.
std::string foldedPath(const std::string& path) {
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    if (leadByte(static_cast<unsigned char>(out[i])))
      ++i;
    else
      out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  }
  return out;
}

bool isExistingFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The full path of an existing folder as the item lists name it; empty when
// there is none.
std::string folderPath(const std::string& given) {
  if (given.empty() || !isExistingFolder(given)) return {};
  LPITEMIDLIST list = ILCreateFromPathA(given.c_str());
  char path[MAX_PATH] = {};
  const bool ok = list && SHGetPathFromIDListA(list, path);
  ILFree(list);
  return ok ? std::string(path) : std::string();
}

bool insideRoot(const Browser& b, const std::string& path) {
  if (b.root.empty()) return true;
  const std::string root = foldedPath(b.root), folder = foldedPath(path);
  if (folder == root) return true;
  const std::string prefix = root.back() == '\\' ? root : root + "\\";
  return folder.compare(0, prefix.size(), prefix) == 0;
}

int callBack(Browser& b, UINT message, LPARAM value) {
  return b.info->lpfn ? b.info->lpfn(b.window, message, value, b.info->lParam) : 0;
}

// Selects a folder the browser can show and tells the callback; false
// (nothing changed) for one it cannot.
bool select(Browser& b, const std::string& given) {
  const std::string path = folderPath(given);
  if (path.empty() || !insideRoot(b, path)) return false;
  b.selection = path;
  LPITEMIDLIST list = ILCreateFromPathA(path.c_str());
  callBack(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list));
  ILFree(list);
  return true;
}

LRESULT CALLBACK browserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!b) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case BFFM_SETSELECTIONA: {
      // wParam TRUE: lParam is a path; FALSE: an item id list.
      char path[MAX_PATH] = {};
      if (wParam && lParam) {
        lstrcpynA(path, reinterpret_cast<LPCSTR>(lParam), MAX_PATH);
      } else if (!wParam && lParam && !SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
        return FALSE;
      }
      return select(*b, path) ? TRUE : FALSE;
    }
    case BFFM_SETSTATUSTEXTA:
      b->status = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return 0;
    case BFFM_ENABLEOK:
      b->okEnabled = lParam != 0;
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool registerBrowserClass() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = browserProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

// The root's path: empty for the desktop and the drives, which show every
// folder; nothing for a list that names no folder the browser can show.
std::optional<std::string> rootPath(LPCITEMIDLIST root) {
  if (!root || root->mkid.cb == 0) return std::string();
  char path[MAX_PATH] = {};
  if (SHGetPathFromIDListA(root, path)) {
    if (folderPath(path).empty()) return std::nullopt;
    return std::string(path);
  }
  LPITEMIDLIST drives = nullptr;
  bool isDrives = false;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)) && ILGetSize(drives) == ILGetSize(root)) {
    const auto* bytes = reinterpret_cast<const BYTE*>(root);
    isDrives = std::equal(bytes, bytes + ILGetSize(root), reinterpret_cast<const BYTE*>(drives));
  }
  ILFree(drives);
  if (!isDrives) return std::nullopt;
  return std::string();
}

// The name the browser shows for a folder: its last element, or "C:" for a
// drive's root.
std::string displayName(const std::string& path) {
  if (path.size() <= 3) return path.substr(0, 2);
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (leadByte(static_cast<unsigned char>(path[i])))
      ++i;
    else if (path[i] == '\\')
      start = i + 1;
  }
  return path.substr(start);
}

std::string captionOf(HWND window) {
  char caption[512] = {};
  GetWindowTextA(window, caption, sizeof caption);
  return caption;
}

struct Choice {
  std::string folder;  // empty: cancelled
  std::string origin;
};

// Takes the answers in turn until one can be taken; each refused one is logged.
Choice chooseFolder(Browser& b, const std::string& caption) {
  auto acceptable = [&](const FileAnswer& a, const char* origin) {
    if (a.path.empty()) return true;
    if (select(b, a.path) && b.okEnabled) return true;
    logDialog("SHBrowseForFolderA", caption, a.path, std::string(origin) + " (refused)");
    return false;
  };
  while (auto a = takeFolderTestAnswer(caption))
    if (acceptable(*a, "test")) return {a->path.empty() ? std::string() : b.selection, "test"};
  if (auto a = folderSettingsAnswer(caption); a && acceptable(*a, "settings"))
    return {a->path.empty() ? std::string() : b.selection, "settings"};
  // The OK button takes the selection; without one, or with OK disabled,
  // the only way out is Cancel.
  if (!b.selection.empty() && b.okEnabled) return {b.selection, "default"};
  return {std::string(), "default"};
}

}  // namespace

W32API LPITEMIDLIST WINAPI ZunBrowseForFolderDialog(LPBROWSEINFOA lpbi) {
  if (!lpbi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Computers and printers are not browsed: there is no network
  // neighbourhood to show.
  if (lpbi->ulFlags & (BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER)) {
    logDialog("SHBrowseForFolderA", lpbi->lpszTitle ? lpbi->lpszTitle : "", "CANCEL", "not supported");
    return nullptr;
  }
  const std::optional<std::string> root = rootPath(lpbi->pidlRoot);
  if (!root || !registerBrowserClass()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Browser b;
  b.info = lpbi;
  b.root = *root;
  b.window = CreateWindowExA(0, kWindowClass, kCaption, WS_POPUP | WS_CAPTION, 0, 0, 320, 400, lpbi->hwndOwner,
                             nullptr, nullptr, nullptr);
  if (!b.window) return nullptr;
  SetWindowLongPtrA(b.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));

  callBack(b, BFFM_INITIALIZED, 0);
  // The browser opens on its root when the callback selected nothing.
  if (b.selection.empty() && !b.root.empty()) select(b, b.root);
  const std::string caption = captionOf(b.window);
  const Choice choice = chooseFolder(b, caption);
  SetWindowLongPtrA(b.window, GWLP_USERDATA, 0);
  DestroyWindow(b.window);

  logDialog("SHBrowseForFolderA", caption, choice.folder.empty() ? "CANCEL" : choice.folder, choice.origin);
  if (choice.folder.empty()) return nullptr;
  LPITEMIDLIST list = ILCreateFromPathA(choice.folder.c_str());
  if (list && lpbi->pszDisplayName) lstrcpynA(lpbi->pszDisplayName, displayName(choice.folder).c_str(), MAX_PATH);
  lpbi->iImage = 0;
  return list;
}
