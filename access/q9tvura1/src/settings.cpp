// The process-wide control mode and cache switch.
#include <atomic>

#include "ura1_internal.h"

namespace ura1 {

namespace {
// Set at load: normal mode, cache on.
std::atomic<INT_PTR> gControlMode{0};
std::atomic<SHORT> gCacheSwitch{1};
}  // namespace

INT_PTR controlMode() { return gControlMode.load(); }
SHORT cacheSwitch() { return gCacheSwitch.load(); }

}  // namespace ura1

ZUN_EXPORT INT_PTR QWSetCtrlmode(INT_PTR mode) {
  ura1::gControlMode = mode;
  return mode;
}

ZUN_EXPORT void QWSetUraCache(SHORT cacheSwitch) { ura1::gCacheSwitch = cacheSwitch; }
