// FTP files and Gopher items. A Gopher locator is the item's type character
// followed by its selector, as in the path of a gopher URL.
#include <cstring>

#include "internet_internal.h"

namespace zun::inet {

namespace {

// Only bytes that would break or change the URL are escaped: controls and space, DEL and up, and
// the characters that would start an escape, a query or a fragment. A slash passes, so directories
// stay separate. The path "a b#1" becomes "a%20b%231", and a percent sign in a name becomes "%25"
// instead of being taken for an escape.
std::string encodedPath(const std::string& path) {
  return percentEncoded(path, [](unsigned char ch) { return ch <= 0x20 || ch >= 0x7F || std::strchr("%?#\\", ch); });
}

// A file name or locator as the server's path: without its leading slashes.
std::string serverPath(LPCSTR name) {
  // A null name counts as the empty one, so callers test only for empty.
  std::string path = name ? name : "";
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  // "//pub/a" comes out as "pub/a"; startedTransfer puts exactly one slash back between port and
  // path.
  return path;
}

// The transfer of the path on the connection's server, once it started;
// null with the last error when it failed first.
std::unique_ptr<Transfer> startedTransfer(const Object& connect, const char* scheme, INTERNET_PORT defaultPort,
                                          const std::string& path) {
  // Port 0 on the connection means that the caller chose none, so the protocol's default applies.
  const INTERNET_PORT port = connect.port ? connect.port : defaultPort;
  Transfer::Options o;
  o.url = std::string(scheme) + "://" + connect.server + ":" + std::to_string(port) + "/" + encodedPath(path);
  // Proxy settings live on the session at the root of the parent chain, not on the connection.
  o.proxy = proxyFor(sessionOf(connect).proxy, scheme, connect.server, port);
  // Without a user name no credentials are passed on, even if a password is set.
  if (!connect.user.empty()) {
    o.hasCredentials = true;
    o.user = connect.user;
    o.password = connect.password;
  }
  // Passive mode is taken from the flags the connection was opened with, not from those of the
  // file call.
  o.ftpPassive = (connect.flags & INTERNET_FLAG_PASSIVE) != 0;
  o.connectTimeoutMs = connect.timeouts.connect;
  o.receiveTimeoutMs = connect.timeouts.receive;
  auto transfer = std::make_unique<Transfer>(o);
  // Returning here destroys the failed transfer, so a caller that gets a pointer can start reading
  // at once.
  if (!transfer->start()) return nullptr;
  return transfer;
}

// Appends chunks until a read succeeds with zero bytes, which marks the end of the reply. On a
// failed read it returns false and out keeps what had arrived, so callers must look at the result
// before they use the text.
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

// Opens a file for reading only; any access other than GENERIC_READ is refused before the network
// is touched. The transfer is started first and the object made afterwards, so a failed start
// leaves no handle in the table.
W32API HINTERNET WINAPI FtpOpenFileA(HINTERNET hConnect, LPCSTR lpszFileName, DWORD dwAccess, DWORD dwFlags,
                                     DWORD_PTR) {
  if (ZunTestCallFails("FtpOpenFileA")) return nullptr;
  auto connect = connectionTo(hConnect, INTERNET_SERVICE_FTP);
  if (!connect) return nullptr;
  if (!lpszFileName || !*lpszFileName || dwAccess != GENERIC_READ) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string name = serverPath(lpszFileName);
  auto transfer = startedTransfer(*connect, "ftp", INTERNET_DEFAULT_FTP_PORT, name);
  if (!transfer) return nullptr;
  auto o = std::make_shared<Object>(Kind::FtpFile);
  // The parent link keeps the connection object alive and lets closeObject find this file when the
  // connection is closed.
  o->parent = connect;
  o->flags = dwFlags;
  o->object = name;
  o->transfer = std::move(transfer);
  return insertObject(std::move(o));
}

// Finds either the items of a menu, which takes a transfer, or one item built from the locator
// alone, without asking the server. The first item goes to the caller and all of them stay on the
// returned object.
W32API HINTERNET WINAPI GopherFindFirstFileA(HINTERNET hConnect, LPCSTR lpszLocator, LPCSTR,
                                             LPGOPHER_FIND_DATAA lpFindData, DWORD dwFlags, DWORD_PTR) {
  if (ZunTestCallFails("GopherFindFirstFileA")) return nullptr;
  auto connect = connectionTo(hConnect, INTERNET_SERVICE_GOPHER);
  if (!connect) return nullptr;
  const std::string locator = serverPath(lpszLocator);
  auto o = std::make_shared<Object>(Kind::GopherFind);
  o->parent = connect;
  o->flags = dwFlags;
  // An empty locator asks for the server's root menu; type 1 is a menu by the Gopher protocol.
  if (locator.empty() || locator[0] == '1') {
    // A menu: its items are what the search finds.
    auto transfer = startedTransfer(*connect, "gopher", INTERNET_DEFAULT_GOPHER_PORT, locator);
    std::string reply;
    // The menu is parsed only once the whole reply is in. The test for null must come first, as
    // readAll takes a reference.
    if (!transfer || !readAll(*transfer, reply)) return nullptr;
    o->items = menuItems(reply);
  } else {
    // A single item finds itself.
    std::string selector = locator.substr(1);
    // The part after the last slash serves as display name: "0/docs/readme.txt" gives type '0',
    // selector "/docs/readme.txt" and the name "readme.txt".
    size_t slash = selector.find_last_of('/');
    o->items.push_back(
        itemOf(locator[0], slash == std::string::npos ? selector : selector.substr(slash + 1), selector));
  }
  // Only a menu can get here without items, since the other branch always adds one. The check also
  // guards the access to items[0] below.
  if (o->items.empty()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return nullptr;
  }
  if (lpFindData) *lpFindData = o->items[0];
  // Item 0 has just been handed out, so the search goes on at index 1.
  o->nextItem = 1;
  return insertObject(std::move(o));
}

// Opens an item's content. Menus (type 1) and searches (type 7) are refused by their type
// character before a transfer starts, and so is an empty locator, which has no type character to
// look at.
W32API HINTERNET WINAPI GopherOpenFileA(HINTERNET hConnect, LPCSTR lpszLocator, LPCSTR, DWORD dwFlags, DWORD_PTR) {
  if (ZunTestCallFails("GopherOpenFileA")) return nullptr;
  auto connect = connectionTo(hConnect, INTERNET_SERVICE_GOPHER);
  if (!connect) return nullptr;
  const std::string locator = serverPath(lpszLocator);
  if (locator.empty()) {
    SetLastError(ERROR_GOPHER_INVALID_LOCATOR);
    return nullptr;
  }
  if (locator[0] == '1' || locator[0] == '7') {
    SetLastError(ERROR_GOPHER_NOT_FILE);
    return nullptr;
  }
  auto transfer = startedTransfer(*connect, "gopher", INTERNET_DEFAULT_GOPHER_PORT, locator);
  if (!transfer) return nullptr;
  auto o = std::make_shared<Object>(Kind::GopherFile);
  o->parent = connect;
  o->flags = dwFlags;
  o->transfer = std::move(transfer);
  return insertObject(std::move(o));
}
