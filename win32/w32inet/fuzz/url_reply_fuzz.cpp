// Fuzz target: URLs cracked and canonicalised, and Gopher menu replies.
// The input's first byte chooses the flags; the rest is the text.
#include <cstdint>
#include <string>
#include <vector>

#include "internet_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const DWORD flagChoices[] = {
      0,           ICU_NO_ENCODE, ICU_DECODE, ICU_BROWSER_MODE, ICU_DECODE | ICU_NO_ENCODE, ICU_ENCODE_SPACES_ONLY,
      ICU_NO_META, ICU_ESCAPE};
  DWORD flags = flagChoices[data[0] % 8];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string url = text.c_str();  // the calls take terminated text

  std::vector<char> host(64), path(64), extra(64);
  URL_COMPONENTSA u{};
  u.dwStructSize = sizeof(u);
  u.lpszHostName = host.data();
  u.dwHostNameLength = static_cast<DWORD>(host.size());
  u.lpszUrlPath = path.data();
  u.dwUrlPathLength = static_cast<DWORD>(path.size());
  u.lpszExtraInfo = extra.data();
  u.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  u.dwSchemeLength = 1;  // a pointer into the URL
  InternetCrackUrlA(url.c_str(), 0, flags, &u);

  std::vector<char> out(url.size() * 3 + 8);
  DWORD length = static_cast<DWORD>(out.size());
  InternetCanonicalizeUrlA(url.c_str(), out.data(), &length, flags);

  zun::inet::menuItems(text);
  return 0;
}
