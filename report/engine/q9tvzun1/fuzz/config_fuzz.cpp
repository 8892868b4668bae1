// Fuzz target: the config.zun reader over an arbitrary file, every key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine.h"
#include "w32base/w32base.h"

namespace {
// Each input becomes the whole content of one file in the temporary folder, and zungetcfg0 then
// looks up each listed key in it. The file is closed before the first lookup, and an input whose
// file can't be created is passed over.
const char* const kKeys[] = {"PRTINF",  "MEDDIR",     "MEDSUF",    "ITEMTYPE", "FIELDTYPE", "DELIMITER",   "ROUND",
                             "PAGING",  "ZERODIV",    "LPQID",     "BEFEXEC",  "PAGEDIV",   "CURRENCY",    "WARNMSG",
                             "ERRMSG",  "ZUNDIR",     "ZUNNET",    "ZUNCODE",  "ZUNTMOUT",  "RESOURCEDIR", "NUMNULL",
                             "BARNULL", "MAXLEN-TTL", "CONTSPOOL", "UNKNOWN"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = [] {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "fuzz-config.zun";
  }();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  zunerr(ZUN_MSG_HOLD, ZUN_MSG_ERROR);  // keep message boxes and events out of the run
  for (const char* key : kKeys) {
    char* value = zungetcfg0(key, path.c_str());
    // ZUN_CFG_ERROR is a marker compared by address, not text to read; copying any other value
    // walks it to its NUL, so a bad pointer or a missing terminator can show.
    if (value && value != ZUN_CFG_ERROR) (void)std::string(value);
  }
  zungetcfg0(nullptr, nullptr);
  return 0;
}
