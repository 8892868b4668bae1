// Fuzz target of the joins (UraMakeURL, UraMakePath), the splitting of a
// base URL and the scheme check, whose inputs come from forms and setting
// files. Input: one control byte (bit 0 verbatim mode, bit 1 path rules,
// bit 2 no output buffer), one byte of output size, then the base, a zero
// byte and the relative name. Every call must stay inside the output it is
// given and agree with the same join into a buffer large enough.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "url_template.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkSplit(std::string_view base) {
  const ura::UrlParts parts = ura::splitUrl(base);
  const size_t total = parts.scheme.size() + parts.host.size() + parts.port.size() + parts.rest.size();
  // The parts and the "//" between scheme and authority make up the base.
  check(total == base.size() || total + 2 == base.size());
  check(parts.port.empty() || parts.port.front() == ':');
  check(parts.rest.data() + parts.rest.size() == base.data() + base.size());
}

void checkJoin(const std::string& base, const std::string& relative, int mode, bool pathRules, DWORD size,
               bool withOutput) {
  constexpr char kCanary = '\x5A';
  constexpr size_t kSlack = 16;
  std::vector<char> output(size + kSlack, kCanary);
  DWORD needed = 0;
  const int result = ura::joinNames(base.c_str(), relative.c_str(), withOutput ? output.data() : nullptr, size, &needed,
                                    mode, pathRules);
  for (size_t i = withOutput ? size : 0; i < output.size(); ++i) check(output[i] == kCanary);
  check(result == URA_MAKE_OK || result == URA_MAKE_TOO_SMALL);

  std::vector<char> full(needed + 1, kCanary);
  DWORD fullNeeded = 0;
  check(ura::joinNames(base.c_str(), relative.c_str(), full.data(), needed, &fullNeeded, mode, pathRules) ==
        URA_MAKE_OK);
  check(fullNeeded == needed && std::strlen(full.data()) + 1 == needed && full[needed] == kCanary);
  // Both names empty give 0 without writing into a buffer of size 0.
  if (!withOutput || size == 0) return;
  if (result == URA_MAKE_OK) {
    check(std::strcmp(output.data(), full.data()) == 0);
  } else {
    // Cut at the first item that did not fit: a prefix of the full result.
    check(std::strncmp(output.data(), full.data(), std::strlen(output.data())) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int control = data[0];
  const DWORD outputSize = data[1];
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t zero = rest.find('\0');
  const std::string base = rest.substr(0, zero);
  const std::string relative = zero == std::string::npos ? std::string() : rest.substr(zero + 1);
  const std::string relativeName = relative.substr(0, relative.find('\0'));

  checkSplit(base);
  const INT bit = UraChkProtcol(base.c_str(), 0);
  check(bit == -1 || bit == URA_SCHEME_HTTP || bit == URA_SCHEME_HTTPS || bit == URA_SCHEME_FILE);
  checkJoin(base, relativeName, (control & 1) ? URA_MAKE_VERBATIM : URA_MAKE_EXPAND, (control & 2) != 0, outputSize,
            (control & 4) == 0);
  return 0;
}
