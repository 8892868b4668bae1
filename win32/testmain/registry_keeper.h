// The registry of a test home is shared by every test of its process: a
// test that changes it puts it back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "w32base/w32base.h"

namespace zun_test {

// Values of HKEY_LOCAL_MACHINE that a test changes: each comes back as it
// was before the test (or goes, when it was not there), and the keys the
// test made go with it, so that a later test of the process reads the
// home's own registry.
class RegistryKeeper {
 public:
  ~RegistryKeeper() { restore(); }
  // Keeps the value name of key as it is now; call before changing it.
  void keep(const std::string& key, const std::string& name) {
    Kept k;
    k.key = key;
    k.name = name;
    k.existing = existingPart(key);
    HKEY open = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &open) == ERROR_SUCCESS) {
      DWORD size = 0;
      k.present = RegQueryValueExA(open, name.c_str(), nullptr, &k.type, nullptr, &size) == ERROR_SUCCESS;
      k.data.resize(size);
      if (k.present && size) RegQueryValueExA(open, name.c_str(), nullptr, &k.type, k.data.data(), &size);
      RegCloseKey(open);
    }
    kept_.push_back(std::move(k));
  }
  void restore() {
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
      HKEY open = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, k->key.c_str(), 0, KEY_ALL_ACCESS, &open) != ERROR_SUCCESS) continue;
      if (k->present)
        RegSetValueExA(open, k->name.c_str(), 0, k->type, k->data.data(), static_cast<DWORD>(k->data.size()));
      else
        RegDeleteValueA(open, k->name.c_str());
      RegCloseKey(open);
      // The keys the test made, deepest first.
      for (std::string made = k->key; made.size() > k->existing.size();) {
        if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, made.c_str()) != ERROR_SUCCESS) break;
        const size_t cut = made.rfind('\\');
        if (cut == std::string::npos) break;
        made.resize(cut);
      }
    }
    kept_.clear();
  }

 private:
  struct Kept {
    std::string key, name;
    std::string existing;  // the longest part of the key's path that exists
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  static std::string existingPart(const std::string& key) {
    for (std::string part = key; !part.empty();) {
      HKEY open = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, part.c_str(), 0, KEY_READ, &open) == ERROR_SUCCESS) {
        RegCloseKey(open);
        return part;
      }
      const size_t cut = part.rfind('\\');
      part = cut == std::string::npos ? std::string() : part.substr(0, cut);
    }
    return "";
  }
  std::vector<Kept> kept_;
};

}  // namespace zun_test
