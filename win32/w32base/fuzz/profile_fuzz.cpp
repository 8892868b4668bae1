// Any bytes as a private profile file: every section, key and value read
// back, then a section added and removed again through the line rewriter.
// The rewritten file must read back the same sections, keys and values.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32base/w32base.h"

namespace {

constexpr char kFile[] = "fuzz.ini";
constexpr char kProbe[] = "Zun Fuzz Probe";

// The strings of a double-zero list.
std::vector<std::string> listOf(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> out;
  for (DWORD at = 0; at < length;) {
    const std::string s(&buffer[at]);
    out.push_back(s);
    at += static_cast<DWORD>(s.size()) + 1;
  }
  return out;
}

std::vector<std::string> names(const char* section) {
  std::vector<char> buffer(1 << 16);
  const DWORD n =
      GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()), kFile);
  return listOf(buffer, n);
}

// One line a section, a key with its value, and a section's entries.
std::string snapshot() {
  std::string out;
  std::vector<char> buffer(1 << 16);
  for (const std::string& section : names(nullptr)) {
    out += "[" + section + "]\n";
    for (const std::string& key : names(section.c_str())) {
      const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buffer.data(),
                                               static_cast<DWORD>(buffer.size()), kFile);
      out += key + "=" + std::string(buffer.data(), n) + "\n";
    }
    const DWORD n = GetPrivateProfileSectionA(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), kFile);
    for (const std::string& entry : listOf(buffer, n)) out += "  " + entry + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zun_fuzz::replaceFile(zun_fuzz::folder("drive_c/windows") + "/" + kFile, data, size);
  const std::string before = snapshot();
  // Sections compare without case: a file that has the probe's is left alone.
  std::string folded = before;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded.find("[zun fuzz probe]") != std::string::npos) return 0;
  if (!WritePrivateProfileStringA(kProbe, "key", "value", kFile)) std::abort();
  if (!WritePrivateProfileStringA(kProbe, nullptr, nullptr, kFile)) std::abort();
  if (snapshot() != before) std::abort();
  return 0;
}
