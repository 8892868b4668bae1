// Any bytes as the names of PendingFileRenameOperations, carried out at a
// new boot on files of a folder of the home. Every byte picks a letter of a
// small alphabet (no dots, so no name leaves the folder) or ends a name; a
// byte of 0x21 starts a target with "!" (the move may replace it). After
// one boot, a second boot must change nothing: what the first could not
// decode stays as it was, and what it carried out is gone.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"

namespace {

constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kValue[] = "PendingFileRenameOperations";
constexpr char kFolder[] = "C:\\fuzzmoves\\";

// The value's strings: each name under the folder, at most 24 of them.
std::string valueOf(const uint8_t* data, size_t size) {
  static const char alphabet[] = {'a', 'b', 'c', '\\'};
  std::string value, name;
  bool started = false;
  size_t names = 0;
  const auto end = [&] {
    value += started ? std::string(kFolder) + name : std::string();
    value += '\0';
    name.clear();
    started = false;
    ++names;
  };
  for (size_t i = 0; i < size && names < 24; ++i) {
    const uint8_t b = data[i];
    if (b == 0) {
      end();
    } else if (b == 0x21 && !started) {
      value += "!\\??\\";
      started = true;
    } else {
      if (!started) value += "\\??\\";
      started = true;
      if (name.size() < 12) name += alphabet[b % 4];
    }
  }
  if (started) end();
  return value + '\0';
}

// The folder with two files and a folder of two files.
void makeFiles() {
  static const bool homeMade = GetFileAttributesA("C:\\") != INVALID_FILE_ATTRIBUTES;  // the layer makes its home
  if (!homeMade) std::abort();
  const std::string root = zun_fuzz::folder("drive_c/fuzzmoves");
  std::system(("rm -rf '" + root + "'/*").c_str());
  mkdir((root + "/c").c_str(), 0700);
  for (const char* name : {"a", "b", "c/a", "c/b"}) zun_fuzz::replaceFile(root + "/" + name, name, 1);
}

std::string pending() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  std::string data(1 << 16, '\0');
  DWORD size = static_cast<DWORD>(data.size()), type = 0;
  const LONG r = RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::to_string(type) + ":" + data.substr(0, size) : "<none>";
}

void boot() {
  static unsigned count = 0;
  ZunTestSetBootId(("fuzz-boot-" + std::to_string(++count)).c_str());
  GetFileAttributesA(kFolder);  // the first path of a boot carries the operations out
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  makeFiles();
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
    std::abort();
  const std::string value = valueOf(data, size);
  RegSetValueExA(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                 static_cast<DWORD>(value.size()));
  RegCloseKey(key);
  boot();
  const std::string afterOne = pending();
  boot();
  if (pending() != afterOne) std::abort();
  return 0;
}
