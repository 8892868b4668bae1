// The lines of the browser's preference file that name its proxy.
#include <cstdlib>
#include <cstring>

#include "ura1_internal.h"

namespace ura1 {

namespace {

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The value that follows key on a preference line: the text after its
// opening quote, when it has one, up to the closing quote, or up to the
// first ")" when no quote closes it.
std::string valueAfter(const std::string& line, size_t keyEnd) {
  std::string v = trimmed(line.substr(keyEnd));
  size_t quote = v.find('"');
  if (quote != std::string::npos) v.erase(0, quote + 1);
  size_t end = quote != std::string::npos ? v.find('"') : std::string::npos;
  if (end == std::string::npos) end = v.find(')');
  if (end != std::string::npos) v.resize(end);
  return v;
}

}  // namespace

std::string convertBypassList(const std::string& value) {
  std::string out;
  size_t i = 0;
  while (i <= value.size()) {
    size_t j = value.find(',', i);
    if (j == std::string::npos) j = value.size();
    // An empty item would become "**" and send every host direct.
    if (j > i) out += (out.empty() ? "*" : ",*") + value.substr(i, j - i) + "*";
    i = j + 1;
  }
  return out;
}

void CUraProxyPrefs::TakeLine(const std::string& line) {
  static const char* const kKeys[] = {"\"network.proxy.http\",", "\"network.proxy.http_port\",",
                                      "\"network.proxy.no_proxies_on\",", "\"network.proxy.type\","};
  for (int k = 0; k < 4; ++k) {
    size_t at = line.find(kKeys[k]);
    if (at == std::string::npos) continue;
    std::string v = valueAfter(line, at + std::strlen(kKeys[k]));
    switch (k) {
      case 0:
        httpProxy = v;
        break;
      case 1:
        httpProxyPort = v;
        break;
      case 2:
        bypassList = convertBypassList(v);
        break;
      default:
        proxyType = std::atoi(v.c_str());
        break;
    }
  }
}

}  // namespace ura1
