// Any bytes as the IPP answer of a print server: a server on the loopback
// (named by the print settings, its port by IPP_PORT) answers every request
// of one connection with them, as an HTTP reply of type application/ipp.
// The queues it lists are enumerated, and the first is opened, described
// from its attributes, asked its capabilities and given a DC.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "w32spool/w32spool.h"

namespace {

std::mutex replyMutex;
std::string reply;

// One request's header, then as many body bytes as it names.
bool readRequest(int c) {
  std::string head;
  char ch;
  while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
    if (recv(c, &ch, 1, 0) != 1) return false;
    head += ch;
  }
  size_t length = 0;
  for (const char* name : {"Content-Length:", "content-length:"}) {
    const size_t at = head.find(name);
    if (at != std::string::npos) length = std::strtoul(head.c_str() + at + std::strlen(name), nullptr, 10);
  }
  std::vector<char> body(std::min<size_t>(length, 1 << 20));
  for (size_t got = 0; got < body.size();) {
    const ssize_t n = recv(c, body.data() + got, body.size() - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

void serve(int listener) {
  for (;;) {
    const int c = accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    timeval wait{2, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (int requests = 0; requests < 16 && readRequest(c); ++requests) {
      std::string body;
      {
        std::lock_guard lock(replyMutex);
        body = reply;
      }
      const std::string text =
          "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body;
      if (send(c, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) break;
    }
    close(c);
  }
}

// The server, started once; the settings name it.
void startServer() {
  static const bool started = [] {
    int port = 0;
    const int s = zun_fuzz::loopbackListener(port);
    setenv("IPP_PORT", std::to_string(port).c_str(), 1);
    std::thread(serve, s).detach();
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print", &key) != ERROR_SUCCESS)
      std::abort();
    RegSetValueExA(key, "CUPS Server", 0, REG_SZ, reinterpret_cast<const BYTE*>("127.0.0.1"), 10);
    RegCloseKey(key);
    return true;
  }();
  (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startServer();
  {
    std::lock_guard lock(replyMutex);
    reply.assign(reinterpret_cast<const char*>(data), size);
  }
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0 || needed > (1u << 20)) return 0;
  std::vector<BYTE> list(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count)) return 0;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(list.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!printers[i].pPortName || std::strncmp(printers[i].pPortName, "CUPS:", 5) != 0) continue;
    std::string name = printers[i].pPrinterName;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(name.data(), &printer, nullptr)) break;
    const int papers = DeviceCapabilitiesA(name.c_str(), printers[i].pPortName, DC_PAPERS, nullptr, nullptr);
    if (papers > 0 && papers < 4096) {
      std::vector<WORD> codes(static_cast<size_t>(papers));
      DeviceCapabilitiesA(name.c_str(), printers[i].pPortName, DC_PAPERS, reinterpret_cast<LPSTR>(codes.data()),
                          nullptr);
    }
    HDC dc = CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
    if (dc) DeleteDC(dc);
    ClosePrinter(printer);
    break;
  }
  return 0;
}

// Debian's libcups loses small blocks of its own while it reads odd
// answers into destinations (option arrays of cupsCopyDest and
// cupsAddOption, which the layer frees with cupsFreeDests as it must);
// every block the layer allocates is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcups.so\n"; }
