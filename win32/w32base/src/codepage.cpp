// MultiByteToWideChar and WideCharToMultiByte for code page 932 (Windows'
// own table, the ANSI and OEM code page whatever the locale) and UTF-8, and
// the layer's own CP932 <-> UTF-8 conversion of paths and settings.
#include <cstdint>
#include <cstring>
#include <string>

#include "ansi_text.h"
#include "cp932_table.h"
#include "internal.h"

namespace zun {
namespace {

enum class Codec { Cp932, Utf8, None };

Codec codecOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 932:
      return cp932::table().available ? Codec::Cp932 : Codec::None;
    case CP_UTF8:
      return Codec::Utf8;
    default:
      return Codec::None;
  }
}

// The code page of a conversion whose buffers pass the checks both
// directions make: a source with its length (-1: up to its terminator),
// room that is there when its size is, and no overlap. None otherwise.
template <typename From, typename To>
Codec conversionCodec(UINT codePage, const From* from, int fromCount, const To* to, int toCount) {
  if (!from || fromCount == 0 || fromCount < -1 || toCount < 0 || (toCount > 0 && !to) ||
      static_cast<const void*>(from) == static_cast<const void*>(to)) {
    return Codec::None;
  }
  return codecOf(codePage);
}

enum class Status { Ok, Invalid, Short };

// Collects output units into a caller's buffer of cap units, or only counts
// them when out is null. put() is false once the buffer is full.
template <class Unit>
struct Sink {
  Unit* out;
  size_t cap;
  size_t n = 0;
  bool put(Unit u) {
    if (out) {
      if (n == cap) return false;
      out[n] = u;
    }
    ++n;
    return true;
  }
};

// Eight bytes at a time: every path of the layer passes through here.
bool isAscii(const unsigned char* s, size_t n) {
  std::uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    any |= word;
  }
  for (; i < n; ++i) any |= s[i];
  return (any & 0x8080808080808080ull) == 0;
}

// Plain ASCII is the same in every code page here and needs no table: paths,
// names and settings are mostly that. Returns the result, or -1 when text is
// not all ASCII.
int widenAscii(const unsigned char* __restrict s, size_t n, char16_t* __restrict out, size_t cap) {
  if (!isAscii(s, n)) return -1;
  if (!out) return static_cast<int>(n);
  if (cap < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) out[i] = s[i];
  return static_cast<int>(n);
}

int narrowAscii(const char16_t* __restrict s, size_t n, char* __restrict out, size_t cap) {
  char16_t any = 0;
  for (size_t i = 0; i < n; ++i) any |= s[i];
  if (any >= 0x80) return -1;
  if (!out) return static_cast<int>(n);
  if (cap < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(s[i]);
  return static_cast<int>(n);
}

// ---- code page 932 to UTF-16 ------------------------------------------------

// Decodes n bytes. An unassigned double-byte code gives U+30FB for both its
// bytes; a lead byte without a valid second byte gives U+30FB for itself
// alone, and the byte after it is decoded on its own (so a stray lead byte
// never swallows a terminator or a delimiter). Under strict both are Invalid.
template <class Put>
Status decodeCp932(const unsigned char* s, size_t n, bool strict, Put&& put) {
  const cp932::Table& t = cp932::table();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    char16_t u;
    if (b < 0x80) {
      u = b;
      ++i;
    } else if (isCp932LeadByte(b)) {
      if (i + 1 < n && cp932::isTrailByte(s[i + 1])) {
        u = t.pair[b << 8 | s[i + 1]];
        i += 2;
      } else {
        u = 0;
        ++i;
      }
      if (u == 0) {
        if (strict) return Status::Invalid;
        u = cp932::kUnicodeDefault;
      }
    } else {
      u = t.single[b];
      ++i;
    }
    if (!put(u)) return Status::Short;
  }
  return Status::Ok;
}

// ---- UTF-8 to code points ---------------------------------------------------

// The length of the well-formed sequence at s (at most n bytes) and its code
// point, or 0 with the length of its longest well-formed start (at least 1),
// which becomes one U+FFFD.
struct Utf8Step {
  size_t length;
  char32_t cp;  // 0xFFFFFFFF for an ill-formed sequence
};

constexpr char32_t kIllFormed = 0xFFFFFFFF;

Utf8Step nextUtf8(const unsigned char* s, size_t n) {
  const unsigned char b = s[0];
  if (b < 0x80) return {1, b};
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, kIllFormed};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (k >= n || s[k] < lo || s[k] > hi) return {k, kIllFormed};
    cp = cp << 6 | (s[k] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {need + 1, cp};
}

template <class Put>
Status decodeUtf8(const unsigned char* s, size_t n, bool strict, Put&& put) {
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      if (!put(s[i])) return Status::Short;
      ++i;
      continue;
    }
    Utf8Step step = nextUtf8(s + i, n - i);
    i += step.length;
    if (step.cp == kIllFormed) {
      if (strict) return Status::Invalid;
      step.cp = 0xFFFD;
    }
    if (step.cp < 0x10000) {
      if (!put(static_cast<char16_t>(step.cp))) return Status::Short;
    } else {
      const char32_t v = step.cp - 0x10000;
      if (!put(static_cast<char16_t>(0xD800 + (v >> 10)))) return Status::Short;
      if (!put(static_cast<char16_t>(0xDC00 + (v & 0x3FF)))) return Status::Short;
    }
  }
  return Status::Ok;
}

// ---- UTF-16 to code points ----------------------------------------------------

// The code point at s[i] and how many units it takes; a lone surrogate gives
// kIllFormed and one unit.
Utf8Step nextUtf16(const char16_t* s, size_t n) {
  const char16_t u = s[0];
  if (u < 0xD800 || u > 0xDFFF) return {1, u};
  if (u <= 0xDBFF && n > 1 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    return {2, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[1] - 0xDC00)};
  }
  return {1, kIllFormed};
}

template <class Put>
bool putUtf8(char32_t cp, Put&& put) {
  if (cp < 0x80) return put(static_cast<char>(cp));
  if (cp < 0x800) return put(static_cast<char>(0xC0 | cp >> 6)) && put(static_cast<char>(0x80 | (cp & 0x3F)));
  if (cp < 0x10000) {
    return put(static_cast<char>(0xE0 | cp >> 12)) && put(static_cast<char>(0x80 | (cp >> 6 & 0x3F))) &&
           put(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return put(static_cast<char>(0xF0 | cp >> 18)) && put(static_cast<char>(0x80 | (cp >> 12 & 0x3F))) &&
         put(static_cast<char>(0x80 | (cp >> 6 & 0x3F))) && put(static_cast<char>(0x80 | (cp & 0x3F)));
}

template <class Put>
Status encodeUtf8(const char16_t* s, size_t n, bool strict, Put&& put) {
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      if (!put(static_cast<char>(s[i]))) return Status::Short;
      ++i;
      continue;
    }
    Utf8Step step = nextUtf16(s + i, n - i);
    i += step.length;
    if (step.cp == kIllFormed) {
      if (strict) return Status::Invalid;
      step.cp = 0xFFFD;
    }
    if (!putUtf8(step.cp, put)) return Status::Short;
  }
  return Status::Ok;
}

// ---- UTF-16 to code page 932 ------------------------------------------------

// The bytes written for a character without a code: one byte, or a lead byte
// and its second byte.
struct DefaultChar {
  unsigned char bytes[2] = {'?', 0};
  size_t length = 1;
};

// The code of c, or 0 when it has none (or only a best-fit one that the
// caller refused).
std::uint16_t cp932CodeOf(char16_t c, bool bestFit) {
  const std::uint16_t code = cp932::table().encode[c];
  if (code == 0 || (!bestFit && cp932::isBestFit(c))) return 0;
  return code;
}

template <class Put>
bool putCp932Code(std::uint16_t code, Put&& put) {
  if (code < 0x100) return put(static_cast<char>(code));
  return put(static_cast<char>(code >> 8)) && put(static_cast<char>(code & 0xFF));
}

// A character outside the code page (a surrogate pair, a lone surrogate or a
// character without a code) becomes one default character.
template <class Put>
Status encodeCp932(const char16_t* s, size_t n, bool bestFit, const DefaultChar& def, bool* usedDefault, Put&& put) {
  const std::uint16_t* encode = cp932::table().encode;
  for (size_t i = 0; i < n;) {
    const char16_t c = s[i];
    if (c < 0x80) {
      if (!put(static_cast<char>(c))) return Status::Short;
      ++i;
      continue;
    }
    std::uint16_t code = 0;
    if (c < 0xD800 || c > 0xDFFF) {
      // A character of one unit: straight from the table.
      code = encode[c];
      if (code != 0 && !bestFit && cp932::isBestFit(c)) code = 0;
      ++i;
    } else {
      const Utf8Step step = nextUtf16(s + i, n - i);
      i += step.length;
      code = step.cp < 0x10000 ? cp932CodeOf(static_cast<char16_t>(step.cp), bestFit) : 0;
    }
    if (code != 0) {
      if (!putCp932Code(code, put)) return Status::Short;
      continue;
    }
    *usedDefault = true;
    for (size_t k = 0; k < def.length; ++k) {
      if (!put(static_cast<char>(def.bytes[k]))) return Status::Short;
    }
  }
  return Status::Ok;
}

// The caller's default character: its first character in code page 932.
bool parseDefaultChar(const char* text, DefaultChar& def) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  def.bytes[0] = b[0];
  def.length = 1;
  if (isCp932LeadByte(b[0])) {
    if (!cp932::isTrailByte(b[1])) return false;
    def.bytes[1] = b[1];
    def.length = 2;
  }
  return true;
}

constexpr DWORD kMbFlags = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
constexpr DWORD kWcFlags932 = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;

int finish(Status status, size_t n) {
  if (status == Status::Invalid) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (status == Status::Short) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(n);
}

// ---- the layer's own conversion ---------------------------------------------

std::string cp932BytesToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2 + 8);
  auto put = [&out](char c) {
    out += c;
    return true;
  };
  const cp932::Table& t = cp932::table();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char16_t u = 0;
    size_t length = 1;
    if (!t.available) {
      u = 0;
    } else if (!isCp932LeadByte(b)) {
      u = t.single[b];
    } else if (i + 1 < text.size() && cp932::isTrailByte(s[i + 1])) {
      u = t.pair[b << 8 | s[i + 1]];
      length = 2;
    }
    i += length;
    if (u == 0) {
      out += '?';
    } else {
      putUtf8(u, put);
    }
  }
  return out;
}

// The code of a code point, or 0 when it has none. No best fit here: a
// look-alike could turn a name into a path separator (U+00A5 would become
// "\").
std::uint16_t exactCp932CodeOf(char32_t cp) {
  if (cp < 0x80) return static_cast<std::uint16_t>(cp);
  return cp932::table().available && cp < 0x10000 ? cp932CodeOf(static_cast<char16_t>(cp), false) : 0;
}

std::string utf8BytesToCp932(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = nextUtf8(s + i, text.size() - i);
    i += step.length;
    const std::uint16_t code = exactCp932CodeOf(step.cp);
    if (code == 0 && step.cp != 0) {
      out += '?';
    } else if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
  }
  return out;
}

}  // namespace

ExactCp932 utf8ToCp932Exactly(std::string_view text) {
  ExactCp932 result;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = nextUtf8(s + i, text.size() - i);
    if (step.cp == kIllFormed) {
      result.status = ExactCp932::NotUtf8;
      return result;
    }
    i += step.length;
    const std::uint16_t code = exactCp932CodeOf(step.cp);
    if (code == 0 && step.cp != 0) {
      result.status = ExactCp932::Lacking;
      result.lacking = step.cp;
      return result;
    }
    putCp932Code(code, [&result](char c) {
      result.text += c;
      return true;
    });
  }
  return result;
}

std::optional<std::string> cp932ToUtf8Exactly(std::string_view text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  auto putByte = [&out](char c) {
    out += c;
    return true;
  };
  // A byte with no character (0x80, 0xA0, 0xFD..0xFF) ends the conversion too.
  const Status status =
      decodeCp932(s, text.size(), true, [&putByte](char16_t u) { return u != 0 && putUtf8(u, putByte); });
  if (status != Status::Ok) return std::nullopt;
  return out;
}

std::string cp932ToUtf8(std::string_view text) {
  if (isAscii(reinterpret_cast<const unsigned char*>(text.data()), text.size())) return std::string(text);
  return cp932BytesToUtf8(text);
}

std::string utf8ToCp932(std::string_view text) {
  if (isAscii(reinterpret_cast<const unsigned char*>(text.data()), text.size())) return std::string(text);
  return utf8BytesToCp932(text);
}

}  // namespace zun

using namespace zun;

W32API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                      LPWSTR lpWideCharStr, int cchWideChar) {
  if (injectedFailure("MultiByteToWideChar")) return 0;
  const Codec codec = conversionCodec(CodePage, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
  if (codec == Codec::None) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD allowed = codec == Codec::Utf8 ? MB_ERR_INVALID_CHARS : kMbFlags;
  if ((dwFlags & ~allowed) != 0 || (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const auto* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  Sink<char16_t> sink{cchWideChar > 0 ? lpWideCharStr : nullptr, static_cast<size_t>(cchWideChar)};
  if (const int ascii = widenAscii(s, n, sink.out, sink.cap); ascii >= 0) return ascii;
  const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  auto put = [&sink](char16_t u) { return sink.put(u); };
  const Status status = codec == Codec::Utf8 ? decodeUtf8(s, n, strict, put) : decodeCp932(s, n, strict, put);
  return finish(status, sink.n);
}

W32API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                      LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                      LPBOOL lpUsedDefaultChar) {
  if (injectedFailure("WideCharToMultiByte")) return 0;
  const Codec codec = conversionCodec(CodePage, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte);
  if (codec == Codec::None) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (codec == Codec::Utf8 && (lpDefaultChar || lpUsedDefaultChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD allowed = codec == Codec::Utf8 ? WC_ERR_INVALID_CHARS : kWcFlags932;
  if ((dwFlags & ~allowed) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  DefaultChar def;
  if (lpDefaultChar && !parseDefaultChar(lpDefaultChar, def)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n =
      cchWideChar == -1 ? static_cast<size_t>(lstrlenW(lpWideCharStr)) + 1 : static_cast<size_t>(cchWideChar);
  Sink<char> sink{cbMultiByte > 0 ? lpMultiByteStr : nullptr, static_cast<size_t>(cbMultiByte)};
  if (const int ascii = narrowAscii(lpWideCharStr, n, sink.out, sink.cap); ascii >= 0) {
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    return ascii;
  }
  auto put = [&sink](char c) { return sink.put(c); };
  Status status;
  if (codec == Codec::Utf8) {
    status = encodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, put);
  } else {
    bool usedDefault = false;
    status = encodeCp932(lpWideCharStr, n, (dwFlags & WC_NO_BEST_FIT_CHARS) == 0, def, &usedDefault, put);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  }
  return finish(status, sink.n);
}

W32API UINT WINAPI GetACP(void) { return 932; }
W32API UINT WINAPI GetOEMCP(void) { return 932; }

W32API BOOL WINAPI IsValidCodePage(UINT CodePage) {
  return (CodePage == 932 && cp932::table().available) || CodePage == CP_UTF8;
}

W32API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return isCp932LeadByte(TestChar) ? TRUE : FALSE; }

W32API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  switch (CodePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 932:
      return IsDBCSLeadByte(TestChar);
    case CP_UTF8:
      return FALSE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}
