// Fuzz target: conditions and statement lines. The first byte picks the
// reader and the item name length, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  zunerr(ZUN_MSG_HOLD, ZUN_MSG_ERROR);
  const int nameLength = (data[0] & 1) ? 6 : 90;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  if (data[0] & 2) {
    text.insert(text.begin(), '(');
    IfRec* slot = nullptr;
    char* end = IfInfo(text.data(), &slot, nameLength, 1);
    if (end && end != IF_INFO_NO_MEMORY && (end < text.data() || end > text.data() + text.size())) __builtin_trap();
    Pvfrfree(slot);
  } else {
    ProcRec* slots[8] = {};
    ProcRec** end = ProcInfo(text.data(), slots, nameLength, 1, slots + 7);
    if (end && (end < slots || end > slots + 7)) __builtin_trap();
    for (ProcRec* record : slots) Pvfrfree(record);
  }
  return 0;
}
