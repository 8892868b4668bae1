// Strings in the system code, walked one whole character at a time (a
// double-byte character is never taken for two one-byte ones), the blanks
// of fixed-width fields, and number, hexadecimal and Base64 texts.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "double_width.h"
#include "platform_state.h"

namespace mp12 {
namespace {

// The byte length of the system-code character at p, whether or not it fits.
DWORD charLength(const BYTE* p) {
  // The escape test comes first, so a 0xFF byte is answered without taking lock 1 or asking for
  // the character type.
  if (*p == 0xFF) return 4;
  Lock1 lock;
  return MdwGetCharType(p) == MD_CHAR_LEAD ? 2 : 1;
}

const BYTE* bytes(const void* p) { return static_cast<const BYTE*>(p); }

// Walks a terminated string: the length of the character at p, cut at the
// terminator so that a lead byte before it never reads past the string.
DWORD stepIn(const BYTE* p) {
  // A lead byte with the terminator right after it asks for 2 but steps 1, so the walk lands on
  // the terminator instead of jumping over it. The result is at least 1, so callers must test for
  // the terminator themselves before they step on.
  const DWORD n = charLength(p);
  for (DWORD i = 1; i < n; ++i) {
    if (p[i] == 0) return i;
  }
  return n;
}

// Works on the letters a to z alone and ignores the locale, so it must be given one-byte
// characters only.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first n bytes of text (or up to its terminator) with one-byte letters
// upper-cased.
std::string upperCased(LPCSTR text, size_t n) {
  std::string out;
  const BYTE* p = bytes(text);
  size_t at = 0;
  while (at < n && p[at] != 0) {
    const DWORD len = stepIn(p + at);
    if (len == 1) {
      out += upper(text[at]);
    } else {
      // The later bytes of a longer character can have the values of small letters, so they are
      // copied unchanged. A character that crosses n is cut: with n = 3 and two double-byte
      // characters, three bytes are kept.
      out.append(text + at, len < n - at ? len : n - at);
    }
    at += len;
  }
  return out;
}

// The length picks which blanks are possible, and len bytes must be readable at p. Callers holding
// a bounded field check that the character fits first.
bool isBlank(const EXMPTBL* c, const BYTE* p, DWORD len) {
  switch (len) {
    case 1:
      return *p == 0x20;
    case 2:
      return p[0] == static_cast<BYTE>(c->doubleSpace[0]) && p[1] == static_cast<BYTE>(c->doubleSpace[1]);
    case 4:
      return std::memcmp(p, c->systemBlankEscape, 4) == 0 || std::memcmp(p, c->extendedBlankEscape, 4) == 0;
    default:
      return false;
  }
}

// Compares byte by byte, so that a shorter text is read only up to its
// first difference (its terminator at the latest).
bool sameBytes(const BYTE* a, const BYTE* b, DWORD n) {
  for (DWORD i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// In these class values the low four bits are the character's byte length, which the counting
// loops use as their step. The class lists decide the width: 0x12 and 0x22 both take two bytes,
// but the first counts as half and the second as full width.
bool isHalfWidthClass(BYTE type) { return type == 0x11 || type == 0x12 || type == 0x32 || type == 0x34; }
bool isFullWidthClass(BYTE type) { return type == 0x22 || type == 0x23 || type == 0x24; }

// The system-code class of the character at p with `left` bytes readable.
BYTE classWithin(const BYTE* p, DWORD left) {
  // A 0xFF in the last readable byte is classed here as a four-byte, full-width character, without
  // the classifier. The step of 4 then carries the caller's loop past its end.
  if (*p == 0xFF && left < 2) return 0x24;
  return ExMpStrCharType(nullptr, p, 0, nullptr, EXMP_CODE_SJIS);
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  // strchr also finds the terminator of the alphabet, so a zero byte would get the value 64
  // without this test.
  const char* at = c ? std::strchr(kBase64, c) : nullptr;
  return at ? static_cast<int>(at - kBase64) : -1;
}

int base64LineLength(int lineLength) {
  if (lineLength <= 0) return 0;
  // The encoder adds four characters at a time and tests for equality with the line length, so the
  // length must be a multiple of 4. A request for 10 gives 12, and one for 77 gives 80 and is then
  // held to 76. Zero means no line breaks.
  const int rounded = (lineLength + 3) / 4 * 4;
  return rounded > 76 ? 76 : rounded;
}

}  // namespace
}  // namespace mp12

using mp12::bytes;

ZUN_EXPORT DWORD ExMpStrGetLeng(LPCSTR text) { return static_cast<DWORD>(std::strlen(text)); }

ZUN_EXPORT LPSTR ExMpStrCopy(LPSTR destination, LPCSTR source) { return std::strcpy(destination, source); }

ZUN_EXPORT LPSTR ExMpStrCat(LPSTR destination, LPCSTR source) { return std::strcat(destination, source); }

// Unlike strncpy this adds a terminator in every case and pads nothing, so the destination needs
// the smaller of n and the source length, plus one byte. n counts bytes, and source must be
// terminated even when n is shorter. The areas may overlap.
ZUN_EXPORT LPSTR ExMpStrNCopy(LPSTR destination, LPCSTR source, DWORD n) {
  const size_t length = std::strlen(source);
  const size_t count = n < length ? n : length;
  std::memmove(destination, source, count);
  destination[count] = 0;
  return destination;
}

// Tells equal from unequal and gives no order: -1 stands for both smaller and greater.
ZUN_EXPORT int ExMpStrComp(LPCSTR a, LPCSTR b) { return std::strcmp(a, b) == 0 ? 0 : -1; }

// The upper-cased copies are sized to the texts: no length is refused.
ZUN_EXPORT int ExMpStrCompi(EXMPTBL* /*context*/, LPCSTR a, LPCSTR b) {
  const size_t length = std::strlen(a);
  // Upper-casing changes no lengths, so texts of different length cannot match and need no copies.
  if (length != std::strlen(b)) return -1;
  return mp12::upperCased(a, length) == mp12::upperCased(b, length) ? 0 : -1;
}

ZUN_EXPORT int ExMpStrNComp(LPCSTR a, LPCSTR b, DWORD n) {
  if (n == 0 || (*a == 0 && *b == 0)) return 0;
  if (*a == 0 || *b == 0) return -1;
  const BYTE* p = bytes(a);
  const BYTE* q = bytes(b);
  // Signed, because a character that crosses n is compared whole: with n = 3 and two double-byte
  // characters, left goes 3, 1, -1 and the loop ends. An unsigned count would wrap and run on.
  long left = n;
  while (left > 0) {
    const DWORD len = mp12::stepIn(p);
    for (DWORD i = 0; i < len; ++i) {
      if (p[i] != q[i]) return -1;
    }
    // The bytes were just found equal, so both texts end here.
    if (*p == 0) return 0;
    p += len;
    q += len;
    left -= static_cast<long>(len);
  }
  return 0;
}

ZUN_EXPORT int ExMpStrNCompi(EXMPTBL* /*context*/, LPCSTR a, LPCSTR b, DWORD n) {
  // The copies end at n bytes, so a character crossing n is compared only by its bytes inside n,
  // whereas ExMpStrNComp on the texts themselves compares it whole.
  const std::string ua = mp12::upperCased(a, n), ub = mp12::upperCased(b, n);
  return ExMpStrNComp(ua.c_str(), ub.c_str(), n);
}

ZUN_EXPORT LPSTR ExMpStrSearch(LPCSTR text, LPCSTR search) {
  const size_t want = std::strlen(search);
  for (const BYTE* p = bytes(text);; p += mp12::stepIn(p)) {
    // Matches are tried only where a character starts, so the second byte of a double-byte
    // character cannot begin one. The test stands before the end check, so an empty search text
    // matches at the start of the text.
    if (std::strncmp(reinterpret_cast<const char*>(p), search, want) == 0) return const_cast<LPSTR>(reinterpret_cast<const char*>(p));
    if (*p == 0) return nullptr;
  }
}

ZUN_EXPORT LPSTR ExMpStrStrrchr(LPCSTR text, LPCSTR character) {
  const BYTE* found = nullptr;
  for (const BYTE* p = bytes(text);; p += mp12::stepIn(p)) {
    // The length comes from the character in the text, so a double-byte one must match in both
    // bytes. The terminator is compared too: an empty character string yields a pointer to the end
    // of the text, and null means not found.
    const DWORD len = *p ? mp12::stepIn(p) : 1;
    if (mp12::sameBytes(p, bytes(character), len)) found = p;
    if (*p == 0) break;
  }
  return const_cast<LPSTR>(reinterpret_cast<const char*>(found));
}

// The last character can be found only by walking from the front, since a byte seen from the end
// may be the second half of a pair. An empty text returns its own start with length 0.
ZUN_EXPORT LPSTR ExMpStrGetLastChar(LPCSTR text, LPDWORD length) {
  const BYTE* last = bytes(text);
  DWORD lastLength = 0;
  for (const BYTE* p = bytes(text); *p; p += lastLength) {
    last = p;
    lastLength = mp12::stepIn(p);
  }
  if (length) *length = lastLength;
  return const_cast<LPSTR>(reinterpret_cast<const char*>(last));
}

// The result is built in a work area sized to it, so that no result is
// refused or cut.
ZUN_EXPORT DWORD ExMpStrChange(EXMPTBL* /*context*/, LPSTR text, LPCSTR search, LPCSTR replacement, DWORD n) {
  const size_t want = std::strlen(search);
  // An empty search text would match at the same place for ever, because the search position would
  // not move.
  if (want == 0) return static_cast<DWORD>(std::strlen(text));
  std::string result;
  LPCSTR from = text;
  // n limits where a match may start, counted in the unchanged text; a match that starts within
  // the first n bytes is replaced even if it ends beyond them.
  for (LPCSTR hit = ExMpStrSearch(from, search); hit && static_cast<DWORD>(hit - text) + 1 <= n;
       hit = ExMpStrSearch(from, search)) {
    result.append(from, hit);
    result += replacement;
    // The search goes on behind the match and never looks into the replacement: "a" to "aa" turns
    // "aba" into "aabaa".
    from = hit + want;
  }
  result += from;
  // The caller's area must hold the grown result and its terminator; n does not bound it.
  std::memcpy(text, result.c_str(), result.size() + 1);
  return static_cast<DWORD>(result.size());
}

ZUN_EXPORT int ExMpStrToUpper(LPSTR destination, LPCSTR source, DWORD n) {
  // The copy is complete before anything is written, so source and destination may be the same
  // area. The destination needs up to n + 1 bytes.
  const std::string upper = mp12::upperCased(source, n);
  std::memmove(destination, upper.data(), upper.size());
  destination[upper.size()] = 0;
  return 0;
}

ZUN_EXPORT int ExMpStrCheckChar(const void* area, LPCSTR pattern, DWORD n) {
  // An empty pattern stands for one zero byte, so the call then tests for an area of zeros. The
  // area must be a whole number of patterns: "ab" can fill 6 bytes but not 5. With n = 0 the
  // answer is 1.
  const DWORD length = pattern[0] ? static_cast<DWORD>(std::strlen(pattern)) : 1;
  if (n % length != 0) return 0;
  for (DWORD at = 0; at < n; at += length) {
    if (std::memcmp(bytes(area) + at, pattern, length) != 0) return 0;
  }
  return 1;
}

ZUN_EXPORT DWORD ExMpStrCharCount(EXMPTBL* /*context*/, const void* area, DWORD n, LPDWORD halfWidth,
                                  LPDWORD fullWidth) {
  DWORD count = 0, half = 0, full = 0;
  for (DWORD at = 0; at < n; ++count) {
    const BYTE type = mp12::classWithin(bytes(area) + at, n - at);
    half += mp12::isHalfWidthClass(type);
    full += mp12::isFullWidthClass(type);
    // The low four bits are the byte length. A character cut off by n is still counted once, and a
    // class in neither width list raises only the total.
    at += type & 0x0F;
  }
  if (halfWidth) *halfWidth = half;
  if (fullWidth) *fullWidth = full;
  return count;
}

// Extended-Unicode text: each character's width comes from the current
// double-width table.
ZUN_EXPORT DWORD ExMpStrCharCountUCS2(EXMPTBL* context, const void* area, DWORD n, LPDWORD halfWidth,
                                      LPDWORD fullWidth) {
  DWORD count = 0, half = 0, full = 0;
  const BYTE* p = bytes(area);
  for (DWORD at = 0; at < n;) {
    const BYTE type = mp12::classWithin(p + at, n - at);
    const DWORD len = type & 0x0F;
    // These two classes count in the total but in neither width.
    if (type != 0x81 && type != 0x82) {
      WORD unit = p[at];
      if (len == 4 && n - at >= 4) {
        const BYTE low = p[at + 2], high = p[at + 3];
        const BYTE form = p[at + 1] & 0x0F;
        // The low half of the second byte says which bytes of the unit are stored. With 0x41 and
        // 0x30 as third and fourth bytes, form 2 gives 0x0041, form 3 gives 0x3000 and any other
        // form 0x3041.
        unit = form == 2 ? low : form == 3 ? static_cast<WORD>(high << 8) : static_cast<WORD>(high << 8 | low);
      }
      // Two-byte characters are wide without a lookup; the table decides for the rest by their
      // unit, which for a one-byte character is the byte itself.
      const bool wide = len == 2 ? true : mp12::isDoubleWidth(context, unit);
      (wide ? full : half) += 1;
    }
    ++count;
    at += len;
  }
  if (halfWidth) *halfWidth = half;
  if (fullWidth) *fullWidth = full;
  return count;
}

// The result is in bytes, without the terminator. Stepping by two keeps units apart: in 41 00 00
// 30 the middle zeros belong to two different units and do not end the text.
ZUN_EXPORT DWORD ExMpStrGetLengUCS2(const void* text) {
  DWORD at = 0;
  while (bytes(text)[at] != 0 || bytes(text)[at + 1] != 0) at += 2;
  return at;
}

// Every character must be a space, a zero byte, or a blank of the code
// kind: the extended blank escape, or with kind 255 the system blank escape
// and the double-width space. No copy is made, so no length is refused.
ZUN_EXPORT int ExMpStrCheckSpace(EXMPTBL* context, const void* area, DWORD n, int codeKind) {
  if (n == 0) return 0;
  const BYTE* p = bytes(area);
  for (DWORD at = 0; at < n;) {
    const DWORD len = mp12::charLength(p + at);
    // Each longer blank is compared only when all its bytes lie inside n; a character cut off by
    // the end makes the answer 0.
    const DWORD left = n - at;
    if (p[at] == 0 || p[at] == 0x20) {
      ++at;
    } else if (len == 4 && left >= 4 &&
               std::memcmp(p + at, codeKind == EXMP_CODE_ANSI ? context->systemBlankEscape : context->extendedBlankEscape,
                           4) == 0) {
      at += 4;
    } else if (codeKind == EXMP_CODE_ANSI && len == 2 && left >= 2 && mp12::isBlank(context, p + at, 2)) {
      at += 2;
    } else {
      return 0;
    }
  }
  return 1;
}

ZUN_EXPORT DWORD ExMpStrCntBackSpace(EXMPTBL* context, const void* area, DWORD n) {
  // Bit 2 reports on the latest call alone, so it is cleared before the walk; bit 1, the setting,
  // stays.
  context->allSpaceSwitch &= static_cast<BYTE>(~2u);
  const BYTE* p = bytes(area);
  DWORD at = 0;
  // Start of the blank run that reaches the current position, or -1 after a non-blank. For "AB C"
  // and two spaces it becomes 2, returns to -1 at the C, then becomes 4, which is the result.
  long runStart = -1;
  DWORD firstLength = 0;
  while (at < n && p[at] != 0) {
    const DWORD len = mp12::charLength(p + at);
    // A character that does not fit in n ends the walk and is left out of the length.
    if (len > n - at) break;
    if (at == 0) firstLength = len;
    if (mp12::isBlank(context, p + at, len)) {
      if (runStart < 0) runStart = static_cast<long>(at);
    } else {
      runStart = -1;
    }
    at += len;
  }
  if (runStart < 0) return at;
  if (runStart > 0) return static_cast<DWORD>(runStart);
  // The whole text is blank. With the setting on, its first blank is kept, so the length is 1, 2
  // or 4, and bit 2 records that this happened; otherwise the length is 0.
  if (context->allSpaceSwitch & 1) {
    context->allSpaceSwitch |= 2;
    return firstLength;
  }
  return 0;
}

ZUN_EXPORT DWORD ExMpStrDelBackSpace(EXMPTBL* context, LPSTR destination, LPCSTR source, DWORD n) {
  // The counting call also updates the all-space bits in the context, so a later
  // ExMpStrAllSpaceCtl with operation 2 reports on this text. The destination needs the counted
  // length plus one byte.
  const DWORD length = ExMpStrCntBackSpace(context, source, n);
  std::memmove(destination, source, length);
  destination[length] = 0;
  return length;
}

ZUN_EXPORT DWORD ExMpStrDelFrontSpace(EXMPTBL* context, LPSTR destination, LPCSTR source, DWORD n) {
  const BYTE* p = bytes(source);
  DWORD at = 0;
  while (at < n) {
    if (p[at] == 0) break;
    const DWORD len = mp12::charLength(p + at);
    if (len > n - at || !mp12::isBlank(context, p + at, len)) {
      // Everything up to n is kept, even bytes behind a zero byte, since the source is a
      // fixed-width field: two spaces, "A", a zero and "x" with n = 5 give 3. A zero byte reached
      // while still among the blanks gives an empty result instead.
      const DWORD rest = n - at;
      std::memmove(destination, source + at, rest);
      destination[rest] = 0;
      return rest;
    }
    at += len;
  }
  destination[0] = 0;
  return 0;
}

// Operation 0 turns on keeping one blank of an all-blank text, 1 turns it off, and both clear the
// record. Operation 2 asks whether the last count kept such a blank.
ZUN_EXPORT int ExMpStrAllSpaceCtl(EXMPTBL* context, int operation) {
  switch (operation) {
    case 0:
      context->allSpaceSwitch = static_cast<BYTE>((context->allSpaceSwitch | 1) & ~2);
      return 0;
    case 1:
      context->allSpaceSwitch &= static_cast<BYTE>(~3u);
      return 0;
    case 2:
      return (context->allSpaceSwitch & 2) ? 1 : 0;
    default:
      return -1;
  }
}

ZUN_EXPORT void ExMpStrBinToStr(LPSTR destination, int fillSwitch, DWORD value, DWORD width) {
  // Ten digits hold the largest DWORD, 4,294,967,295. Only the capped width is written, with no
  // terminator.
  if (width > 10) width = 10;
  for (DWORD i = width; i > 0; --i) {
    // The last position is exempt, so zero still shows one digit. With width 3, 7 becomes "007" or
    // two spaces and "7", while 1234 loses its top digit and becomes "234".
    const bool fill = value == 0 && i != width;
    destination[i - 1] = fill ? (fillSwitch == 0 ? '0' : ' ') : static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// All n characters must be digits; a terminator or blank before n fails. The value is stored only
// on success, and n = 0 succeeds with 0.
ZUN_EXPORT int ExMpStrStrToBin(LPCSTR text, DWORD n, LPDWORD value) {
  DWORD result = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    result = result * 10 + static_cast<DWORD>(text[i] - '0');
  }
  *value = result;
  return 0;
}

ZUN_EXPORT int ExMpStrHexstrToBin(LPCSTR text, DWORD n, LPDWORD value) {
  // Eight digits fill the 32 bits, hence the limit. A terminator may end the text sooner, so "1F"
  // with n = 8 gives 31. Small letters are refused.
  if (!text || text[0] == 0 || n < 1 || n > 8) return -1;
  DWORD result = 0;
  for (DWORD i = 0; i < n && text[i] != 0; ++i) {
    const char c = text[i];
    DWORD digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<DWORD>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<DWORD>(c - 'A' + 10);
    } else {
      return -1;
    }
    result = result << 4 | digit;
  }
  *value = result;
  return 0;
}

ZUN_EXPORT int ExMpStrBinToHexstr(DWORD value, DWORD byteCount, LPSTR destination) {
  if (byteCount < 1 || byteCount > 4) return -1;
  static const char kDigits[] = "0123456789ABCDEF";
  const DWORD digits = 2 * byteCount;
  // The highest digit comes first: for two bytes the shifts are 12, 8, 4 and 0. Bytes above
  // byteCount are dropped, so 0x1234 with one byte gives "34". The destination needs 2 * byteCount
  // + 1 bytes.
  for (DWORD i = 0; i < digits; ++i) destination[i] = kDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
  destination[digits] = 0;
  return 0;
}

ZUN_EXPORT DWORD ExMpStrBase64BinToStrleng(DWORD byteCount, int lineLength) {
  const DWORD characters = 4 * ((byteCount + 2) / 3);
  const DWORD line = static_cast<DWORD>(mp12::base64LineLength(lineLength));
  if (line == 0) return characters;
  DWORD size = characters + 2 * (characters / line);
  // The encoder puts a break only between lines, so a text ending on a full line has one fewer:
  // 114 bytes at 76 a line make 152 characters, 156 with two breaks, 154 in the end. The zero test
  // keeps an empty text from wrapping below 0.
  if (characters != 0 && characters % line == 0) size -= 2;
  return size;
}

// Counts three bytes for each full four characters, padding and line breaks included, so "QQ=="
// gives 3 although it decodes to one byte.
ZUN_EXPORT DWORD ExMpStrBase64StrToBinleng(DWORD textLength) { return textLength / 4 * 3; }

ZUN_EXPORT int ExMpStrBase64Encode(const void* source, DWORD sourceLength, LPSTR destination, LPDWORD size,
                                   int lineLength) {
  if (!source || !destination || !size || sourceLength == 0) {
    if (size) *size = 0;
    return 1;
  }
  // size brings in the room and takes back the characters written, or 0 on failure. This check
  // must agree with the loop below, which tests no room itself. No terminator is added.
  if (*size < ExMpStrBase64BinToStrleng(sourceLength, lineLength)) {
    *size = 0;
    return 1;
  }
  const DWORD line = static_cast<DWORD>(mp12::base64LineLength(lineLength));
  const BYTE* in = bytes(source);
  DWORD out = 0, onLine = 0;
  for (DWORD i = 0; i < sourceLength; i += 3) {
    // The break is written before the next group rather than after a full line, so the text never
    // ends in one.
    if (line != 0 && onLine == line) {
      destination[out++] = '\r';
      destination[out++] = '\n';
      onLine = 0;
    }
    const DWORD left = sourceLength - i;
    // Missing bytes count as zero: "AB" packs to 0x414200, whose six-bit parts 16, 20 and 8 give
    // "QUI", and the absent third byte gives the "=".
    const DWORD group = in[i] << 16 | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
    destination[out++] = mp12::kBase64[group >> 18 & 0x3F];
    destination[out++] = mp12::kBase64[group >> 12 & 0x3F];
    destination[out++] = left > 1 ? mp12::kBase64[group >> 6 & 0x3F] : '=';
    destination[out++] = left > 2 ? mp12::kBase64[group & 0x3F] : '=';
    onLine += 4;
  }
  *size = out;
  return 0;
}

ZUN_EXPORT int ExMpStrBase64Decode(LPCSTR source, DWORD sourceLength, void* destination, LPDWORD size) {
  if (!source || !destination || !size || sourceLength == 0) {
    if (size) *size = 0;
    return 2;
  }
  if (*size < ExMpStrBase64StrToBinleng(sourceLength)) {
    *size = 0;
    return 2;
  }
  *size = 0;
  if (sourceLength < 4) return 1;
  BYTE* out = static_cast<BYTE*>(destination);
  DWORD written = 0, at = 0;
  while (at < sourceLength) {
    const char c = source[at];
    // White space is skipped before a group starts, so a line break at the end of the text
    // finishes with 0 instead of opening a group that cannot be filled.
    if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
      ++at;
      continue;
    }
    int symbols[4];
    for (int k = 0; k < 4; ++k) {
      int v = -1;
      while (at < sourceLength) {
        const char s = source[at++];
        // Padding as third or fourth symbol ends the decoding with success, and anything behind it
        // is not read. Earlier in a group it is passed over like other characters outside the
        // alphabet.
        if (s == '=' && k >= 2) {
          *size = written;
          return 0;
        }
        v = mp12::base64Value(s);
        if (v >= 0) break;
      }
      // The text ran out inside a group: the result is 1, but size still tells how many bytes were
      // written.
      if (v < 0) {
        *size = written;
        return 1;
      }
      symbols[k] = v;
      // Each byte is written as soon as its bits are known, so padding needs no separate step:
      // "QUI=" gives 16 and 20, making 65, then 8 completes 66.
      if (k == 1) out[written++] = static_cast<BYTE>(symbols[0] << 2 | symbols[1] >> 4);
      if (k == 2) out[written++] = static_cast<BYTE>((symbols[1] & 0xF) << 4 | symbols[2] >> 2);
      if (k == 3) out[written++] = static_cast<BYTE>((symbols[2] & 0x3) << 6 | symbols[3]);
    }
  }
  *size = written;
  return 0;
}

// A zero in the pair has no common divisor to divide by: the pair stays.
ZUN_EXPORT DWORD ExMpNumReduce(LPDWORD pair) {
  if (pair[0] == 0 || pair[1] == 0) return 0;
  DWORD a = pair[0] > pair[1] ? pair[0] : pair[1];
  DWORD b = pair[0] > pair[1] ? pair[1] : pair[0];
  // Euclid's method: 12 and 18 go through 18, 12 and 12, 6 to 6, 0, so the pair becomes 2 and 3
  // and 6 is returned.
  while (b != 0) {
    const DWORD r = a % b;
    a = b;
    b = r;
  }
  pair[0] /= a;
  pair[1] /= a;
  return a;
}

ZUN_EXPORT WORD ExMpNumDoubleToStr(LPSTR destination, double value, WORD width) {
  mp12::Lock1 lock;
  for (WORD i = width; i > 0; --i) {
    // Digits are made from the right, and the cast drops any fraction: 123.7 with width 5 gives
    // "00123". The value must not be negative, digits beyond the width are lost, and no terminator
    // is written.
    destination[i - 1] = static_cast<char>('0' + static_cast<int>(std::fmod(value, 10.0)));
    value /= 10.0;
  }
  return width;
}

ZUN_EXPORT double ExClib_pow(double x, double y) { return std::pow(x, y); }
ZUN_EXPORT double ExClib_sqrt(double x) { return std::sqrt(x); }
ZUN_EXPORT double ExClib_fmod(double x, double y) { return std::fmod(x, y); }

// Formats like the Windows call, whose output is at most 1,024 bytes.
ZUN_EXPORT int ExClib_wsprintf(LPSTR destination, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(destination, 1024, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a cut text is reported as the
  // 1,023 characters really stored. A negative result is passed on as the failure.
  return n < 0 ? n : (n < 1024 ? n : 1023);
}

ZUN_EXPORT long ExClib_clock(void) {
  mp12::Lock1 lock;
  return static_cast<long>(std::clock());
}
