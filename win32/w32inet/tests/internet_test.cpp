// The internet calls against real servers on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "test_servers.h"
#include "w32inet/w32inet.h"

namespace {

using zun_test::TestServers;

// What fetch brings back from one exchange. sendError belongs to the last failed attempt and is
// not cleared when a later attempt succeeds, so it has meaning only while sent is false.
struct Reply {
  bool sent = false;
  DWORD sendError = 0;
  DWORD status = 0;
  std::string body;
  // Starts true and is cleared only by a failing read, so it is still true when the request was
  // never sent. A test must look at sent or at the body as well.
  bool readOk = true;
  DWORD readError = 0;
};

// The inputs of fetch. An empty proxy, bypass, user, password or body is handed to the calls as a
// null pointer, not as an empty string.
struct Request {
  std::string verb = "GET";
  std::string object;
  std::string host = "127.0.0.1";
  // 0 picks the test servers' own port: the "https" one when flags has INTERNET_FLAG_SECURE,
  // otherwise the "http" one.
  int port = 0;
  DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
  std::string proxy, bypass;
  std::string user, password;
  DWORD flags = 0;
  std::string headers;
  std::string body;
  // In milliseconds; 0 leaves the library's own limits untouched.
  DWORD receiveTimeout = 0;
};

class Internet : public ::testing::Test {
 protected:
  // Starts the servers before the first test, so that a failure to start them shows here and not
  // in the middle of a test. Later calls of get() return the same object.
  static void SetUpTestSuite() { TestServers::get(); }
  // The dialog's answer and the time scale are set through global calls and would leak into the
  // next test. googletest runs this even when an ASSERT ended the test early.
  void TearDown() override {
    ZunTestSetInternetErrorDlgAnswer(ERROR_CANCELLED, nullptr, nullptr, 0);
    ZunTestSetInternetTimeoutScale(1);
  }
  TestServers& servers() { return TestServers::get(); }

  // Reads until a successful call delivers 0 bytes, which marks the end. When a call fails, the
  // error goes into r and the bytes gathered so far are still returned; the "/cut" case depends on
  // that. It serves HTTP, FTP and gopher handles alike.
  static std::string readAll(HINTERNET h, Reply& r) {
    std::string body;
    char chunk[32768];
    DWORD got = 0;
    while (true) {
      if (!InternetReadFile(h, chunk, sizeof(chunk), &got)) {
        r.readOk = false;
        r.readError = GetLastError();
        break;
      }
      if (got == 0) break;
      body.append(chunk, got);
    }
    return body;
  }

  // Runs one whole exchange in a session of its own, so no handle is carried from one call to the
  // next. The checks are EXPECT and not ASSERT because googletest allows ASSERT only in functions
  // that return void.
  Reply fetch(const Request& q) {
    Reply r;
    HINTERNET session = InternetOpenA("test", q.accessType, q.proxy.empty() ? nullptr : q.proxy.c_str(),
                                      q.bypass.empty() ? nullptr : q.bypass.c_str(), 0);
    EXPECT_NE(session, nullptr);
    int port = q.port ? q.port : servers().port((q.flags & INTERNET_FLAG_SECURE) ? "https" : "http");
    HINTERNET connect = InternetConnectA(
        session, q.host.c_str(), static_cast<INTERNET_PORT>(port), q.user.empty() ? nullptr : q.user.c_str(),
        q.password.empty() ? nullptr : q.password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(connect, nullptr);
    // Set on the connection before the request is opened, because a WinINet handle takes its
    // options from its parent when it is created.
    if (q.receiveTimeout) {
      DWORD t = q.receiveTimeout;
      EXPECT_TRUE(InternetSetOptionA(connect, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &t, sizeof(t)));
      EXPECT_TRUE(InternetSetOptionA(connect, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &t, sizeof(t)));
    }
    HINTERNET request =
        HttpOpenRequestA(connect, q.verb.c_str(), q.object.c_str(), "HTTP/1.0", "", nullptr, q.flags, 0);
    EXPECT_NE(request, nullptr);
    if (!q.headers.empty()) {
      EXPECT_TRUE(HttpAddRequestHeadersA(request, q.headers.c_str(), static_cast<DWORD>(q.headers.size()),
                                         HTTP_ADDREQ_FLAG_COALESCE));
    }
    // A failed send goes to the error dialog, and only the answer ERROR_SUCCESS sends the same
    // request again. With the answer ERROR_CANCELLED there is a single attempt. The limit of 3
    // keeps an answer that always accepts from looping forever.
    for (int attempt = 0; attempt < 3; ++attempt) {
      r.sent = HttpSendRequestA(request, nullptr, 0, q.body.empty() ? nullptr : const_cast<char*>(q.body.data()),
                                static_cast<DWORD>(q.body.size()));
      if (r.sent) break;
      // Taken before any other call can replace the thread's last error; the dialog needs this
      // number too.
      r.sendError = GetLastError();
      if (InternetErrorDlg(nullptr, request, r.sendError, 6, nullptr) != ERROR_SUCCESS) break;
    }
    if (r.sent) {
      DWORD size = sizeof(r.status);
      EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &r.status, &size, nullptr));
      // A 401 is a reply like any other, so the send has succeeded and the loop above never sees
      // it. ERROR_INTERNET_FORCE_RETRY repeats the request once, without q.body; a second 401 is
      // simply reported as the status. With any other answer the body of the first 401 is read.
      if ((r.status == 401) && InternetErrorDlg(nullptr, request, ERROR_INTERNET_INCORRECT_PASSWORD, 6, nullptr) ==
                                   ERROR_INTERNET_FORCE_RETRY) {
        EXPECT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        // The query uses size both for the buffer's capacity and for the length it wrote, so it is
        // set again before each use.
        size = sizeof(r.status);
        EXPECT_TRUE(
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &r.status, &size, nullptr));
      }
      r.body = readAll(request, r);
    }
    EXPECT_TRUE(InternetCloseHandle(session));  // closes the connection and the request too
    EXPECT_FALSE(InternetCloseHandle(request));
    return r;
  }
};

// An HTTP error status is not a failed call: the send succeeds and the error page is read as the
// body. The empty file checks that a body of 0 bytes ends normally and does not count as a read
// error.
TEST_F(Internet, StatusAndBodyOfEveryKindOfReply) {
  const struct {
    const char* object;
    DWORD status;
    const char* body;
  } cases[] = {
      {"/status/404", 404, "status 404"}, {"/status/500", 500, "status 500"},
      {"/status/401", 401, "status 401"}, {"/redirect", 302, "moved here"},  // never followed
      {"/files/empty.bin", 200, ""},
  };
  for (const auto& c : cases) {
    Request q;
    q.object = c.object;
    Reply r = fetch(q);
    ASSERT_TRUE(r.sent) << c.object << " " << r.sendError;
    EXPECT_EQ(r.status, c.status) << c.object;
    EXPECT_EQ(r.body, c.body) << c.object;
    EXPECT_TRUE(r.readOk) << c.object;
  }
}

TEST_F(Internet, BodiesAreTheBytesCurlDownloads) {
  for (const char* object : {"/files/text.txt", "/files/big.bin", "/nolength"}) {
    Request q;
    q.object = object;
    Reply r = fetch(q);
    ASSERT_TRUE(r.sent) << object;
    EXPECT_EQ(r.status, 200u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of binary
    // data.
    EXPECT_TRUE(r.body == servers().curl(servers().http(object))) << object << " size " << r.body.size();
  }
}

TEST_F(Internet, ReplyHeadersByNumberAndText) {
  HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connect = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(servers().port("http")),
                                       nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestA(connect, "GET", "/redirect", "HTTP/1.0", "", nullptr, 0, 0);
  DWORD n = 0, size = sizeof(n);
  // Before the request is sent there is no reply to ask about, and the call must say so with its
  // own error number.
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &n, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
  char location[1024];
  size = sizeof(location);
  ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &size, nullptr));
  EXPECT_STREQ(location, "/files/text.txt");
  // On success size is the text's length without the terminator, here 15. When the buffer is too
  // small, as with the 4 bytes below, it is the room needed with the terminator, here 16.
  EXPECT_EQ(size, std::strlen("/files/text.txt"));
  size = 4;
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, std::strlen("/files/text.txt") + 1);
  size = sizeof(n);
  ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &n, &size, nullptr));
  // The length of the body "moved here".
  EXPECT_EQ(n, 10u);
  // Only the request is closed; the connection stays open and carries the next one.
  InternetCloseHandle(request);
  request = HttpOpenRequestA(connect, "GET", "/redirect-nolocation", "HTTP/1.0", "", nullptr, 0, 0);
  ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
  size = sizeof(location);
  EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
  InternetCloseHandle(session);
}

// The server's "/echo" answers with the request as it arrived: the request line, the headers with
// lower-case names, then the body. The checks therefore see what was really sent.
TEST_F(Internet, PostCarriesBodyAndHeaders) {
  Request q;
  q.verb = "POST";
  q.object = "/echo";
  q.body = "0123456789";
  q.headers = "Accept:*/*\r\ncontent-type:application/octet-stream\r\ncontent-length:10\r\n";
  Reply r = fetch(q);
  ASSERT_TRUE(r.sent);
  EXPECT_NE(r.body.find("POST /echo\n"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("content-length: 10\n"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("accept: */*\n"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("content-type: application/octet-stream\n"), std::string::npos) << r.body;
  // The last 11 bytes are the line end before the body and the body's 10 digits, so nothing may
  // follow the body.
  EXPECT_EQ(r.body.substr(r.body.size() - 11), "\n0123456789");

  // A request without a body must not announce a length, and the "&name" in the object must reach
  // the server unchanged.
  Request g;
  g.object = "/echo&name";
  g.headers = "Accept:*/*\r\n";
  r = fetch(g);
  EXPECT_NE(r.body.find("GET /echo&name\n"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("content-length"), std::string::npos) << r.body;
}

TEST_F(Internet, ConnectionFailuresCarryWinInetNumbers) {
  Request refused;
  refused.object = "/";
  int s = socket(AF_INET, SOCK_STREAM, 0);  // a port that nobody listens on
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the system choose a free port, and getsockname tells which
  // one. The socket never listens, so after close a connection to that port is refused.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  refused.port = ntohs(a.sin_port);
  close(s);
  Reply r = fetch(refused);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.sendError, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));

  // Unlike the refused port, this one must give the number for a connection that was reset, and
  // the send itself has to fail.
  Request reset;
  reset.object = "/";
  reset.port = servers().port("reset");
  r = fetch(reset);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.sendError, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));

  // Here the send succeeds and the failure comes only while reading. The 10 bytes that arrived are
  // kept, but the early end must be an error and not pass for the end of the body.
  Request cut;
  cut.object = "/cut";
  r = fetch(cut);
  ASSERT_TRUE(r.sent);
  EXPECT_EQ(r.body, "0123456789");
  EXPECT_FALSE(r.readOk);
  EXPECT_EQ(r.readError, static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
}

TEST_F(Internet, ReceiveTimeOutLimitsSilenceNotTheTransfer) {
  Request slow;
  slow.object = "/slow";  // headers at once, then 3 s of silence
  // Well below the 3 s of silence, so the read has to give up first. The headers come at once,
  // which is why the send still succeeds.
  slow.receiveTimeout = 500;
  Reply r = fetch(slow);
  ASSERT_TRUE(r.sent);
  EXPECT_FALSE(r.readOk);
  EXPECT_EQ(r.readError, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));

  // A big body that keeps flowing for longer than the limit is not cut.
  Request big;
  big.object = "/files/big.bin";
  big.receiveTimeout = 1000;
  r = fetch(big);
  EXPECT_TRUE(r.readOk);
  // The size of the random file that the servers' makeFiles writes.
  EXPECT_EQ(r.body.size(), 5u * 1024 * 1024);

  // The test scale shrinks minutes to milliseconds.
  ZunTestSetInternetTimeoutScale(500.0 / 60000.0);
  slow.receiveTimeout = 60000;
  r = fetch(slow);
  EXPECT_EQ(r.readError, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST_F(Internet, CertificateErrorsRefusedAndAccepted) {
  Request q;
  q.object = "/files/text.txt";
  q.flags = INTERNET_FLAG_SECURE;
  Reply r = fetch(q);  // the dialog's default answer is cancel
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.sendError, static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));

  // With ERROR_SUCCESS as the answer, fetch sends the same request handle again after the
  // certificate error, and that second send must go through.
  ZunTestSetInternetErrorDlgAnswer(ERROR_SUCCESS, nullptr, nullptr, 1);
  r = fetch(q);
  ASSERT_TRUE(r.sent);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, servers().curl(servers().https("/files/text.txt")));
}

// Three ways to the same page: no credentials, credentials given to InternetConnectA, and
// credentials typed into the dialog after a 401.
TEST_F(Internet, CredentialsFromConnectionOrDialog) {
  Request q;
  q.object = "/auth";
  Reply r = fetch(q);
  EXPECT_EQ(r.status, 401u);

  q.user = "user";
  q.password = "secret";
  r = fetch(q);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "welcome");

  // This request carries no user or password, so a 200 can come only from the dialog's answer and
  // the second send in fetch.
  Request d;
  d.object = "/auth";
  ZunTestSetInternetErrorDlgAnswer(ERROR_INTERNET_FORCE_RETRY, "user", "secret", 1);
  r = fetch(d);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "welcome");
}

TEST_F(Internet, ProxyFromAccessTypeListsAndSettingsOnly) {
  std::string proxy = "127.0.0.1:" + std::to_string(servers().port("http"));
  // Stands in for a proxy that must not be used: a request that goes there fails with a connection
  // reset and cannot pass unnoticed.
  std::string deadProxy = "127.0.0.1:" + std::to_string(servers().port("reset"));
  Request q;
  // The .example names are reserved and lead to no real host, so the reply has to come through the
  // proxy. The test's HTTP server plays that part and begins its body with "proxied" and the full
  // URL.
  q.host = "zun.example";
  q.port = 80;
  q.object = "/files/text.txt";
  q.accessType = INTERNET_OPEN_TYPE_PROXY;
  q.proxy = proxy;
  Reply r = fetch(q);
  ASSERT_TRUE(r.sent) << r.sendError;
  // rfind with position 0 looks only at the start of the string, so this checks a prefix.
  EXPECT_EQ(r.body.rfind("proxied http://zun.example", 0), 0u) << r.body;

  // Bypass patterns match as Windows' wildcards; a bypassed host goes direct.
  Request b;
  b.object = "/files/text.txt";
  b.accessType = INTERNET_OPEN_TYPE_PROXY;
  b.proxy = deadProxy;
  r = fetch(b);
  EXPECT_EQ(r.sendError, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));
  // In the second entry the list is split at the semicolon, and only its second pattern matches.
  // In the third, "*" stands for "127".
  for (const char* bypass : {"*127.0.0.1*", "other.host;127.0.0.*", "*.0.0.1"}) {
    b.bypass = bypass;
    r = fetch(b);
    EXPECT_TRUE(r.sent) << bypass;
    EXPECT_EQ(r.status, 200u) << bypass;
  }

  // The environment's proxy never applies.
  setenv("http_proxy", ("http://" + deadProxy).c_str(), 1);
  setenv("HTTP_PROXY", ("http://" + deadProxy).c_str(), 1);
  Request direct;
  direct.object = "/files/text.txt";
  r = fetch(direct);
  EXPECT_EQ(r.status, 200u);
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");

  // Preconfigured: the user's internet settings in the registry.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  // The length of a REG_SZ value includes the terminator, hence size() + 1.
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(proxy.c_str()),
                 static_cast<DWORD>(proxy.size() + 1));
  RegCloseKey(key);
  q.accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  // With no proxy in the request, the registry values are the only place that names one.
  q.proxy.clear();
  r = fetch(q);
  EXPECT_EQ(r.body.rfind("proxied http://zun.example", 0), 0u) << r.body;
}

TEST_F(Internet, FtpFilesAnonymousAndWithLogin) {
  // Four rounds: passive and active transfers, each with an empty user name and with a login.
  for (bool passive : {true, false}) {
    for (const char* user : {"", "user"}) {
      HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
      HINTERNET connect =
          InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(servers().port("ftp")), user,
                           *user ? "secret" : "", INTERNET_SERVICE_FTP, passive ? INTERNET_FLAG_PASSIVE : 0, 0);
      HINTERNET file = FtpOpenFileA(connect, "big.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 1);
      ASSERT_NE(file, nullptr) << GetLastError();
      Reply r;
      EXPECT_TRUE(readAll(file, r) == TestServers::slurp(servers().file("big.bin"))) << user << passive;
      // Asked on the same connection while the first file's handle is still open but read to its
      // end. The finished transfer must not block the next one, and the server's refusal comes
      // back as ERROR_INTERNET_EXTENDED_ERROR.
      EXPECT_EQ(FtpOpenFileA(connect, "missing.bin", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 1), nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR));
      InternetCloseHandle(session);
    }
  }
  HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connect = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(servers().port("ftp")), "user",
                                       "wrong", INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0);
  // The wrong password is looked for at the first file access; what InternetConnectA returned is
  // not checked.
  EXPECT_EQ(FtpOpenFileA(connect, "text.txt", GENERIC_READ, FTP_TRANSFER_TYPE_BINARY, 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_LOGIN_FAILURE));
  InternetCloseHandle(session);
}

TEST_F(Internet, GopherMenuAndItems) {
  HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connect = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(servers().port("gopher")),
                                       nullptr, nullptr, INTERNET_SERVICE_GOPHER, 0, 0);
  GOPHER_FIND_DATAA data{};
  // A null locator asks for the server's top menu, and the first item lands in data.
  HINTERNET find = GopherFindFirstFileA(connect, nullptr, nullptr, &data, 0, 0);
  ASSERT_NE(find, nullptr);
  EXPECT_STREQ(data.DisplayString, "big.bin");  // the menu lists the files in order
  // A locator is the gopher item type followed by the selector: "0" is a text file, "1" a menu.
  EXPECT_STREQ(data.Locator, "0/big.bin");
  EXPECT_EQ(GopherFindFirstFileA(connect, "1/empty-menu", nullptr, &data, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));

  // The same kind of locator with a slash in front, as it stands in a URL's path, must find the
  // item too. The locator that comes back in data is then used to open the file.
  find = GopherFindFirstFileA(connect, "/0/text.txt", nullptr, &data, 0, 0);
  ASSERT_NE(find, nullptr);
  EXPECT_STREQ(data.DisplayString, "text.txt");
  HINTERNET file = GopherOpenFileA(connect, data.Locator, nullptr, 0, 1);
  ASSERT_NE(file, nullptr);
  Reply r;
  EXPECT_EQ(readAll(file, r), TestServers::slurp(servers().file("text.txt")));
  // Type 1 is a menu, which cannot be opened as a file.
  EXPECT_EQ(GopherOpenFileA(connect, "1/", nullptr, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GOPHER_NOT_FILE));
  InternetCloseHandle(session);
}

TEST(InternetUrls, CrackedComponents) {
  // A missing port becomes the scheme's default (80, 21, 70), or 0 for schemes without one. The
  // scheme's case does not matter, "u:p@" stays out of the host, and "localhost" in a file URL
  // gives an empty host. Only "?" begins the extra part here, so "&name" stays in the path.
  const struct {
    const char* url;
    INTERNET_SCHEME scheme;
    const char* host;
    int port;
    const char* path;
    const char* extra;
  } cases[] = {
      {"http://www.example.com/cgi/a.exe?x=1", INTERNET_SCHEME_HTTP, "www.example.com", 80, "/cgi/a.exe", "?x=1"},
      {"HTTPS://h:8443", INTERNET_SCHEME_HTTPS, "h", 8443, "", ""},
      {"ftp://u:p@ftp.example/pub/f.bin", INTERNET_SCHEME_FTP, "ftp.example", 21, "/pub/f.bin", ""},
      {"gopher://g.example/0/t.txt", INTERNET_SCHEME_GOPHER, "g.example", 70, "/0/t.txt", ""},
      {"file:///C:/forms/a b.txt", INTERNET_SCHEME_FILE, "", 0, "C:/forms/a b.txt", ""},
      {"file://localhost/tmp/x", INTERNET_SCHEME_FILE, "", 0, "/tmp/x", ""},
      {"mailto:someone@example.com", INTERNET_SCHEME_MAILTO, "", 0, "someone@example.com", ""},
      {"http://h/gw/UraGetFile&name", INTERNET_SCHEME_HTTP, "h", 80, "/gw/UraGetFile&name", ""},
  };
  for (const auto& c : cases) {
    char host[256], path[512], extra[512];
    URL_COMPONENTSA u{};
    u.dwStructSize = sizeof(u);
    // A pointer with a capacity asks for a copy of that component. The lengths are overwritten
    // with the results, so the structure is built anew for each URL.
    u.lpszHostName = host;
    u.dwHostNameLength = sizeof(host);
    u.lpszUrlPath = path;
    u.dwUrlPathLength = sizeof(path);
    u.lpszExtraInfo = extra;
    u.dwExtraInfoLength = sizeof(extra);
    ASSERT_TRUE(InternetCrackUrlA(c.url, 0, ICU_NO_ENCODE, &u)) << c.url;
    EXPECT_EQ(u.nScheme, c.scheme) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(u.nPort, c.port) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
    EXPECT_STREQ(extra, c.extra) << c.url;
  }
  // In turn: no scheme, only one slash, a port above 65535, a port that is not a number, an empty
  // host and an empty string.
  for (const char* bad : {"no scheme", "http:/one-slash", "http://h:99999/", "http://h:8x/", "http:///path", ""}) {
    URL_COMPONENTSA u{};
    u.dwStructSize = sizeof(u);
    EXPECT_FALSE(InternetCrackUrlA(bad, 0, 0, &u)) << bad;
  }
  // Null pointers with a length get pointers into the URL.
  const char* url = "http://host.example:81/p";
  URL_COMPONENTSA u{};
  u.dwStructSize = sizeof(u);
  // With a null pointer the length is only a sign that the component is wanted; any value but 0
  // does.
  u.dwHostNameLength = 1;
  ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &u));
  EXPECT_EQ(u.lpszHostName, url + 7);
  EXPECT_EQ(u.dwHostNameLength, 12u);
}

TEST(InternetUrls, Canonicalised) {
  // "a b/.." cancels out and the scheme turns to lower case. ICU_BROWSER_MODE encodes the space in
  // the path but leaves the one after "?" alone. ICU_DECODE with ICU_NO_ENCODE turns "%20" back
  // into a space, and blanks around the URL are dropped.
  const struct {
    const char* url;
    DWORD flags;
    const char* result;
  } cases[] = {
      {"HTTP://h/a b/../c.txt", 0, "http://h/c.txt"},
      {"http://h/a b.txt?q=x y", ICU_BROWSER_MODE, "http://h/a%20b.txt?q=x y"},
      {"http://h/a%20b", ICU_DECODE | ICU_NO_ENCODE, "http://h/a b"},
      {"  http://h/x  ", 0, "http://h/x"},
      {"http://h/./x/./y", 0, "http://h/x/y"},
  };
  for (const auto& c : cases) {
    char out[256];
    DWORD size = sizeof(out);
    ASSERT_TRUE(InternetCanonicalizeUrlA(c.url, out, &size, c.flags)) << c.url;
    EXPECT_STREQ(out, c.result) << c.url;
    EXPECT_EQ(size, std::strlen(c.result));
  }
  char small[4];
  DWORD size = sizeof(small);
  EXPECT_FALSE(InternetCanonicalizeUrlA("http://h/x", small, &size, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 11u);
}

}  // namespace
