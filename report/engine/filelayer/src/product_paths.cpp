// The product's install folder from the registry and path joining.
#include <cstring>

#include "filelayer/file_layer.h"
#include "w32base/errors.h"
#include "w32base/registry.h"
#include "w32base/text.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Orvane\\ZUN2000";

// True when the last character of text is a backslash, a two-byte
// character's second byte not counting.
bool endsWithBackslash(const char* text) {
  bool last = false;
  for (const char* p = text; *p;) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
      last = false;
      p += 2;
    } else {
      last = *p == '\\';
      ++p;
    }
  }
  return last;
}

}  // namespace

void GetProductDirectory(char* buffer, DWORD size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0;
  DWORD length = size;
  LONG status = RegQueryValueExA(key, "InstallPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    buffer[0] = '\0';
    return;
  }
  buffer[length < size ? length : size - 1] = '\0';
}

void ConnectPath(const char* folder, const char* name, char* destination, DWORD size) {
  size_t folderLength = std::strlen(folder);
  size_t nameLength = std::strlen(name);
  if (folderLength + nameLength + 1 >= size) return;
  bool separator = folderLength > 0 && !endsWithBackslash(folder);
  std::memmove(destination, folder, folderLength);
  size_t at = folderLength;
  if (separator) destination[at++] = '\\';
  std::memcpy(destination + at, name, nameLength);
  destination[at + nameLength] = '\0';
}
