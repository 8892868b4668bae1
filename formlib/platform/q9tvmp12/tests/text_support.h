// Test helper: converts between UTF-8 and the countries' codes with glibc's
// iconv, an outside converter, so the library is not checked against itself.
#pragma once

#include <iconv.h>

#include <string>

inline std::string convertText(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size(), outLeft = out.size();
  char* o = out.data();
  const size_t done = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "<not convertible>";
  out.resize(out.size() - outLeft);
  return out;
}

inline std::string cp932(const std::string& utf8) { return convertText(utf8, "CP932", "UTF-8"); }
