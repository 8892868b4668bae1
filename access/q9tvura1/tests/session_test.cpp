// The download session against the local servers: results and statuses of
// every kind of reply, resends, dialogs, POST bodies, encoded text, proxies,
// plug-in mode, FTP, Gopher, file URLs, server operations and progress.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "ura1_support.h"

using namespace ura1test;

namespace {

// Runs real transfers against local test servers and checks the result, status, last error and
// body after each, often with curl's download as the reference. Sessions are reused within a test
// on purpose of the checks, so rows also show what one transfer leaves for the next. Request log,
// window messages, dialog answers, registry and plug-in mode lie outside the session, so tests
// read off old entries or set these before the transfer they judge. Refused connections use
// closedPort, which lets the system pick a free port and closes it again.
std::string closedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return std::to_string(ntohs(a.sin_port));
}

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
int countOf(const std::string& log, const std::string& line) {
  int n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

class Session : public UraTest {};

// The result's sign carries the outcome: 0 or more is the body's length, -1 a failure described by
// the status code, -2 a failed transfer described by the last error, and -3 a URL for which no
// transfer runs.
TEST_F(Session, ResultsOfEveryKindOfReply) {
  const struct {
    std::string url;
    LONG result;
    DWORD status;
    DWORD error;
    std::string body;
  } cases[] = {
      {http("/files/ten.bin"), 10, 0, 0, "0123456789"},
      {http("/status/404"), -1, 404, 0, ""},
      {http("/status/500"), -1, 500, 0, ""},
      {http("/status/401"), -1, 401, 0, ""},  // the password dialog answers cancel
      {http("/redirect"), 10, 0, 0, "moved here"},
      {http("/redirect-nolocation"), -2, 0, ERROR_HTTP_HEADER_NOT_FOUND, ""},
      {http("/cut"), -2, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE, ""},
      {http("/toolong"), -2, 0, ERROR_HTTP_INVALID_SERVER_RESPONSE, ""},
      {"http://127.0.0.1:" + closedPort() + "/", -2, 0, ERROR_INTERNET_CANNOT_CONNECT, ""},
      {"mailto:someone@example.com", -3, 0, 0, ""},
      {"no url at all", -3, 0, 0, ""},
      {"http://", -3, 0, 0, ""},
  };
  // One session serves all rows, so a status or error left over from an earlier row would show up
  // in a later one.
  CQWInet s;
  for (const auto& c : cases) {
    // The address 1 is a marker that no body can have; it tells "never written" apart from "set to
    // null".
    LPBYTE handed = reinterpret_cast<LPBYTE>(1);
    LONG r = s.Session(c.url.c_str(), nullptr, 0, nullptr, nullptr, &handed);
    EXPECT_EQ(r, c.result) << c.url;
    if (r != -3) {  // no transfer ran: status and last error stay
      EXPECT_EQ(s.GetStatusCode(), c.status) << c.url;
      EXPECT_EQ(s.GetLastError(), c.error) << c.url;
    }
    EXPECT_EQ(body(s, r), c.body) << c.url;
    // After -3 the session's data is not checked here, because no transfer ran to replace it.
    if (r < 0 && r != -3) {
      EXPECT_EQ(s.GetData(), nullptr) << c.url;
    }
    // A URL that cannot be parsed hands out nothing; any other result hands out the body.
    bool unparsed = r == -3 && c.url.rfind("mailto", 0) != 0;
    EXPECT_EQ(handed, unparsed ? reinterpret_cast<LPBYTE>(1) : s.GetData()) << c.url;
  }
  // A resource of zero bytes still gives a body.
  EXPECT_EQ(s.Session(http("/files/empty.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr), 0);
  // A non-null pointer with result 0 separates an empty resource from a transfer that kept no
  // body.
  EXPECT_NE(s.GetData(), nullptr);
  // The body stays with the session until it is dropped like this.
  s.InitDataArea();
  EXPECT_EQ(s.GetData(), nullptr);
}

TEST_F(Session, BodiesAreTheBytesCurlDownloads) {
  CQWInet s;
  for (const char* path : {"/files/text.txt", "/files/big.bin", "/nolength"}) {
    LONG r = s.Session(http(path).c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    // Comparing inside EXPECT_TRUE keeps the whole binary body out of the failure message; the
    // path and the result are printed instead.
    EXPECT_TRUE(body(s, r) == servers().curl(http(path))) << path << " " << r;
  }
  // The class-library way gives the same bytes.
  LONG r = s.GetHTTP("127.0.0.1", "/files/big.bin", "", 0, static_cast<WORD>(servers().port("http")), QW_HTTP_CLASSES,
                     nullptr, nullptr);
  EXPECT_TRUE(body(s, r) == servers().curl(http("/files/big.bin")));
  r = s.GetHTTP("127.0.0.1", "/status/404", "", 0, static_cast<WORD>(servers().port("http")), QW_HTTP_CLASSES, nullptr,
                nullptr);
  // The class-library way must report HTTP failures with the same codes as the default way.
  EXPECT_EQ(r, -1);
  EXPECT_EQ(s.GetStatusCode(), 404u);
}

// The result is still the full size although GetData gives null, so callers must not take a
// positive result as proof of a body.
TEST_F(Session, SizeOnlyKeepsNoBody) {
  CQWInet s;
  EXPECT_EQ(s.Session(http("/length5000").c_str(), nullptr, QW_SIZE_ONLY, nullptr, nullptr, nullptr), 5000);
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.Session(http("/nolength").c_str(), nullptr, QW_SIZE_ONLY, nullptr, nullptr, nullptr), 15000);
  EXPECT_EQ(s.GetData(), nullptr);
}

TEST_F(Session, ResetsAreResentFiveTimes) {
  CQWInet s(testWindow());
  // Reads off what earlier transfers logged, so the count below covers this transfer alone.
  servers().takeRequestLog();
  LONG r = s.Session(("http://127.0.0.1:" + port("reset") + "/x").c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(r, -2);
  EXPECT_EQ(s.GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));
  // One first attempt and five resends make 6.
  EXPECT_EQ(countOf(servers().takeRequestLog(), "RESET"), 6);
  // One transfer, one pair of progress messages, resends or not.
  std::vector<Message> expected{{0xA0B0C0, 0x52C, 1, 1}, {0xA0B0C0, 0x52C, 1, 2}};
  EXPECT_EQ(takeMessages(), expected);
}

TEST_F(Session, CredentialsAndThePasswordDialog) {
  CQWInet s;
  std::string url = http("/auth");
  // Credentials passed in the call are enough; no dialog answer has been prepared at this point.
  // The 7 is the length of "welcome".
  EXPECT_EQ(s.Session(url.c_str(), nullptr, 0, "user", "secret", nullptr), 7);
  EXPECT_EQ(body(s, 7), "welcome");
  // The last argument is how often the prepared answer is given; after that the dialog answers
  // cancel again.
  ZunTestSetInternetErrorDlgAnswer(ERROR_INTERNET_FORCE_RETRY, "user", "wrong", 2);
  EXPECT_EQ(s.Session(url.c_str(), nullptr, 0, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(s.GetStatusCode(), 401u);  // resent twice, then the dialog cancels
  // One answer suffices this time, since the first resend already carries the right pair.
  ZunTestSetInternetErrorDlgAnswer(ERROR_INTERNET_FORCE_RETRY, "user", "secret", 1);
  EXPECT_EQ(s.Session(url.c_str(), nullptr, 0, nullptr, nullptr, nullptr), 7);
}

TEST_F(Session, CertificateFailureRefusedOrAccepted) {
  CQWInet s;
  std::string url = servers().https("/files/text.txt");
  EXPECT_EQ(s.Session(url.c_str(), nullptr, 0, nullptr, nullptr, nullptr), -1);
  // So -1 does not guarantee a status of 400 or more: a refused certificate gives -1 with status
  // 0.
  EXPECT_EQ(s.GetStatusCode(), 0u);  // no reply came
  // For a certificate failure this answer means "go on", and the transfer is then completed
  // despite it.
  ZunTestSetInternetErrorDlgAnswer(ERROR_SUCCESS, nullptr, nullptr, 1);
  LONG r = s.Session(url.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(body(s, r), servers().curl(url));
}

TEST_F(Session, PostBodiesAndGetParameters) {
  CQWInet s;
  WORD p = static_cast<WORD>(servers().port("http"));
  // With the POST flag the text becomes the request body, and its length goes out as
  // content-length.
  LONG r = s.GetHTTP("127.0.0.1", "/echo", "0123456789", 10, p, QW_HTTP_POST, nullptr, nullptr);
  std::string echo = body(s, r);
  EXPECT_NE(echo.find("POST /echo\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("content-length: 10\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("content-type: application/octet-stream\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.substr(echo.size() - 10), "0123456789");

  // Without the flag the same argument is joined to the path with "&", even though the path has no
  // "?".
  r = s.GetHTTP("127.0.0.1", "/echo", "name=x", 6, p, 0, nullptr, nullptr);
  echo = body(s, r);
  EXPECT_NE(echo.find("GET /echo&name=x\n"), std::string::npos) << echo;
  // A GET must not announce a body.
  EXPECT_EQ(echo.find("content-length"), std::string::npos) << echo;

  // Encoded request text travels in place of the text.
  const struct {
    const char* text;
    const char* encoded;
  } encodings[] = {{"abc", "AAADYWJj"}, {"ab", "AAACYWIA"}, {"a", "AAABYQAA"}, {"abcd", "AAAEYWJjZAAA"}};
  // The encoded form starts with the text's length in three bytes, then the text filled up with
  // zero bytes to a multiple of three, and each three bytes give four characters. For "ab" the
  // bytes 0, 0, 2 give "AAAC" and 0x61, 0x62, 0 give "YWIA". The filling shows as "A", not "=", so
  // the length in front is what tells it from data.
  for (const auto& e : encodings) {
    r = s.GetHTTP("127.0.0.1", "/echo", e.text, static_cast<DWORD>(std::strlen(e.text)), p, QW_ENCODE_PARAMS, nullptr,
                  nullptr);
    EXPECT_NE(body(s, r).find(std::string("GET /echo&") + e.encoded + "\n"), std::string::npos) << e.text;
  }
  // Alphabet ends "(" and ")": 0xFB 0xFF encodes to 62 and 63 groups.
  r = s.GetHTTP("127.0.0.1", "/echo", "\xFB\xFF\xFF", 3, p, QW_ENCODE_PARAMS | QW_HTTP_POST, nullptr, nullptr);
  // The last 8 characters are the length 3 as "AAAD" and the bytes 0xFB 0xFF 0xFF, whose six-bit
  // groups are 62, 63, 63, 63: one "(" and three ")".
  EXPECT_EQ(body(s, r).substr(body(s, r).size() - 8), "AAAD()))");
}

TEST_F(Session, ServerOperationsUnwrapTheEnvelope) {
  CQWInet s;
  std::string base = http("/gw/");
  // The operation's address is the second argument and the first is then a plain file name on the
  // server, not a URL.
  std::string getFile = base + "UraGetFile";
  LPBYTE handed = nullptr;
  LONG r = s.Session("text.txt", getFile.c_str(), 0, nullptr, nullptr, &handed);
  EXPECT_EQ(body(s, r), TestServers::slurp(servers().file("text.txt")));
  EXPECT_EQ(handed, s.GetData());
  EXPECT_EQ(s.Session("empty.bin", getFile.c_str(), 0, nullptr, nullptr, nullptr), 0);
  // An empty file inside the envelope still gives a buffer, as with a plain URL.
  EXPECT_NE(s.GetData(), nullptr);
  // POST: the name is the request body.
  r = s.Session("ten.bin", getFile.c_str(), QW_HTTP_POST, nullptr, nullptr, nullptr);
  EXPECT_EQ(body(s, r), "0123456789");

  const struct {
    const char* name;
    DWORD error;
  } failures[] = {
      {"missing.bin", 2}, {"denied", 5}, {"cut-envelope", 13}, {"overlong-envelope", 13}, {"empty-reply", 13}};
  // All of these replies end in -2. The server's own code comes through as the last error, 2 for a
  // missing file and 5 for a denied one, while an envelope that cannot be unwrapped gives 13,
  // ERROR_INVALID_DATA.
  for (const auto& f : failures) {
    EXPECT_EQ(s.Session(f.name, getFile.c_str(), 0, nullptr, nullptr, nullptr), -2) << f.name;
    EXPECT_EQ(s.GetLastError(), f.error) << f.name;
  }
  // The size-only flag keeps no body to unwrap.
  EXPECT_EQ(s.Session("text.txt", getFile.c_str(), QW_SIZE_ONLY, nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(s.GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // An empty name requests the server base name alone.
  servers().takeRequestLog();
  // The result is of no interest here; only the request line in the log is checked.
  s.Session("", getFile.c_str(), 0, nullptr, nullptr, nullptr);
  EXPECT_NE(servers().takeRequestLog().find("GET /gw/UraGetFile -"), std::string::npos);
}

TEST_F(Session, TimeOutInMinutesRunsOutOnSilence) {
  CQWInet s;
  // The largest number of minutes whose milliseconds fit in 32 bits: 71582 * 60000 is
  // 4,294,920,000, below 4,294,967,295. One minute more makes 4,294,980,000, and the setter stores
  // 0 instead.
  s.SetTimeout(71582);
  EXPECT_EQ(s.timeout(), 71582u);
  s.SetTimeout(71583);
  EXPECT_EQ(s.timeout(), 0u);
  EXPECT_EQ(s.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr), 10);
  // The default replaces the 0 when a transfer runs, not in the setter.
  EXPECT_EQ(s.timeout(), 32000u);  // 0 stands for 32,000 minutes

  s.SetTimeout(1);
  ZunTestSetInternetTimeoutScale(400.0 / 60000.0);  // a minute lasts 400 ms
  EXPECT_EQ(s.Session(http("/slow").c_str(), nullptr, 0, nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(s.GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST_F(Session, ProxySettersAndNamedProxyWithBypass) {
  CQWInet s;
  s.SetProxyname("proxy:8080/");
  // Just one trailing slash is taken off, as the doubled one below shows.
  EXPECT_EQ(s.proxyName(), "proxy:8080");
  EXPECT_EQ(s.accessType(), 3u);
  s.SetProxyname("proxy:8080//", "*.local");
  EXPECT_EQ(s.proxyName(), "proxy:8080/");
  EXPECT_EQ(s.bypassList(), "*.local");
  // An empty name switches the named proxy off and ignores the new bypass list; the old list
  // stays.
  s.SetProxyname("", "ignored");
  EXPECT_EQ(s.accessType(), 0u);
  EXPECT_EQ(s.bypassList(), "*.local");
  // In the form with a mode, 1 goes direct and drops the name. Mode 2, used further down, takes
  // the named proxy, and an unknown mode such as 7 falls back to access type 0.
  s.SetProxyname(1, "p", "b");
  EXPECT_EQ(s.accessType(), 1u);
  EXPECT_EQ(s.proxyName(), "");
  s.SetProxyname(7, "p", "b");
  EXPECT_EQ(s.accessType(), 0u);

  std::string proxy = "127.0.0.1:" + port("http");
  s.SetProxyname(2, (proxy + "/").c_str(), nullptr);
  // The host need not exist: the proxy receives the full URL and answers with it, which proves the
  // way taken.
  LONG r = s.Session("http://zun.example/files/text.txt", nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(body(s, r).rfind("proxied http://zun.example", 0), 0u) << body(s, r);
  // This proxy resets its connections, so 10 bytes can only arrive if the bypass pattern sent the
  // request direct.
  s.SetProxyname(2, ("127.0.0.1:" + port("reset")).c_str(), "*127.0.0.1*");
  EXPECT_EQ(s.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr), 10);
}

// The browser's registry keys and preference file for plug-in mode.
void writeBrowserPrefs(const std::string& prefs) {
  std::string folder = std::string(std::getenv("ZUN_HOME")) + "/drive_c/browser/users/zun";
  std::system(("mkdir -p '" + folder + "'").c_str());
  // Opening truncates the file, so each call replaces the earlier preferences completely.
  std::ofstream(folder + "/prefs.js") << prefs;
  HKEY key = nullptr;
  // A failed ASSERT leaves only this helper; the test that called it goes on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator\\Users", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The 4 bytes are "zun" and its closing null.
  RegSetValueExA(key, "CurrentUser", 0, REG_SZ, reinterpret_cast<const BYTE*>("zun"), 4);
  const char root[] = "C:\\browser\\users";
  RegSetValueExA(key, "DirRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(root), sizeof(root));
  RegCloseKey(key);
}

TEST_F(Session, PluginModeTakesTheBrowsersProxy) {
  CQWInet s(testWindow());
  // No browser user: plug-in mode changes nothing.
  QWSetCtrlmode(1);
  EXPECT_EQ(s.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr), 10);
  // The two middle entries are EnableWindow calls, recorded as message 0 with the new state in
  // wParam: 0 disables, 1 enables. Both must lie between the start and the end message.
  std::vector<Message> expected{
      {0xA0B0C0, 0x52C, 1, 1}, {0xA0B0C0, 0, 0, 0}, {0xA0B0C0, 0, 1, 0}, {0xA0B0C0, 0x52C, 1, 2}};
  EXPECT_EQ(takeMessages(), expected) << "the topmost window is disabled for the transfer";

  writeBrowserPrefs(
      "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
      "user_pref(\"network.proxy.http_port\", " +
      port("http") +
      ");\n"
      "user_pref(\"network.proxy.no_proxies_on\", \"localhost, 10.0.0.1\");\n"
      "user_pref(\"network.proxy.type\", 1);\n");
  LONG r = s.Session("http://zun.example/files/ten.bin", nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(body(s, r).rfind("proxied http://zun.example", 0), 0u) << body(s, r);
  // The session's own proxy name now holds the browser's host and port, joined with a colon.
  EXPECT_EQ(s.proxyName(), "127.0.0.1:" + port("http"));
  EXPECT_EQ(s.bypassList(), "*localhost*,* 10.0.0.1*");

  // A value whose opening quote is not closed ends before ")".
  writeBrowserPrefs(
      "user_pref(\"network.proxy.http\", \"127.0.0.1);\n"
      "user_pref(\"network.proxy.http_port\", \"" +
      port("http") +
      ");\n"
      "user_pref(\"network.proxy.type\", 1);\n");
  {
    // A new session, because the old one still holds the proxy name of the first preferences and
    // would hide a failure to read these.
    CQWInet fresh(testWindow());
    r = fresh.Session("http://zun.example/files/ten.bin", nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(body(fresh, r).rfind("proxied http://zun.example", 0), 0u) << body(fresh, r);
    EXPECT_EQ(fresh.proxyName(), "127.0.0.1:" + port("http"));
    takeMessages();
  }

  // Type 0 goes direct even with a proxy of the session's own.
  writeBrowserPrefs("user_pref(\"network.proxy.type\", 0);\n");
  // The session is given the resetting proxy, so a transfer that used it would fail; 10 bytes
  // prove that the preferences won.
  s.SetProxyname(2, ("127.0.0.1:" + port("reset")).c_str(), "");
  EXPECT_EQ(s.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr), 10);
  EXPECT_EQ(s.accessType(), 1u);

  // Outside plug-in mode the preferences are not read.
  QWSetCtrlmode(0);
  s.SetProxyname(2, ("127.0.0.1:" + port("reset")).c_str(), "");
  // The same proxy setting now fails, which shows that the session's own choice applies again.
  EXPECT_EQ(s.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr), -2);
  // Drops the messages of these transfers, so they cannot be taken for those of a later test.
  takeMessages();
}

TEST_F(Session, FtpGopherAndFileUrls) {
  CQWInet s;
  std::string ftp = "ftp://127.0.0.1:" + port("ftp") + "/big.bin";
  // Active and passive mode must deliver the same bytes. The empty user name and password stand
  // for no login data.
  for (DWORD flags : {0u, QW_FTP_PASSIVE}) {
    LONG r = s.Session(ftp.c_str(), nullptr, flags, "", "", nullptr);
    EXPECT_TRUE(body(s, r) == servers().curl(ftp)) << flags;
  }
  EXPECT_EQ(s.Session(("ftp://127.0.0.1:" + port("ftp") + "/nope").c_str(), nullptr, QW_FTP_PASSIVE, "user", "secret",
                      nullptr),
            -2);
  // A refusal by the FTP server is a failed transfer, not an HTTP error, so it gives -2 and no
  // status.
  EXPECT_EQ(s.GetLastError(), static_cast<DWORD>(ERROR_INTERNET_EXTENDED_ERROR));

  // The Save As dialog answers cancel from its settings: nothing written.
  HKEY dialog = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\ZUN\\Layer\\Dialogs\\Files\\"
                            "\x96\xbc\x91\x4f\x82\xf0\x95\x74\x82\xaf\x82\xc4\x95\xdb\x91\xb6",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &dialog, nullptr),
            ERROR_SUCCESS);
  // The key above is named after the dialog's title in code page 932; 7 is the length of "CANCEL"
  // with its null.
  RegSetValueExA(dialog, "Answer", 0, REG_SZ, reinterpret_cast<const BYTE*>("CANCEL"), 7);
  RegCloseKey(dialog);
  std::string gopher = "gopher://127.0.0.1:" + port("gopher") + "/0/text.txt";
  // A cancelled save counts as 0, and GetData stays null because a Gopher item goes to the chosen
  // file and not into the session.
  EXPECT_EQ(s.Session(gopher.c_str(), nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.Session(("gopher://127.0.0.1:" + port("gopher") + "/1/empty-menu").c_str(), nullptr, 0, nullptr, nullptr,
                      nullptr),
            -2);
  EXPECT_EQ(s.GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));

  std::string file = "file://" + servers().file("text.txt");
  LONG r = s.Session(file.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(body(s, r), TestServers::slurp(servers().file("text.txt")));
  // For a file URL, too, size-only gives the length and keeps nothing.
  EXPECT_EQ(s.Session(file.c_str(), nullptr, QW_SIZE_ONLY, nullptr, nullptr, nullptr),
            static_cast<LONG>(TestServers::slurp(servers().file("text.txt")).size()));
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.Session(("file://" + servers().file("missing")).c_str(), nullptr, 0, nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(s.GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Session, ProgressStartsAndEndsEveryTransfer) {
  CQWInet s(testWindow());
  s.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  // A refused connection and, below, a missing file must still send the end message, or a progress
  // window would wait forever.
  s.Session(("http://127.0.0.1:" + closedPort() + "/").c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  s.Session(("file://" + servers().file("missing")).c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  std::vector<Message> pair{{0xA0B0C0, 0x52C, 1, 1}, {0xA0B0C0, 0x52C, 1, 2}};
  std::vector<Message> expected;
  // Three transfers, three pairs, in order and with nothing between them.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), pair.begin(), pair.end());
  EXPECT_EQ(takeMessages(), expected);

  // Without a window no message may be sent at all.
  CQWInet silent;
  silent.Session(http("/files/ten.bin").c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_TRUE(takeMessages().empty());

  // The constructor itself sends status 1 under the code 7, and SendStatus(5) adds the second
  // message; the notifier without a window sends none. That makes the two entries expected below.
  CUraSendStatus notifier(testWindow(), 7);
  notifier.SendStatus(5);
  CUraSendStatus quiet(nullptr, 9);
  quiet = notifier;  // copies the window and the code, sends nothing
  std::vector<Message> sent{{0xA0B0C0, 0x52C, 7, 1}, {0xA0B0C0, 0x52C, 7, 5}};
  EXPECT_EQ(takeMessages(), sent);
}

}  // namespace

namespace {

// Run as the plug-in host, a transfer disables the topmost window even
// outside plug-in mode.
TEST_F(Session, HostProgramsDisableTheTopWindow) {
  // The name of the running program decides here, so each case needs a process of its own, built
  // under that host's file name.
  for (const char* host : {"J9KDPLG0", "Q9TVPLG0"}) {
    std::string cmd = std::string("'") + ZUN_TEST_OUT_DIR + "/ura1_host_" + host + "' '" + http("/files/ten.bin") +
                      "' '" + ZUN_TEST_OUT_DIR + "/ura1_modules/w32user.so'";
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    EXPECT_EQ(pclose(out), 0);
    // The line holds the result, then message, wParam and lParam of each call: start, disable
    // (0:0:0), enable (0:1:0), end.
    EXPECT_STREQ(line, "10 52c:1:1 0:0:0 0:1:0 52c:1:2\n") << host;
  }
}

}  // namespace
