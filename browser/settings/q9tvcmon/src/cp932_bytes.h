// Byte classes of code page 932: a double-byte character is a lead byte
// followed by a trail byte.
#pragma once

#include <cstddef>
#include <string>

inline bool isCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isCp932Trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Whether the bytes at i and i + 1 form one double-byte character.
inline bool isCp932Pair(const std::string& text, size_t i) {
  return i + 1 < text.size() && isCp932Lead(static_cast<unsigned char>(text[i])) &&
         isCp932Trail(static_cast<unsigned char>(text[i + 1]));
}

// Whether the text's last byte is a backslash of its own, not the trail
// byte of a double-byte character.
inline bool endsInSeparator(const std::string& text) {
  size_t i = 0;
  size_t last = std::string::npos;
  while (i < text.size()) {
    last = i;
    i += isCp932Pair(text, i) ? 2 : 1;
  }
  return last != std::string::npos && last == text.size() - 1 && text[last] == '\\';
}
