// Any bytes as the registry file of one root: every key and value read back
// through the registry calls, then a change written back and the written
// file read again. Both readings must give the same keys and values, and a
// second write-back the same text, since nothing the store read is lost.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32base/w32base.h"

namespace {

// One line a key and one a value, in enumeration order.
void walk(HKEY key, const std::string& path, int depth, std::string& out) {
  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  out += "[" + path + "]\n";
  std::vector<char> name(maxName + 1);
  std::vector<BYTE> data(maxData + 1);
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, size = static_cast<DWORD>(data.size());
    if (RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      out += "?value\n";
      continue;
    }
    out += std::string(name.data(), nameLength) + "=" + std::to_string(type) + ":" +
           std::string(reinterpret_cast<const char*>(data.data()), size) + "\n";
  }
  if (depth > 32) return;
  std::vector<char> sub(maxSubkey + 1);
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD length = static_cast<DWORD>(sub.size());
    if (RegEnumKeyExA(key, i, sub.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      out += "?key\n";
      continue;
    }
    const std::string subName(sub.data(), length);
    HKEY child = nullptr;
    if (RegOpenKeyExA(key, subName.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) {
      out += "?open " + subName + "\n";
      continue;
    }
    walk(child, path + "\\" + subName, depth + 1, out);
    RegCloseKey(child);
  }
}

std::string tree() {
  std::string out;
  walk(HKEY_CURRENT_CONFIG, "", 0, out);
  return out;
}

// A key made and deleted again: two write-backs that leave the tree as read.
void writeBack() {
  HKEY probe = nullptr;
  if (RegCreateKeyA(HKEY_CURRENT_CONFIG, "ZunFuzzProbe", &probe) != ERROR_SUCCESS) std::abort();
  RegCloseKey(probe);
  if (RegDeleteKeyA(HKEY_CURRENT_CONFIG, "ZunFuzzProbe") != ERROR_SUCCESS) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = zun_fuzz::folder("registry") + "/HKEY_CURRENT_CONFIG.reg";
  zun_fuzz::replaceFile(file, data, size);
  const std::string read = tree();
  writeBack();
  const std::string written = zun_fuzz::readFile(file);
  zun_fuzz::replaceFile(file, written.data(), written.size());  // read again from the file
  if (tree() != read) std::abort();
  writeBack();
  if (zun_fuzz::readFile(file) != written) std::abort();
  return 0;
}
