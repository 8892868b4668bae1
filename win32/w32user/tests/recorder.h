// A message log for the tests: windows of the "Rec" classes write every
// message they receive (with its window's name) to one log, and hand it on
// to the default procedure.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "w32user/w32user.h"

namespace rec {

struct Entry {
  std::string window;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool operator==(const Entry& o) const { return window == o.window && msg == o.msg; }
};

inline std::mutex& mutex() {
  static std::mutex m;
  return m;
}
inline std::vector<Entry>& log() {
  static std::vector<Entry> entries;
  return entries;
}
inline std::map<HWND, std::string>& names() {
  static std::map<HWND, std::string> n;
  return n;
}

inline void name(HWND hwnd, const std::string& n) {
  std::lock_guard lock(mutex());
  names()[hwnd] = n;
}

inline void clear() {
  std::lock_guard lock(mutex());
  log().clear();
}

inline std::vector<Entry> take() {
  std::lock_guard lock(mutex());
  auto out = log();
  log().clear();
  return out;
}

// The log without the messages that a test does not look at.
inline std::vector<Entry> only(const std::vector<Entry>& in, const std::vector<UINT>& kinds) {
  std::vector<Entry> out;
  for (const auto& e : in) {
    for (UINT k : kinds) {
      if (e.msg == k) out.push_back(e);
    }
  }
  return out;
}

// A window gets its first messages before CreateWindow returns; it takes
// the name that make() is creating on this thread.
inline std::string& pendingName() {
  static thread_local std::string n;
  return n;
}

inline void note(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  std::lock_guard lock(mutex());
  auto it = names().find(hwnd);
  if (it == names().end() && !pendingName().empty()) {
    it = names().emplace(hwnd, pendingName()).first;
  }
  log().push_back({it == names().end() ? "?" : it->second, msg, wp, lp});
}

inline LRESULT CALLBACK procA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  note(hwnd, msg, wp, lp);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

inline LRESULT CALLBACK procW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  note(hwnd, msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Registers "RecA" (A procedure, CS_DBLCLKS), "RecPlain" (A, no double
// clicks) and "RecW" (W procedure) once per process.
inline void registerClasses() {
  static bool done = [] {
    WNDCLASSA a{};
    a.style = CS_DBLCLKS;
    a.lpfnWndProc = procA;
    a.cbWndExtra = 2 * sizeof(void*);
    a.lpszClassName = "RecA";
    RegisterClassA(&a);
    a.style = 0;
    a.lpszClassName = "RecPlain";
    RegisterClassA(&a);
    WNDCLASSW w{};
    w.lpfnWndProc = procW;
    w.lpszClassName = u"RecW";
    RegisterClassW(&w);
    return true;
  }();
  (void)done;
}

inline HWND make(const std::string& n, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int x = 100,
                 int y = 50, int cx = 300, int cy = 200, const char* cls = "RecA", HMENU id = nullptr) {
  registerClasses();
  pendingName() = n;
  HWND h = CreateWindowExA(0, cls, n.c_str(), style, x, y, cx, cy, parent, id, nullptr, nullptr);
  pendingName().clear();
  return h;
}

inline void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// A shown top-level window named "parent" for the controls a test makes;
// the log starts empty of its own creation messages.
inline HWND makeParent(int x = 100, int y = 50, int cx = 300, int cy = 200) {
  HWND parent = make("parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, x, y, cx, cy);
  pump();
  clear();
  return parent;
}

// Destroys the parent with its controls and empties the log of what that
// sent, so that the next test starts clean.
inline void destroyParent(HWND parent) {
  DestroyWindow(parent);
  pump();
  clear();
}

}  // namespace rec
