// Colour texts of the window information ("r,g,b") as any bytes: the text
// is copied into a block exactly its length plus the end, so that a parse
// reading past the end is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "window_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const COLORREF colour = MdwParseRgb(text.data());
  // A colour is three components: nothing above the blue byte.
  if (colour >> 24) __builtin_trap();
  return 0;
}
