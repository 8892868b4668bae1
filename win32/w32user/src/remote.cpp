// Windows of other processes. Window handles come in blocks that each
// process reserves (core.cpp); for each of its blocks a process listens on
// an abstract local socket named after the home and the block, so a handle
// tells where its window lives. A call on a window of another process is one
// request and one reply on a fresh connection; the receiving side runs it as
// a call from another thread of its own. Only processes of the same user are
// answered. While a caller waits for its reply it still handles messages
// sent to its own thread, so two processes can send to each other.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "internal.h"

namespace zun::user {

namespace {

constexpr uint32_t kMagic = 0x5A57494Eu;  // "ZWIN"
constexpr uint32_t kPayloadLimit = 16u << 20;
constexpr int kPollMilliseconds = 5;

enum class Op : uint32_t { IsWindow = 1, Text, ClassName, Rects, Move, Parent, ThreadProcess, Send, Post, Broadcast };

struct Request {
  uint32_t magic = kMagic;
  Op op{};
  uint64_t hwnd = 0;
  uint64_t wp = 0;
  uint64_t lp = 0;
  uint32_t msg = 0;
  uint32_t flags = 0;
  uint32_t timeout = 0;
  uint32_t unicode = 0;
  int32_t args[4] = {};
  uint32_t payload = 0;
};

struct Reply {
  int64_t result = 0;
  uint32_t ok = 0;
  uint32_t error = 0;
  uint32_t timedOut = 0;
  uint32_t payload = 0;
};

struct Answer {
  Reply reply;
  std::string data;
};

uint64_t homeHash() {
  // FNV-1a of the home folder's real path: processes of one home meet.
  static const uint64_t hash = [] {
    char real[PATH_MAX];
    const std::string home = windowsHomeFolder();
    const char* name = realpath(home.c_str(), real) ? real : home.c_str();
    uint64_t h = 1469598103934665603ull;
    for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
  }();
  return hash;
}

std::string socketName(ULONG_PTR block) {
  char name[64];
  snprintf(name, sizeof name, "zun-wnd-%016llx-%lu", static_cast<unsigned long long>(homeHash()),
           static_cast<unsigned long>(block));
  return name;
}

sockaddr_un addressOf(const std::string& name, socklen_t& length) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // An abstract name: a leading zero byte, no file, gone with the process.
  memcpy(a.sun_path + 1, name.data(), std::min(name.size(), sizeof a.sun_path - 2));
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

bool readAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool samePeerUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

std::string wideText(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
}

// ---- the receiving side -----------------------------------------------------

Answer runSend(const Request& r, const std::string& data) {
  Answer a;
  HWND hwnd = reinterpret_cast<HWND>(r.hwnd);
  WPARAM wp = r.wp;
  LPARAM lp = static_cast<LPARAM>(r.lp);
  bool timedOut = false;
  std::string buffer;
  COPYDATASTRUCT copy{};
  switch (r.msg) {
    case WM_SETTEXT:
      buffer = data;
      buffer.append(4, '\0');
      lp = reinterpret_cast<LPARAM>(buffer.data());
      break;
    case WM_GETTEXT:
      wp = std::min<uint64_t>(r.wp, kPayloadLimit / 2);
      buffer.assign(static_cast<size_t>(wp) * (r.unicode ? 2 : 1) + 2, '\0');
      lp = reinterpret_cast<LPARAM>(buffer.data());
      break;
    case WM_COPYDATA:  // its tag is there: peerMaySend checked
      memcpy(&copy.dwData, data.data(), sizeof(uint64_t));
      buffer = data.substr(sizeof(uint64_t));
      copy.cbData = static_cast<DWORD>(buffer.size());
      copy.lpData = buffer.data();
      lp = reinterpret_cast<LPARAM>(&copy);
      break;
    default:
      break;
  }
  a.reply.result = sendMessage(hwnd, r.msg, wp, lp, r.unicode != 0, r.flags, r.timeout, &timedOut);
  a.reply.timedOut = timedOut;
  a.reply.ok = 1;
  if (r.msg == WM_GETTEXT && a.reply.result > 0) {
    const size_t unit = r.unicode ? 2 : 1;
    a.data = buffer.substr(0, std::min(buffer.size(), static_cast<size_t>(a.reply.result) * unit));
  }
  return a;
}

// Messages below WM_USER whose parameters point at the sender's memory. A
// peer's pointer means nothing here, so only the three messages that
// travel with their data are taken, and those only as sends; messages from
// WM_USER on carry their values as Windows passes them, unmarshalled.
bool carriesPointers(UINT msg) {
  static constexpr UINT kPointerMessages[] = {
      WM_CREATE,           WM_SETTEXT,        WM_GETTEXT,    WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING,
      WM_WINDOWPOSCHANGED, WM_COPYDATA,       WM_NCCREATE,   WM_NCCALCSIZE,    WM_TIMER,
      EM_GETSEL,           EM_REPLACESEL,     EM_GETLINE,    LB_ADDSTRING,     LB_INSERTSTRING,
      LB_GETTEXT,          LB_SELECTSTRING,   LB_FINDSTRING, LB_GETSELITEMS,   LB_FINDSTRINGEXACT,
      CB_GETEDITSEL,       CB_ADDSTRING,      CB_GETLBTEXT,  CB_INSERTSTRING,  CB_FINDSTRING,
      CB_SELECTSTRING,     CB_FINDSTRINGEXACT};
  return std::find(std::begin(kPointerMessages), std::end(kPointerMessages), msg) != std::end(kPointerMessages);
}

bool peerMaySend(const Request& r, const std::string& data) {
  if (!carriesPointers(r.msg)) return true;
  if (r.op != Op::Send) return false;
  if (r.msg == WM_COPYDATA) return data.size() >= sizeof(uint64_t);
  return r.msg == WM_SETTEXT || r.msg == WM_GETTEXT;
}

Answer runRequest(const Request& r, const std::string& data, ULONG_PTR block) {
  Answer a;
  HWND hwnd = reinterpret_cast<HWND>(r.hwnd);
  if ((r.op == Op::Send || r.op == Op::Post || r.op == Op::Broadcast) && !peerMaySend(r, data)) {
    a.reply.error = ERROR_INVALID_PARAMETER;
    return a;
  }
  if (r.op != Op::Broadcast && !IsWindow(hwnd)) {
    a.reply.error = ERROR_INVALID_WINDOW_HANDLE;
    return a;
  }
  a.reply.ok = 1;
  switch (r.op) {
    case Op::IsWindow:
      a.reply.result = 1;
      break;
    case Op::Text:
    case Op::ClassName: {
      // Another process's window text is read as it is kept, without WM_GETTEXT.
      Lock lock(state().mutex);
      Window* w = findWindowQuiet(hwnd);
      if (w) a.data = wideText(r.op == Op::Text ? w->text : w->cls->name);
      break;
    }
    case Op::Rects: {
      RECT rects[2] = {};
      GetClientRect(hwnd, &rects[0]);
      GetWindowRect(hwnd, &rects[1]);
      a.data.assign(reinterpret_cast<const char*>(rects), sizeof rects);
      break;
    }
    case Op::Move:
      a.reply.result = MoveWindow(hwnd, r.args[0], r.args[1], r.args[2], r.args[3], r.flags != 0);
      break;
    case Op::Parent:
      a.reply.result = reinterpret_cast<int64_t>(SetParent(hwnd, reinterpret_cast<HWND>(r.wp)));
      break;
    case Op::ThreadProcess: {
      DWORD pid = 0;
      const DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
      a.reply.result = static_cast<int64_t>(static_cast<uint64_t>(pid) << 32 | tid);
      break;
    }
    case Op::Send:
      return runSend(r, data);
    case Op::Post:
      a.reply.result = postMessage(hwnd, r.msg, r.wp, static_cast<LPARAM>(r.lp), r.unicode != 0);
      break;
    case Op::Broadcast:
      // A process that serves several blocks takes a broadcast once.
      if (isFirstOwnBlock(block)) {
        a.reply.result = postMessage(HWND_BROADCAST, r.msg, r.wp, static_cast<LPARAM>(r.lp), r.unicode != 0);
      }
      break;
    default:
      a.reply.ok = 0;
      a.reply.error = ERROR_INVALID_PARAMETER;
      break;
  }
  if (!a.reply.ok && a.reply.error == 0) a.reply.error = GetLastError();
  return a;
}

// Requests taken and not yet answered. A process that ends right after a
// window procedure has answered (a handler that quits, say) still sends that
// answer: the exit waits a little for the replies under way.
struct InFlight {
  std::mutex mutex;
  std::condition_variable idle;
  int count = 0;
  ~InFlight() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait_for(lock, std::chrono::seconds(2), [&] { return count == 0; });
  }
};

InFlight& inFlight() {
  static InFlight f;
  return f;
}

struct InFlightMark {
  InFlightMark() {
    std::lock_guard<std::mutex> lock(inFlight().mutex);
    ++inFlight().count;
  }
  ~InFlightMark() {
    std::lock_guard<std::mutex> lock(inFlight().mutex);
    if (--inFlight().count == 0) inFlight().idle.notify_all();
  }
};

void serveConnection(int fd, ULONG_PTR block) {
  InFlightMark mark;
  Request r;
  std::string data;
  if (samePeerUser(fd) && readAll(fd, &r, sizeof r) && r.magic == kMagic && r.payload <= kPayloadLimit) {
    data.resize(r.payload);
    if (data.empty() || readAll(fd, data.data(), data.size())) {
      Answer a = runRequest(r, data, block);
      a.reply.payload = static_cast<uint32_t>(a.data.size());
      if (writeAll(fd, &a.reply, sizeof a.reply)) writeAll(fd, a.data.data(), a.data.size());
    }
  }
  ::close(fd);
}

void listen(int server, ULONG_PTR block) {
  for (;;) {
    const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::thread(serveConnection, fd, block).detach();
  }
}

// ---- the calling side -------------------------------------------------------

int connectTo(ULONG_PTR block) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t length = 0;
  const sockaddr_un a = addressOf(socketName(block), length);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits until the reply can be read, handling what is sent to this thread.
bool awaitReply(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, kPollMilliseconds);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    Lock lock(state().mutex);
    auto self = currentQueueLocked();
    if (!self->sent.empty()) handleSentMessages(lock, self);
  }
}

std::optional<Answer> call(ULONG_PTR block, Request r, const std::string& data = {}) {
  const int fd = connectTo(block);
  if (fd < 0) return std::nullopt;
  r.payload = static_cast<uint32_t>(data.size());
  std::optional<Answer> answer;
  if (writeAll(fd, &r, sizeof r) && writeAll(fd, data.data(), data.size()) && awaitReply(fd)) {
    Answer a;
    if (readAll(fd, &a.reply, sizeof a.reply) && a.reply.payload <= kPayloadLimit) {
      a.data.resize(a.reply.payload);
      if (a.data.empty() || readAll(fd, a.data.data(), a.data.size())) answer = std::move(a);
    }
  }
  ::close(fd);
  return answer;
}

std::optional<Answer> callWindow(HWND hwnd, Request r, const std::string& data = {}) {
  const auto block = foreignHandleBlock(hwnd);
  if (!block) return std::nullopt;
  r.hwnd = reinterpret_cast<uint64_t>(hwnd);
  auto a = call(*block, r, data);
  if (!a || !a->reply.ok) {
    SetLastError(a ? a->reply.error : ERROR_INVALID_WINDOW_HANDLE);
    return std::nullopt;
  }
  return a;
}

// A request that carries a message (sent, posted or broadcast) to windows
// of another process.
Request messageRequest(Op op, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  Request r;
  r.op = op;
  r.msg = msg;
  r.wp = wp;
  r.lp = static_cast<uint64_t>(lp);
  r.unicode = unicode;
  return r;
}

// The blocks that other processes of this home serve, from the kernel's
// list of local sockets.
std::vector<ULONG_PTR> servedBlocks() {
  std::vector<ULONG_PTR> blocks;
  std::ifstream in("/proc/net/unix");
  const std::string prefix = "@" + socketName(0).substr(0, socketName(0).rfind('-') + 1);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    const ULONG_PTR block = std::strtoul(line.c_str() + at + prefix.size(), nullptr, 10);
    if (!ownsHandleBlock(block) && std::find(blocks.begin(), blocks.end(), block) == blocks.end()) {
      blocks.push_back(block);
    }
  }
  return blocks;
}

}  // namespace

void serveHandleBlock(ULONG_PTR block) {
  inFlight();  // made before the listeners, so that it outlives their work
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  socklen_t length = 0;
  const sockaddr_un a = addressOf(socketName(block), length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0 || ::listen(fd, 64) != 0) {
    // Another process serves this block (a counter that wrapped): its
    // windows stay unreachable from outside, ours work locally.
    ::close(fd);
    return;
  }
  std::thread(listen, fd, block).detach();
}

bool remoteIsWindow(HWND hwnd) {
  Request r;
  r.op = Op::IsWindow;
  return callWindow(hwnd, r).has_value();
}

std::optional<std::u16string> remoteText(HWND hwnd, bool className) {
  Request r;
  r.op = className ? Op::ClassName : Op::Text;
  auto a = callWindow(hwnd, r);
  if (!a) return std::nullopt;
  std::u16string text(a->data.size() / 2, u'\0');
  memcpy(text.data(), a->data.data(), text.size() * 2);
  return text;
}

bool remoteRects(HWND hwnd, RECT* client, RECT* window) {
  Request r;
  r.op = Op::Rects;
  auto a = callWindow(hwnd, r);
  if (!a || a->data.size() != 2 * sizeof(RECT)) return false;
  if (client) memcpy(client, a->data.data(), sizeof(RECT));
  if (window) memcpy(window, a->data.data() + sizeof(RECT), sizeof(RECT));
  return true;
}

std::optional<BOOL> remoteMove(HWND hwnd, int x, int y, int cx, int cy, bool repaint) {
  Request r;
  r.op = Op::Move;
  r.args[0] = x;
  r.args[1] = y;
  r.args[2] = cx;
  r.args[3] = cy;
  r.flags = repaint;
  auto a = callWindow(hwnd, r);
  if (!a) return std::nullopt;
  return static_cast<BOOL>(a->reply.result);
}

std::optional<HWND> remoteSetParent(HWND child, HWND parent) {
  Request r;
  r.op = Op::Parent;
  r.wp = reinterpret_cast<uint64_t>(parent);
  auto a = callWindow(child, r);
  if (!a) return std::nullopt;
  return reinterpret_cast<HWND>(a->reply.result);
}

std::optional<std::pair<DWORD, DWORD>> remoteThreadProcess(HWND hwnd) {
  Request r;
  r.op = Op::ThreadProcess;
  auto a = callWindow(hwnd, r);
  if (!a) return std::nullopt;
  const auto v = static_cast<uint64_t>(a->reply.result);
  return std::make_pair(static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32));
}

std::optional<LRESULT> remoteSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode, UINT flags, UINT timeoutMs,
                                  bool* timedOut) {
  Request r = messageRequest(Op::Send, msg, wp, lp, unicode);
  r.flags = flags;
  r.timeout = timeoutMs;
  std::string data;
  // The messages whose parameters point at data travel with that data.
  if (msg == WM_SETTEXT && lp) {
    data = unicode ? wideText(wideFromPointer(reinterpret_cast<const WCHAR*>(lp)))
                   : std::string(reinterpret_cast<const char*>(lp));
  } else if (msg == WM_COPYDATA && lp) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const uint64_t tag = copy->dwData;
    data.assign(reinterpret_cast<const char*>(&tag), sizeof tag);
    if (copy->cbData && copy->lpData) data.append(static_cast<const char*>(copy->lpData), copy->cbData);
  }
  auto a = callWindow(hwnd, r, data);
  if (!a) return std::nullopt;
  if (timedOut) *timedOut = a->reply.timedOut != 0;
  if (msg == WM_GETTEXT && lp && wp > 0) {
    const size_t unit = unicode ? 2 : 1;
    const size_t room = (static_cast<size_t>(wp) - 1) * unit;
    const size_t n = std::min(a->data.size(), room);
    memcpy(reinterpret_cast<char*>(lp), a->data.data(), n);
    memset(reinterpret_cast<char*>(lp) + n, 0, unit);
    return static_cast<LRESULT>(n / unit);
  }
  return static_cast<LRESULT>(a->reply.result);
}

std::optional<BOOL> remotePost(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto a = callWindow(hwnd, messageRequest(Op::Post, msg, wp, lp, unicode));
  if (!a) return std::nullopt;
  return static_cast<BOOL>(a->reply.result);
}

void remoteBroadcastPost(UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  const Request r = messageRequest(Op::Broadcast, msg, wp, lp, unicode);
  for (ULONG_PTR block : servedBlocks()) call(block, r);
}

}  // namespace zun::user
