// Which proxy a request goes through: the session's access type and lists,
// or for the preconfigured type the user's internet settings in the
// registry. libcurl's proxy environment variables never apply.
#include <cctype>
#include <cstring>

#include "internet_internal.h"

namespace zun::inet {

namespace {

const char kSettingsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string readString(HKEY key, const char* name) {
  char buffer[2048];
  DWORD type = 0, size = sizeof(buffer) - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  buffer[size] = 0;
  return buffer;
}

// The preconfigured setting: a proxy only when ProxyEnable is 1.
ProxySetting preconfigured() {
  ProxySetting s;
  s.accessType = INTERNET_OPEN_TYPE_DIRECT;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
  DWORD enable = 0, type = 0, size = sizeof(enable);
  if (RegQueryValueExA(key, "ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&enable), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && enable == 1) {
    s.accessType = INTERNET_OPEN_TYPE_PROXY;
    s.proxy = readString(key, "ProxyServer");
    s.bypass = readString(key, "ProxyOverride");
  }
  RegCloseKey(key);
  return s;
}

std::vector<std::string> splitList(const std::string& text, const char* separators) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of(separators, i);
    if (j == std::string::npos) j = text.size();
    if (j > i) items.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return items;
}

// The entry of a proxy list for scheme: "scheme=host:port" entries pick by
// scheme; a plain "host:port" serves every scheme.
std::string proxyEntryFor(const std::string& list, const std::string& scheme) {
  std::string plain;
  for (const std::string& item : splitList(list, "; ")) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      if (plain.empty()) plain = item;
    } else if (strcasecmp(item.substr(0, eq).c_str(), scheme.c_str()) == 0) {
      return item.substr(eq + 1);
    }
  }
  return plain;
}

bool bypassed(const std::string& list, const std::string& host, int port) {
  std::string hostPort = host + ":" + std::to_string(port);
  // Items are separated by ";" or ","; a blank belongs to its pattern.
  for (const std::string& pattern : splitList(list, ";,")) {
    if (strcasecmp(pattern.c_str(), "<local>") == 0) {
      if (host.find('.') == std::string::npos) return true;
      continue;
    }
    if (wildcardMatch(pattern, host) || wildcardMatch(pattern, hostPort)) return true;
  }
  return false;
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                                        std::tolower(static_cast<unsigned char>(text[t])))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string proxyFor(const ProxySetting& given, const std::string& scheme, const std::string& host, int port) {
  ProxySetting s = given.accessType == INTERNET_OPEN_TYPE_PRECONFIG ? preconfigured() : given;
  if (s.accessType != INTERNET_OPEN_TYPE_PROXY || s.proxy.empty()) return {};
  if (bypassed(s.bypass, host, port)) return {};
  std::string entry = proxyEntryFor(s.proxy, scheme);
  if (entry.empty()) return {};
  if (entry.find("://") == std::string::npos) entry = "http://" + entry;
  return entry;
}

}  // namespace zun::inet
