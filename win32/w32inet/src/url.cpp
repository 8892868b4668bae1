// URL cracking and canonicalisation.
#include <cctype>
#include <cstring>
#include <string>

#include "internet_internal.h"

namespace zun::inet {

namespace {

// Splits URLs into components and rewrites them in canonical form. Cracking records each component
// as an offset and length into the URL, not as text, because a caller may ask for pointers into
// its own string; give() then turns a Part into such a pointer or a copy. Canonicalising works on
// a string of its own, step by step: trim, lower the scheme, resolve dot segments, decode, encode.
// Both begin with schemeLength() and report failure through the last error.
struct Part {
  size_t begin = 0, length = 0;
  bool present = false;
};

struct Cracked {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  Part schemePart, host, user, password, path, extra;
  INTERNET_PORT port = 0;
};

// The comparison ignores case. A name missing from the table is not an error: it gives UNKNOWN,
// for which no host is demanded.
INTERNET_SCHEME schemeNamed(const std::string& name) {
  static const struct {
    const char* name;
    INTERNET_SCHEME scheme;
  } kSchemes[] = {{"http", INTERNET_SCHEME_HTTP},     {"https", INTERNET_SCHEME_HTTPS}, {"ftp", INTERNET_SCHEME_FTP},
                  {"gopher", INTERNET_SCHEME_GOPHER}, {"file", INTERNET_SCHEME_FILE},   {"news", INTERNET_SCHEME_NEWS},
                  {"mailto", INTERNET_SCHEME_MAILTO}};
  for (const auto& s : kSchemes) {
    if (strcasecmp(name.c_str(), s.name) == 0) return s.scheme;
  }
  return INTERNET_SCHEME_UNKNOWN;
}

// 0 stands for a scheme without a default port here.
INTERNET_PORT defaultPort(INTERNET_SCHEME s) {
  switch (s) {
    case INTERNET_SCHEME_HTTP:
      return INTERNET_DEFAULT_HTTP_PORT;
    case INTERNET_SCHEME_HTTPS:
      return INTERNET_DEFAULT_HTTPS_PORT;
    case INTERNET_SCHEME_FTP:
      return INTERNET_DEFAULT_FTP_PORT;
    case INTERNET_SCHEME_GOPHER:
      return INTERNET_DEFAULT_GOPHER_PORT;
    default:
      return 0;
  }
}

// For these schemes crack() insists on "//" and a non-empty host, and canonicalising resolves dot
// segments.
bool needsHost(INTERNET_SCHEME s) {
  return s == INTERNET_SCHEME_HTTP || s == INTERNET_SCHEME_HTTPS || s == INTERNET_SCHEME_FTP ||
         s == INTERNET_SCHEME_GOPHER;
}

// The length of the scheme name before ":", or 0 when the URL has none.
size_t schemeLength(const std::string& url) {
  // Stops at the first character that cannot be in a scheme name, which must be the colon: "a/b:c"
  // stops at the slash and gives 0. A host with a port passes as a scheme, so "localhost:80" gives
  // 9.
  size_t i = 0;
  while (i < url.size() &&
         (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' || url[i] == '.')) {
    ++i;
  }
  if (i == 0 || i >= url.size() || url[i] != ':' || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  return i;
}

// The path of a file URL: "file:///C:/x" and "file://C:/x" give "C:/x",
// "file:///tmp/x" and "file://localhost/tmp/x" give "/tmp/x".
void crackFilePath(const std::string& url, size_t at, Cracked& c) {
  if (url.compare(at, 2, "//") == 0) at += 2;
  // The name must end there or be followed by a slash, so a longer name that merely begins with
  // "localhost" stays in the path.
  if (url.compare(at, 9, "localhost") == 0 && (url.size() == at + 9 || url[at + 9] == '/')) at += 9;
  if (url.size() > at + 2 && url[at] == '/' && std::isalpha(static_cast<unsigned char>(url[at + 1])) &&
      (url[at + 2] == ':' || url[at + 2] == '|')) {
    ++at;
  }
  c.path = {at, url.size() - at, true};
}

// Fills c from left to right: scheme, credentials, host, port, path, extra. On false c may be
// partly filled and should not be used.
bool crack(const std::string& url, Cracked& c) {
  size_t n = schemeLength(url);
  if (n == 0) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return false;
  }
  c.schemePart = {0, n, true};
  c.scheme = schemeNamed(url.substr(0, n));
  size_t at = n + 1;
  if (c.scheme == INTERNET_SCHEME_FILE) {
    crackFilePath(url, at, c);
    return true;
  }
  // Without "//" everything after the colon is the path, as in "mailto:joe", unless the scheme
  // needs a host.
  if (url.compare(at, 2, "//") != 0) {
    if (needsHost(c.scheme)) {
      SetLastError(ERROR_INTERNET_INVALID_URL);
      return false;
    }
    c.path = {at, url.size() - at, true};
    return true;
  }
  at += 2;
  // The authority ends at the first of these characters, so an "@" or ":" further on in the path
  // or query is not taken for credentials or a port.
  size_t end = url.find_first_of("/?#", at);
  if (end == std::string::npos) end = url.size();
  size_t authority = at;
  size_t atSign = url.rfind('@', end - 1);
  if (atSign != std::string::npos && atSign >= at && end > at) {
    // The first colon separates user and password, so later ones belong to the password. A colon
    // after the "@" introduces the port and does not count here.
    size_t colon = url.find(':', at);
    if (colon != std::string::npos && colon < atSign) {
      c.user = {at, colon - at, true};
      c.password = {colon + 1, atSign - colon - 1, true};
    } else {
      c.user = {at, atSign - at, true};
    }
    authority = atSign + 1;
  }
  size_t colon = url.find(':', authority);
  size_t hostEnd = (colon != std::string::npos && colon < end) ? colon : end;
  c.host = {authority, hostEnd - authority, true};
  c.port = defaultPort(c.scheme);
  if (hostEnd < end) {
    std::string digits = url.substr(hostEnd + 1, end - hostEnd - 1);
    // These checks must precede std::stoul, which throws on empty or non-numeric text; five digits
    // at most also keep it from overflowing. "65535" passes, "65536" and a bare "host:" fail.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(digits) > 65535) {
      SetLastError(ERROR_INTERNET_INVALID_URL);
      return false;
    }
    c.port = static_cast<INTERNET_PORT>(std::stoul(digits));
  }
  if (c.host.length == 0 && needsHost(c.scheme)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return false;
  }
  size_t extra = url.find_first_of("?#", end);
  if (extra == std::string::npos) extra = url.size();
  c.path = {end, extra - end, true};
  c.extra = {extra, url.size() - extra, true};
  return true;
}

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

std::string decoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    // An incomplete or malformed escape such as "%2" or "%zz" is copied as it stands. Output is
    // not scanned again, so "%2541" becomes "%41" and not "A".
    if (s[i] == '%' && i + 2 < s.size() && (hi = hexValue(s[i + 1])) >= 0 && (lo = hexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Hands one component to the caller as WinInet does: a length of 0 asks
// for nothing, a null pointer gets a pointer into the URL, a buffer gets a
// copy with a terminator.
bool give(const std::string& url, const Part& part, bool decode, LPSTR& ptr, DWORD& length, LPCSTR original) {
  if (length == 0) return true;
  if (!ptr) {
    // Nothing is copied, decoded or terminated: the caller must use the length, and the pointer
    // lasts as long as its own URL string. Offsets match because url is a copy that starts at the
    // same place.
    ptr = const_cast<LPSTR>(original + part.begin);
    length = static_cast<DWORD>(part.present ? part.length : 0);
    return true;
  }
  std::string value = part.present ? url.substr(part.begin, part.length) : std::string();
  if (decode) value = decoded(value);
  // On failure length is the size needed with the terminator, on success the size without it: for
  // "abc" a buffer of 3 fails and asks for 4, while a buffer of 4 succeeds and reports 3.
  if (value.size() + 1 > length) {
    length = static_cast<DWORD>(value.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(ptr, value.c_str(), value.size() + 1);
  length = static_cast<DWORD>(value.size());
  return true;
}

// Removes "." and ".." segments of a path.
std::string withoutDotSegments(const std::string& path) {
  // Collects the segments between slashes. "/a/../b" splits into "", "a", "..", "b"; the ".."
  // removes "a", and joining "" and "b" gives "/b".
  std::vector<std::string> out;
  size_t i = 0;
  bool trailing = false;
  // Runs once more when i equals the size, so a path ending in "/" yields a last empty segment and
  // keeps its slash.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    trailing = (seg == "." || seg == "..");
    if (seg == "..") {
      // The first entry stays, being the empty one before the leading slash, so "/../x" becomes
      // "/x" and cannot climb above the root.
      if (out.size() > 1) out.pop_back();
    } else if (seg != "." || i == 0) {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string r;
  for (size_t k = 0; k < out.size(); ++k) r += (k ? "/" : "") + out[k];
  // A final dot segment names a directory, so the slash is put back: "/a/b/.." becomes "/a/".
  if (trailing) r += "/";
  return r;
}

}  // namespace

bool unsafeUrlByte(unsigned char ch, bool spacesOnly) {
  if (spacesOnly) return ch == ' ';
  // "%" is not among these, so escapes already in the URL are not encoded a second time. The range
  // test comes first because strchr would also match a NUL byte.
  return ch <= 0x20 || ch >= 0x7F || std::strchr("<>\"{}|\\^`", ch) != nullptr;
}

}  // namespace zun::inet

using namespace zun::inet;

W32API BOOL WINAPI InternetCrackUrlA(LPCSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                                     LPURL_COMPONENTSA lpUrlComponents) {
  if (!lpszUrl || !lpUrlComponents || lpUrlComponents->dwStructSize < sizeof(URL_COMPONENTSA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A length of 0 means that the URL runs to its terminator.
  std::string url = dwUrlLength ? std::string(lpszUrl, dwUrlLength) : std::string(lpszUrl);
  Cracked c;
  if (!crack(url, c)) return FALSE;
  bool decode = (dwFlags & (ICU_DECODE | ICU_ESCAPE)) != 0;
  URL_COMPONENTSA& u = *lpUrlComponents;
  u.nScheme = c.scheme;
  u.nPort = c.port;
  bool ok = give(url, c.schemePart, false, u.lpszScheme, u.dwSchemeLength, lpszUrl);
  // give() stands before "&& ok" so that it runs even after an earlier failure; a caller with
  // several short buffers learns all the needed sizes in one call.
  ok = give(url, c.host, false, u.lpszHostName, u.dwHostNameLength, lpszUrl) && ok;
  ok = give(url, c.user, decode, u.lpszUserName, u.dwUserNameLength, lpszUrl) && ok;
  ok = give(url, c.password, decode, u.lpszPassword, u.dwPasswordLength, lpszUrl) && ok;
  ok = give(url, c.path, decode, u.lpszUrlPath, u.dwUrlPathLength, lpszUrl) && ok;
  ok = give(url, c.extra, decode, u.lpszExtraInfo, u.dwExtraInfoLength, lpszUrl) && ok;
  return ok ? TRUE : FALSE;
}

W32API BOOL WINAPI InternetCanonicalizeUrlA(LPCSTR lpszUrl, LPSTR lpszBuffer, LPDWORD lpdwBufferLength, DWORD dwFlags) {
  if (!lpszUrl || !lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Browser mode keeps trailing blanks; leading ones are removed in both modes.
  bool browser = (dwFlags & ICU_BROWSER_MODE) != 0;
  std::string url = lpszUrl;
  size_t first = url.find_first_not_of(" \t\r\n");
  url.erase(0, first == std::string::npos ? url.size() : first);
  if (!browser) {
    size_t last = url.find_last_not_of(" \t\r\n");
    url.resize(last == std::string::npos ? 0 : last + 1);
  }
  size_t n = schemeLength(url);
  if (n == 0) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  for (size_t i = 0; i < n; ++i) url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
  INTERNET_SCHEME scheme = schemeNamed(url.substr(0, n));
  // In browser mode the query and fragment pass unchanged.
  size_t tail = browser ? url.find_first_of("?#") : std::string::npos;
  std::string head = url.substr(0, tail);
  std::string rest = tail == std::string::npos ? std::string() : url.substr(tail);
  if (needsHost(scheme) && !(dwFlags & ICU_NO_META) && head.compare(n + 1, 2, "//") == 0) {
    // n + 3 is the first character after "://", so the search finds the slash that starts the
    // path. Without one there is nothing to resolve.
    size_t pathAt = head.find('/', n + 3);
    if (pathAt != std::string::npos) head = head.substr(0, pathAt) + withoutDotSegments(head.substr(pathAt));
  }
  // Decoding must come before encoding: "%41" turns into "A" and stays so, while "%20" turns into
  // a blank and is encoded again. The other way round, fresh escapes would be undone.
  if (dwFlags & ICU_DECODE) head = decoded(head);
  if (!(dwFlags & ICU_NO_ENCODE)) {
    bool spacesOnly = (dwFlags & ICU_ENCODE_SPACES_ONLY) != 0;
    head = percentEncoded(head, [&](unsigned char ch) {
      // A backslash in a file URL is left alone, as it may separate directories of a Windows path.
      return unsafeUrlByte(ch, spacesOnly) && !(scheme == INTERNET_SCHEME_FILE && ch == '\\');
    });
  }
  std::string result = head + rest;
  // As in give(), the length includes the terminator when the buffer is too small and leaves it
  // out on success.
  if (!lpszBuffer || *lpdwBufferLength < result.size() + 1) {
    *lpdwBufferLength = static_cast<DWORD>(result.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpszBuffer, result.c_str(), result.size() + 1);
  *lpdwBufferLength = static_cast<DWORD>(result.size());
  return TRUE;
}
