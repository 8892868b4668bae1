// A second process for the registry tests, on the same ZUN_HOME:
//   write PREFIX COUNT        creates HKCU\PREFIX\K<i> with "n"=i and "s"="value i",
//                             printing each i once its key is in the store
//   set KEY NAME TYPE HEX     sets one value of HKCU\KEY (NAME and HEX in hex)
//   dump KEY                  prints "NAME TYPE DATA" (hex) for each value of HKCU\KEY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "w32base/w32base.h"

namespace {

std::string fromHex(const char* text) {
  std::string out;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
    out += static_cast<char>(std::strtoul(std::string(text + i, 2).c_str(), nullptr, 16));
  }
  return out;
}

std::string toHex(const BYTE* data, DWORD size) {
  std::string out;
  char two[3];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", data[i]);
    out += two;
  }
  return out.empty() ? "-" : out;
}

int writeKeys(const char* prefix, int count) {
  for (int i = 0; i < count; ++i) {
    HKEY key;
    std::string path = std::string(prefix) + "\\K" + std::to_string(i);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
      return 2;
    }
    DWORD n = static_cast<DWORD>(i);
    std::string s = "value " + std::to_string(i);
    LONG r = RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4);
    if (!r) r = RegSetValueExA(key, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()), s.size() + 1);
    RegCloseKey(key);
    if (r) return 3;
    std::printf("%d\n", i);
    std::fflush(stdout);
  }
  return 0;
}

int setValue(const char* path, const char* hexName, const char* type, const char* hexData) {
  HKEY key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, path, &key)) return 2;
  std::string name = fromHex(hexName);
  std::string data = fromHex(hexData);
  LONG r = RegSetValueExA(key, name.c_str(), 0, static_cast<DWORD>(std::strtoul(type, nullptr, 0)),
                          reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return r ? 3 : 0;
}

int dumpValues(const char* path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key)) return 2;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD nameSize = sizeof name, type = 0;
    BYTE data[65536];
    DWORD dataSize = sizeof data;
    LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r) return 3;
    std::printf("%s %u %s\n", toHex(reinterpret_cast<BYTE*>(name), nameSize).c_str(), type,
                toHex(data, dataSize).c_str());
  }
  RegCloseKey(key);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "write")) return writeKeys(argv[2], std::atoi(argv[3]));
  if (argc == 6 && !std::strcmp(argv[1], "set")) return setValue(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 3 && !std::strcmp(argv[1], "dump")) return dumpValues(argv[2]);
  std::fprintf(stderr, "usage: write PREFIX COUNT | set KEY NAME TYPE HEX | dump KEY\n");
  return 1;
}
