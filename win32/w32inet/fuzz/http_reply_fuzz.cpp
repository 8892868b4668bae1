// Fuzz target of what an HTTP server and the proxy settings hand the
// internet calls. The first line of the input is a proxy list and the
// second a bypass list, tried on a few URLs; the rest is the whole reply
// of a server on the loopback (status line, headers, body), read through
// InternetOpenUrlA, HttpQueryInfoA and InternetReadFile. The raw headers
// must hold the status line and every header the other queries found.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "internet_internal.h"

namespace {

std::mutex replyMutex;
std::string reply;

// Answers every connection with the current reply once the request's
// header is in, then closes it.
void serve(int listener) {
  for (;;) {
    const int c = accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    timeval wait{1, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string text;
    {
      std::lock_guard lock(replyMutex);
      text = reply;
    }
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = send(c, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(c);
  }
}

int serverPort() {
  static const int port = [] {
    int p = 0;
    std::thread(serve, zun_fuzz::loopbackListener(p)).detach();
    return p;
  }();
  return port;
}

std::string lineAt(const std::string& text, size_t& at) {
  const size_t end = text.find('\n', at);
  const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? text.size() : end + 1;
  return line;
}

void tryProxies(const std::string& proxy, const std::string& bypass) {
  zun::inet::ProxySetting s;
  s.accessType = INTERNET_OPEN_TYPE_PROXY;
  s.proxy = proxy;
  s.bypass = bypass;
  for (const char* scheme : {"http", "https", "ftp", "gopher"})
    for (const char* host : {"example.com", "127.0.0.1", "intra", "a.b.example.co.jp"})
      zun::inet::proxyFor(s, scheme, host, 8080);
}

bool query(HINTERNET request, DWORD level, std::string& value) {
  char buffer[8192];
  DWORD length = sizeof buffer, index = 0;
  if (!HttpQueryInfoA(request, level, buffer, &length, &index)) return false;
  if (length > sizeof buffer) std::abort();
  value.assign(buffer, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  const std::string proxy = lineAt(input, at), bypass = lineAt(input, at);
  tryProxies(proxy, bypass);
  {
    std::lock_guard lock(replyMutex);
    reply = input.substr(at);
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(serverPort()) + "/fuzz";
  HINTERNET session = InternetOpenA("fuzz", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!session) std::abort();
  DWORD timeout = 2000;
  InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  HINTERNET request = InternetOpenUrlA(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
  if (request) {
    std::string raw, value;
    query(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw);
    if (query(request, HTTP_QUERY_STATUS_TEXT, value) && raw.find(value) == std::string::npos) std::abort();
    for (DWORD level : {HTTP_QUERY_CONTENT_LENGTH, HTTP_QUERY_CONTENT_TYPE, HTTP_QUERY_LOCATION})
      if (query(request, level, value) && raw.find(value) == std::string::npos) std::abort();
    DWORD status = 0, length = sizeof status;
    HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr);
    char body[1024];
    DWORD got = 0;
    for (int reads = 0; reads < 64 && InternetReadFile(request, body, sizeof body, &got) && got > 0; ++reads) {
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
  return 0;
}
