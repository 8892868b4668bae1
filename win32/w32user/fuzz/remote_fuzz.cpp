// Any bytes as one request another process sends to this process's windows
// over the local socket of its window block: the request's fixed part (its
// magic set here, and with the input's choice the window handle of a
// window made here: a plain window, an edit, a list box, a button or a DDE
// server instance's window), then the payload (its length set to what the
// input holds). While the reply is awaited this thread handles the call, as
// every caller of the layer does. WM_COPYDATA to the DDE window carries the
// bytes a DDE peer sends.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "w32user/dde.h"
#include "w32user/w32user.h"

namespace {

// The request's fixed part as the window layer sends it (remote.cpp).
struct WireRequest {
  uint32_t magic;
  uint32_t op;
  uint64_t hwnd, wp, lp;
  uint32_t msg, flags, timeout, unicode;
  int32_t args[4];
  uint32_t payload;
};
constexpr uint32_t kMagic = 0x5A57494Eu;

HDDEDATA CALLBACK ddeServer(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return type == XTYP_CONNECT ? reinterpret_cast<HDDEDATA>(1) : nullptr;
}

std::vector<HWND>& windows() {
  static std::vector<HWND> made;
  return made;
}

// The windows a request may name, made again when a request destroyed one.
void makeWindows() {
  static DWORD dde = 0;
  if (!dde && DdeInitializeA(&dde, ddeServer, APPCLASS_STANDARD, 0) == DMLERR_NO_ERROR) {
    HSZ service = DdeCreateStringHandleA(dde, "ZunFuzz", CP_WINANSI);
    DdeNameService(dde, service, nullptr, DNS_REGISTER);
  }
  std::vector<HWND>& w = windows();
  bool whole = w.size() == 5;
  for (HWND h : w) whole = whole && IsWindow(h);
  if (whole) return;
  for (HWND h : w)
    if (IsWindow(h)) DestroyWindow(h);
  w.clear();
  HWND top = CreateWindowExA(0, "STATIC", "top", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
  w.push_back(top);
  for (const char* cls : {"EDIT", "LISTBOX", "BUTTON"})
    w.push_back(CreateWindowExA(0, cls, "x", WS_CHILD, 0, 0, 50, 20, top, nullptr, nullptr, nullptr));
  w.push_back(FindWindowA("ZunDdeWindow", nullptr));
}

// The abstract name of the listening socket this process holds for its
// window block, found by the socket's inode.
std::string ownSocketName() {
  std::vector<std::string> inodes;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (n > 9 && std::strncmp(link, "socket:[", 8) == 0) inodes.emplace_back(link + 8, static_cast<size_t>(n - 9));
  }
  std::ifstream in("/proc/net/unix");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, st, inode, path;
    fields >> num >> refs >> protocol >> flags >> type >> st >> inode >> path;
    if (path.rfind("@zun-wnd-", 0) != 0 || st != "01") continue;
    for (const std::string& mine : inodes)
      if (mine == inode) return path.substr(1);
  }
  return {};
}

int connectOwn() {
  static const std::string name = ownSocketName();
  if (name.empty()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path + 1, name.data(), std::min(name.size(), sizeof a.sun_path - 2));
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + sizeof(WireRequest)) return 0;
  makeWindows();
  WireRequest r;
  std::memcpy(&r, data + 1, sizeof r);
  r.magic = kMagic;
  if (data[0] < 0xF0) r.hwnd = reinterpret_cast<uintptr_t>(windows()[data[0] % windows().size()]);
  r.timeout %= 200;
  const std::string payload(reinterpret_cast<const char*>(data + 1 + sizeof r), size - 1 - sizeof r);
  r.payload = static_cast<uint32_t>(payload.size());
  const int fd = connectOwn();
  if (fd < 0) return 0;
  std::string frame(reinterpret_cast<const char*>(&r), sizeof r);
  frame += payload;
  if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
    for (int waited = 0; waited < 400; ++waited) {  // up to 2 s, handling the call meanwhile
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) break;
      pump();
    }
    char reply[4096];
    while (recv(fd, reply, sizeof reply, MSG_DONTWAIT) > 0) {
    }
  }
  close(fd);
  pump();
  return 0;
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration files at FcInit; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
