// The user's temporary folder and the joining of folders and names.
#include <cstring>
#include <string>

#include "q9tvacmn/common.h"
#include "sjis_text.h"
#include "w32base/env.h"
#include "w32base/errors.h"
#include "w32base/files.h"

using q9tvacmn::characterLength;

namespace {

// Every user has a folder of the product on drive C: of the home.
constexpr const char* kUsersFolder = "C:\\Users\\";
constexpr const char* kTempBelowUser = "\\Zun\\Temp\\";

// The user's name as a single folder name, or "default" when the system gives none.
std::string userName() {
  char name[257] = {};
  DWORD size = sizeof name;
  std::string user = GetUserNameA(name, &size) && name[0] ? name : "default";
  // Characters such as a slash or colon become underscores; the replacement is one byte for one,
  // so the string keeps its length.
  PrCmnChgValidFileName(user.data(), "_");
  return user;
}

// Makes every missing folder of a path that ends in a backslash.
bool makeFolders(const std::string& path) {
  // The search starts after "C:\", so the folders made are C:\Users, then C:\Users\default and so
  // on down to Temp.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    std::string folder = path.substr(0, at);
    // A folder that is already there counts as made.
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

}  // namespace

ZUN_EXPORT BOOL PrGetTempPath(DWORD size, char* buffer) {
  if (!buffer) return FALSE;
  std::string path = kUsersFolder + userName() + kTempBelowUser;
  // The size is checked first, so no folder is made for a buffer too small for the path and its
  // terminator.
  if (path.size() + 1 > size || !makeFolders(path)) return FALSE;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return TRUE;
}

ZUN_EXPORT BOOL PrCmnIsLastChar(const char* text, int ch) {
  if (!text || !*text) return FALSE;
  const char* last = text;
  for (const char* p = text; *p; p += characterLength(p)) last = p;
  // A two-byte last character never matches, even when its second byte equals ch.
  return characterLength(last) == 1 && static_cast<unsigned char>(*last) == static_cast<unsigned char>(ch);
}

ZUN_EXPORT int PrCmnMakeFilePath(char* result, const char* folder, const char* name, DWORD size) {
  if (!result || !folder || !name) return -1;
  if (size == 0) size = MAX_PATH;
  std::string path = folder;
  while (PrCmnIsLastChar(path.c_str(), '\\')) path.pop_back();
  while (*name == '\\') ++name;
  // An empty folder gives the bare name without a leading backslash.
  if (!path.empty()) path += '\\';
  path += name;
  if (path.size() + 1 > size) {
    result[0] = '\0';
    return -1;
  }
  std::memcpy(result, path.c_str(), path.size() + 1);
  return 0;
}

ZUN_EXPORT void PrCmnDelDirLastYen(char** text) {
  if (!text || !*text || !PrCmnIsLastChar(*text, '\\')) return;
  (*text)[std::strlen(*text) - 1] = '\0';
}
