// Helpers of the C interface tests: the web libraries switched on for a
// suite, and byte views of the areas they recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "q9tvmd01/q9tvmd01.h"
#include "q9tvmd11/q9tvmd11.h"
#include "q9tvmi00/q9tvmi00.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"
#include "web_recording.h"

namespace mi_test {

template <typename T>
T bind(HMODULE m, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// One recording web library as the test sees it.
struct WebLibrary {
  HMODULE module = nullptr;
  WebCallCountFn count = nullptr;
  WebCallAtFn at = nullptr;
  WebClearFn clear = nullptr;
  WebAnswerFn answer = nullptr;

  bool bindTo(const char* name) {
    module = GetModuleHandleA(name);
    if (!module) return false;
    count = bind<WebCallCountFn>(module, "WebCallCount");
    at = bind<WebCallAtFn>(module, "WebCallAt");
    clear = bind<WebClearFn>(module, "WebClear");
    answer = bind<WebAnswerFn>(module, "WebAnswer");
    return count && at && clear && answer;
  }
  const WebCall* last() const { return count() ? at(count() - 1) : nullptr; }
};

// Sets or clears _QW_ID and runs the wrappers' attach again, as a process
// started with or without it would.
inline void switchWeb(bool on) {
  setenv("ZUN_MODULE_PATH", MI00_WEB_DIR, 1);
  SetEnvironmentVariableA("_QW_ID", on ? "1" : nullptr);
  for (const char* wrapper : {"Q9TVMP00.DLL", "Q9TVMD00.DLL", "Q9TVMD01.DLL"}) {
    ZunTestRestartModule(GetModuleHandleA(wrapper));
  }
}

inline std::string code(const char* c) { return std::string(c, 2); }
inline std::string code(int psCode) { return std::string{char(psCode >> 8), char(psCode & 0xFF)}; }

inline const BYTE* bytes(const void* p) { return static_cast<const BYTE*>(p); }

}  // namespace mi_test
