// The browser's proxy preferences: the current user from the registry, the
// user's folder, and the proxy lines of its prefs.js.
#include <cstdlib>
#include <cstring>

#include "ura1_internal.h"

namespace ura1 {

namespace {

const char kNavigatorUsers[] = "SOFTWARE\\Netscape\\Netscape Navigator\\Users";

// A registry value read into 512 bytes; a string up to its terminator.
LONG readValue(HKEY root, const std::string& key, const char* name, std::string& value) {
  HKEY h = nullptr;
  LONG rc = RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &h);
  if (rc != ERROR_SUCCESS) return rc;
  char buffer[512];
  DWORD type = 0, size = sizeof(buffer);
  rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return rc;
  if (size > sizeof(buffer)) size = sizeof(buffer);
  value.assign(buffer, size);
  if (type == REG_SZ) value = value.c_str();
  return ERROR_SUCCESS;
}

// The lines of a text file, without their line ends; false when it cannot
// be opened.
bool readTextLines(const std::string& path, std::vector<std::string>& lines) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string text;
  char chunk[8192];
  DWORD got = 0;
  while (ReadFile(f, chunk, sizeof(chunk), &got, nullptr) && got > 0) text.append(chunk, got);
  CloseHandle(f);
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    i = j + 1;
  }
  return true;
}

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The value that follows key on a preference line.
std::string valueAfter(const std::string& line, size_t keyEnd) {
  std::string v = trimmed(line.substr(keyEnd));
  size_t quote = v.find('"');
  if (quote != std::string::npos) {
    v.erase(0, quote + 1);
    size_t close = v.find('"');
    if (close != std::string::npos) v.resize(close);
    return v;
  }
  size_t paren = v.find(')');
  if (paren != std::string::npos) v.resize(paren);
  return v;
}

LONG userFolder(const std::string& user, std::string& folder) {
  std::string root;
  if (readValue(HKEY_LOCAL_MACHINE, kNavigatorUsers, "DirRoot", root) == ERROR_SUCCESS) {
    folder = root + "\\" + user;
    return ERROR_SUCCESS;
  }
  std::string version, install;
  readValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion", version);
  LONG rc = readValue(HKEY_LOCAL_MACHINE, "Software\\Netscape\\Netscape Navigator\\" + version + "\\Main",
                      "Install Directory", install);
  if (rc != ERROR_SUCCESS) return rc;
  size_t slash = install.rfind('\\');
  if (slash != std::string::npos) install.resize(slash);
  folder = install + "\\Users\\" + user;
  return ERROR_SUCCESS;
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

LONG CUraProxyPrefs::Read() {
  std::string user;
  LONG rc = readValue(HKEY_LOCAL_MACHINE, kNavigatorUsers, "CurrentUser", user);
  if (rc != ERROR_SUCCESS) {
    rc = readValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Communicator\\Users", "CurrentUser", user);
  }
  if (rc != ERROR_SUCCESS) {
    rc = readValue(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\biff", "CurrentUser", user);
  }
  if (rc != ERROR_SUCCESS) return rc;
  std::string folder;
  rc = userFolder(user, folder);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> lines;
  if (!readTextLines(folder + "\\prefs.js", lines)) return 0;
  for (const std::string& line : lines) TakeLine(line);
  return 0;
}

void applyBrowserProxy(CQWInet& session) {
  CUraProxyPrefs prefs;
  if (prefs.Read() != 0) return;
  std::string proxy = !session.proxyName().empty() ? session.proxyName() : prefs.httpProxy + ":" + prefs.httpProxyPort;
  std::string bypass = !session.bypassList().empty() ? session.bypassList() : prefs.bypassList;
  // The browser's type decides, even over a proxy of the session's own.
  session.SetProxyname(prefs.proxyType == 1 ? 2 : 1, proxy.c_str(), bypass.c_str());
}

}  // namespace ura1
