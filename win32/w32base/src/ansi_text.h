// Code page 932 helpers shared by the string, environment and code-page
// sources of w32base. Not part of the public header.
#pragma once

#include <string_view>

namespace zun {

// Lead bytes of a double-byte character in code page 932.
constexpr bool isCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Compares two CP932 texts, folding ASCII letters only and never the second
// byte of a double-byte character. Returns <0, 0 or >0.
int compareIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace zun
