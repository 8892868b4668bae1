// Decoding of Base64 barcode data.
#pragma once

#include <array>

#include "w32base/types.h"

inline constexpr BYTE BASE64_INVALID = 0xFF;

// The decoding table of the standard alphabet; '=' decodes to 0 and every
// byte outside the alphabet to BASE64_INVALID.
inline constexpr std::array<BYTE, 256> Base64Tbl = [] {
  std::array<BYTE, 256> t{};
  for (BYTE& b : t) b = BASE64_INVALID;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<BYTE>(i);
  t['='] = 0;
  return t;
}();

// Decodes the length bytes of text (blanks trimmed at both ends) into dest;
// *room holds the room on entry and the room left on return. Decoding
// stops at a padding '=' and when the room runs out. 0, 175 for a null
// argument, 438 for a short group or a byte outside the alphabet.
int DecodeBase64(const char* text, int length, BYTE* dest, int* room);
