// wsprintfA/wvsprintfA with Windows' format rules and FormatMessageA.
//
// wsprintf knows c, C, d, i, u, x, X, s, S with the flags -, #, 0, a width,
// a precision and the size prefixes h, l and I64; "l" is 32 bits as on
// Windows, not the LP64 long. Output stops at 1,023 characters and a zero.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages_ja.h"
#include "module_internal.h"

namespace zun {
namespace {

// Turns format strings and message texts into CP932 text, building the whole result in a
// std::string before anything reaches the caller's buffer. The wsprintf calls go through
// formatText, which pairs parseSpec with formatOne and draws values from an Arguments object.
// FormatMessageA first chooses a text (the caller's, a module's or the system's), then
// expandMessage resolves its escapes and hands each insert back to formatText. MulDiv stands apart
// as plain arithmetic. Nothing here keeps state between calls; the module table is read under its
// own lock.
constexpr size_t kWsprintfLimit = 1024;  // characters with the zero

// Where a format takes its next argument from.
class Arguments {
 public:
  // Each call consumes one argument, so a conversion must ask exactly once and with the right
  // width; a wrong choice would shift every later value of a va_list.
  virtual ~Arguments() = default;
  virtual ULONGLONG next64() = 0;
  virtual DWORD next32() = 0;
  virtual const void* nextPointer() = 0;
};

class VaArguments : public Arguments {
 public:
  explicit VaArguments(va_list& list) : list_(list) {}
  ULONGLONG next64() override { return va_arg(list_, ULONGLONG); }
  DWORD next32() override { return va_arg(list_, DWORD); }
  const void* nextPointer() override { return va_arg(list_, const void*); }

 private:
  // A reference, so reading advances the va_list the creator owns; that list must outlive this
  // object.
  va_list& list_;
};

// One pointer-sized value per insert, as FormatMessageA's argument array.
class ArrayArguments : public Arguments {
 public:
  explicit ArrayArguments(const DWORD_PTR* values) : values_(values) {}
  ULONGLONG next64() override { return values_[index_++]; }
  // Keeps the low 32 bits of the slot and still moves on by one whole slot.
  DWORD next32() override { return static_cast<DWORD>(values_[index_++]); }
  const void* nextPointer() override { return reinterpret_cast<const void*>(values_[index_++]); }

 private:
  const DWORD_PTR* values_;
  size_t index_ = 0;
};

// Converts UTF-16 to CP932 by way of UTF-8. The limit counts UTF-16 units, and a negative limit
// means to read up to the terminating zero.
std::string wideToAnsi(const WCHAR* text, int limit) {
  std::string utf8;
  for (int i = 0; text[i] && (limit < 0 || i < limit); ++i) {
    unsigned c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair and skips its second half: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. Looking one unit ahead is possible because the current unit is not the
      // terminator.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three-byte form, for example 0x3042 becomes E3 81 82.
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8ToCp932(utf8);
}

struct Spec {
  bool left = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  // -1 means that no precision was given, which differs from 0: "%.0s" prints nothing, "%s" the
  // whole text.
  int precision = -1;
  enum { Default, Short, Long, Wide64 } size = Default;
  char type = 0;
};

// Reads a conversion (flags, width, precision, size, type) after its "%";
// returns the position after it.
const char* parseSpec(const char* p, Spec& spec) {
  // Flags may come in any order and repeat. A leading 0 is taken here and never reaches the width,
  // so "%08lX" gives zero = true, width = 8, size Long and type X.
  for (;; ++p) {
    if (*p == '-') {
      spec.left = true;
    } else if (*p == '#') {
      spec.alternate = true;
    } else if (*p == '0') {
      spec.zero = true;
    } else {
      break;
    }
  }
  while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    // A dot without digits after it counts as precision 0.
    spec.precision = 0;
    while (*p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p++ - '0');
  }
  if (*p == 'h') {
    spec.size = Spec::Short;
    ++p;
  } else if (*p == 'l') {
    spec.size = Spec::Long;
    ++p;
  } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
    spec.size = Spec::Wide64;
    p += 3;
  }
  spec.type = *p;
  // Stays on the terminating zero when the format ends inside a conversion, so that the loop in
  // formatText stops there instead of running past the end.
  return *p ? p + 1 : p;
}

// Widens the body to the width, counted in bytes; a longer body is never cut. The left flag wins
// over the zero flag, and zeros are used for numbers only.
std::string pad(std::string body, const Spec& spec, bool numeric) {
  if (static_cast<int>(body.size()) >= spec.width) return body;
  size_t fill = spec.width - body.size();
  if (spec.left) return body + std::string(fill, ' ');
  if (spec.zero && numeric) {
    // Zeros go behind a sign or hex prefix: "-42" at width 6 becomes "-00042", and "0x1F" at width
    // 8 becomes "0x00001F".
    size_t at = (!body.empty() && body[0] == '-') ? 1 : (body.rfind("0x", 0) == 0 || body.rfind("0X", 0) == 0) ? 2 : 0;
    return body.insert(at, fill, '0');
  }
  return std::string(fill, ' ') + body;
}

std::string formatNumber(const Spec& spec, Arguments& args) {
  const bool is64 = spec.size == Spec::Wide64;
  // Only I64 takes a 64-bit argument; h, l and no prefix all take 32 bits, and h is narrowed
  // afterwards.
  ULONGLONG raw = is64 ? args.next64() : args.next32();
  bool negative = false;
  ULONGLONG magnitude = raw;
  if (spec.type == 'd' || spec.type == 'i') {
    // The cast through LONG restores the sign of a 32-bit value: raw 0xFFFFFFFF becomes -1, not
    // 4294967295.
    LONGLONG value = is64 ? static_cast<LONGLONG>(raw) : static_cast<LONG>(static_cast<DWORD>(raw));
    if (spec.size == Spec::Short) value = static_cast<SHORT>(value);
    negative = value < 0;
    // Negating as unsigned keeps the lowest 64-bit value defined, since its magnitude does not fit
    // in LONGLONG.
    magnitude = negative ? 0 - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
  } else if (spec.size == Spec::Short) {
    magnitude &= 0xFFFF;
  }
  const int base = (spec.type == 'x' || spec.type == 'X') ? 16 : 10;
  const char* digits = spec.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  // Runs at least once, so that zero prints as "0".
  do {
    text.insert(text.begin(), digits[magnitude % base]);
    magnitude /= base;
  } while (magnitude);
  if (spec.precision >= 0 && static_cast<int>(text.size()) < spec.precision) {
    text.insert(0, spec.precision - text.size(), '0');
  }
  if (spec.alternate && base == 16 && raw != 0) text.insert(0, spec.type == 'X' ? "0X" : "0x");
  if (negative) text.insert(text.begin(), '-');
  // A given precision turns zero padding off: 5 with "%08.3d" becomes "005" behind five spaces.
  return pad(text, spec, spec.precision < 0);
}

std::string formatOne(const Spec& spec, Arguments& args) {
  switch (spec.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
      return formatNumber(spec, args);
    case 'c':
    case 'C': {
      DWORD c = args.next32();
      // Capital C and S are wide unless h is given; small c and s are wide only with l.
      const bool wide = spec.type == 'C' ? spec.size != Spec::Short : spec.size == Spec::Long;
      std::string text;
      if (wide) {
        WCHAR w[2] = {static_cast<WCHAR>(c), 0};
        text = wideToAnsi(w, 1);
      } else {
        text.assign(1, static_cast<char>(c));
      }
      return pad(text, spec, false);
    }
    case 's':
    case 'S': {
      const void* p = args.nextPointer();
      const bool wide = spec.type == 'S' ? spec.size != Spec::Short : spec.size == Spec::Long;
      std::string text;
      if (!p) {
        // A null pointer prints as text, and the precision below applies to it too: "%.3s" gives
        // "(nu".
        text = "(null)";
      } else if (wide) {
        text = wideToAnsi(static_cast<const WCHAR*>(p), spec.precision);
      } else {
        const char* s = static_cast<const char*>(p);
        // With a precision, strnlen reads no further than that many bytes, so the text needs no
        // terminator within them.
        size_t n = spec.precision >= 0 ? strnlen(s, spec.precision) : std::strlen(s);
        text.assign(s, n);
      }
      if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision) text.resize(spec.precision);
      return pad(text, spec, false);
    }
    default:
      // An unknown type stands for itself.
      return spec.type ? std::string(1, spec.type) : std::string();
  }
}

// Scans byte by byte, which suits CP932 because the second byte of a character is never as low as
// '%'. Unknown types consume no argument, and a single '%' at the end of the format prints
// nothing.
std::string formatText(const char* format, Arguments& args) {
  std::string out;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    Spec spec;
    p = parseSpec(p + 1, spec);
    out += formatOne(spec, args);
  }
  return out;
}

// Cuts to 1,023 bytes and adds the zero, so the caller's buffer may need up to 1,024 bytes. The
// result is the stored length without the zero: 2,000 bytes of text return 1023.
int storeWsprintf(LPSTR out, const std::string& text) {
  size_t n = text.size() < kWsprintfLimit - 1 ? text.size() : kWsprintfLimit - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

// ---- FormatMessageA --------------------------------------------------------

const char* systemMessage(DWORD id) {
  for (unsigned i = 0; i < kSystemMessages_count; ++i) {
    if (kSystemMessages[i].id == id) return kSystemMessages[i].text;
  }
  return nullptr;
}

// Looks the id up among the module's string resources, holding the table lock for the search. Null
// for an unknown module, one without resources or an unlisted id lets FormatMessageA go on to the
// system messages if asked to.
const char* moduleMessage(HMODULE module, DWORD id) {
  std::lock_guard lock(moduleTable().mutex);
  Module* m = findModule(module);
  if (!m || !m->descriptor || !m->descriptor->resources) return nullptr;
  const ZunResourceTables* tables = m->descriptor->resources;
  for (size_t i = 0; i < tables->stringCount; ++i) {
    if (tables->strings[i].id == id) return tables->strings[i].text;
  }
  return nullptr;
}

// Expands the message escapes and inserts (%1 to %99, with an optional
// !printf format!) of a message text.
std::string expandMessage(const char* text, DWORD flags, va_list* vaArgs, bool ignoreInserts) {
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  // Insert values are read in number order, one pointer-sized value each.
  DWORD_PTR values[100] = {};
  // A va_list can't be rewound, so all values up to the highest insert are read once, at the first
  // insert expanded. This lets "%2 %1" use them in any order and "%1 %1" repeat one.
  bool valuesRead = false;
  auto readValues = [&](int highest) {
    if (valuesRead) return;
    valuesRead = true;
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
      auto* array = reinterpret_cast<const DWORD_PTR*>(vaArgs);
      for (int i = 0; i < highest; ++i) values[i] = array[i];
    } else if (vaArgs) {
      // Advances the caller's own list, which FormatMessageA receives by pointer.
      for (int i = 0; i < highest; ++i) values[i] = va_arg(*vaArgs, DWORD_PTR);
    }
  };
  int highest = 0;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      int n = p[1] - '0';
      if (p[2] >= '0' && p[2] <= '9') n = n * 10 + (p[2] - '0');
      if (n > highest) highest = n;
    }
    // Skips the escaped character, so that the 1 in "%%1" is not taken for an insert.
    if (p[0] == '%' && p[1]) ++p;
  }
  std::string out;
  for (const char* p = text; *p;) {
    if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK && (*p == '\r' || *p == '\n')) {
      // Line breaks of the text give way to %n breaks only.
      if (*p == '\r' && p[1] == '\n') ++p;
      ++p;
      // A break at the very end leaves no space: "A\r\nB\r\n" becomes "A B".
      if (*p) out += ' ';
      continue;
    }
    if (*p != '%') {
      out += *p++;
      continue;
    }
    char c = p[1];
    if (c >= '1' && c <= '9') {
      const char* start = p;
      int n = c - '0';
      p += 2;
      if (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
      std::string format = "s";
      if (*p == '!') {
        const char* end = std::strchr(p + 1, '!');
        // The text between the marks replaces "s", so "%1!08lX!" is formatted as "%08lX". Without
        // a closing mark the insert is a plain string and the '!' stays in the text.
        if (end) {
          format.assign(p + 1, end - p - 1);
          p = end + 1;
        }
      }
      if (ignoreInserts) {
        // Copies the insert unchanged, with its !format! if it has one.
        out.append(start, p - start);
        continue;
      }
      readValues(highest);
      ArrayArguments one(&values[n - 1]);
      std::string spec = "%" + format;
      out += formatText(spec.c_str(), one);
      continue;
    }
    // Steps over one character only when '%' ends the text, so that p stops on the terminating
    // zero; that '%' is then printed.
    p += c ? 2 : 1;
    switch (c) {
      case '0': return out;  // ends the message without a line break
      case 'n': out += "\r\n"; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 0: out += '%'; break;
      default: out += c; break;  // %%, %space, %., %! ...
    }
  }
  return out;
}

}  // namespace
}  // namespace zun

using namespace zun;

W32API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  if (!lpOut || !lpFmt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  va_list copy;
  // Where va_list is an array type, the parameter is only a pointer and can't bind to the va_list&
  // of VaArguments; the copy is a real va_list and leaves the caller's list unread.
  va_copy(copy, arglist);
  VaArguments args(copy);
  // Formatting finishes before the store, so an argument may point into lpOut itself.
  int n = storeWsprintf(lpOut, formatText(lpFmt, args));
  va_end(copy);
  return n;
}

W32API int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list list;
  va_start(list, lpFmt);
  int n = wvsprintfA(lpOut, lpFmt, list);
  va_end(list);
  return n;
}

// The unnamed fourth parameter is not used. A text from the caller takes precedence over both
// tables, and the module's strings come before the system's.
W32API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPSTR lpBuffer,
                                   DWORD nSize, va_list* Arguments) {
  if (injectedFailure("FormatMessageA")) return 0;
  const char* text = nullptr;
  if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
    text = static_cast<const char*>(lpSource);
  } else {
    if (dwFlags & FORMAT_MESSAGE_FROM_HMODULE) {
      text = moduleMessage(static_cast<HMODULE>(const_cast<void*>(lpSource)), dwMessageId);
    }
    if (!text && (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) text = systemMessage(dwMessageId);
  }
  if (!text) {
    SetLastError((dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM))
                     ? ERROR_MR_MID_NOT_FOUND
                     : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool ignoreInserts = (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  if (!ignoreInserts && !Arguments && std::strstr(text, "%1")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string message = expandMessage(text, dwFlags, Arguments, ignoreInserts);
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // nSize is a minimum here: a 10-byte message takes 11 bytes with nSize 0 and 64 with nSize 64.
    // lpBuffer is really the address of a pointer that receives the block, which the caller
    // releases with LocalFree.
    size_t size = message.size() + 1 > nSize ? message.size() + 1 : nSize;
    auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, size));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, message.c_str(), message.size() + 1);
    *reinterpret_cast<LPSTR*>(lpBuffer) = block;
  } else {
    // A message that does not fit is refused, not cut, and the buffer stays untouched: 10 bytes
    // need nSize 11.
    if (message.size() + 1 > nSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpBuffer, message.c_str(), message.size() + 1);
  }
  // An empty message also returns 0, so the cleared error is what tells it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(message.size());
}

// Multiplies in 64 bits, so the product of two ints can't overflow. -1 reports a zero denominator
// or a result outside int, but it can also be a true result.
W32API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  const long long product = static_cast<long long>(nNumber) * nNumerator;
  const long long d = nDenominator;
  const bool negative = (product < 0) != (d < 0);
  const long long a = product < 0 ? -product : product;
  const long long b = d < 0 ? -d : d;
  // Adding half the divisor to the magnitudes rounds halves away from zero: -7 * 1 / 2 gives (7 +
  // 1) / 2 = 4, then -4.
  const long long q = (a + b / 2) / b;
  const long long r = negative ? -q : q;
  if (r > 2147483647LL || r < -2147483647LL - 1) return -1;
  return static_cast<int>(r);
}
