// The engine's window and process helpers: the message pump that every
// long loop calls so that the caller's windows stay responsive, and the
// small helpers offered to outside programs (a message box in place of
// console output, environment values, a file-open dialog, extension cuts).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "w32base/w32base.h"
#include "w32crt/crt.h"
#include "w32spool/dialogs.h"
#include "w32user/w32user.h"

namespace {

HWND ownerWindow = nullptr;
constexpr size_t kPrintfRoom = 512;
constexpr size_t kFormatRoom = 1025;
constexpr size_t kFilterRoom = 260;
constexpr size_t kFolderRoom = 256;
constexpr size_t kFileRoom = 260;
constexpr size_t kTitleRoom = 128;
constexpr const char* kBrowseTitle = "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8E\x51\x8F\xC6";  // ファイルの参照

}  // namespace

ZUN_EXPORT int ZunWinGetmsg(void) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

ZUN_EXPORT HWND ZunSetHWND(HWND window) {
  ownerWindow = window;
  return window;
}

// The exported printf: the text in a message box owned by ZunSetHWND's
// window, at most 511 characters.
extern "C" ZUN_EXPORT int zun_printf(const char* format, ...) {
  // wvsprintfA writes up to 1,024 characters: it formats into room for
  // them, and the box shows the first 511.
  char text[kFormatRoom] = {};
  va_list values;
  va_start(values, format);
  wvsprintfA(text, format ? format : "", values);
  va_end(values);
  text[kPrintfRoom - 1] = '\0';
  MessageBoxA(ownerWindow, text, "printf", MB_ICONINFORMATION);
  return 0;
}

ZUN_EXPORT char* Wgetenv(const char* name) {
  static char value[32768];
  const DWORD n = name ? GetEnvironmentVariableA(name, value, sizeof value) : 0;
  return n > 0 && n < sizeof value ? value : nullptr;
}

ZUN_EXPORT int ZunBrowseDlg(HWND owner, char* result, const char* filter, const char* title, int flag) {
  // The description and pattern pairs end in "|"; as NULs the list ends
  // with two of them, which the buffer always has room for.
  char filters[kFilterRoom + 2] = {};
  std::snprintf(filters, kFilterRoom, "%s", filter ? filter : "");
  for (char* c = filters; *c; ++c)
    if (*c == '|') *c = '\0';
  char folder[kFolderRoom] = {};
  GetCurrentDirectoryA(kFolderRoom - 1, folder);
  char file[kFileRoom] = {}, fileTitle[kTitleRoom] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrFileTitle = fileTitle;
  ofn.nMaxFileTitle = sizeof fileTitle;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = title && title[0] ? title : kBrowseTitle;
  ofn.Flags = flag == 1 ? 0x804 : 0x1804;
  if (!GetOpenFileNameA(&ofn)) return 1;
  if (result) std::snprintf(result, kFileRoom, "%.259s", file);
  return 0;
}

ZUN_EXPORT char* ZunSuffixCut(char* path) {
  if (!path) return path;
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(path, drive, dir, name, ext);
  std::snprintf(path, std::strlen(path) + 1, "%s%s%s", drive, dir, name);
  return path;
}
