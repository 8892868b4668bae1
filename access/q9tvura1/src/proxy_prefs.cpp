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
  // A value longer than the buffer makes the query fail with ERROR_MORE_DATA, so the caller gets
  // an error and its string stays as it was, never a cut value.
  rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return rc;
  if (size > sizeof(buffer)) size = sizeof(buffer);
  value.assign(buffer, size);
  // The size of a stored string normally counts its terminator: "abc" arrives as 4 bytes and is
  // cut to 3 here. Without this the null would end up inside the paths built from the value. Other
  // value types keep all their bytes.
  if (type == REG_SZ) value = value.c_str();
  return ERROR_SUCCESS;
}

// The lines of a text file, without their line ends; false when it cannot
// be opened.
bool readTextLines(const std::string& path, std::vector<std::string>& lines) {
  // Sharing for writing lets the open succeed while another process holds the file open to write
  // it.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string text;
  char chunk[8192];
  DWORD got = 0;
  while (ReadFile(f, chunk, sizeof(chunk), &got, nullptr) && got > 0) text.append(chunk, got);
  CloseHandle(f);
  size_t i = 0;
  // A line end at the very end of the text adds no empty last line: "a\r\nb\n" gives "a" and "b".
  // Empty lines in between are kept.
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

LONG userFolder(const std::string& user, std::string& folder) {
  std::string root;
  if (readValue(HKEY_LOCAL_MACHINE, kNavigatorUsers, "DirRoot", root) == ERROR_SUCCESS) {
    folder = root + "\\" + user;
    return ERROR_SUCCESS;
  }
  std::string version, install;
  // The result is not checked: if this look-up fails, version stays empty and the next look-up
  // decides whether the function succeeds.
  readValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion", version);
  LONG rc = readValue(HKEY_LOCAL_MACHINE, "Software\\Netscape\\Netscape Navigator\\" + version + "\\Main",
                      "Install Directory", install);
  if (rc != ERROR_SUCCESS) return rc;
  // The last component of the install directory is replaced by the Users folder: "C:\Nav\Program"
  // and user "ann" give "C:\Nav\Users\ann".
  size_t slash = install.rfind('\\');
  if (slash != std::string::npos) install.resize(slash);
  folder = install + "\\Users\\" + user;
  return ERROR_SUCCESS;
}

}  // namespace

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
  // No readable file still counts as success, and the fields keep their defaults: empty strings
  // and type 0.
  if (!readTextLines(folder + "\\prefs.js", lines)) return 0;
  for (const std::string& line : lines) TakeLine(line);
  return 0;
}

// Type 1 selects mode 2 of SetProxyname, a named proxy; any other type selects mode 1, a direct
// connection, which also clears the session's proxy name and bypass list. If no current user or
// folder is found, the session is left unchanged.
void applyBrowserProxy(CQWInet& session) {
  CUraProxyPrefs prefs;
  if (prefs.Read() != 0) return;
  std::string proxy = !session.proxyName().empty() ? session.proxyName() : prefs.httpProxy + ":" + prefs.httpProxyPort;
  std::string bypass = !session.bypassList().empty() ? session.bypassList() : prefs.bypassList;
  // The browser's type decides, even over a proxy of the session's own.
  session.SetProxyname(prefs.proxyType == 1 ? 2 : 1, proxy.c_str(), bypass.c_str());
}

}  // namespace ura1
