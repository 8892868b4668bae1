// HTTP and HTTPS requests, and URLs opened in one call.
#include <cctype>
#include <cstring>

#include "internet_internal.h"

namespace zun::inet {

namespace {

std::string text(LPCSTR s) { return s ? std::string(s) : std::string(); }

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  // A text of blanks only has no first character to start from and gives the empty string.
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Without a colon, find gives npos and the whole line counts as the name; addHeader therefore
// tests for the colon itself.
std::string headerName(const std::string& header) { return trimmed(header.substr(0, header.find(':'))); }

// Splits at the first colon only, so "Host: a:80" yields "a:80".
std::string headerValue(const std::string& header) {
  size_t colon = header.find(':');
  return colon == std::string::npos ? std::string() : trimmed(header.substr(colon + 1));
}

// Bytes that cannot stand in a request line travel %-encoded.
std::string encodedObject(const std::string& object) {
  // The object is appended right after the port in the URL, so a leading slash is supplied when it
  // has none: "index.html" becomes "/index.html".
  const std::string slash = object.empty() || object[0] != '/' ? "/" : "";
  return slash + percentEncoded(object, [](unsigned char ch) { return unsafeUrlByte(ch, false); });
}

std::string hostForUrl(const std::string& host) {
  // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" becomes
  // "[::1]". A host already in brackets is left alone.
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// Splits a header block into lines. A length of 0 or 0xFFFFFFFF means that the text is terminated;
// with any other length the pointer must not be null, which the callers check.
std::vector<std::string> headerLines(LPCSTR headers, DWORD length) {
  std::string all = length == 0xFFFFFFFFu || length == 0 ? text(headers) : std::string(headers, length);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < all.size()) {
    size_t j = all.find_first_of("\r\n", i);
    if (j == std::string::npos) j = all.size();
    // CR and LF each end a line, so the empty piece between them in "A: 1\r\nB: 2" is dropped
    // here, as are blank lines.
    if (j > i) lines.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  return lines;
}

// Compares names without regard to case and returns the index of the first match, or -1.
int findHeader(const std::vector<std::string>& headers, const std::string& name) {
  for (size_t i = 0; i < headers.size(); ++i) {
    if (strcasecmp(headerName(headers[i]).c_str(), name.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Adds one "name: value" line as the modifiers ask. The replace flag is tested first and outranks
// the others; with none of the tested flags the line is appended even if the name is there
// already. A line without a colon or name is refused and the list stays as it was.
bool addHeader(std::vector<std::string>& headers, const std::string& line, DWORD modifiers) {
  if (line.find(':') == std::string::npos || headerName(line).empty()) {
    SetLastError(ERROR_HTTP_INVALID_HEADER);
    return false;
  }
  std::string name = headerName(line), value = headerValue(line);
  int at = findHeader(headers, name);
  if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
    if (at >= 0) headers.erase(headers.begin() + at);
    // Replacing with an empty value removes the header: "Accept:" deletes Accept, while "Accept:
    // a" puts the new one at the end, whether or not it existed.
    if (!value.empty()) headers.push_back(name + ": " + value);
    return true;
  }
  if (at >= 0 && (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW)) {
    SetLastError(ERROR_HTTP_HEADER_ALREADY_EXISTS);
    return false;
  }
  if (at >= 0 && (modifiers & HTTP_ADDREQ_FLAG_COALESCE)) {
    // "Accept: a" joined with "Accept: b" becomes "Accept: a, b" in place.
    headers[at] += ", " + value;
    return true;
  }
  headers.push_back(name + ": " + value);
  return true;
}

// Collects what a transfer needs from the request object, so its verb, version, headers,
// credentials, timeouts and parent must be set before the call. The scheme, host and port are used
// only to choose the proxy; the URL is taken as given.
Transfer::Options httpOptions(const Object& request, const std::string& url, const std::string& scheme,
                              const std::string& host, INTERNET_PORT port) {
  Transfer::Options o;
  o.url = url;
  o.verb = request.verb;
  o.http10 = request.version == "HTTP/1.0";
  o.headers = request.headers;
  // Either a user name or a password alone is enough to send credentials here.
  if (!request.user.empty() || !request.password.empty()) {
    o.hasCredentials = true;
    o.user = request.user;
    o.password = request.password;
  }
  o.proxy = proxyFor(sessionOf(request).proxy, scheme, host, port);
  DWORD ignore =
      SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  o.ignoreCertErrors = (request.securityFlags & ignore) != 0;
  o.connectTimeoutMs = request.timeouts.connect;
  // The transfer has a single receive timeout, so the longer of the two settings is used: 30000
  // and 60000 give 60000.
  o.receiveTimeoutMs =
      request.timeouts.receive > request.timeouts.dataReceive ? request.timeouts.receive : request.timeouts.dataReceive;
  return o;
}

// Builds the URL and also hands back the scheme and port it settled on, which the caller needs for
// the proxy choice. Port 0 becomes the default for HTTPS or HTTP, depending on the secure flag.
std::string requestUrl(const Object& request, const Object& connect, std::string& scheme, INTERNET_PORT& port) {
  bool secure = (request.flags & INTERNET_FLAG_SECURE) != 0;
  scheme = secure ? "https" : "http";
  port = connect.port ? connect.port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  return scheme + "://" + hostForUrl(connect.server) + ":" + std::to_string(port) + encodedObject(request.object);
}

// A reply header's value, the status code or the header block.
bool replyInfo(const Transfer& t, DWORD level, std::string& value) {
  switch (level) {
    case HTTP_QUERY_STATUS_CODE:
      value = std::to_string(t.status());
      return true;
    case HTTP_QUERY_STATUS_TEXT: {
      const std::string& line = t.statusLine();
      size_t a = line.find(' ');
      // The text starts after the second space: "HTTP/1.1 404 Not Found" gives "Not Found". A line
      // without a second space, such as "HTTP/2 200", gives an empty text and still succeeds.
      size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
      value = b == std::string::npos ? std::string() : line.substr(b + 1);
      return true;
    }
    case HTTP_QUERY_RAW_HEADERS_CRLF:
      value = t.statusLine() + "\r\n";
      for (const std::string& h : t.replyHeaders()) value += h + "\r\n";
      // The block ends with an empty line, as on the wire.
      value += "\r\n";
      return true;
    default:
      break;
  }
  // The levels left over are plain headers; one without a name in this list is reported as an
  // invalid query, not as a missing header.
  const char* name = level == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length"
                     : level == HTTP_QUERY_LOCATION     ? "Location"
                     : level == HTTP_QUERY_CONTENT_TYPE ? "Content-Type"
                                                        : nullptr;
  if (!name) {
    SetLastError(ERROR_HTTP_INVALID_QUERY_REQUEST);
    return false;
  }
  int at = findHeader(t.replyHeaders(), name);
  if (at < 0) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return false;
  }
  value = headerValue(t.replyHeaders()[at]);
  return true;
}

}  // namespace

}  // namespace zun::inet

using namespace zun::inet;

// Only records the request under an HTTP connection; nothing is sent until HttpSendRequestA.
// Timeouts and credentials are copied, so later changes to the connection's fields don't reach
// this request.
W32API HINTERNET WINAPI HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR lpszVersion,
                                         LPCSTR, LPCSTR*, DWORD dwFlags, DWORD_PTR) {
  if (ZunTestCallFails("HttpOpenRequestA")) return nullptr;
  auto connect = connectionTo(hConnect, INTERNET_SERVICE_HTTP);
  if (!connect) return nullptr;
  auto o = std::make_shared<Object>(Kind::HttpRequest);
  o->parent = connect;
  o->timeouts = connect->timeouts;
  // Null and the empty string both select the default, here as for the object and version below.
  o->verb = lpszVerb && *lpszVerb ? lpszVerb : "GET";
  o->object = lpszObjectName && *lpszObjectName ? lpszObjectName : "/";
  o->version = lpszVersion && *lpszVersion ? lpszVersion : "HTTP/1.1";
  o->flags = dwFlags;
  o->user = connect->user;
  o->password = connect->password;
  // Certificate choices are kept in securityFlags, where httpOptions looks for them, so they are
  // carried over from the open flags.
  if (dwFlags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) o->securityFlags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  if (dwFlags & INTERNET_FLAG_IGNORE_CERT_DATE_INVALID) o->securityFlags |= SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  return insertObject(std::move(o));
}

// Adds the lines one by one and stops at the first that addHeader refuses. The lines before it
// stay added, so a FALSE result doesn't mean that the request is unchanged.
W32API BOOL WINAPI HttpAddRequestHeadersA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength,
                                          DWORD dwModifiers) {
  auto request = findObjectOf(hRequest, {Kind::HttpRequest});
  if (!request) return FALSE;
  if (!lpszHeaders) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const std::string& line : headerLines(lpszHeaders, dwHeadersLength)) {
    if (!addHeader(request->headers, line, dwModifiers)) return FALSE;
  }
  return TRUE;
}

// Turns the recorded request into a transfer and starts it. The extra headers and the body go into
// the options of this send only, so the same handle can be sent again without them.
W32API BOOL WINAPI HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                                    DWORD dwOptionalLength) {
  if (ZunTestCallFails("HttpSendRequestA")) return FALSE;
  auto request = findObjectOf(hRequest, {Kind::HttpRequest});
  if (!request) return FALSE;
  // HttpOpenRequestA always sets the parent, and the request's share keeps it alive even when the
  // connection is closed during the call.
  const Object& connect = *request->parent;
  std::string scheme;
  INTERNET_PORT port = 0;
  std::string url = requestUrl(*request, connect, scheme, port);
  Transfer::Options options = httpOptions(*request, url, scheme, connect.server, port);
  if (lpszHeaders) {
    for (const std::string& line : headerLines(lpszHeaders, dwHeadersLength)) {
      // Replacing lets a header given here override one of the same name recorded on the request,
      // and "Name:" without a value drop it for this send.
      addHeader(options.headers, line, HTTP_ADDREQ_FLAG_REPLACE);
    }
  }
  if (lpOptional && dwOptionalLength) {
    options.hasBody = true;
    options.body.assign(static_cast<const char*>(lpOptional), dwOptionalLength);
  } else if (strcasecmp(request->verb.c_str(), "POST") == 0) {
    options.hasBody = true;  // an empty POST body still says so
  }
  // The earlier reply is dropped before the new attempt, so after a failed resend HttpQueryInfoA
  // reports a wrong state instead of the old answer.
  request->transfer.reset();
  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->start()) return FALSE;
  request->transfer = std::move(transfer);
  return TRUE;
}

// Gets the value as text through replyInfo, then delivers it as text or, with the number flag, as
// a DWORD. When the buffer is missing or too small, the length is set to the size needed, so a
// caller can ask first with a null buffer.
W32API BOOL WINAPI HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                                  LPDWORD) {
  auto request = findObjectOf(hRequest, {Kind::HttpRequest, Kind::UrlFile});
  if (!request) return FALSE;
  if (!lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Refuses a request not yet sent, whose last send failed, or whose transfer has no status.
  if (!request->transfer || request->transfer->status() == 0) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  std::string value;
  // The low 16 bits choose the information; the flags sit above them.
  if (!replyInfo(*request->transfer, dwInfoLevel & 0xFFFF, value)) return FALSE;
  if (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) {
    // The order matters: the digit and length tests come before stoull, which would throw on text
    // or on a number too large for it. Ten digits are allowed, but "4294967296" is refused as one
    // more than a DWORD holds.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 10 ||
        std::stoull(value) > 0xFFFFFFFFull) {
      SetLastError(ERROR_HTTP_INVALID_HEADER);
      return FALSE;
    }
    if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
      *lpdwBufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    DWORD number = static_cast<DWORD>(std::stoull(value));
    // Copying bytes avoids relying on the alignment of the caller's buffer.
    std::memcpy(lpBuffer, &number, sizeof(number));
    *lpdwBufferLength = sizeof(DWORD);
    return TRUE;
  }
  // The size needed counts the terminator, but the length reported on success doesn't: "text/html"
  // needs 10 bytes and reports 9.
  if (!lpBuffer || *lpdwBufferLength < value.size() + 1) {
    *lpdwBufferLength = static_cast<DWORD>(value.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, value.c_str(), value.size() + 1);
  *lpdwBufferLength = static_cast<DWORD>(value.size());
  return TRUE;
}

// Cracks the URL, fills an object that hangs directly on the session, and starts the transfer
// without a connection handle in between. The object enters the table only after the start
// succeeded, so a failure leaves no handle behind.
W32API HINTERNET WINAPI InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl, LPCSTR lpszHeaders, DWORD dwHeadersLength,
                                         DWORD dwFlags, DWORD_PTR) {
  if (ZunTestCallFails("InternetOpenUrlA")) return nullptr;
  auto session = findObjectOf(hInternet, {Kind::Internet});
  if (!session) return nullptr;
  char host[256], path[2084], extra[2084], user[256], password[256];
  URL_COMPONENTSA u{};
  u.dwStructSize = sizeof(u);
  u.lpszHostName = host;
  // The lengths go in as the capacities of the buffers above.
  u.dwHostNameLength = sizeof(host);
  u.lpszUrlPath = path;
  u.dwUrlPathLength = sizeof(path);
  u.lpszExtraInfo = extra;
  u.dwExtraInfoLength = sizeof(extra);
  u.lpszUserName = user;
  u.dwUserNameLength = sizeof(user);
  u.lpszPassword = password;
  u.dwPasswordLength = sizeof(password);
  // A URL that can't be cracked is reported as invalid whatever error the cracking set; a null URL
  // is a parameter error.
  if (!lpszUrl || !InternetCrackUrlA(lpszUrl, 0, 0, &u)) {
    if (lpszUrl)
      SetLastError(ERROR_INTERNET_INVALID_URL);
    else
      SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (u.nScheme != INTERNET_SCHEME_HTTP && u.nScheme != INTERNET_SCHEME_HTTPS && u.nScheme != INTERNET_SCHEME_FTP &&
      u.nScheme != INTERNET_SCHEME_GOPHER) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  auto o = std::make_shared<Object>(Kind::UrlFile);
  o->parent = session;
  o->timeouts = session->timeouts;
  o->flags = dwFlags;
  o->user = user;
  o->password = password;
  std::string scheme = u.nScheme == INTERNET_SCHEME_HTTP    ? "http"
                       : u.nScheme == INTERNET_SCHEME_HTTPS ? "https"
                       : u.nScheme == INTERNET_SCHEME_FTP   ? "ftp"
                                                            : "gopher";
  Transfer::Options options;
  if (u.nScheme == INTERNET_SCHEME_HTTP || u.nScheme == INTERNET_SCHEME_HTTPS) {
    o->verb = "GET";
    o->version = "HTTP/1.1";
    // The extra part holds the query, so it must be joined to the path again before the request is
    // built.
    o->object = std::string(path) + extra;
    if (lpszHeaders) {
      for (const std::string& line : headerLines(lpszHeaders, dwHeadersLength)) {
        // With this flag addHeader appends without looking for duplicates, so a name given twice
        // is sent twice.
        addHeader(o->headers, line, HTTP_ADDREQ_FLAG_ADD);
      }
    }
    // The object is passed to httpOptions, so its fields must be complete by this point.
    options =
        httpOptions(*o, scheme + "://" + hostForUrl(host) + ":" + std::to_string(u.nPort) + encodedObject(o->object),
                    scheme, host, u.nPort);
  } else {
    // FTP and Gopher have no verb or headers, so their options are filled in directly.
    options.url = scheme + "://" + hostForUrl(host) + ":" + std::to_string(u.nPort) + encodedObject(path);
    options.proxy = proxyFor(session->proxy, scheme, host, u.nPort);
    // Here a user name is required for credentials; a password alone is not enough.
    options.hasCredentials = *user != 0;
    options.user = user;
    options.password = password;
    options.ftpPassive = (dwFlags & INTERNET_FLAG_PASSIVE) != 0;
    options.connectTimeoutMs = o->timeouts.connect;
    options.receiveTimeoutMs = o->timeouts.receive;
  }
  auto transfer = std::make_unique<Transfer>(options);
  if (!transfer->start()) return nullptr;
  o->transfer = std::move(transfer);
  return insertObject(std::move(o));
}
