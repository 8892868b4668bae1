// The HTTP transfer: the plain WinInet way (resends, dialogs, time-out,
// cache switch, plug-in mode) and the class-library way.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ura1_internal.h"
#include "w32inet/w32inet.h"

using namespace ura1;

namespace {

// Fetches one HTTP object into memory and keeps it as the session's body, unless only the size is
// wanted. Both ways begin with Prepare, which clears the previous results and builds verb, object
// and body. GetHTTPB adds time-outs, browser proxy and window handling, then leaves the request to
// SendLoop, which resends, shows dialogs and has ReadReply take the body. GetHTTPA sends once and
// goes straight to CollectBody. A refusing HTTP status comes back as QW_HTTP_ERROR with
// m_statusCode set.
constexpr DWORD kDefaultTimeoutMinutes = 32000;
constexpr DWORD kErrorDialogFlags = FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS;

// Closes its handle on every way out, early returns included. Locals declared as internet,
// connection, request are destroyed in reverse order, so a child handle closes before its parent.
struct InternetHandle {
  HINTERNET h = nullptr;
  ~InternetHandle() {
    if (h) InternetCloseHandle(h);
  }
};

// Both ranges are inclusive and rely on the numeric order of the WinInet codes. After a failed
// send, only these codes make SendLoop show the error dialog.
bool isCertificateWarning(DWORD e) {
  return (e >= ERROR_INTERNET_SEC_CERT_DATE_INVALID && e <= ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR) ||
         (e >= ERROR_INTERNET_POST_IS_NON_SECURE && e <= ERROR_INTERNET_INVALID_CA);
}

// The program runs inside the browser or its plug-in host.
bool runsInBrowserHost() {
  char name[MAX_PATH] = {};
  if (!GetModuleFileNameA(nullptr, name, sizeof(name))) return false;
  std::string upper = name;
  // The names below are in capitals and find compares exactly. The cast to unsigned char keeps
  // toupper defined for bytes above 127.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* host : {"NETSCAPE.EXE", "J9KDPLG0.EXE", "Q9TVPLG0.EXE"}) {
    if (upper.find(host) != std::string::npos) return true;
  }
  return false;
}

// WinInet takes null for a value that is not given, so empty text must not reach it as an empty
// string.
const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
const char* orNull(LPCSTR s) { return s && *s ? s : nullptr; }

}  // namespace

// Must outlive SendLoop, because each resend passes the same body bytes again.
struct CQWInet::Prepared {
  DWORD sessionFlags = 0;
  std::string verb;
  std::string object;
  std::string body;
  bool hasBody = false;
};

void CQWInet::AddParam(std::string& out, const std::string& object, const char* parameters, DWORD parameterLength) {
  out = object;
  // Joined with "&" whatever the object holds: /x?a=1 with b=2 gives /x?a=1&b=2.
  if (parameters && *parameters) out += "&" + std::string(parameters, parameterLength);
}

bool CQWInet::Prepare(Prepared& p, LPCSTR object, LPCSTR parameters, DWORD parameterLength, DWORD flags, bool plain) {
  m_statusCode = 0;
  m_lastError = 0;
  // The process-wide cache switch counts only for the plain way; GetHTTPA passes false and follows
  // the flag alone.
  bool noCache = (flags & QW_NO_CACHE) || (plain && cacheSwitch() == 0);
  p.sessionFlags = noCache ? kNoCacheFlags : 0;
  std::string requestText;
  if (parameters && *parameters) {
    if (flags & QW_ENCODE_PARAMS) {
      // Only the encoded form measures the text when the length is 0; the other branch takes
      // exactly parameterLength bytes.
      size_t length = parameterLength ? parameterLength : std::strlen(parameters);
      if (length > kLongestEncodable) {
        // The 3-byte length header cannot hold it: nothing is sent.
        FreeBody();
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
      }
      requestText = UraEncode64(parameters, length);
    } else {
      requestText.assign(parameters, parameterLength);
    }
  }
  std::string obj = object ? object : "";
  if (flags & QW_HTTP_POST) {
    p.verb = "POST";
    p.object = obj;
    p.body = requestText;
    p.hasBody = true;
  } else {
    p.verb = "GET";
    AddParam(p.object, obj, requestText.c_str(), static_cast<DWORD>(requestText.size()));
  }
  // Freed only after object and parameters were copied, so text that points into the old body is
  // still read intact.
  FreeBody();
  return true;
}

LONG CQWInet::GetHTTP(LPCSTR server, LPCSTR object, LPCSTR parameters, DWORD parameterLength, WORD port, DWORD flags,
                      LPCSTR userName, LPCSTR password) {
  if (flags & QW_HTTP_CLASSES)
    return GetHTTPA(server, object, parameters, parameterLength, port, flags, userName, password);
  return GetHTTPB(server, object, parameters, parameterLength, port, flags, userName, password);
}

// Takes the body by its declared length or, without one, through CollectBody. When resend is set,
// the connection was reset and the return value means nothing. The counter belongs to SendLoop and
// allows five such resends in a whole transfer.
LONG CQWInet::ReadReply(void* request, DWORD flags, int& readResends, bool& resend) {
  resend = false;
  DWORD length = 0, size = sizeof(length);
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
    length = 0;
  }
  if (length == 0) {
    LONG r = CollectBody(request, flags, true);
    if (r == QW_FAILED && m_lastError == ERROR_INTERNET_CONNECTION_RESET && readResends < 5) {
      ++readResends;
      // Cleared so that a resend that succeeds does not leave the old reset as the session's last
      // error.
      m_lastError = 0;
      resend = true;
    }
    return r;
  }
  // The size is returned as a LONG, where anything larger would turn negative and look like an
  // error result.
  if (length > 0x7FFFFFFF) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (flags & QW_SIZE_ONLY) return static_cast<LONG>(length);
  auto* buffer = static_cast<LPBYTE>(std::malloc(length));
  if (!buffer) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  DWORD total = 0;
  while (true) {
    // With a length of 10, the loop goes on after the tenth byte and asks for one more: 0 bytes
    // read ends it well, 1 byte means the reply is longer than declared.
    DWORD room = length - total;
    BYTE spare;
    // With the buffer full, one more byte may only be the end of the stream.
    BYTE* into = room ? buffer + total : &spare;
    DWORD want = room ? (room < kChunk ? room : kChunk) : 1;
    DWORD got = 0;
    if (!InternetReadFile(request, into, want, &got)) {
      DWORD e = ::GetLastError();
      std::free(buffer);
      if (e == ERROR_INTERNET_CONNECTION_RESET && readResends < 5) {
        ++readResends;
        resend = true;
        return 0;
      }
      return Fail(e);
    }
    if (got == 0) break;
    if (!room) {
      std::free(buffer);
      return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);  // more bytes than the length said
    }
    total += got;
  }
  if (total < length) {
    std::free(buffer);
    return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);  // the stream ended early
  }
  // The session takes ownership only of a complete body; the failing paths above have freed the
  // buffer themselves.
  m_body = buffer;
  return static_cast<LONG>(total);
}

// Each continue sends the same request handle again, so choices made in a dialog apply to the next
// attempt.
LONG CQWInet::SendLoop(void* request, const Prepared& p, DWORD flags) {
  HWND owner = m_parent ? m_parent : desktopWindow();
  int sendResends = 0, readResends = 0;
  DWORD status = 0;
  while (true) {
    if (!HttpSendRequestA(request, nullptr, 0,
                          p.hasBody && !p.body.empty() ? const_cast<char*>(p.body.data()) : nullptr,
                          static_cast<DWORD>(p.body.size()))) {
      DWORD e = ::GetLastError();
      if ((e == ERROR_INTERNET_CONNECTION_RESET || e == ERROR_HTTP_INVALID_SERVER_RESPONSE) && sendResends < 5) {
        ++sendResends;
        continue;
      }
      if (isCertificateWarning(e)) {
        if (InternetErrorDlg(owner, request, e, kErrorDialogFlags, nullptr) == ERROR_SUCCESS) {
          SetLastError(0);
          continue;
        }
        // This send brought no reply, so status is 0 or left from an earlier round.
        m_statusCode = status;
        return QW_HTTP_ERROR;
      }
      return Fail(e);
    }
    // The limit counts failures in a row: five resends, and the sixth failure ends the transfer.
    // readResends is not cleared, or a connection that resets during every read would loop for
    // ever.
    sendResends = 0;
    DWORD size = sizeof(status);
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
      return Fail(::GetLastError());
    }
    if (status >= 300 && status <= 399) {
      char location[1024];
      DWORD n = sizeof(location);
      if (!HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &n, nullptr)) return Fail(::GetLastError());
    } else if (status == 401 || status == 407) {
      // There is no limit on attempts here; the loop ends when the dialog returns anything but a
      // forced retry.
      if (InternetErrorDlg(owner, request, ERROR_INTERNET_INCORRECT_PASSWORD, kErrorDialogFlags, nullptr) ==
          ERROR_INTERNET_FORCE_RETRY) {
        continue;
      }
      m_statusCode = status;
      return QW_HTTP_ERROR;
    } else if (status >= 400) {
      m_statusCode = status;
      return QW_HTTP_ERROR;
    }
    bool resend = false;
    LONG result = ReadReply(request, flags, readResends, resend);
    if (!resend) return result;
  }
}

LONG CQWInet::GetHTTPB(LPCSTR server, LPCSTR object, LPCSTR parameters, DWORD parameterLength, WORD port, DWORD flags,
                       LPCSTR userName, LPCSTR password) {
  // Declared first and so destroyed last: the ended message follows the closing of the handles, on
  // early returns too.
  CUraSendStatus notifier(m_parent, 1);
  Prepared p;
  if (!Prepare(p, object, parameters, parameterLength, flags, true)) return QW_FAILED;
  HWND toDisable = nullptr;
  if (controlMode() == 1) {
    applyBrowserProxy(*this);
    toDisable = m_parent;
  } else if (runsInBrowserHost()) {
    toDisable = m_parent;
  }
  DisabledTopWindow disabled(toDisable);
  LONG result;
  {
    InternetHandle internet, connection, request;
    internet.h = InternetOpenA(kAgent, m_accessType, orNull(m_proxyName), orNull(m_bypassList), p.sessionFlags);
    if (!internet.h) return Fail(::GetLastError());
    connection.h =
        InternetConnectA(internet.h, server, port, orNull(userName), orNull(password), INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection.h) return Fail(::GetLastError());
    // The default is stored in the session, so timeout() reports it afterwards.
    if (m_timeout == 0) m_timeout = kDefaultTimeoutMinutes;
    // The product fits in 32 bits: the default gives 1,920,000,000, and the longest setting,
    // 71,582 minutes, gives 4,294,920,000.
    DWORD ms = m_timeout * 60000u;
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT,
                         INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
      // Set before the request is opened, because a request handle inherits the options of its
      // connection.
      InternetSetOptionA(connection.h, option, &ms, sizeof(ms));
    }
    DWORD requestFlags = p.sessionFlags | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_TRANSFER_BINARY;
    if (flags & QW_SECURE) requestFlags |= INTERNET_FLAG_SECURE;
    request.h =
        HttpOpenRequestA(connection.h, p.verb.c_str(), p.object.c_str(), "HTTP/1.0", "", nullptr, requestFlags, 0);
    if (!request.h) return Fail(::GetLastError());
    std::string headers = "Accept:*/*\r\ncontent-type:application/octet-stream\r\n";
    if (p.hasBody && !p.body.empty()) headers += "content-length:" + std::to_string(p.body.size()) + "\r\n";
    // A length of -1 tells WinInet to measure the zero-terminated text itself.
    HttpAddRequestHeadersA(request.h, headers.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_COALESCE);
    result = SendLoop(request.h, p, flags);
  }
  if (result == QW_FAILED && m_lastError == 0) m_lastError = ::GetLastError();
  return result;
}

LONG CQWInet::GetHTTPA(LPCSTR server, LPCSTR object, LPCSTR parameters, DWORD parameterLength, WORD port, DWORD flags,
                       LPCSTR userName, LPCSTR password) {
  CUraSendStatus notifier(m_parent, 1);
  Prepared p;
  if (!Prepare(p, object, parameters, parameterLength, flags, false)) return QW_FAILED;
  InternetHandle internet, connection, request;
  internet.h = InternetOpenA(kAgent, m_accessType, orNull(m_proxyName), nullptr, p.sessionFlags);
  if (!internet.h) return Fail(::GetLastError());
  connection.h = InternetConnectA(internet.h, server, port, userName, password, INTERNET_SERVICE_HTTP, 0, 1);
  if (!connection.h) return Fail(::GetLastError());
  DWORD requestFlags = p.sessionFlags | INTERNET_FLAG_TRANSFER_BINARY;
  if (flags & QW_SECURE) requestFlags |= INTERNET_FLAG_SECURE;
  request.h =
      HttpOpenRequestA(connection.h, p.verb.c_str(), p.object.c_str(), nullptr, nullptr, nullptr, requestFlags, 1);
  if (!request.h) return Fail(::GetLastError());
  HttpAddRequestHeadersA(request.h, "Accept:*/*", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_COALESCE);
  // For GET the body is empty, as Prepare put the parameters into the object, so null and 0 are
  // passed.
  if (!HttpSendRequestA(request.h, nullptr, 0, p.body.empty() ? nullptr : const_cast<char*>(p.body.data()),
                        static_cast<DWORD>(p.body.size()))) {
    return Fail(::GetLastError());
  }
  DWORD status = 0, size = sizeof(status);
  if (!HttpQueryInfoA(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
    return Fail(::GetLastError());
  }
  // Statuses up to 399 go on to the body; 401 and 407 end here without a password dialog.
  if (status > 399) {
    m_statusCode = status;
    return QW_HTTP_ERROR;
  }
  return CollectBody(request.h, flags, true);
}
