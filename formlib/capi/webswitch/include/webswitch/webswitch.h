// The web switch of the API wrapper libraries: when the environment
// variable _QW_ID exists, a wrapper entry goes to the entry of the same
// name with "Web" appended in an outside web library, loaded at process
// attach, instead of to the engine. Whether it exists is asked at every
// call; the web library is only loaded when it existed at attach.
#pragma once

#include <atomic>

#include "w32base/module_abi.h"
#include "w32base/types.h"

namespace webswitch {

// True when _QW_ID exists (its value is not read).
bool requested();

// Writes the wrappers' failure status "N9" into a feedback area's status
// characters (bytes 80-81), when there is one.
void markUnavailable(char* returnCode);

// The web library of one wrapper: loaded by attach() when _QW_ID exists,
// freed by detach().
class WebLibrary {
 public:
  explicit constexpr WebLibrary(const char* fileName) : fileName_(fileName) {}
  void attach();
  void detach();
  // The web entry bound by name, or null when the library is not loaded or
  // lacks it.
  void* entry(const char* name) const;

  template <typename Function>
  Function bind(const char* name) const {
    return reinterpret_cast<Function>(entry(name));
  }

  // The web entry's answer; when it is missing, failure, with "N9" in the
  // status characters when there are some.
  template <typename Result, typename... Args>
  Result call(const char* name, Result failure, char* status, Args... args) const {
    if (auto web = bind<Result (*)(Args...)>(name)) return web(args...);
    markUnavailable(status);
    return failure;
  }

  // The wrapper's attach and detach entry: loads or frees the library.
  BOOL onModuleEvent(DWORD reason) {
    if (reason == DLL_PROCESS_ATTACH) attach();
    if (reason == DLL_PROCESS_DETACH) detach();
    return TRUE;
  }

 private:
  const char* fileName_;
  std::atomic<HMODULE> module_{nullptr};
};

}  // namespace webswitch
