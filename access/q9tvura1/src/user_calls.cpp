// The window library's and the common dialogs' calls that the download
// library makes. They are bound at run time: without those libraries the
// progress messages go nowhere, no window is disabled and no Save As dialog
// can be shown (taken as a cancel).
#include <cstring>
#include <mutex>

#include "texts_ja.h"
#include "ura1_internal.h"

namespace ura1 {

namespace {

typedef LRESULT (*SendMessageFn)(HWND, UINT, WPARAM, LPARAM);
typedef HWND (*GetParentFn)(HWND);
typedef BOOL (*EnableWindowFn)(HWND, BOOL);
typedef BOOL (*IsWindowEnabledFn)(HWND);
typedef HWND (*GetDesktopWindowFn)();

// The Save As dialog's record, as the common dialogs define it.
struct SaveFileName {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef BOOL (*GetSaveFileNameFn)(SaveFileName*);

// An entry of a Windows module, or null while that module cannot be loaded.
template <class Fn>
Fn entryOf(const char* module, const char* name) {
  HMODULE m = GetModuleHandleA(module);
  if (!m) m = LoadLibraryA(module);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name))) : nullptr;
}

}  // namespace

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD saved = ::GetLastError();
  auto send = entryOf<SendMessageFn>("user32.dll", "SendMessageA");
  SetLastError(saved);
  return send ? send(window, message, wParam, lParam) : 0;
}

HWND desktopWindow() {
  auto desktop = entryOf<GetDesktopWindowFn>("user32.dll", "GetDesktopWindow");
  return desktop ? desktop() : nullptr;
}

DisabledTopWindow::DisabledTopWindow(HWND window) {
  auto getParent = entryOf<GetParentFn>("user32.dll", "GetParent");
  auto enable = entryOf<EnableWindowFn>("user32.dll", "EnableWindow");
  if (!window || !getParent || !enable) return;
  HWND top = window;
  for (HWND up = getParent(top); up; up = getParent(up)) top = up;
  if (top == desktopWindow()) return;
  enable(top, FALSE);
  top_ = top;
}

DisabledTopWindow::~DisabledTopWindow() {
  if (!top_) return;
  if (auto enable = entryOf<EnableWindowFn>("user32.dll", "EnableWindow")) enable(top_, TRUE);
}

bool askSaveFileName(HWND owner, const std::string& proposed, std::string& chosen) {
  auto ask = entryOf<GetSaveFileNameFn>("comdlg32.dll", "GetSaveFileNameA");
  if (!ask) return false;
  // The class library's filter form: "|" separates the pairs and ends them.
  std::string filter = kDownloadTexts[0].text;
  for (size_t i = 0; i < filter.size(); ++i) {
    auto c = static_cast<unsigned char>(filter[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;  // a trail byte may look like "|"
    } else if (c == '|') {
      filter[i] = '\0';
    }
  }
  char file[MAX_PATH] = {};
  std::strncpy(file, proposed.c_str(), sizeof(file) - 1);
  SaveFileName ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.Flags = 0x806;  // overwrite prompt, hide read-only, path must exist
  if (!ask(&ofn)) return false;
  chosen = file;
  return true;
}

}  // namespace ura1
