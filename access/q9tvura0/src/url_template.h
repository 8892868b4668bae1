// Scheme checks, the parts of a base URL and the joining of a base with a
// relative name (with its %HOST%, %HOSTNAME% and %BASE% keywords).
#pragma once

#include <string_view>

#include "q9tvura0/q9tvura0.h"

namespace ura {

// A lead byte of a double-byte character of code page 932.
inline bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The length in bytes of the character at text[at]: 2 for a lead byte that
// a further byte follows, else 1.
inline size_t characterLength(std::string_view text, size_t at) {
  return isLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// text without its leading blanks (spaces).
std::string_view skipBlanks(std::string_view text);

// The scheme bit of text's prefix (compared without regard to case) when
// that bit is in mask, else 0. text is taken as it stands (no blanks skipped).
int schemeBit(std::string_view text, int mask);
// The length of text's scheme prefix ("HTTP:" 5 ...), or 0 without one of the five.
size_t schemeLength(std::string_view text);

// True when name, after leading blanks, is an HTTP, HTTPS or FILE URL.
bool isUrl(const char* name);

// The parts of a base: scheme, host, port part (":81" or empty) and the rest.
struct UrlParts {
  std::string_view scheme;
  std::string_view host;
  std::string_view port;
  std::string_view rest;
};
UrlParts splitUrl(std::string_view base);

// UraMakeURL (pathRules false) and UraMakePath (pathRules true).
int joinNames(const char* base, const char* relativeName, char* output, DWORD outputSize, DWORD* neededLength, int mode,
              bool pathRules);

}  // namespace ura
