// The web switch of the API wrapper libraries: when the environment
// variable _QW_ID exists, a wrapper entry goes to the entry of the same
// name with "Web" appended in an outside web library, loaded at process
// attach, instead of to the engine. Whether it exists is asked at every
// call; the web library is only loaded when it existed at attach.
#pragma once

#include <atomic>

#include "w32base/types.h"

namespace webswitch {

// True when _QW_ID exists (its value is not read).
bool requested();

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

 private:
  const char* fileName_;
  std::atomic<HMODULE> module_{nullptr};
};

// Writes the wrappers' failure status "N9" into a feedback area's status
// characters (bytes 80-81), when there is one.
void markUnavailable(char* returnCode);

}  // namespace webswitch
