// What every operation on a handle does first: find the handle, reset its
// state, check the section, and resolve a key.
#pragma once

#include <string>

#include "script_internal.h"

namespace scr {

enum Check : unsigned {
  kPresent = 1,
  kKeyed = 2,
  kPrinter = 4,
  kFax = 8,
  kText = 16,
  kEdit = 32,
};

// The live script of handle with its state reset, or null (state 14 as the
// process-wide last error).
Script* enter(PrScriptHandle handle, int place);
// 0, or the state of the failed check.
int checkSection(Script& script, int section, unsigned checks, int place);

struct KeyRef {
  int listed = -1;
  bool multi = false;
  KeyRecord* record = nullptr;  // null: an unlisted name that does not occur
  std::string name;             // the name a new line is built with
};
int resolveKey(Script& script, Section& s, int key, const char* name, KeyRef& ref, int place);

// The generated line of a key and its value.
std::string buildLine(int section, std::string_view key, const char* value, DWORD options);
// Replaces the key's winning line, or appends a new one.
int setLine(Script& script, int section, KeyRef& ref, const std::string& line, int place);
// Removes every line of the record.
void removeKeyLines(Section& s, KeyRecord& record);

// The result of an exported operation that failed: a record and value.
inline int failed(int place, int value = -1) {
  traceResult(place, value);
  return value;
}

}  // namespace scr
