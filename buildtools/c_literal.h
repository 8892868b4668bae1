// A C++ string literal of any bytes, shared by the build's code generators:
// printable ASCII as it is, everything else as octal escapes (which never
// swallow a following digit, as hexadecimal ones would).
#pragma once

#include <cstdio>
#include <string>

inline std::string cLiteral(const std::string& bytes) {
  std::string out = "\"";
  char octal[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}
