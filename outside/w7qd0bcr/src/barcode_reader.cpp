// A simulated barcode reader: per port a queue of scans that the test
// fills; in notice mode a scan posts 0x503 to the window that opened the
// port; a close can be refused.
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "w32base/module_abi.h"
#include "w32base/types.h"
#include "w32user/w32user.h"

namespace {

constexpr UINT kNoticeMessage = 0x503;

struct Port {
  std::deque<std::string> scans;
  HWND window = nullptr;
  bool open = false;
  bool notice = false;
  bool refuseClose = false;
};

std::mutex gMutex;
std::map<WORD, Port> gPorts;

}  // namespace

ZUN_EXPORT WORD BR_OPEN(HWND window, WORD port, WORD) {
  std::lock_guard lock(gMutex);
  Port& p = gPorts[port];
  p.window = window;
  p.open = true;
  return 0;
}

ZUN_EXPORT WORD BR_READL(HWND, WORD port, BYTE* buffer, DWORD size, DWORD* length, DWORD) {
  std::lock_guard lock(gMutex);
  Port& p = gPorts[port];
  *length = 0;
  if (!p.open) return 1;
  if (p.scans.empty()) return 0;
  const std::string scan = p.scans.front();
  p.scans.pop_front();
  *length = static_cast<DWORD>(scan.size() < size ? scan.size() : size);
  std::memcpy(buffer, scan.data(), *length);
  return 0;
}

#ifndef ZUN_SIM_BARCODE_NO_CLOSE
ZUN_EXPORT WORD BR_CLOSE(HWND, WORD port) {
  std::lock_guard lock(gMutex);
  Port& p = gPorts[port];
  if (p.refuseClose) return 1;
  p.open = false;
  return 0;
}
#endif

// Queues a scan on port; in notice mode the opening window gets 0x503.
ZUN_EXPORT void ZunSimBarcodeScan(WORD port, const char* text) {
  HWND notify = nullptr;
  {
    std::lock_guard lock(gMutex);
    Port& p = gPorts[port];
    p.scans.emplace_back(text);
    if (p.notice) notify = p.window;
  }
  if (notify) PostMessageA(notify, kNoticeMessage, port, 0);
}

ZUN_EXPORT void ZunSimBarcodeNotice(WORD port, BOOL on) {
  std::lock_guard lock(gMutex);
  gPorts[port].notice = on;
}

ZUN_EXPORT void ZunSimBarcodeRefuseClose(WORD port, BOOL refuse) {
  std::lock_guard lock(gMutex);
  gPorts[port].refuseClose = refuse;
}

ZUN_EXPORT void ZunSimBarcodeReset() {
  std::lock_guard lock(gMutex);
  gPorts.clear();
}
