// The product's install folder from the registry and path joining.
#include <algorithm>
#include <cstring>

#include "filelayer/file_layer.h"
#include "q9tvacmn/common.h"
#include "w32base/errors.h"
#include "w32base/registry.h"

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Orvane\\ZUN2000";

}  // namespace

// The default is used when the key or value is missing, the type is not a string, or the value
// does not fit. A stored value that is too long is therefore not cut: 21 bytes into a buffer of 8
// give the default.
void GetRegString(const char* valueName, char* destination, DWORD size, const char* fallback) {
  if (!destination || size == 0) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD length = size;
    LONG status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(destination), &length);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      // Registry strings may be stored without their NUL, so one is written here; if the value
      // filled the buffer, its last byte makes way.
      destination[length < size ? length : size - 1] = '\0';
      return;
    }
  }
  // The default is cut to the destination's size rather than written past it.
  size_t length = std::min<size_t>(std::strlen(fallback ? fallback : ""), size - 1);
  std::memcpy(destination, fallback ? fallback : "", length);
  destination[length] = '\0';
}

void GetProductDirectory(char* buffer, DWORD size) { GetRegString("InstallPath", buffer, size, ""); }

void ConnectPath(const char* folder, const char* name, char* destination, DWORD size) {
  size_t folderLength = std::strlen(folder);
  size_t nameLength = std::strlen(name);
  // Both parts, a separator and the NUL must fit, else the destination stays as it was: 6 + 10 + 1
  // = 17 passes with size 18 but not with 17.
  if (folderLength + nameLength + 1 >= size) return;
  bool separator = folderLength > 0 && !PrCmnIsLastChar(folder, '\\');
  // memmove, because folder and destination may be the same buffer.
  std::memmove(destination, folder, folderLength);
  size_t at = folderLength;
  if (separator) destination[at++] = '\\';
  std::memcpy(destination + at, name, nameLength);
  destination[at + nameLength] = '\0';
}
