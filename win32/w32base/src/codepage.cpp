// Code page 932 conversion for the layer's own use (paths, settings).
// First cut on glibc's CP932; Windows' own table replaces it.
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "internal.h"

namespace zun {
namespace {

std::string convert(const char* to, const char* from, std::string_view text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::vector<char> buffer(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* o = buffer.data();
    size_t oLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer.data(), o - buffer.data());
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string cp932ToUtf8(std::string_view text) { return convert("UTF-8", "CP932", text); }
std::string utf8ToCp932(std::string_view text) { return convert("CP932", "UTF-8", text); }

}  // namespace zun
