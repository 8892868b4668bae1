// The level of the C interface this build carries.
#include <cstring>

#include "q9tvmick/q9tvmick.h"

namespace {

// Answers the version queries from constants, so the calls need no set-up and no order.
constexpr char kVersionLevel[PS_VERSIONLEVEL_SIZE] = "V7.2L10";
static_assert(sizeof(kVersionLevel) == PS_VERSIONLEVEL_SIZE && kVersionLevel[PS_VERSIONLEVEL_SIZE - 1] == '\0');

}  // namespace

ZUN_EXPORT char* WINAPI ps_get_versionlevel(char* buffer) {
  // Seven characters and the terminator are copied, so the returned address is buffer + 7.
  std::memcpy(buffer, kVersionLevel, PS_VERSIONLEVEL_SIZE);
  return buffer + PS_VERSIONLEVEL_SIZE - 1;
}

ZUN_EXPORT int WINAPI ps_get_capability(void) { return 1; }

ZUN_EXPORT int WINAPI ps_query_support_level(void) { return 1; }
