// The binary window definition's conversion over arbitrary bytes. The
// definition's total length is the caller's promise; a stated length beyond
// the input is cut to the input's size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 0xFFFF) return 0;
  std::vector<BYTE> definition(data, data + size);
  const size_t stated = definition[0] | (definition[1] << 8);
  if (stated > size) {
    definition[0] = static_cast<BYTE>(size & 0xFF);
    definition[1] = static_cast<BYTE>(size >> 8);
  }
  char text[MD_WINDOW_DEF_TEXT];
  const DWORD n = MdfConvertWindowDef(definition.data(), text);
  if (n > sizeof text || (n && text[n - 1] != '\x1A')) __builtin_trap();
  return 0;
}
