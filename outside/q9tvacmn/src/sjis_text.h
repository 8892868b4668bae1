// Walking Shift-JIS text one character at a time.
#pragma once

#include <cstddef>

namespace q9tvacmn {

// Bytes of the character at text: 2 for a lead byte with its trail byte, 1
// otherwise (a lead byte just before the terminator counts alone).
size_t characterLength(const char* text);

}  // namespace q9tvacmn
