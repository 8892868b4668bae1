// A stand-in of the window library for the download library's tests, while
// the layer's own is not built: it records the messages sent and the
// windows enabled and disabled. Tests load it by its path as "w32user".
#include <mutex>
#include <vector>

#include "w32base/w32base.h"

namespace {
struct Record {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::mutex lock;
std::vector<Record> records;
}  // namespace

// EnableWindow is recorded as message 0 with wParam the new state.
ZUN_EXPORT LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> g(lock);
  records.push_back({window, message, wParam, lParam});
  return 0;
}

ZUN_EXPORT HWND GetParent(HWND) { return nullptr; }

ZUN_EXPORT HWND GetDesktopWindow() { return reinterpret_cast<HWND>(0x10010); }

ZUN_EXPORT BOOL EnableWindow(HWND window, BOOL enable) {
  std::lock_guard<std::mutex> g(lock);
  records.push_back({window, 0, static_cast<WPARAM>(enable), 0});
  return FALSE;
}

// Hands out the records since the last call: count, then the records.
ZUN_EXPORT int ZunFakeUserTake(HWND* windows, UINT* messages, WPARAM* wParams, LPARAM* lParams, int room) {
  std::lock_guard<std::mutex> g(lock);
  int n = 0;
  for (const Record& r : records) {
    if (n == room) break;
    windows[n] = r.window;
    messages[n] = r.message;
    wParams[n] = r.wParam;
    lParams[n] = r.lParam;
    ++n;
  }
  records.clear();
  return n;
}
