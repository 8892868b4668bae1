// Internals of the internet library: the objects that HINTERNET handles name,
// the libcurl transfer under every request, proxy choice and error mapping.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "w32inet/w32inet.h"

namespace zun::inet {

enum class Kind { Internet, Connect, HttpRequest, FtpFile, GopherFind, GopherFile, UrlFile };

// The time-outs of a handle in milliseconds; a child starts with its parent's.
struct Timeouts {
  DWORD connect = 60000;
  DWORD receive = 60000;
  DWORD dataReceive = 60000;
  DWORD send = 60000;
};

// How a session reaches servers.
struct ProxySetting {
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;   // as the caller gave it ("host:port", "http=host:port ...")
  std::string bypass;  // wildcard patterns separated by ';', ',' or blanks
};

class Transfer;

// What an HINTERNET names. Children keep their parent alive; closing a
// handle closes the handles made from it.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object();
  Kind kind;
  HINTERNET handle = nullptr;
  std::shared_ptr<Object> parent;
  DWORD flags = 0;
  Timeouts timeouts;
  DWORD securityFlags = 0;
  // Session.
  ProxySetting proxy;
  std::string agent;
  // Connection.
  std::string server;
  INTERNET_PORT port = 0;
  std::string user;
  std::string password;
  DWORD service = 0;
  // Request and file handles.
  std::string verb;
  std::string object;
  std::string version;
  std::vector<std::string> headers;  // "Name: value"
  std::unique_ptr<Transfer> transfer;
  // Gopher find handles: the items still to hand out.
  std::vector<GOPHER_FIND_DATAA> items;
  size_t nextItem = 0;
};

HINTERNET insertObject(std::shared_ptr<Object> object);
// The object of h, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<Object> findObject(HINTERNET h);
// The object of h when it is of one of the kinds, else null with
// ERROR_INVALID_HANDLE or ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
std::shared_ptr<Object> findObjectOf(HINTERNET h, std::initializer_list<Kind> kinds);
// The connection of h when it is one to the service (INTERNET_SERVICE_...),
// else null with ERROR_INVALID_HANDLE or ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
std::shared_ptr<Object> connectionTo(HINTERNET h, DWORD service);
bool closeObject(HINTERNET h);
// The session object above o.
const Object& sessionOf(const Object& o);

// The WinInet error for a libcurl result (verifyResult: the TLS peer check).
DWORD errorFromCurl(CURLcode code, long verifyResult);

// A byte that cannot stand in a URL as it is: controls, space, non-ASCII and
// <>"{}|\^` (with spacesOnly, only a space).
bool unsafeUrlByte(unsigned char ch, bool spacesOnly);

// text with every byte for which encodes(byte) holds written as %XX.
template <typename Encodes>
std::string percentEncoded(const std::string& text, Encodes encodes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    if (encodes(ch)) {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

// Proxy for a URL ("" for direct) under the setting.
std::string proxyFor(const ProxySetting& setting, const std::string& scheme, const std::string& host, int port);
// Windows' wildcard match of one bypass pattern ("*", "?") without regard to case.
bool wildcardMatch(const std::string& pattern, const std::string& text);

// Gopher items: one of a type character, display text and selector, and the
// items of a menu reply ("Tdisplay<TAB>selector<TAB>host<TAB>port" lines
// ended by "."; information lines "i" and errors "3" are no items).
GOPHER_FIND_DATAA itemOf(char type, const std::string& display, const std::string& selector);
std::vector<GOPHER_FIND_DATAA> menuItems(const std::string& reply);

// The time-out factor of the test API.
double timeoutScale();

// One request on the wire: a libcurl easy handle driven by a multi handle
// so that the caller can read the body while it arrives, with time-outs that
// limit inactivity rather than the whole transfer.
class Transfer {
 public:
  struct Options {
    std::string url;
    std::string verb;  // empty for non-HTTP
    bool http10 = false;
    std::vector<std::string> headers;
    std::string body;
    bool hasBody = false;
    std::string user, password;
    bool hasCredentials = false;
    std::string proxy;  // "" direct
    bool ignoreCertErrors = false;
    bool ftpPassive = true;
    DWORD connectTimeoutMs = 60000;
    DWORD receiveTimeoutMs = 60000;
  };
  explicit Transfer(const Options& options);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs until the reply's headers are in (HTTP) or the first data or end
  // (other schemes). FALSE with the last error set when it failed first.
  bool start();
  // Reads up to count bytes, waiting until count bytes or the end came.
  bool read(void* buffer, DWORD count, DWORD* got);

  long status() const { return status_; }
  const std::vector<std::string>& replyHeaders() const { return replyHeaders_; }
  const std::string& statusLine() const { return statusLine_; }

 private:
  static size_t onData(char* data, size_t size, size_t n, void* self);
  static size_t onHeader(char* data, size_t size, size_t n, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow);
  // One step of the transfer; false when it has ended.
  bool pump();
  DWORD failureError() const;

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  Options options_;
  std::string pending_;
  size_t pendingPos_ = 0;
  bool headersDone_ = false;
  bool finished_ = false;
  bool timedOut_ = false;
  CURLcode result_ = CURLE_OK;
  long status_ = 0;
  std::string statusLine_;
  std::vector<std::string> replyHeaders_;
  unsigned long long lastActivity_ = 0;
  curl_off_t lastUp_ = 0, lastDown_ = 0;
};

unsigned long long monotonicMs();

}  // namespace zun::inet
