// HKEY_CLASSES_ROOT as the COM library reads and writes it.
#include <vector>

#include "com_internal.h"

namespace zun::com {

// Reads, writes and deletes string values and keys under HKEY_CLASSES_ROOT, opening and closing
// the key within each call so that no handle outlives it. A read asks for the size first and then
// for the data.
bool readClassesValue(const std::string& path, std::string& value) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool found = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
               (type == REG_SZ || type == REG_EXPAND_SZ);
  if (found) {
    // The spare zero byte ends the text even if the stored data lacks a terminator: 5 such bytes
    // are read into 6.
    std::vector<BYTE> data(size + 1, 0);
    found = RegQueryValueExA(key, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    value.assign(reinterpret_cast<const char*>(data.data()));
  }
  RegCloseKey(key);
  return found;
}

bool writeClassesValue(const std::string& path, const char* name, const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG r = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool deleteClassesTree(const std::string& path) {
  HKEY key;
  LONG r = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
  if (r == ERROR_FILE_NOT_FOUND) return true;
  if (r != ERROR_SUCCESS) return false;
  std::vector<std::string> children;
  char name[256];
  // The names are collected before anything is deleted, because deleting shifts the indices: with
  // A, B and C, removing index 0 would make index 1 name C and skip B. The children must go first,
  // as RegDeleteKeyA refuses a key that has subkeys.
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) children.push_back(name);
  RegCloseKey(key);
  for (const std::string& child : children) {
    if (!deleteClassesTree(path + "\\" + child)) return false;
  }
  r = RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

}  // namespace zun::com
