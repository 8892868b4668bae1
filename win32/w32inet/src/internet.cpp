// Internet sessions, connections, options, reading, the headless error
// dialog and the test hooks.
#include <atomic>
#include <cstring>
#include <mutex>

#include "internet_internal.h"

namespace zun::inet {

namespace {

// Implements the handle-based calls: they look up the Object behind an HINTERNET, check its kind
// and the arguments, and work on the settings stored in it. A session comes first, a connection
// made from it copies its time-outs and inherits its flags, and reading needs a handle that
// already carries a Transfer, to which InternetReadFile passes the call. Two pieces of
// process-wide state serve tests: a time-out factor, atomic because threads share it, and a
// prepared dialog answer under its own lock.
std::atomic<double> gTimeoutScale{1.0};

// The lock covers all the fields together, so a dialog takes its answer, user and password from
// one setting and not from a mix of two.
struct DialogAnswer {
  std::mutex lock;
  DWORD answer = ERROR_CANCELLED;
  std::string user, password;
  int remaining = 0;  // 0: for every dialog
};

DialogAnswer& dialogAnswer() {
  static DialogAnswer a;
  return a;
}

// Null becomes an empty string, because building a std::string from a null pointer is undefined.
std::string text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// Maps an option to the field it sets, or to null when it is no time-out, so that setting and
// querying share one table. The pointer leads into o, so the caller must keep its shared_ptr while
// using it. Both send options name the same field: setting one changes what the other reports.
DWORD* timeoutField(Object& o, DWORD option) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      return &o.timeouts.connect;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      return &o.timeouts.receive;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT:
      return &o.timeouts.dataReceive;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT:
      return &o.timeouts.send;
    default:
      return nullptr;
  }
}

// A connection is told apart by its service, with HTTP as the fallback. A UrlFile reports itself
// as an HTTP request whatever its URL was.
DWORD handleType(const Object& o) {
  switch (o.kind) {
    case Kind::Internet:
      return INTERNET_HANDLE_TYPE_INTERNET;
    case Kind::Connect:
      return o.service == INTERNET_SERVICE_FTP      ? INTERNET_HANDLE_TYPE_CONNECT_FTP
             : o.service == INTERNET_SERVICE_GOPHER ? INTERNET_HANDLE_TYPE_CONNECT_GOPHER
                                                    : INTERNET_HANDLE_TYPE_CONNECT_HTTP;
    case Kind::HttpRequest:
    case Kind::UrlFile:
      return INTERNET_HANDLE_TYPE_HTTP_REQUEST;
    case Kind::FtpFile:
      return INTERNET_HANDLE_TYPE_FTP_FILE;
    case Kind::GopherFind:
      return INTERNET_HANDLE_TYPE_GOPHER_FIND;
    case Kind::GopherFile:
      return INTERNET_HANDLE_TYPE_GOPHER_FILE;
  }
  return 0;
}

// Compares by numeric range, so it relies on the order of the error codes. The first range runs
// through the HTTPS-to-HTTP redirect code, which the dialog therefore answers like a certificate
// error.
bool isCertificateError(DWORD e) {
  return (e >= ERROR_INTERNET_SEC_CERT_DATE_INVALID && e <= ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR) ||
         (e >= ERROR_INTERNET_POST_IS_NON_SECURE && e <= ERROR_INTERNET_INVALID_CA) ||
         e == ERROR_INTERNET_SEC_CERT_ERRORS;
}

}  // namespace

double timeoutScale() { return gTimeoutScale.load(); }

}  // namespace zun::inet

using namespace zun::inet;

// Zero, negative and NaN factors fail the comparison and restore 1.0. A factor of 0.01 turns a
// 60000 ms limit into 600 ms.
W32API void ZunTestSetInternetTimeoutScale(double scale) { gTimeoutScale = scale > 0 ? scale : 1.0; }

W32API void ZunTestSetInternetErrorDlgAnswer(DWORD answer, LPCSTR userName, LPCSTR password, int count) {
  DialogAnswer& a = dialogAnswer();
  std::lock_guard<std::mutex> g(a.lock);
  a.answer = answer;
  a.user = text(userName);
  a.password = text(password);
  a.remaining = count;
}

W32API HINTERNET WINAPI InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy, LPCSTR lpszProxyBypass,
                                      DWORD dwFlags) {
  if (ZunTestCallFails("InternetOpenA")) return nullptr;
  if (dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT &&
      dwAccessType != INTERNET_OPEN_TYPE_PROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>(Kind::Internet);
  o->agent = text(lpszAgent);
  o->proxy.accessType = dwAccessType;
  // The proxy strings are kept just for the explicit proxy type; with the other two types they are
  // dropped without an error.
  if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    o->proxy.proxy = text(lpszProxy);
    o->proxy.bypass = text(lpszProxyBypass);
  }
  o->flags = dwFlags;
  return insertObject(std::move(o));
}

W32API HINTERNET WINAPI InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                                         LPCSTR lpszUserName, LPCSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                                         DWORD_PTR) {
  if (ZunTestCallFails("InternetConnectA")) return nullptr;
  auto session = findObjectOf(hInternet, {Kind::Internet});
  if (!session) return nullptr;
  if (!lpszServerName || !*lpszServerName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwService != INTERNET_SERVICE_HTTP && dwService != INTERNET_SERVICE_FTP && dwService != INTERNET_SERVICE_GOPHER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<Object>(Kind::Connect);
  o->parent = session;
  // A copy, not a link: changing the session's time-outs later leaves this connection as it is.
  o->timeouts = session->timeouts;
  o->server = lpszServerName;
  o->port = nServerPort;
  o->user = text(lpszUserName);
  o->password = text(lpszPassword);
  o->service = dwService;
  // Flags given to InternetOpenA stay in force for the connection; a caller can add to them here
  // but not clear them.
  o->flags = dwFlags | session->flags;
  return insertObject(std::move(o));
}

W32API BOOL WINAPI InternetCloseHandle(HINTERNET hInternet) {
  if (!closeObject(hInternet)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

W32API BOOL WINAPI InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
  if (ZunTestCallFails("InternetSetOptionA")) return FALSE;
  auto o = findObject(hInternet);
  if (!o) return FALSE;
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Time-outs go first because they share one length check and one copy. The value is stored
  // unscaled; the test factor comes in when a transfer applies it.
  if (DWORD* field = timeoutField(*o, dwOption)) {
    if (dwBufferLength < sizeof(DWORD)) {
      SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
      return FALSE;
    }
    std::memcpy(field, lpBuffer, sizeof(DWORD));
    return TRUE;
  }
  switch (dwOption) {
    case INTERNET_OPTION_SECURITY_FLAGS:
      if (dwBufferLength < sizeof(DWORD)) {
        SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
        return FALSE;
      }
      std::memcpy(&o->securityFlags, lpBuffer, sizeof(DWORD));
      return TRUE;
    case INTERNET_OPTION_USERNAME:
      // The text ends at the first NUL or at the given length, whichever comes first, so a
      // terminator is optional: "joe" with length 3 or 4 stores the same name.
      o->user.assign(static_cast<const char*>(lpBuffer), strnlen(static_cast<const char*>(lpBuffer), dwBufferLength));
      return TRUE;
    case INTERNET_OPTION_PASSWORD:
      o->password.assign(static_cast<const char*>(lpBuffer),
                         strnlen(static_cast<const char*>(lpBuffer), dwBufferLength));
      return TRUE;
    // Accepted so that callers setting it go on, but nothing is stored.
    case INTERNET_OPTION_CONNECT_RETRIES:
      return TRUE;
    default:
      SetLastError(ERROR_INTERNET_INVALID_OPTION);
      return FALSE;
  }
}

W32API BOOL WINAPI InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                        LPDWORD lpdwBufferLength) {
  auto o = findObject(hInternet);
  if (!o) return FALSE;
  if (!lpdwBufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The option is resolved before the buffer is looked at, so an unknown option fails as such even
  // when the caller is just asking for the size. Every supported value is one DWORD.
  DWORD value = 0;
  if (DWORD* field = timeoutField(*o, dwOption)) {
    value = *field;
  } else if (dwOption == INTERNET_OPTION_SECURITY_FLAGS) {
    value = o->securityFlags;
  } else if (dwOption == INTERNET_OPTION_HANDLE_TYPE) {
    value = handleType(*o);
  } else {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
  if (!lpBuffer || *lpdwBufferLength < sizeof(DWORD)) {
    *lpdwBufferLength = sizeof(DWORD);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, &value, sizeof(DWORD));
  *lpdwBufferLength = sizeof(DWORD);
  return TRUE;
}

W32API BOOL WINAPI InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                                    LPDWORD lpdwNumberOfBytesRead) {
  // Cleared before any check, so a caller that ignores the result still sees zero bytes after a
  // failure.
  if (lpdwNumberOfBytesRead) *lpdwNumberOfBytesRead = 0;
  if (ZunTestCallFails("InternetReadFile")) return FALSE;
  auto o = findObjectOf(hFile, {Kind::HttpRequest, Kind::FtpFile, Kind::GopherFile, Kind::UrlFile});
  if (!o) return FALSE;
  // A null buffer is accepted when zero bytes are asked for, as nothing is then written to it.
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!o->transfer) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // TRUE with a count of zero is how the end of the data shows when bytes were asked for.
  return o->transfer->read(lpBuffer, dwNumberOfBytesToRead, lpdwNumberOfBytesRead) ? TRUE : FALSE;
}

// Headless: the answer comes from the test API (cancel by default), and the
// request it names takes what the answer implies for its resend.
W32API DWORD WINAPI InternetErrorDlg(HWND, HINTERNET hRequest, DWORD dwError, DWORD, LPVOID*) {
  auto request = findObjectOf(hRequest, {Kind::HttpRequest});
  if (!request) return ERROR_INVALID_HANDLE;
  DWORD answer;
  std::string user, password;
  {
    // The answer is copied out under the lock, and the request is changed after the lock is
    // released.
    DialogAnswer& a = dialogAnswer();
    std::lock_guard<std::mutex> g(a.lock);
    answer = a.answer;
    user = a.user;
    password = a.password;
    // Counts down prepared answers. With a count of 2 the first dialog leaves 1, the second
    // reaches 0 and still uses its copy, and the third gets the cancel default. A count of 0 skips
    // this, so the answer stays.
    if (a.remaining > 0 && --a.remaining == 0) {
      a.answer = ERROR_CANCELLED;
      a.user.clear();
      a.password.clear();
    }
  }
  if (isCertificateError(dwError)) {
    if (answer == ERROR_SUCCESS) {
      // Adds to the flags already set on the request instead of replacing them.
      request->securityFlags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                                SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
      return ERROR_SUCCESS;
    }
    return ERROR_CANCELLED;
  }
  if (dwError == ERROR_INTERNET_INCORRECT_PASSWORD) {
    // Credentials are taken over for a forced retry alone; any other answer leaves the request's
    // own in place and counts as cancel.
    if (answer == ERROR_INTERNET_FORCE_RETRY) {
      request->user = user;
      request->password = password;
      return ERROR_INTERNET_FORCE_RETRY;
    }
    return ERROR_CANCELLED;
  }
  // For other errors a forced retry becomes a cancel, because nothing on the request was changed
  // that would make a resend differ.
  return answer == ERROR_INTERNET_FORCE_RETRY ? ERROR_CANCELLED : answer;
}
