// FTP files and Gopher items. A Gopher locator is the item's type character
// followed by its selector, as in the path of a gopher URL.
#include <cstring>

#include "internet_internal.h"

namespace zun::inet {

namespace {

std::string encodedPath(const std::string& path) {
  return percentEncoded(path, [](unsigned char ch) { return ch <= 0x20 || ch >= 0x7F || std::strchr("%?#\\", ch); });
}

std::string serverUrl(const char* scheme, const Object& connect, INTERNET_PORT defaultPort) {
  INTERNET_PORT port = connect.port ? connect.port : defaultPort;
  return std::string(scheme) + "://" + connect.server + ":" + std::to_string(port) + "/";
}

Transfer::Options baseOptions(const Object& connect, const std::string& url, const char* scheme,
                              INTERNET_PORT defaultPort) {
  Transfer::Options o;
  o.url = url;
  o.proxy = proxyFor(sessionOf(connect).proxy, scheme, connect.server, connect.port ? connect.port : defaultPort);
  if (!connect.user.empty()) {
    o.hasCredentials = true;
    o.user = connect.user;
    o.password = connect.password;
  }
  o.ftpPassive = (connect.flags & INTERNET_FLAG_PASSIVE) != 0;
  o.connectTimeoutMs = connect.timeouts.connect;
  o.receiveTimeoutMs = connect.timeouts.receive;
  return o;
}

bool readAll(Transfer& t, std::string& out) {
  char chunk[16384];
  DWORD got = 0;
  do {
    if (!t.read(chunk, sizeof(chunk), &got)) return false;
    out.append(chunk, got);
  } while (got > 0);
  return true;
}

}  // namespace

}  // namespace zun::inet

using namespace zun::inet;

W32API HINTERNET WINAPI FtpOpenFileA(HINTERNET hConnect, LPCSTR lpszFileName, DWORD dwAccess, DWORD dwFlags,
                                     DWORD_PTR) {
  if (ZunTestCallFails("FtpOpenFileA")) return nullptr;
  auto connect = findObjectOf(hConnect, {Kind::Connect});
  if (!connect) return nullptr;
  if (connect->service != INTERNET_SERVICE_FTP) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  if (!lpszFileName || !*lpszFileName || dwAccess != GENERIC_READ) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = lpszFileName;
  while (!name.empty() && name[0] == '/') name.erase(0, 1);
  std::string url = serverUrl("ftp", *connect, INTERNET_DEFAULT_FTP_PORT) + encodedPath(name);
  Transfer::Options options = baseOptions(*connect, url, "ftp", INTERNET_DEFAULT_FTP_PORT);
  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->start()) return nullptr;
  auto o = std::make_shared<Object>(Kind::FtpFile);
  o->parent = connect;
  o->flags = dwFlags;
  o->object = name;
  o->transfer = std::move(transfer);
  return insertObject(std::move(o));
}

W32API HINTERNET WINAPI GopherFindFirstFileA(HINTERNET hConnect, LPCSTR lpszLocator, LPCSTR,
                                             LPGOPHER_FIND_DATAA lpFindData, DWORD dwFlags, DWORD_PTR) {
  if (ZunTestCallFails("GopherFindFirstFileA")) return nullptr;
  auto connect = findObjectOf(hConnect, {Kind::Connect});
  if (!connect) return nullptr;
  if (connect->service != INTERNET_SERVICE_GOPHER) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  std::string locator = lpszLocator ? lpszLocator : "";
  while (!locator.empty() && locator[0] == '/') locator.erase(0, 1);
  auto o = std::make_shared<Object>(Kind::GopherFind);
  o->parent = connect;
  o->flags = dwFlags;
  if (locator.empty() || locator[0] == '1') {
    // A menu: its items are what the search finds.
    std::string url = serverUrl("gopher", *connect, INTERNET_DEFAULT_GOPHER_PORT) + encodedPath(locator);
    Transfer transfer(baseOptions(*connect, url, "gopher", INTERNET_DEFAULT_GOPHER_PORT));
    std::string reply;
    if (!transfer.start() || !readAll(transfer, reply)) return nullptr;
    o->items = menuItems(reply);
  } else {
    // A single item finds itself.
    std::string selector = locator.substr(1);
    size_t slash = selector.find_last_of('/');
    o->items.push_back(
        itemOf(locator[0], slash == std::string::npos ? selector : selector.substr(slash + 1), selector));
  }
  if (o->items.empty()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return nullptr;
  }
  if (lpFindData) *lpFindData = o->items[0];
  o->nextItem = 1;
  return insertObject(std::move(o));
}

W32API HINTERNET WINAPI GopherOpenFileA(HINTERNET hConnect, LPCSTR lpszLocator, LPCSTR, DWORD dwFlags, DWORD_PTR) {
  if (ZunTestCallFails("GopherOpenFileA")) return nullptr;
  auto connect = findObjectOf(hConnect, {Kind::Connect});
  if (!connect) return nullptr;
  if (connect->service != INTERNET_SERVICE_GOPHER) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  std::string locator = lpszLocator ? lpszLocator : "";
  while (!locator.empty() && locator[0] == '/') locator.erase(0, 1);
  if (locator.empty()) {
    SetLastError(ERROR_GOPHER_INVALID_LOCATOR);
    return nullptr;
  }
  if (locator[0] == '1' || locator[0] == '7') {
    SetLastError(ERROR_GOPHER_NOT_FILE);
    return nullptr;
  }
  std::string url = serverUrl("gopher", *connect, INTERNET_DEFAULT_GOPHER_PORT) + encodedPath(locator);
  auto transfer = std::make_unique<Transfer>(baseOptions(*connect, url, "gopher", INTERNET_DEFAULT_GOPHER_PORT));
  if (!transfer->start()) return nullptr;
  auto o = std::make_shared<Object>(Kind::GopherFile);
  o->parent = connect;
  o->flags = dwFlags;
  o->transfer = std::move(transfer);
  return insertObject(std::move(o));
}
