// The download session: settings, Session, and the FTP, Gopher and file
// transfers.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ura1_internal.h"
#include "w32inet/w32inet.h"

using namespace ura1;

namespace {

// The longest time-out whose milliseconds fit in 32 bits.
constexpr DWORD kLongestTimeout = 71582;

// Constructing a std::string from a null pointer is undefined, so null becomes the empty string
// here.
std::string text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// Just one slash goes: "proxy:80/" becomes "proxy:80", while "proxy//" keeps its first slash.
std::string withoutOneTrailingSlash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A body buffer from the run-time heap; a zero-byte body is still a buffer.
LPBYTE newBody(const BYTE* bytes, size_t size) {
  // malloc(0) may return null, which the callers would take for lack of memory, so at least one
  // byte is requested.
  auto* b = static_cast<LPBYTE>(std::malloc(size ? size : 1));
  if (b && size) std::memcpy(b, bytes, size);
  return b;
}

// Owns one WinInet handle and closes it on every way out of a scope. Handles declared in one
// statement are destroyed in reverse, so a file closes before its connection, and the connection
// before the internet session.
struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) InternetCloseHandle(h);
  }
};

// The parts of a URL as the class library's URL parser gives them: the URL
// canonicalised in browser mode, then cracked.
struct ParsedUrl {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  std::string server, object;
  INTERNET_PORT port = 0;
};

bool parseUrl(const std::string& url, ParsedUrl& parsed) {
  // Escaping can turn one byte into three, as a space into "%20", so the buffer allows three per
  // byte and some spare.
  DWORD size = static_cast<DWORD>(url.size() * 3 + 16);
  std::string canonical(size, '\0');
  if (!InternetCanonicalizeUrlA(url.c_str(), canonical.data(), &size, ICU_BROWSER_MODE)) return false;
  // On success size holds the length without the terminator, so this drops the unused rest of the
  // buffer.
  canonical.resize(size);
  // No part can be longer than the whole URL, so each buffer is sized for all of it plus a
  // terminator.
  std::vector<char> host(canonical.size() + 1), path(canonical.size() + 1), extra(canonical.size() + 1);
  URL_COMPONENTSA u{};
  u.dwStructSize = sizeof(u);
  u.lpszHostName = host.data();
  u.dwHostNameLength = static_cast<DWORD>(host.size());
  u.lpszUrlPath = path.data();
  u.dwUrlPathLength = static_cast<DWORD>(path.size());
  u.lpszExtraInfo = extra.data();
  u.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  if (!InternetCrackUrlA(canonical.c_str(), 0, 0, &u)) return false;
  parsed.scheme = u.nScheme;
  parsed.server = host.data();
  // The cracker splits off what starts at "?" or "#"; joining it again keeps the query in the
  // object.
  parsed.object = std::string(path.data()) + extra.data();
  parsed.port = u.nPort;
  return true;
}

// The path of a file URL, cracked without encoding.
bool filePath(const std::string& url, std::string& path) {
  std::vector<char> buffer(url.size() + 1);
  URL_COMPONENTSA u{};
  u.dwStructSize = sizeof(u);
  u.lpszUrlPath = buffer.data();
  u.dwUrlPathLength = static_cast<DWORD>(buffer.size());
  if (!InternetCrackUrlA(url.c_str(), 0, ICU_NO_ENCODE, &u)) return false;
  path = buffer.data();
  return true;
}

}  // namespace

CQWInet::CQWInet(HWND parent) : m_parent(parent) {}

CQWInet::~CQWInet() { FreeBody(); }

void CQWInet::SetParent(HWND parent) { m_parent = parent; }

void CQWInet::SetProxyname(LPCSTR proxyName) {
  if (!proxyName || !*proxyName) {
    m_proxyName.clear();
    // An empty name goes back to the system's configured access; the bypass list is not touched on
    // this path.
    m_accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    return;
  }
  m_proxyName = withoutOneTrailingSlash(proxyName);
  m_accessType = INTERNET_OPEN_TYPE_PROXY;
}

void CQWInet::SetProxyname(LPCSTR proxyName, LPCSTR bypassList) {
  SetProxyname(proxyName);
  // The list is stored only together with a proxy name; without one the earlier list stays.
  if (proxyName && *proxyName) m_bypassList = text(bypassList);
}

void CQWInet::SetProxyname(DWORD mode, LPCSTR proxyName, LPCSTR bypassList) {
  // Mode 2 uses the given proxy, mode 1 connects directly, and any other mode takes the system's
  // configuration. The last two ignore both strings and clear the stored ones.
  if (mode == 2) {
    m_proxyName = withoutOneTrailingSlash(text(proxyName));
    m_bypassList = text(bypassList);
    m_accessType = INTERNET_OPEN_TYPE_PROXY;
    return;
  }
  m_proxyName.clear();
  m_bypassList.clear();
  m_accessType = mode == 1 ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PRECONFIG;
}

// 71582 minutes are 4,294,920,000 ms, just under the 32-bit limit of 4,294,967,295; 71583 would
// exceed it. Longer values are stored as 0.
void CQWInet::SetTimeout(DWORD minutes) { m_timeout = minutes > kLongestTimeout ? 0 : minutes; }

DWORD CQWInet::GetStatusCode() { return m_statusCode; }

DWORD CQWInet::GetLastError() { return m_lastError; }

// The session keeps ownership. The pointer dies when the body is freed, which the next transfer
// does as it starts, so callers must copy what they want to keep.
LPBYTE CQWInet::GetData() { return m_body; }

void CQWInet::InitDataArea() { FreeBody(); }

void CQWInet::FreeBody() {
  std::free(m_body);
  m_body = nullptr;
}

void CQWInet::StartRequest() {
  FreeBody();
  m_statusCode = 0;
  m_lastError = 0;
}

// Callers pass ::GetLastError() as the argument, so the code is captured before freeing the body
// could change it. Since the body is gone afterwards, a failed transfer leaves no partial data.
LONG CQWInet::Fail(DWORD error) {
  FreeBody();
  m_lastError = error;
  return QW_FAILED;
}

bool CQWInet::ParseObject(const std::string& requestUrl, const std::string& server, std::string& object,
                          std::string& parameters) {
  // Only the copies are lowered, for a search that ignores case. Lowering byte by byte keeps the
  // length, so the position found also fits requestUrl, whose own case is kept in the results.
  std::string lowered = requestUrl, name = server;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lowered.find(name);
  if (name.empty() || at == std::string::npos) return false;
  object = requestUrl.substr(at + name.size());
  size_t amp = object.find('&');
  if (amp == std::string::npos) {
    parameters.clear();
  } else {
    parameters = object.substr(amp + 1);
    object.resize(amp);
  }
  return true;
}

std::string CQWInet::ParseFtpFile(const std::string& object) {
  size_t at = object.find_last_of("/\\");
  // "/pub/a.zip" gives "a.zip"; an object that ends in a slash gives an empty name.
  return at == std::string::npos ? object : object.substr(at + 1);
}

// Picks the transfer by the URL's scheme and returns a size of zero or more, or a negative code.
// The early returns for a bad URL leave *body unwritten, so callers must look at the result before
// using it.
LONG CQWInet::Session(LPCSTR url, LPCSTR serverBaseName, DWORD flags, LPCSTR userName, LPCSTR password, LPBYTE* body) {
  bool serverOperation = serverBaseName && *serverBaseName;
  std::string requestUrl = serverOperation ? std::string(serverBaseName) : text(url);
  if (serverOperation && url && *url) requestUrl += std::string("&") + url;
  ParsedUrl parsed;
  if (!parseUrl(requestUrl, parsed)) return QW_BAD_URL;
  LONG result;
  switch (parsed.scheme) {
    case INTERNET_SCHEME_HTTP:
    case INTERNET_SCHEME_HTTPS: {
      std::string object, parameters;
      if (!ParseObject(requestUrl, parsed.server, object, parameters)) return QW_BAD_URL;
      // ParseObject leaves an explicit port at the front of the object, so ":8080/a" is cut to
      // "/a". The port itself travels separately as parsed.port.
      std::string port = ":" + std::to_string(parsed.port);
      size_t at = object.find(port);
      if (at != std::string::npos) object.erase(0, at + port.size());
      // The scheme overrules the caller's QW_SECURE flag in both directions.
      DWORD f = parsed.scheme == INTERNET_SCHEME_HTTPS ? (flags | QW_SECURE) : (flags & ~QW_SECURE);
      result = GetHTTP(parsed.server.c_str(), object.c_str(), parameters.c_str(), static_cast<DWORD>(parameters.size()),
                       parsed.port, f, userName, password);
      break;
    }
    case INTERNET_SCHEME_FTP:
      result = GetFTP(parsed.server.c_str(), parsed.object.c_str(), parsed.port, flags, userName, password);
      break;
    case INTERNET_SCHEME_GOPHER:
      result = GetGOPHER(parsed.server.c_str(), parsed.object.c_str(), parsed.port, flags, userName, password);
      break;
    case INTERNET_SCHEME_FILE: {
      std::string path;
      if (!filePath(requestUrl, path)) return QW_BAD_URL;
      result = GetFILE(path.c_str(), flags);
      break;
    }
    default:
      FreeBody();
      result = QW_BAD_URL;
      break;
  }
  // Only a result of zero or more is a reply length; a negative code must not reach UnwrapReply,
  // which converts it to an unsigned size.
  if (serverOperation && result >= 0) result = UnwrapReply(result);
  // This comes after unwrapping, which may replace the buffer. The caller gets the session's own
  // pointer, not a copy, and null when no body was kept.
  if (body) *body = m_body;
  return result;
}

LONG CQWInet::UnwrapReply(LONG replyLength) {
  Envelope envelope;
  if (!m_body || !readEnvelope(m_body, static_cast<size_t>(replyLength), envelope)) {
    // A reply that cannot hold an envelope, or a transfer that kept no body.
    return Fail(ERROR_INVALID_DATA);
  }
  if (envelope.status != 0) {
    m_lastError = envelope.errorCode;  // the whole reply stays the body
    return QW_FAILED;
  }
  // The payload is copied out before FreeBody releases the reply it lies in. A 30-byte reply with
  // payload length 6 yields its bytes 24 to 29; readEnvelope has already refused a length that
  // runs past the end.
  LPBYTE payload = newBody(m_body + kEnvelopeSize, envelope.payloadLength);
  if (!payload) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  FreeBody();
  m_body = payload;
  return static_cast<LONG>(envelope.payloadLength);
}

// Reads until a successful read returns no bytes, from a WinInet handle or a plain file handle.
// The handle stays the caller's to close.
LONG CQWInet::CollectBody(void* h, DWORD flags, bool internetHandle) {
  bool sizeOnly = (flags & QW_SIZE_ONLY) != 0;
  std::vector<BYTE> collected;
  std::vector<BYTE> chunk(kChunk);
  size_t total = 0;
  try {
    while (true) {
      DWORD got = 0;
      BOOL ok = internetHandle ? InternetReadFile(h, chunk.data(), kChunk, &got)
                               : ReadFile(h, chunk.data(), kChunk, &got, nullptr);
      if (!ok) return Fail(::GetLastError());
      if (got == 0) break;
      total += got;
      if (total > 0x7FFFFFFF) return Fail(ERROR_NOT_ENOUGH_MEMORY);  // the result must stay a size
      // A size-only transfer still reads everything, since the size is found by counting; it just
      // stores nothing.
      if (!sizeOnly) collected.insert(collected.end(), chunk.begin(), chunk.begin() + got);
    }
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  FreeBody();
  // A size-only result above zero leaves no body, so GetData returns null. An empty transfer falls
  // through and gets a zero-length body in either mode.
  if (sizeOnly && total > 0) return static_cast<LONG>(total);
  m_body = newBody(collected.data(), collected.size());
  if (!m_body) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return static_cast<LONG>(total);
}

LONG CQWInet::GetFTP(LPCSTR server, LPCSTR object, WORD port, DWORD flags, LPCSTR userName, LPCSTR password) {
  DWORD sessionFlags = (flags & QW_NO_CACHE) ? kNoCacheFlags : 0;
  DWORD passive = (flags & QW_FTP_PASSIVE) ? INTERNET_FLAG_PASSIVE : 0;
  StartRequest();
  // Declared before the handles, so it is destroyed after them: the end message goes out once they
  // are closed, on failure too.
  CUraSendStatus notifier(m_parent, 1);
  InternetHandle internet, connection, file;
  internet.h =
      InternetOpenA(kAgent, m_accessType, m_proxyName.empty() ? nullptr : m_proxyName.c_str(), nullptr, sessionFlags);
  if (!internet.h) return Fail(::GetLastError());
  connection.h = InternetConnectA(internet.h, server, port, userName, password, INTERNET_SERVICE_FTP, passive, 1);
  if (!connection.h) return Fail(::GetLastError());
  file.h = FtpOpenFileA(connection.h, object, GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 1);
  if (!file.h) return Fail(::GetLastError());
  return CollectBody(file.h, flags, true);
}

LONG CQWInet::GetGOPHER(LPCSTR server, LPCSTR object, WORD port, DWORD flags, LPCSTR userName, LPCSTR password) {
  DWORD sessionFlags = (flags & QW_NO_CACHE) ? kNoCacheFlags : 0;
  StartRequest();
  CUraSendStatus notifier(m_parent, 1);
  InternetHandle internet, connection, find, item;
  internet.h =
      InternetOpenA(kAgent, m_accessType, m_proxyName.empty() ? nullptr : m_proxyName.c_str(), nullptr, sessionFlags);
  if (!internet.h) return Fail(::GetLastError());
  connection.h = InternetConnectA(internet.h, server, port, userName, password, INTERNET_SERVICE_GOPHER, 0, 1);
  if (!connection.h) return Fail(::GetLastError());
  GOPHER_FIND_DATAA found{};
  // The search is needed for its first match, whose locator is what GopherOpenFileA opens.
  find.h = GopherFindFirstFileA(connection.h, object, nullptr, &found, sessionFlags, 1);
  if (!find.h) return Fail(::GetLastError());
  item.h = GopherOpenFileA(connection.h, found.Locator, nullptr, sessionFlags, 1);
  if (!item.h) return Fail(::GetLastError());
  std::string chosen;
  // The content goes to a file the user picks, not to the body, so success returns 0 as well and
  // callers cannot tell it from a cancel.
  if (!askSaveFileName(m_parent, ParseFtpFile(text(object)), chosen)) return 0;  // cancelled: nothing written
  // CREATE_ALWAYS empties an existing file, so this waits until the item is open and the user has
  // chosen.
  HANDLE out = CreateFileA(chosen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  std::vector<BYTE> chunk(kChunk);
  LONG result = 0;
  while (true) {
    DWORD got = 0, written = 0;
    if (!InternetReadFile(item.h, chunk.data(), kChunk, &got)) {
      result = Fail(::GetLastError());
      break;
    }
    if (got == 0) break;
    // A short write can succeed without setting an error; ERROR_WRITE_FAULT then keeps the failure
    // from being recorded as 0.
    if (!WriteFile(out, chunk.data(), got, &written, nullptr) || written != got) {
      result = Fail(::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT);
      break;
    }
  }
  CloseHandle(out);
  return result;
}

LONG CQWInet::GetFILE(LPCSTR path, DWORD flags) {
  StartRequest();
  CUraSendStatus notifier(m_parent, 1);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(::GetLastError());
  LONG result;
  if (flags & QW_SIZE_ONLY) {
    DWORD high = 0;
    // INVALID_FILE_SIZE can also be the true low half of a large size. Only the last error tells
    // them apart, so an old one is cleared first.
    SetLastError(0);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != 0) {
      result = Fail(::GetLastError());
    } else if (high != 0 || low > 0x7FFFFFFF) {
      result = Fail(ERROR_NOT_ENOUGH_MEMORY);  // the size must fit the result
    } else {
      result = static_cast<LONG>(low);
    }
  } else {
    result = CollectBody(file, flags, false);
  }
  // Both branches end here rather than returning, so the file is closed whatever the result; Fail
  // has already saved the error code.
  CloseHandle(file);
  return result;
}
