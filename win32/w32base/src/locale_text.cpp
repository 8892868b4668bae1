// Text that comes from the Linux side of the process (its command-line
// words, its environment) in the locale's character set, turned into the
// layer's ANSI code page 932 the way Windows hands a program its words in
// the ANSI code page, and back for what the layer hands on.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdio>
#include <string>

#include "internal.h"

namespace zun {
namespace {

enum class LocaleSet { Utf8, Cp932, Other };

struct LocaleCharset {
  LocaleSet kind = LocaleSet::Utf8;
  std::string name;  // for iconv, when kind is Other
};

// The C and POSIX locales say ASCII; a Linux terminal then still types
// UTF-8, so they count as UTF-8.
LocaleCharset readLocaleCharset() {
  LocaleCharset set;
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return set;
  const std::string name = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  for (const char* same : {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "SHIFT-JIS"}) {
    if (strcasecmp(name.c_str(), same) == 0) set.kind = LocaleSet::Cp932;
  }
  if (set.kind == LocaleSet::Cp932 || name.empty() || strcasecmp(name.c_str(), "UTF-8") == 0 ||
      strcasecmp(name.c_str(), "ANSI_X3.4-1968") == 0) {
    return set;
  }
  set.kind = LocaleSet::Other;
  set.name = name;
  return set;
}

const LocaleCharset& localeCharset() {
  static const LocaleCharset set = readLocaleCharset();
  return set;
}

bool isAsciiText(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The whole of text converted by iconv, or nothing when a byte sequence is
// not valid in from or has no form in to.
std::optional<std::string> convertWholly(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

ExactCp932 localeTextToCp932(std::string_view text) {
  const LocaleCharset& set = localeCharset();
  ExactCp932 unchanged;
  unchanged.text = std::string(text);
  if (isAsciiText(text) || set.kind == LocaleSet::Cp932) return unchanged;
  std::optional<std::string> utf8;
  if (set.kind == LocaleSet::Utf8) {
    utf8 = std::string(text);
  } else {
    utf8 = convertWholly(text, "UTF-8", set.name.c_str());
  }
  if (!utf8) return unchanged;
  ExactCp932 converted = utf8ToCp932Exactly(*utf8);
  return converted.status == ExactCp932::NotUtf8 ? unchanged : converted;
}

std::string cp932ToLocaleText(std::string_view text) {
  const LocaleCharset& set = localeCharset();
  if (isAsciiText(text) || set.kind == LocaleSet::Cp932) return std::string(text);
  std::optional<std::string> utf8 = cp932ToUtf8Exactly(text);
  if (!utf8) return std::string(text);
  if (set.kind == LocaleSet::Utf8) return *utf8;
  std::optional<std::string> local = convertWholly(*utf8, set.name.c_str(), "UTF-8");
  return local ? *local : std::string(text);
}

std::string describeCharacter(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace zun
