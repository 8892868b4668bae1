// Conversions between the print engine's character codes: the class of one
// character in any code kind, the extended-Unicode form, the direct
// converters, the conversion request and the registered conversion routines.
// Every step writes through a bounded output, so that a text too large for
// a work area of the context fails with -4 instead of running past it.
#include <bit>
#include <cstdint>
#include <cstring>

#include "double_width.h"
#include "exapi_internal.h"
#include "platform_state.h"
#include "system_tables.h"

namespace mp12 {
namespace {

// The largest size_t value, so Output::fits accepts every byte count. Several converters also
// compare against it to tell the caller's destination from a work area.
constexpr size_t kUnbounded = ~size_t{0};
// Upper limit of the output space that throughRoutine offers a registered routine. A caller's
// destination has no known size, so there the routine is told 65535 bytes.
constexpr DWORD kRoutineSpace = 65535;
// The area's size in 16-bit units, because the wide-character conversion counts its room in
// characters and not in bytes.
constexpr DWORD kSystemAreaUnits = EXMP_SYSTEM_CONVERSION_SIZE / 2;

// Where a step writes: the caller's destination (its size is the caller's
// matter) or a work area of the context.
struct Output {
  BYTE* data;
  size_t capacity;
  // Callers pass the text so far, the next character and the terminator together, so an accepted
  // write leaves room for the closing zeros.
  bool fits(size_t bytes) const { return bytes <= capacity; }
};

// Byte counts of one step. The terminating zeros are written to the output but are not part of
// written.
struct Counts {
  DWORD written = 0;
  DWORD consumed = 0;
};

// Replacement text in the system code for what cannot be converted. A length of 0 means there is
// none, and the converters then report an error instead of replacing.
struct Substitute {
  const char* text;
  DWORD length;
};

// The index counts units, the length counts bytes. If an odd length cuts the last unit in half,
// the absent byte reads as 0: with length 3 and index 1, a byte 0x41 gives 0x0041 in little-endian
// order and 0x4100 otherwise. Any order other than EXMP_UCS2_LITTLE_ENDIAN is big-endian.
WORD readUnit(const BYTE* source, DWORD length, DWORD index, int order) {
  const BYTE first = source[2 * index];
  const BYTE second = 2 * index + 1 < length ? source[2 * index + 1] : 0;
  return order == EXMP_UCS2_LITTLE_ENDIAN ? static_cast<WORD>(first | second << 8)
                                          : static_cast<WORD>(first << 8 | second);
}

void writeUnit(BYTE* to, WORD unit, int order) {
  if (order == EXMP_UCS2_LITTLE_ENDIAN) {
    to[0] = static_cast<BYTE>(unit);
    to[1] = static_cast<BYTE>(unit >> 8);
  } else {
    to[0] = static_cast<BYTE>(unit >> 8);
    to[1] = static_cast<BYTE>(unit);
  }
}

// Swaps in place. With an odd length the last byte stays where it is: a length of 5 swaps bytes 0
// and 1, then 2 and 3, and leaves byte 4.
void swapPairs(BYTE* data, DWORD length) {
  for (DWORD i = 0; i + 1 < length; i += 2) {
    const BYTE b = data[i];
    data[i] = data[i + 1];
    data[i + 1] = b;
  }
}

// Zeros that fall beyond the capacity are dropped silently, so a step that needs its terminator
// must check the room for it first.
void terminate(const Output& out, DWORD at, DWORD zeros) {
  for (DWORD i = 0; i < zeros && at + i < out.capacity; ++i) out.data[at + i] = 0;
}

bool isUcs2Kind(int kind) { return kind == EXMP_CODE_UCS2_BE || kind == EXMP_CODE_UCS2_LE; }

// ---- character classes ------------------------------------------------------

BYTE escapeClass(BYTE flag) { return (flag & 0x20) && (flag & 0x80) ? 0x34 : 0x24; }

// The low digit of a class is the number of bytes the character takes: 1 for a single byte, 2
// after a lead byte, 4 for an 0xFF escape. The high digit of an escape is 2 for a double-width
// character and 3 for a narrow one. For an escape p[1] is read as well.
BYTE systemClass(const BYTE* p) {
  if (*p == 0xFF) return escapeClass(p[1]);
  // Taken after the escape test, so the lock is held just for the lead-byte lookup.
  Lock1 lock;
  return MdwGetCharType(p) == MD_CHAR_LEAD ? 0x22 : 0x11;
}

// The bytes 0x8E, 0x8F and 0xFF are all 0x80 or more, so they must be tested before the last line,
// which would class them as ordinary two-byte characters.
BYTE eucClass(const BYTE* p) {
  if (*p == 0x8E) return 0x12;
  if (*p == 0x8F) return 0x23;
  if (*p == 0xFF) return escapeClass(p[1]);
  return *p >= 0x80 ? 0x22 : 0x11;
}

// The class depends on what came before. The bytes 0x28 and 0x29 are recorded in shiftState in
// every mode; outside modes 1 and 2, a later byte is two-byte while the state holds 0x28 and
// one-byte otherwise. The caller must therefore pass the same state through the whole text.
// Without a state such bytes count as one-byte.
BYTE ebcdicClass(const BYTE* p, int mode, LPBYTE shiftState) {
  if (*p == 0x28 || *p == 0x29) {
    if (shiftState) *shiftState = *p;
    return 0x81;
  }
  // Tested before the mode, so these pairs keep their own class even in modes 1 and 2. The second
  // byte is read only after a 0x30.
  if (*p == 0x30 && (p[1] == 0xC0 || p[1] == 0xC1 || p[1] == 0xC4 || p[1] == 0xC7)) return 0x82;
  if (mode == 1) return *p ? 0x22 : 0x11;
  if (mode == 2) return 0x11;
  return shiftState && *shiftState == 0x28 ? 0x22 : 0x11;
}

// The width comes from the context, so without one the class carries the length 2 alone. The code
// kind doubles as the byte order for readUnit.
BYTE ucs2Class(EXMPTBL* context, const BYTE* p, int kind) {
  if (!context) return 0x02;
  const WORD unit = readUnit(p, 2, 0, kind);
  if (unit < 0x80) return 0x12;
  return isDoubleWidth(context, unit) ? 0x22 : 0x32;
}

// The sequence length a UTF-8 lead byte announces, 0 for an invalid lead.
int utf8LeadLength(BYTE lead) {
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes, which cannot start a sequence.
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  // The five-byte and six-byte forms are recognised so that an error can carry their length.
  // utf8ToUcs2 does not convert them.
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 0;
}

bool isContinuation(BYTE b) { return (b & 0xC0) == 0x80; }

// The class of the sequence at p with at most `available` bytes readable.
BYTE utf8Class(const BYTE* p, size_t available) {
  // The result is 0x40 plus the length for a well-formed sequence and 0x50 plus the length for a
  // broken one: E3 81 82 gives 0x43, E3 81 41 gives 0x53. A one-byte sequence skips the loop, so
  // 0x51 is left to mean an invalid lead. Overlong forms pass here and are caught in decodeUtf8.
  const int length = utf8LeadLength(*p);
  if (length == 0) return 0x51;
  for (int i = 1; i < length; ++i) {
    // The bound is tested first, so p[i] is not read beyond the available bytes.
    if (static_cast<size_t>(i) >= available || !isContinuation(p[i])) return static_cast<BYTE>(0x50 + length);
  }
  return static_cast<BYTE>(0x40 + length);
}

// ---- system code and UCS-2 (the Windows conversions) -------------------------

int systemToUcs2(EXMPTBL* c, const Output& out, const BYTE* source, DWORD length, int order, Counts& counts) {
  counts = {};
  DWORD ignored = 0;
  // The conversion goes through the context's system area, not straight to the output, so its
  // result can be measured before anything is written. Whatever the area held is overwritten.
  auto* area = reinterpret_cast<LPWSTR>(c->systemConversionArea);
  // A zero length is kept away from the Windows function, which rejects it. Empty text therefore
  // ends below as nothing converted, unlike in the UTF-8 and extended-Unicode converters, which
  // return 0 for it.
  const int units = length == 0 ? 0
                                : ExApi_MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCCH>(source),
                                                            static_cast<int>(length), area, kSystemAreaUnits, &ignored);
  const DWORD bytes = 2u * static_cast<DWORD>(units > 0 ? units : 0);
  if (units <= 0 || !out.fits(bytes + 2)) return EXMP_CONV_NOTHING_CONVERTED;
  std::memcpy(out.data, area, bytes);
  // Windows delivers little-endian units, so other orders are made by swapping the copy in the
  // output.
  if (order != EXMP_UCS2_LITTLE_ENDIAN) swapPairs(out.data, bytes);
  terminate(out, bytes, 2);
  counts = {bytes, length};
  return 0;
}

int ucs2ToSystem(EXMPTBL* c, const Output& out, const BYTE* source, DWORD length, int order, Substitute sub,
                 Counts& counts) {
  counts = {};
  // An odd last byte is left out of the conversion, although consumed later reports the full
  // length.
  const DWORD units = length / 2;
  if (units == 0 || 2 * units > EXMP_SYSTEM_CONVERSION_SIZE) return EXMP_CONV_NOTHING_CONVERTED;
  BYTE* area = reinterpret_cast<BYTE*>(c->systemConversionArea);
  // The swap is done on a copy, which leaves the caller's source unchanged.
  std::memcpy(area, source, 2 * units);
  if (order != EXMP_UCS2_LITTLE_ENDIAN) swapPairs(area, 2 * units);
  char fallback[3] = {0, 0, 0};
  // At most two bytes are taken, so the third stays 0 and terminates the fallback string.
  if (sub.length > 0) std::memcpy(fallback, sub.text, sub.length < 2 ? sub.length : 2);
  // A bounded output keeps one byte back for the terminator. The text itself is limited to length
  // bytes, two for each unit, so a caller's destination must hold up to length + 1. With length 6,
  // a capacity of 5 gives a space of 4.
  const size_t room = out.capacity == kUnbounded ? length : (out.capacity > 0 ? out.capacity - 1 : 0);
  const int space = static_cast<int>(room < length ? room : length);
  BOOL usedDefault = FALSE;
  DWORD ignored = 0;
  const int bytes = space <= 0 ? 0
                               : ExApi_WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(area),
                                                           static_cast<int>(units), reinterpret_cast<LPSTR>(out.data),
                                                           space, sub.length > 0 ? fallback : nullptr, &usedDefault,
                                                           &ignored);
  if (bytes <= 0) return EXMP_CONV_NOTHING_CONVERTED;
  // With no substitute, Windows puts in its own default character; the flag exposes that and turns
  // the result into an error. The output has been written by then, but the counts stay 0. With a
  // substitute the same flag is no error.
  if (usedDefault && sub.length == 0) return EXMP_CONV_NO_FORM;
  terminate(out, static_cast<DWORD>(bytes), 1);
  counts = {static_cast<DWORD>(bytes), length};
  return 0;
}

// ---- UCS-2 to UTF-8 and to extended Unicode ----------------------------------

int ucs2ToUtf8(const Output& out, const BYTE* source, DWORD length, int order, Counts& counts) {
  counts = {};
  // Rounded up, so an odd last byte still forms a unit, which readUnit completes with 0.
  const DWORD units = (length + 1) / 2;
  DWORD at = 0;
  for (DWORD i = 0; i < units; ++i) {
    const WORD u = readUnit(source, length, i, order);
    BYTE bytes[3];
    DWORD n;
    if (u < 0x80) {
      bytes[0] = static_cast<BYTE>(u);
      n = 1;
    } else if (u < 0x800) {
      bytes[0] = static_cast<BYTE>(0xC0 | u >> 6);
      bytes[1] = static_cast<BYTE>(0x80 | (u & 0x3F));
      n = 2;
    } else {
      // Example: 0x3042 becomes E3 81 82, from its top 4 bits, middle 6 and low 6.
      bytes[0] = static_cast<BYTE>(0xE0 | u >> 12);
      bytes[1] = static_cast<BYTE>(0x80 | ((u >> 6) & 0x3F));
      bytes[2] = static_cast<BYTE>(0x80 | (u & 0x3F));
      n = 3;
    }
    // The extra byte is for the terminator. On failure the counts are still 0, though earlier
    // characters are already in the output.
    if (!out.fits(at + n + 1)) return EXMP_CONV_NOTHING_CONVERTED;
    std::memcpy(out.data + at, bytes, n);
    at += n;
  }
  // Empty text is a success that leaves the output untouched, without even a terminator.
  if (units == 0) return 0;
  terminate(out, at, 1);
  counts = {at, 2 * units};
  return 0;
}

// The four-byte escape of a character of 0x80 or more, low byte first.
void extendedEscape(BYTE* to, WORD u, bool doubleWidth) {
  const BYTE low = static_cast<BYTE>(u), high = static_cast<BYTE>(u >> 8);
  // Zero bytes are replaced by 0xFF so that the text can be zero-terminated, and the low digit of
  // the flag tells which byte was replaced: 2 the high one, 3 the low one, 1 neither. Both cannot
  // be zero, as the character is at least 0x80. A double-width 0x3042 becomes FF 21 42 30, a
  // narrow 0x00E9 becomes FF A2 E9 FF.
  BYTE flag = 0x20;
  if (!doubleWidth) flag |= 0x80;
  flag |= high == 0 ? 2 : (low == 0 ? 3 : 1);
  to[0] = 0xFF;
  to[1] = flag;
  to[2] = low ? low : 0xFF;
  to[3] = high ? high : 0xFF;
}

int ucs2ToExtended(EXMPTBL* c, const Output& out, const BYTE* source, DWORD length, int order, Counts& counts) {
  counts = {};
  const DWORD units = (length + 1) / 2;
  DWORD at = 0;
  // The width table is read under lock 1 once for the whole text rather
  // than once a character.
  Lock1 lock;
  // The pointer must be fetched after the lock is taken, and the lock stays held until the
  // function returns.
  const BYTE* widths = c->currentDoubleWidthTable;
  for (DWORD i = 0; i < units; ++i) {
    const WORD u = readUnit(source, length, i, order);
    // One byte for a character below 0x80, otherwise the four of an escape; the room check below
    // adds the terminator.
    const DWORD n = u < 0x80 ? 1 : 4;
    if (!out.fits(at + n + 1)) return EXMP_CONV_NOTHING_CONVERTED;
    if (u < 0x80) {
      out.data[at] = static_cast<BYTE>(u);
    } else {
      extendedEscape(out.data + at, u, tableBit(widths, u));
    }
    at += n;
  }
  if (units == 0) return 0;
  terminate(out, at, 1);
  counts = {at, 2 * units};
  return 0;
}

// ---- one pass through the system-code tables -------------------------------

constexpr bool isSecondByte(BYTE b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The four bytes of extendedEscape as one little-endian word, for one store.
static_assert(std::endian::native == std::endian::little);
// Must give the same bytes as extendedEscape, or the one-pass and two-step results would differ. A
// double-width 0x3042 packs to 0x304221FF, which little-endian memory holds as FF 21 42 30.
inline std::uint32_t packedEscape(WORD u, bool doubleWidth) {
  const std::uint32_t low = u & 0xFF, high = u >> 8;
  const std::uint32_t flag = 0x20 | (doubleWidth ? 0 : 0x80) | (high == 0 ? 2 : (low == 0 ? 3 : 1));
  return 0xFF | flag << 8 | (low ? low : 0xFF) << 16 | (high ? high : 0xFF) << 24;
}

// The longest system-code text whose UCS-2 form always fits the
// intermediate area (with its terminator) that the two steps go through.
constexpr DWORD kOnePassSystemLimit = (EXMP_UCS2_AREA_SIZE - 2) / 2;

// System code into extended Unicode in one pass, writing what systemToUcs2
// and ucs2ToExtended write one after the other. False, with nothing
// decided, for an empty or longer text, a bounded output or a missing
// table: the two steps then convert it.
bool systemToExtendedOnePass(EXMPTBL* c, const Output& out, const BYTE* source, DWORD length, Counts& counts) {
  // The loop below makes no room checks, which is why a bounded output is refused. The destination
  // must hold up to four bytes for each source byte, plus the terminator.
  if (length == 0 || length > kOnePassSystemLimit || out.capacity != kUnbounded) return false;
  const SystemDecodeTable* t = systemDecodeTable();
  if (!t) return false;
  Lock1 lock;
  const BYTE* widths = c->currentDoubleWidthTable;
  const WORD* pairs = t->pairs.data();
  // The character at i and the bytes it takes. How many it takes depends
  // on the two bytes alone (the table holds a character for every pair), so
  // the next character's place is known before this one's is looked up.
  auto next = [&](DWORD i, DWORD& taken) {
    const BYTE b = source[i];
    // Row 0 marks a byte that leads no pair. A lead byte at the end of the text, or before a byte
    // that cannot be a second one, is converted alone through the other table.
    const bool pair = i + 1 < length && t->row[b] && isSecondByte(source[i + 1]);
    taken = pair ? 2 : 1;
    return pair ? pairs[static_cast<size_t>(t->row[b]) * 256 + source[i + 1]] : t->alone[b];
  };
  BYTE* to = out.data;
  for (DWORD i = 0; i < length;) {
    DWORD taken;
    const WORD u = next(i, taken);
    i += taken;
    if (u < 0x80) {
      *to++ = static_cast<BYTE>(u);
      continue;
    }
    const std::uint32_t escape = packedEscape(u, tableBit(widths, u));
    // Copied with memcpy because the output position need not be aligned to four bytes after
    // one-byte characters.
    std::memcpy(to, &escape, 4);
    to += 4;
  }
  const DWORD at = static_cast<DWORD>(to - out.data);
  terminate(out, at, 1);
  counts = {at, length};
  return true;
}

// UCS-2 into the system code in one pass, writing what ucs2ToSystem writes
// when every unit has a code. False, with nothing decided, where a unit has
// none (a substitute, a surrogate), the output's room runs out, the text is
// empty or too long, or the table is missing: ucs2ToSystem then converts it.
template <int Order>
bool ucs2ToSystemOnePass(const Output& out, const BYTE* source, DWORD length, Counts& counts) {
  const DWORD units = length / 2;
  // The same limits as in ucs2ToSystem, which then reports the error.
  if (units == 0 || 2 * units > EXMP_SYSTEM_CONVERSION_SIZE) return false;
  const SystemEncodeTable* t = systemEncodeTable();
  if (!t) return false;
  // The room is worked out as in ucs2ToSystem, so both accept the same texts. The end pointer
  // leaves out the byte held back for the terminator.
  const size_t room = out.capacity == kUnbounded ? length : (out.capacity > 0 ? out.capacity - 1 : 0);
  BYTE* to = out.data;
  BYTE* const end = to + (room < length ? room : length);
  const WORD* codes = t->code.data();
  for (DWORD i = 0; i < units; ++i) {
    const BYTE first = source[2 * i], second = source[2 * i + 1];
    // The order is a template argument, so this choice is settled at compile time and costs
    // nothing in the loop.
    const WORD u = Order == EXMP_UCS2_LITTLE_ENDIAN ? static_cast<WORD>(first | second << 8)
                                                    : static_cast<WORD>(first << 8 | second);
    if (u < 0x80) {
      if (to == end) return false;
      *to++ = static_cast<BYTE>(u);
      continue;
    }
    const WORD code = codes[u];
    // A table entry of 0 means the unit has no code. Characters already written do no harm,
    // because ucs2ToSystem starts over from the beginning of the output.
    if (code == 0) return false;
    if (code < 0x100) {
      if (to == end) return false;
      *to++ = static_cast<BYTE>(code);
    } else {
      // A two-byte code is stored high byte first, 0x82A0 as 82 A0, and needs both bytes free so
      // that a character is not split.
      if (end - to < 2) return false;
      *to++ = static_cast<BYTE>(code >> 8);
      *to++ = static_cast<BYTE>(code);
    }
  }
  const DWORD at = static_cast<DWORD>(to - out.data);
  terminate(out, at, 1);
  counts = {at, length};
  return true;
}

// Picks the instance once for each text. Every order other than little-endian shares the
// big-endian one.
bool ucs2ToSystemOnePass(const Output& out, const BYTE* source, DWORD length, int order, Counts& counts) {
  return order == EXMP_UCS2_LITTLE_ENDIAN ? ucs2ToSystemOnePass<EXMP_UCS2_LITTLE_ENDIAN>(out, source, length, counts)
                                          : ucs2ToSystemOnePass<EXMP_CODE_UCS2_BE>(out, source, length, counts);
}

// ---- extended Unicode to UCS-2 ------------------------------------------------

// The UCS-2 character of the extended-Unicode character at p, with its
// length; 0 when it is neither a one-byte character nor a valid escape.
DWORD decodeExtended(const BYTE* p, DWORD available, WORD& unit) {
  if (*p != 0xFF) {
    // A lead byte of a two-byte system character is refused, since only single bytes may stand
    // outside an escape.
    if (systemClass(p) != 0x11) return 0;
    unit = *p;
    return 1;
  }
  // The mask leaves out bit 0x80, so narrow and double-width escapes are both accepted; the width
  // plays no part in the decoded character.
  if (available < 4 || (p[1] & 0x60) != 0x20) return 0;
  const BYTE low = p[2], high = p[3];
  // Reverses extendedEscape by ignoring the byte that was replaced with 0xFF: FF A2 E9 FF has
  // digit 2, so the unit is 0x00E9 from the low byte alone.
  switch (p[1] & 0x0F) {
    case 2:
      unit = low;
      break;
    case 3:
      unit = static_cast<WORD>(high << 8);
      break;
    default:
      unit = static_cast<WORD>(high << 8 | low);
  }
  return 4;
}

int extendedToUcs2(const Output& out, const BYTE* source, DWORD length, int order, Counts& counts) {
  counts = {};
  DWORD at = 0, i = 0;
  while (i < length) {
    WORD unit = 0;
    const DWORD n = decodeExtended(source + i, length - i, unit);
    // The counts stay 0 here, so the caller learns of no partial result, even if characters before
    // this one were written.
    if (n == 0) return EXMP_CONV_NO_FORM;
    // Two bytes for the unit and two for the terminator.
    if (!out.fits(at + 4)) return EXMP_CONV_NOTHING_CONVERTED;
    writeUnit(out.data + at, unit, order);
    at += 2;
    i += n;
  }
  if (at > 0) terminate(out, at, 2);
  counts = {at, i};
  return 0;
}

// ---- UTF-8 to UCS-2 -----------------------------------------------------------

int utf8ErrorOf(BYTE type) {
  if (type == 0x51) return EXMP_CONV_UTF8_BAD_LEAD;
  if (type >= 0x52 && type <= 0x56) return EXMP_CONV_UTF8_SHORT_BASE - (type & 0x0F);
  // Reached by well-formed sequences of four to six bytes, which are errors because their
  // characters do not fit one 16-bit unit.
  return EXMP_CONV_UTF8_LONG_BASE - (type & 0x0F);
}

// The code point of a well-formed sequence of 1 to 3 bytes, or the error of
// an overlong form: a two-byte form below 0x80, a three-byte one below 0x800.
int decodeUtf8(const BYTE* p, int length, WORD& unit) {
  if (length == 1) {
    unit = p[0];
    return 0;
  }
  if (length == 2) {
    // The overlong check compares the decoded value: C1 81 gives 0x41, which is below 0x80 and
    // belongs in one byte.
    unit = static_cast<WORD>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    return unit < 0x80 ? EXMP_CONV_UTF8_SHORT_BASE - 2 : 0;
  }
  unit = static_cast<WORD>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
  return unit < 0x800 ? EXMP_CONV_UTF8_SHORT_BASE - 3 : 0;
}

// Converts up to the first error, then returns that error with the counts of the good text before
// it. utf8ToUcs2Substituting relies on this, since consumed is then the place of the bad sequence.
int utf8ToUcs2(const Output& out, const BYTE* source, DWORD length, int order, Counts& counts) {
  counts = {};
  DWORD at = 0, i = 0;
  int result = 0;
  while (i < length) {
    const int expected = utf8LeadLength(source[i]);
    // Tested before the class, because utf8Class would report the cut-off sequence as broken. Here
    // it ends the text without an error and without output.
    if (expected > 1 && static_cast<DWORD>(expected) > length - i) {
      i = length;  // cut off at the end: taken as consumed
      break;
    }
    const BYTE type = utf8Class(source + i, length - i);
    WORD unit = 0;
    // Lengths 1 to 3 are decoded; every other class is turned into an error.
    result = (type & 0xF0) == 0x40 && (type & 0x0F) <= 3 ? decodeUtf8(source + i, type & 0x0F, unit) : utf8ErrorOf(type);
    if (result != 0) break;
    if (!out.fits(at + 4)) {
      // Running out of room is reported with zero counts, unlike a bad sequence, where the
      // converted part is kept.
      counts = {};
      return EXMP_CONV_NOTHING_CONVERTED;
    }
    writeUnit(out.data + at, unit, order);
    at += 2;
    i += type & 0x0F;
  }
  if (at > 0) terminate(out, at, 2);
  counts = {at, i};
  return result;
}

// A listed error skips as many bytes as its last digit, so -24 and -14 both skip four. Any other
// error skips one, which guarantees that the substituting loop moves on.
DWORD utf8SkipAfter(int error) {
  switch (error) {
    case -26:
    case -16:
      return 6;
    case -25:
    case -15:
      return 5;
    case -24:
    case -14:
      return 4;
    case -23:
      return 3;
    case -22:
      return 2;
    default:
      return 1;
  }
}

int utf8ToUcs2Substituting(EXMPTBL* c, const Output& out, const BYTE* source, DWORD length, int order,
                           Substitute sub, Counts& counts) {
  // Without a substitute the first bad sequence ends the conversion. Otherwise the loop alternates
  // between a run of good text and one substitute for the sequence that stopped it.
  if (sub.length == 0) return utf8ToUcs2(out, source, length, order, counts);
  counts = {};
  BYTE replacement[8];
  Counts replacementCounts;
  bool haveReplacement = false;
  DWORD at = 0, i = 0;
  while (i < length) {
    Counts part;
    // The unbounded mark must be passed on unchanged, because subtracting from it would make the
    // rest look like a work area.
    const Output rest{out.data + at, out.capacity == kUnbounded ? kUnbounded : out.capacity - at};
    const int r = utf8ToUcs2(rest, source + i, length - i, order, part);
    if (r == EXMP_CONV_NOTHING_CONVERTED) {
      counts = {};
      return r;
    }
    at += part.written;
    i += part.consumed;
    // No error means that the run reached the end of the source.
    if (r == 0) break;
    if (!haveReplacement) {
      // Converted once, at the first bad sequence, so an unusable substitute does not matter for
      // good text. Eight bytes hold three units and their terminator; more makes this fail. The
      // step works in the system area and leaves the UCS-2 intermediate area alone, which may be
      // the output here.
      const int s = systemToUcs2(c, Output{replacement, sizeof replacement}, reinterpret_cast<const BYTE*>(sub.text),
                                 sub.length, order, replacementCounts);
      if (s != 0) {
        counts = {at, i};
        return EXMP_CONV_BAD_SUBSTITUTE;
      }
      haveReplacement = true;
    }
    if (!out.fits(at + replacementCounts.written + 2)) {
      counts = {};
      return EXMP_CONV_NOTHING_CONVERTED;
    }
    std::memcpy(out.data + at, replacement, replacementCounts.written);
    at += replacementCounts.written;
    const DWORD skip = utf8SkipAfter(r);
    // Limited to what is left, so that the unsigned difference length - i cannot wrap: an error of
    // -23 with two bytes left advances by two.
    i += skip < length - i ? skip : length - i;
  }
  if (at > 0) terminate(out, at, 2);
  counts = {at, i};
  return 0;
}

// ---- registered routines ------------------------------------------------------

int slotOf(DWORD codeWord) {
  // The source kind is in the upper 16 bits of the code word. Registration and lookup both use
  // this mapping and so agree on the slot. 0x10005 and 0xB0005 share one, as do 0x30005 and
  // 0x40005, so registering the second of such a pair replaces the first.
  switch (codeWord) {
    case 0x00005:
      return 0;
    case 0x10005:
    case 0xB0005:
      return 1;
    case 0x20005:
      return 2;
    case 0x30005:
    case 0x40005:
      return 3;
    case 0x50001:
      return 4;
    case 0x50000:
      return 5;
    default:
      return -1;
  }
}

int throughRoutine(EXMPTBL* c, const Output& out, const BYTE* source, DWORD length, int sourceKind, int targetOrder,
                   Substitute sub, Counts& counts) {
  counts = {};
  const int slot = slotOf(static_cast<DWORD>(sourceKind) << 16 | EXMP_CODE_UCS2_ROUTINE);
  // The slot is tested before it is used as an index, since -1 stands for a pair without a slot.
  if (slot < 0 || !c->conversionSlots[slot].inUse) return EXMP_CONV_NO_ROUTINE;
  const ExMpConversionSlot& s = c->conversionSlots[slot];
  // Two bytes are kept back for the terminator, so the capacity must be at least 2 or the
  // subtraction would wrap.
  const DWORD space = out.capacity - 2 < kRoutineSpace ? static_cast<DWORD>(out.capacity - 2) : kRoutineSpace;
  const BYTE* in = source;
  DWORD inLeft = length;
  BYTE* to = out.data;
  DWORD outLeft = space;
  LONG result;
  {
    // Held just for the call into the registered routine; the result is handled after it is
    // released.
    ExMpModLockThread(0);
    // The routine gets addresses of the pointers and remaining sizes and updates them as iconv
    // does. The bytes written are therefore the space offered less what is left of it.
    result = reinterpret_cast<ExMpIconvRoutine>(s.routine)(s.descriptor, &in, &inLeft, &to, &outLeft);
    ExMpModUnlockThread(0);
  }
  if (result == 0) {
    const DWORD written = space - outLeft;
    // The routine's output is taken as big-endian, so every other order needs the swap.
    if (targetOrder != EXMP_CODE_UCS2_BE) swapPairs(out.data, written);
    terminate(out, written, 2);
    counts = {written, inLeft};
    return 0;
  }
  if (sub.length == 0) return EXMP_CONV_NO_FORM;
  // The substitute is written from the start of the output and so takes the place of anything the
  // routine left there.
  const int r = systemToUcs2(c, out, reinterpret_cast<const BYTE*>(sub.text), sub.length, targetOrder, counts);
  if (r == 0) return 0;
  counts = {};
  return result < 0 ? EXMP_CONV_NOTHING_CONVERTED : EXMP_CONV_BAD_SUBSTITUTE;
}

// The capacity is not checked, so this is for the caller's unbounded destination. Source and
// destination must not overlap, because memcpy does not allow it.
int copyText(const Output& out, const BYTE* source, DWORD length, DWORD zeros, Counts& counts) {
  std::memcpy(out.data, source, length);
  terminate(out, length, zeros);
  counts = {length, length};
  return 0;
}

// ---- two-step paths -----------------------------------------------------------

// A first step into the context's UCS-2 intermediate area (system byte order).
template <typename First>
int throughIntermediate(EXMPTBL* c, First first, Counts& counts, auto second) {
  // There is one such area for each context, so one two-step conversion must finish before the
  // next begins on the same context.
  const Output area{reinterpret_cast<BYTE*>(c->ucs2Intermediate), EXMP_UCS2_AREA_SIZE};
  Counts one;
  const int r1 = first(area, one);
  // With nothing in the area the second step is skipped, and the output gets no terminator.
  if (r1 == EXMP_CONV_NOTHING_CONVERTED || one.written == 0) {
    counts = r1 == EXMP_CONV_NOTHING_CONVERTED ? Counts{} : one;
    return r1;
  }
  Counts two;
  const int r2 = second(area.data, one.written, two);
  // The second step's consumed counts bytes of the area, so the caller is given the first step's
  // figure, which refers to the real source.
  counts = {two.written, one.consumed};
  // An error of the second step takes precedence. Otherwise an error of the first is still
  // returned, although the good text before it was converted all the way.
  return r2 != 0 ? r2 : r1;
}

struct Job {
  EXMPTBL* c;
  Output out;
  const BYTE* source;
  DWORD length;
  int order;  // byte order of the UCS-2 side
  Substitute sub;
};

int fromUtf8ToUcs2(const Job& j, Counts& k) { return utf8ToUcs2Substituting(j.c, j.out, j.source, j.length, j.order, j.sub, k); }

// The area is filled in little-endian order whatever the job's order says, and the second steps
// read it that way. Substitution for bad UTF-8 already happens in this first step.
template <typename Second>
int utf8Then(const Job& j, Counts& k, Second second) {
  return throughIntermediate(
      j.c,
      [&](const Output& area, Counts& one) {
        return utf8ToUcs2Substituting(j.c, area, j.source, j.length, EXMP_UCS2_LITTLE_ENDIAN, j.sub, one);
      },
      k, second);
}

template <typename Second>
int extendedThen(const Job& j, Counts& k, Second second) {
  return throughIntermediate(
      j.c, [&](const Output& area, Counts& one) { return extendedToUcs2(area, j.source, j.length, EXMP_UCS2_LITTLE_ENDIAN, one); },
      k, second);
}

template <typename Second>
int systemThen(const Job& j, Counts& k, Second second) {
  return throughIntermediate(
      j.c, [&](const Output& area, Counts& one) { return systemToUcs2(j.c, area, j.source, j.length, EXMP_UCS2_LITTLE_ENDIAN, one); },
      k, second);
}

// The source kind selects the registered routine; without one the conversion ends before the
// second step.
template <typename Second>
int routineThen(const Job& j, int sourceKind, Counts& k, Second second) {
  return throughIntermediate(
      j.c,
      [&](const Output& area, Counts& one) {
        return throughRoutine(j.c, area, j.source, j.length, sourceKind, EXMP_UCS2_LITTLE_ENDIAN, j.sub, one);
      },
      k, second);
}

// The returned function refers to the job instead of copying it, so the job must outlive it. The
// same holds for toExtended and toSystem.
auto toUtf8(const Job& j) {
  return [&j](const BYTE* u, DWORD n, Counts& k) { return ucs2ToUtf8(j.out, u, n, EXMP_UCS2_LITTLE_ENDIAN, k); };
}
auto toExtended(const Job& j) {
  return [&j](const BYTE* u, DWORD n, Counts& k) { return ucs2ToExtended(j.c, j.out, u, n, EXMP_UCS2_LITTLE_ENDIAN, k); };
}
auto toSystem(const Job& j) {
  return [&j](const BYTE* u, DWORD n, Counts& k) { return ucs2ToSystem(j.c, j.out, u, n, EXMP_UCS2_LITTLE_ENDIAN, j.sub, k); };
}

// System code into extended Unicode: one pass where it can, else two steps.
int systemToExtended(const Job& j, Counts& k) {
  // A false result decides nothing, so the two steps start again from the beginning of the text.
  if (systemToExtendedOnePass(j.c, j.out, j.source, j.length, k)) return 0;
  return systemThen(j, k, toExtended(j));
}

int fromSystem(const Job& j, int target, Counts& k) {
  // The target kind is handed on as the byte order, here and in the functions below.
  if (isUcs2Kind(target)) return systemToUcs2(j.c, j.out, j.source, j.length, target, k);
  if (target == EXMP_CODE_EXT_UNICODE) return systemToExtended(j, k);
  return EXMP_CONV_PAIR_NOT_CONVERTED;
}

int fromRoutine(const Job& j, int source, int target, Counts& k) {
  if (isUcs2Kind(target)) return throughRoutine(j.c, j.out, j.source, j.length, source, target, j.sub, k);
  if (target == EXMP_CODE_EXT_UNICODE) return routineThen(j, source, k, toExtended(j));
  return EXMP_CONV_PAIR_NOT_CONVERTED;
}

int fromUcs2(const Job& j, int source, int target, Counts& k) {
  switch (target) {
    case EXMP_CODE_SJIS:
    case EXMP_CODE_ANSI:
      // The fast pass is tried first. Any unit without a code sends the whole text to
      // ucs2ToSystem, which handles substitutes.
      if (ucs2ToSystemOnePass(j.out, j.source, j.length, source, k)) return 0;
      return ucs2ToSystem(j.c, j.out, j.source, j.length, source, j.sub, k);
    case EXMP_CODE_UCS2_BE:
    case EXMP_CODE_UCS2_LE:
      // The text is copied first and swapped in the destination, so the source stays as it was.
      copyText(j.out, j.source, j.length, 2, k);
      if (source != target) swapPairs(j.out.data, j.length);
      return 0;
    case EXMP_CODE_UTF8:
      return ucs2ToUtf8(j.out, j.source, j.length, source, k);
    case EXMP_CODE_EXT_UNICODE:
      return ucs2ToExtended(j.c, j.out, j.source, j.length, source, k);
    default:
      return EXMP_CONV_PAIR_NOT_CONVERTED;
  }
}

int fromUtf8(const Job& j, int target, Counts& k) {
  switch (target) {
    case EXMP_CODE_SJIS:
    case EXMP_CODE_EUC:
    case EXMP_CODE_EUC2:
    case EXMP_CODE_ANSI:
      return utf8Then(j, k, toSystem(j));
    case EXMP_CODE_UCS2_BE:
    case EXMP_CODE_UCS2_LE: {
      // A request's job has no byte order of its own, so a copy is given the order of the target.
      Job ucs2 = j;
      ucs2.order = target;
      return fromUtf8ToUcs2(ucs2, k);
    }
    case EXMP_CODE_UTF8:
      return copyText(j.out, j.source, j.length, 1, k);
    case EXMP_CODE_EXT_UNICODE:
      return utf8Then(j, k, toExtended(j));
    default:
      return EXMP_CONV_PAIR_NOT_CONVERTED;
  }
}

// EXMP_CODE_ANSI is the one system-code target here; EXMP_CODE_SJIS ends in the default, unlike in
// fromUcs2.
int fromExtended(const Job& j, int target, Counts& k) {
  switch (target) {
    case EXMP_CODE_ANSI:
      return extendedThen(j, k, toSystem(j));
    case EXMP_CODE_UCS2_BE:
    case EXMP_CODE_UCS2_LE:
      return extendedToUcs2(j.out, j.source, j.length, target, k);
    case EXMP_CODE_UTF8:
      return extendedThen(j, k, toUtf8(j));
    case EXMP_CODE_EXT_UNICODE:
      return copyText(j.out, j.source, j.length, 1, k);
    default:
      return EXMP_CONV_PAIR_NOT_CONVERTED;
  }
}

// Uses the same converters as fromSystem, but also accepts UTF-8 and a plain copy as targets.
int fromAnsi(const Job& j, int target, Counts& k) {
  switch (target) {
    case EXMP_CODE_UCS2_BE:
    case EXMP_CODE_UCS2_LE:
      return systemToUcs2(j.c, j.out, j.source, j.length, target, k);
    case EXMP_CODE_UTF8:
      return systemThen(j, k, toUtf8(j));
    case EXMP_CODE_EXT_UNICODE:
      return systemToExtended(j, k);
    case EXMP_CODE_ANSI:
      return copyText(j.out, j.source, j.length, 1, k);
    default:
      return EXMP_CONV_PAIR_NOT_CONVERTED;
  }
}

// Chooses by source first. Kinds with two numbers are folded into one before fromRoutine, so both
// reach the same registered slot.
int convertRequest(const Job& j, int source, int target, Counts& k) {
  switch (source) {
    case EXMP_CODE_SJIS:
      return fromSystem(j, target, k);
    case EXMP_CODE_EUC:
    case EXMP_CODE_EUC2:
      return fromRoutine(j, EXMP_CODE_EUC, target, k);
    case EXMP_CODE_VUD_KANA:
      return fromRoutine(j, EXMP_CODE_VUD_KANA, target, k);
    case EXMP_CODE_VUD_ALNUM:
    case EXMP_CODE_VUD_ALNUM2:
      return fromRoutine(j, EXMP_CODE_VUD_ALNUM, target, k);
    case EXMP_CODE_UCS2_BE:
    case EXMP_CODE_UCS2_LE:
      return fromUcs2(j, source, target, k);
    case EXMP_CODE_UTF8:
      return fromUtf8(j, target, k);
    case EXMP_CODE_EXT_UNICODE:
      return fromExtended(j, target, k);
    case EXMP_CODE_ANSI:
      return fromAnsi(j, target, k);
    default:
      return EXMP_CONV_PAIR_NOT_CONVERTED;
  }
}

// The result points into the request, which must stay alive during the conversion. A switch other
// than 1 or an unknown selector gives length 0, which means no substitute.
Substitute requestSubstitute(const ExMpConvRequest* r) {
  if (r->substituteSwitch != 1) return {"", 0};
  if (r->substituteSelector == 0) return {r->oneByteSubstitute, 1};
  if (r->substituteSelector == 1) return {r->twoByteSubstitute, 2};
  return {"", 0};
}

// The direct converters: the caller's destination, the caller's counts.
template <typename Run>
int direct(EXMPTBL* c, BYTE* destination, const BYTE* source, DWORD length, int ucs2Kind, const char* substitute,
           DWORD substituteLength, LPDWORD outputLength, LPDWORD consumed, Run run) {
  // A null substitute is given length 0 whatever length the caller passed, so its text is not
  // read.
  const Job j{c, Output{destination, kUnbounded}, source, length, ucs2Kind,
              Substitute{substitute ? substitute : "", substitute ? substituteLength : 0}};
  Counts k;
  const int r = run(j, k);
  // Either count pointer may be null. The counts are stored on failure too.
  if (outputLength) *outputLength = k.written;
  if (consumed) *consumed = k.consumed;
  return r;
}

template <typename... Arguments>
int unavailable(Arguments&&...) {
  // The arguments are ignored, so the destination and the caller's counts keep their old values.
  return EXMP_CONV_PAIR_NOT_CONVERTED;
}

}  // namespace
}  // namespace mp12

using mp12::Counts;
using mp12::Job;

// The mode and shiftState matter just for the three VUD kinds, and the context just for UCS-2. An
// unknown code kind is classed as one byte, so a caller stepping through text still advances.
ZUN_EXPORT BYTE ExMpStrCharType(EXMPTBL* context, const BYTE* character, int mode, LPBYTE shiftState, int codeKind) {
  switch (codeKind) {
    case EXMP_CODE_SJIS:
      return mp12::systemClass(character);
    case EXMP_CODE_EUC:
    case EXMP_CODE_EUC2:
      return mp12::eucClass(character);
    case EXMP_CODE_VUD_KANA:
    case EXMP_CODE_VUD_ALNUM:
    case EXMP_CODE_VUD_ALNUM2:
      return mp12::ebcdicClass(character, mode, shiftState);
    case EXMP_CODE_UCS2_BE:
    case EXMP_CODE_UCS2_LE:
      return mp12::ucs2Class(context, character, codeKind);
    case EXMP_CODE_UTF8:
      // A zero byte is no continuation, so a terminated text is never read past.
      return mp12::utf8Class(character, 6);
    default:
      return 0x11;
  }
}

ZUN_EXPORT int ExMpCodStrConv(EXMPTBL* context, ExMpConvRequest* request) {
  // The order of 0 is a placeholder: the request's paths take the byte order from the source or
  // target kind.
  const Job j{context, mp12::Output{request->destination, mp12::kUnbounded}, request->source, request->sourceLength, 0,
              mp12::requestSubstitute(request)};
  request->secondCount = 0;
  request->outputLength = 0;
  Counts k;
  const int r = mp12::convertRequest(j, request->sourceKind, request->targetKind, k);
  // Stored for failures as well, so after a bad UTF-8 sequence the request shows how much was
  // converted before it.
  request->outputLength = k.written;
  request->secondCount = k.consumed;
  return r;
}

// Returns 1 when stored and 0 when refused, with the slots unchanged. A later registration for the
// same slot replaces the earlier one. The descriptor is kept as a pointer and handed to the
// routine at each conversion, so it must stay valid as long as the slot is used.
ZUN_EXPORT int ExMpCodRegAdrIconv(EXMPTBL* context, void* descriptor, DWORD codeWord, ExMpIconvRoutine routine) {
  const int slot = mp12::slotOf(codeWord);
  if (!descriptor || !routine || slot < 0) return 0;
  ExMpConversionSlot& s = context->conversionSlots[slot];
  s.descriptor = descriptor;
  s.codeWord = codeWord;
  s.routine = reinterpret_cast<void*>(routine);
  s.inUse = 1;
  return 1;
}

// The parameter names in the order that direct expects them; each converter adds just its own
// function as the last argument.
#define EXMP_DIRECT_ARGS context, destination, source, sourceLength, ucs2Kind, substitute, substituteLength, outputLength, consumed

ZUN_EXPORT int ExMpCodStrUCS2ToUTF8(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::ucs2ToUtf8(j.out, j.source, j.length, j.order, k); });
}
// Uses the plain converter, so a substitute passed in has no effect and the first bad sequence
// ends the conversion.
ZUN_EXPORT int ExMpCodStrUTF8ToUCS2(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::utf8ToUcs2(j.out, j.source, j.length, j.order, k); });
}
ZUN_EXPORT int ExMpCodStrUCS2ToExtUni(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS,
                      [](const Job& j, Counts& k) { return mp12::ucs2ToExtended(j.c, j.out, j.source, j.length, j.order, k); });
}
ZUN_EXPORT int ExMpCodStrExtUniToUCS2(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS,
                      [](const Job& j, Counts& k) { return mp12::extendedToUcs2(j.out, j.source, j.length, j.order, k); });
}
// The two-step converters do not use ucs2Kind, since their UCS-2 form exists only in the context's
// intermediate area.
ZUN_EXPORT int ExMpCodStrUTF8ToExtUni(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::utf8Then(j, k, mp12::toExtended(j)); });
}
ZUN_EXPORT int ExMpCodStrExtUniToUTF8(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::extendedThen(j, k, mp12::toUtf8(j)); });
}
// The substitute can serve in both steps: for bad UTF-8 in the first and for characters without a
// system code in the second.
ZUN_EXPORT int ExMpCodStrUTF8ToSys(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::utf8Then(j, k, mp12::toSystem(j)); });
}
ZUN_EXPORT int ExMpCodStrSysToUTF8(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::systemThen(j, k, mp12::toUtf8(j)); });
}
// The substitute applies to characters without a system code, while an invalid extended-Unicode
// character still ends the first step with an error.
ZUN_EXPORT int ExMpCodStrExtUniToSys(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::extendedThen(j, k, mp12::toSystem(j)); });
}
ZUN_EXPORT int ExMpCodStrSysToExtUni(EXMP_DIRECT_CONVERTER_PARAMS) {
  return mp12::direct(EXMP_DIRECT_ARGS, [](const Job& j, Counts& k) { return mp12::systemToExtended(j, k); });
}

// Conversions of extended Unicode straight into the other codes are not
// available in this system.
ZUN_EXPORT int ExMpCodStrExtUniToSJIS(EXMP_DIRECT_CONVERTER_PARAMS) { return mp12::unavailable(EXMP_DIRECT_ARGS); }
ZUN_EXPORT int ExMpCodStrExtUniToEUC(EXMP_DIRECT_CONVERTER_PARAMS) { return mp12::unavailable(EXMP_DIRECT_ARGS); }
ZUN_EXPORT int ExMpCodStrExtUniToEBCK(EXMP_DIRECT_CONVERTER_PARAMS) { return mp12::unavailable(EXMP_DIRECT_ARGS); }
ZUN_EXPORT int ExMpCodStrExtUniToEBCA(EXMP_DIRECT_CONVERTER_PARAMS) { return mp12::unavailable(EXMP_DIRECT_ARGS); }
