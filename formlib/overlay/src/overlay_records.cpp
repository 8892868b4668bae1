// Overlay records: chained lengths, drawing-record kinds and header fields.
#include "q9tvovl1/overlay_records.h"

#include <climits>
#include <cstring>

#include "q9tvsmda/kanji_text.h"
#include "w32base/w32base.h"

namespace {

// A filler is compared as a whole word, while the other three constants are class values with the
// low five length bits already cleared, as foreadclassid returns them.
constexpr unsigned kFiller = 0xF004;
constexpr unsigned kEnd = 0x00A0;
constexpr unsigned kLine = 0x4140;
constexpr unsigned kOption = 0x6020;

unsigned be16(const BYTE* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

// The length of a record of class 0x4140 whose sub-type its renderer
// measures (area, image): 0.
bool measuredByRenderer(unsigned cls, const BYTE* record, int length) {
  // A record under 6 bytes has no sub-type at offset 4 to read, so it keeps its own length.
  if (cls != kLine || length < 6) return false;
  const unsigned sub = be16(record + 4);
  return sub == 4 || sub == 18;
}

}  // namespace

// Splits the 16-bit header into a class (upper 11 bits) and a length field (lower 5). Header
// 0x4168 gives class 0x4160 and field 8, so the record takes 8 + 2 = 10 bytes, header included.
// Returns 0 for a record, -100 for a filler and -1 when the bytes do not suffice. A length of 0
// with result 0 tells the caller that the record cannot be stepped over by its own length.
ZUN_EXPORT int foreadclassid(const BYTE* record, int available, SHORT* classId, int* length) {
  if (!record || available < 2) return -1;
  const unsigned h = be16(record);
  // Tested before the split, since 0xF004 would otherwise read as field 4 and take 6 bytes instead
  // of 4.
  if (h == kFiller) {
    if (length) *length = 4;
    return -100;
  }
  const unsigned cls = h & 0xFFE0, field = h & 0x1F;
  long long total = 0;
  if (field < 31) {
    total = field + 2;
  } else {
    long long at = 2;
    for (;;) {
      if (at + 2 > available) return -1;
      // The low 15 bits count the bytes behind this word, and the top bit announces another length
      // word after them. A single word 0x0010 gives 2 + 2 + 16 = 20 bytes.
      const unsigned w = be16(record + at);
      at += 2 + (w & 0x7FFF);
      if (!(w & 0x8000)) break;
    }
    total = at;
  }
  if (total > available) return -1;
  if (classId) *classId = static_cast<SHORT>(cls);
  if (length) *length = measuredByRenderer(cls, record, static_cast<int>(total)) ? 0 : static_cast<int>(total);
  return 0;
}

// Steps over records that name no kind until one does. A filler ends the search with -100 here,
// while fogetlineid skips it.
ZUN_EXPORT int foreadkindget(const BYTE* record, int available) {
  while (record && available > 0) {
    SHORT cls16 = 0;
    int length = 0;
    if (const int rc = foreadclassid(record, available, &cls16, &length); rc != 0) return rc;
    // The detour through unsigned short keeps a class of 0x8000 or more from being sign-extended
    // before the comparisons.
    const unsigned cls = static_cast<unsigned short>(cls16);
    const int whole = length ? length : available;  // bytes the checks below may read
    switch (cls) {
      case kEnd:
        return FO_KIND_END;
      case 0x4180:
        return FO_KIND_CIRCLE;
      case 0x4160:
        return FO_KIND_RECTANGLE;
      case 0x4080:
        return FO_KIND_TEXT;
      case 0x4220:
        return FO_KIND_ELLIPSE;
      case 0x4040:
        return FO_KIND_SEGMENT_LINE;
      case 0x4280:
        return FO_KIND_TEXT2;
      case kLine:
        if (whole >= 6) {
          const unsigned sub = be16(record + 4);
          if (sub == 12) return FO_KIND_LINE;
          if (sub == 4 || sub == 5) return FO_KIND_AREA;
          if (sub == 18) return FO_KIND_IMAGE;
        }
        break;
      case kOption:
        if (whole >= 10 && record[2] == 9) {
          const int nibble = record[9] & 0x0F;
          if (nibble == 2 || nibble == 3) return FO_KIND_OPTION_A;
          if (nibble == 4) return FO_KIND_OPTION_B;
          if (nibble == 5) return FO_KIND_OPTION_C;
        }
        break;
      default:
        break;
    }
    if (length == 0) return -1;  // a record of unknown length cannot be stepped over
    record += length;
    available -= length;
  }
  return -1;
}

ZUN_EXPORT int fogetlineid(const BYTE* record) {
  if (!record) return -1;
  for (;;) {
    SHORT cls16 = 0;
    int length = 0;
    // The caller gives no length: the walk ends at the end record or at a
    // record that cannot be read.
    const int rc = foreadclassid(record, INT_MAX, &cls16, &length);
    if (rc == -100) {
      record += 4;
      continue;
    }
    if (rc != 0) return -1;
    const unsigned cls = static_cast<unsigned short>(cls16);
    if (cls == 0x4040) return 1;
    if (cls == kLine && be16(record + 4) == 12) return 0;
    // A length of 0 has to stop the walk, because stepping by it would read the same record for
    // ever.
    if (cls == kEnd || (cls == kOption && record[2] == 0x13) || length == 0) return -1;
    record += length;
  }
}

ZUN_EXPORT int pcom_fogetid(const BYTE* buffer, int index, char out[8]) {
  if (!buffer || !out) return -1;
  const int i = index & 0xFF;
  if (i > buffer[263]) return -1;
  // Entries are 8 bytes apart, so index 1 starts at 264, right behind the byte at 263 that holds
  // the highest index allowed.
  const BYTE* id = buffer + 256 + 8 * i;
  BYTE text[8];
  if (buffer[196] == 0) {
    miconv_session session{};
    DWORD produced = 0;
    // Positions the conversion leaves unwritten stay blank and so become NUL below.
    std::memset(text, ' ', sizeof(text));
    const LONG rc = ebvudtosjis(id, 8, text, 8, &produced, 1, 1, "?", "\x81\x48", 2, &session);
    // Released before rc is tested, so that a failed conversion gives up its session too.
    miconv_relase(&session);
    if (rc < 0) return rc;
  } else {
    std::memcpy(text, id, 8);
  }
  // Inner blanks become NUL as well, and eight characters without a blank leave out unterminated:
  // callers must treat it as a fixed field of 8.
  for (int k = 0; k < 8; ++k) out[k] = text[k] == ' ' ? '\0' : static_cast<char>(text[k]);
  return 0;
}

ZUN_EXPORT int pcom_fogetgrptype(const BYTE* buffer, char* out) {
  if (buffer && out) *out = buffer[260] == 241 ? 1 : 2;
  return 0;
}

ZUN_EXPORT SHORT pcom_foprint_getdpi(const BYTE* buffer, int dataKind) {
  if (!buffer) return -6;
  if (dataKind == 2 || dataKind == 3) return 0;
  if (dataKind != 1) return -1;
  static const struct {
    BYTE name[4];
    SHORT dpi;
  } kNames[] = {{{0xD7, 0xF1, 0xF6, 0xF0}, 160}, {{0xD7, 0xF2, 0xF4, 0xF0}, 240}, {{0xD7, 0xF4, 0xF0, 0xF0}, 400}};
  for (const auto& n : kNames)
    if (std::memcmp(buffer + 214, n.name, 4) == 0) return n.dpi;
  return -1;
}

ZUN_EXPORT void* fomemcpy(void* dst, const void* src, int n) { return n > 0 ? std::memcpy(dst, src, n) : dst; }
ZUN_EXPORT int fomemcmp(const void* a, const void* b, int n) { return n > 0 ? std::memcmp(a, b, n) : 0; }
ZUN_EXPORT void* fomemset(void* dst, int value, int n) { return n > 0 ? std::memset(dst, value, n) : dst; }
ZUN_EXPORT char* fostrcpy(char* dst, const char* src) { return std::strcpy(dst, src); }
ZUN_EXPORT char* fostrcat(char* dst, const char* src) { return std::strcat(dst, src); }
ZUN_EXPORT int fostrlen(const char* s) { return static_cast<int>(std::strlen(s)); }

ZUN_EXPORT char* foitoa(int value, char* buffer, int radix) {
  if (!buffer) return buffer;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  // Negative values carry a sign in base 10 only, as the C runtime's itoa.
  unsigned long long v = static_cast<unsigned>(value);
  char* p = buffer;
  if (radix == 10 && value < 0) {
    *p++ = '-';
    // Widened before the negation, because the smallest int has no positive counterpart in 32
    // bits.
    v = static_cast<unsigned long long>(-static_cast<long long>(value));
  }
  char digits[40];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse. The loop runs at least once, so 0
  // gives "0"; radix 2 needs up to 32 digits plus the NUL in the caller's buffer.
  do {
    const int d = static_cast<int>(v % radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= radix;
  } while (v);
  while (n) *p++ = digits[--n];
  *p = 0;
  return buffer;
}
