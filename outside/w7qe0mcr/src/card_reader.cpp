// A simulated magnetic card reader: per port a queue of swipes that the
// test fills; reads can be refused, and every call is recorded as a line
// ("open PORT MODE", "read PORT", "close PORT") for the test to read.
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "w32base/module_abi.h"
#include "w32base/types.h"
#include "w32user/w32user.h"

namespace {

struct Port {
  std::deque<std::string> swipes;
  bool open = false;
  bool refuseRead = false;
};

std::mutex gMutex;
std::map<WORD, Port> gPorts;
std::string gCalls;

void record(const std::string& line) { gCalls += line + "\n"; }

}  // namespace

ZUN_EXPORT int MR_OPEN(HWND, WORD port, WORD mode) {
  std::lock_guard lock(gMutex);
  gPorts[port].open = true;
  record("open " + std::to_string(port) + " " + std::to_string(mode));
  return 0;
}

#ifndef ZUN_SIM_CARD_NO_READ
ZUN_EXPORT int MR_READL(HWND, WORD port, BYTE* buffer, DWORD size, DWORD* length, DWORD) {
  std::lock_guard lock(gMutex);
  Port& p = gPorts[port];
  record("read " + std::to_string(port));
  *length = 0;
  if (!p.open || p.refuseRead) return 1;
  if (p.swipes.empty()) return 0;
  const std::string swipe = p.swipes.front();
  p.swipes.pop_front();
  *length = static_cast<DWORD>(swipe.size() < size ? swipe.size() : size);
  std::memcpy(buffer, swipe.data(), *length);
  return 0;
}
#endif

// The port comes first, as the driver takes it.
ZUN_EXPORT int MR_CLOSE(WORD port, HWND) {
  std::lock_guard lock(gMutex);
  gPorts[port].open = false;
  record("close " + std::to_string(port));
  return 0;
}

// Queues a swipe of length bytes on port.
ZUN_EXPORT void ZunSimCardSwipe(WORD port, const BYTE* bytes, DWORD length) {
  std::lock_guard lock(gMutex);
  gPorts[port].swipes.emplace_back(reinterpret_cast<const char*>(bytes), length);
}

ZUN_EXPORT void ZunSimCardRefuseRead(WORD port, BOOL refuse) {
  std::lock_guard lock(gMutex);
  gPorts[port].refuseRead = refuse;
}

// The recorded calls since the last reset, copied into buffer.
ZUN_EXPORT DWORD ZunSimCardCalls(char* buffer, DWORD size) {
  std::lock_guard lock(gMutex);
  const DWORD n = static_cast<DWORD>(gCalls.size() < size ? gCalls.size() : size - 1);
  std::memcpy(buffer, gCalls.data(), n);
  buffer[n] = 0;
  return n;
}

ZUN_EXPORT void ZunSimCardReset() {
  std::lock_guard lock(gMutex);
  gPorts.clear();
  gCalls.clear();
}
