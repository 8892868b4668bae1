// Field-level conversion: records through their field templates, byte
// order, zoned numbers, text runs and the end bytes of a table.
#include <cstring>

#include "reader.h"
#include "text_route.h"

namespace fdr {

// Converts records field by field between a file's and a target's representation. convertRecords
// hands each record to convertFields, which masks the template's kind with s.curMask and then
// copies, reverses or converts the bytes; text goes on to convertText and zoned numbers to
// convertZoned. Results are appended at out.len, a negative result ends the work at once, and the
// flags of the text conversions are ORed together for the caller. effectiveValue derives a mask of
// kinds from the pair, the order and the two numbers.
WORD effectiveValue(const ConvState& s, const WORD* masks) {
  WORD v = masks[s.pair & 63];
  // An order other than 1 switches both integer kinds on, whatever the table entry holds.
  if (s.order != 1) v |= kInt16 | kInt32;
  if (s.fileNum == s.targetNum) v &= WORD(~kZoned);
  return v;
}

namespace {

BYTE spaceOf(int representation) { return representation == 1 ? 0x40 : 0x20; }
bool isDigit1(BYTE b) { return b >= 0xF0 && b <= 0xF9; }
bool isDigitA(BYTE b) { return b >= 0x30 && b <= 0x39; }

// One byte of a zoned number from representation `from` to `to`; -1 when
// the byte is neither a digit nor a sign allowed at this place.
int zonedByte(BYTE b, bool last, int from, int to) {
  const int zone = b & 0xF0;
  if (from == 1) {
    // Digits keep their low nibble: 0xF5 & 0x3F is 0x35.
    if (isDigit1(b)) return to == 2 || to == 3 ? b & 0x3F : -1;
    if (!last || (b & 0x0F) > 9) return -1;
    if (zone == 0xC0) return to == 2 ? b & 0x4F : b == 0xC0 ? '{' : b & 0x4F;
    // 0xD5 becomes 0x55 for 2, while for 3 the sum wraps to 0x4E, 'N'. Zero needs its own case, as
    // 0xD0 + 0x79 would wrap to 0x49, 'I'.
    if (zone == 0xD0) return to == 2 ? b & 0x5F : b == 0xD0 ? '}' : (b + 0x79) & 0xFF;
    return -1;
  }
  if (from == 2) {
    if (isDigitA(b)) return to == 1 ? b + 0xC0 : b;
    if (!last || (b & 0x0F) > 9) return -1;
    if (to == 1) return zone == 0x40 || zone == 0x50 ? b + 0x80 : -1;
    if (b == 0x40) return '{';
    if (b == 0x50) return '}';
    if (zone == 0x40) return b;
    // 0x55 gives 0x4E, 'N'; 0x50 must be caught before this, or it would become 'I'.
    if (zone == 0x50) return b - 7;
    return -1;
  }
  // from 3: overpunch letters
  if (isDigitA(b)) return to == 1 ? b + 0xC0 : b;
  if (!last) return -1;
  if (b == '{') return to == 1 ? 0xC0 : 0x40;
  if (b == '}') return to == 1 ? 0xD0 : 0x50;
  if (b >= 'A' && b <= 'I') return to == 1 ? b + 0x80 : b;
  // 'N' (0x4E) gives 0xD5 for 1 and 0x55 for 2.
  if (b >= 'J' && b <= 'R') return to == 1 ? b + 0x87 : b + 7;
  return -1;
}

}  // namespace

int convertZoned(const BYTE* src, BYTE* dst, int n, const ConvState& s) {
  // A write runs from target to file, anything else from file to target.
  const int from = s.write() ? s.targetNum : s.fileNum;
  const int to = s.write() ? s.fileNum : s.targetNum;
  if (from < 1 || from > 3 || to < 1 || to > 3) return kBadField;
  if (n <= 0) return 0;
  if (from == to) {
    std::memmove(dst, src, size_t(n));
    return 0;
  }
  // The first byte decides for the whole field: after a 0x00 or a space all n bytes are filled and
  // the rest of the source is not looked at.
  if (src[0] == 0x00) {
    std::memset(dst, 0, size_t(n));
    return 0;
  }
  if (src[0] == spaceOf(from)) {
    std::memset(dst, spaceOf(to), size_t(n));
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    const int b = zonedByte(src[i], i == n - 1, from, to);
    // On failure the bytes before this one are already in dst; convertFields has not yet advanced
    // out.len over them.
    if (b < 0) return kBadField;
    dst[i] = BYTE(b);
  }
  return 0;
}

int endBytes(Out& out, DWORD endPosition, int endClass) {
  DWORD n = 0;
  switch (endClass) {
    case 0: break;
    case 1: n = 2; break;
    // Up to the next multiple of 4, plus 4: four bytes at a multiple of 4.
    case 2: n = endPosition % 4 ? 8 - endPosition % 4 : 4; break;
    // Position 300 gives 212 bytes, up to 512; position 512 gives none.
    case 3: n = endPosition % 256 ? 256 - endPosition % 256 : 0; break;
    default: return kBadField;
  }
  if (!out.room(n)) return kBadRequest;
  std::memset(out.base + out.len, 0xFF, n);
  out.len += n;
  return 0;
}

int convertFields(const BYTE* src, DWORD srcRoom, Out& out, int fieldCount, int firstTemplate, ConvState& s,
                  FormDefContext* context, FormDefDiag* diag, DWORD* consumed) {
  const Template* t = templates(context);
  DWORD at = 0;
  const DWORD start = out.len;
  int flags = 0;
  for (int f = 0; f < fieldCount; ++f) {
    const int index = firstTemplate + f;
    // Index 0 is refused too, so templates count from 1.
    if (index <= 0 || index >= kTemplateCount) return kBadRequest;
    const Template& tp = t[index];
    const DWORD bytes = DWORD(tp.size) * tp.count;
    if (bytes > srcRoom - at || at > srcRoom) return kBadRequest;
    // Kind 0 means a plain copy, whether the template has no kind or the current mask leaves it
    // out.
    const WORD kind = tp.kind & s.curMask;
    const BYTE* p = src + at;
    if (kind == 0) {
      if (!out.room(bytes)) return kBadRequest;
      std::memcpy(out.base + out.len, p, bytes);
      out.len += bytes;
    } else if (kind == kMixedText || kind == kDoubleText || kind == kSingleText) {
      for (int e = 0; e < tp.count; ++e) {
        const int r = convertText(kind, p + e * tp.size, tp.size, out, s, diag);
        if (r < 0) return r;
        flags |= r;
      }
    } else if (kind == kZoned) {
      if (!out.room(bytes)) return kBadRequest;
      for (int e = 0; e < tp.count; ++e) {
        const int r = convertZoned(p + e * tp.size, out.base + out.len, tp.size, s);
        if (r < 0) return r;
        out.len += tp.size;
      }
    } else if ((kind == kInt16 && tp.size == 2) || (kind == kInt32 && tp.size == 4)) {
      if (!out.room(bytes)) return kBadRequest;
      // Each element is reversed on its own: 01 02 03 04 becomes 04 03 02 01.
      for (DWORD i = 0; i < bytes; i += tp.size)
        for (int b = 0; b < tp.size; ++b) out.base[out.len + i + b] = p[i + tp.size - 1 - b];
      out.len += bytes;
    } else {
      return kBadRequest;
    }
    at += bytes;
  }
  if (consumed) *consumed = at;
  s.outLen = out.len - start;
  return flags;
}

int convertRecords(const BYTE* src, DWORD srcRoom, Out& out, const Layout& layout, int count, ConvState& s,
                   FormDefContext* context, FormDefDiag* diag) {
  const DWORD start = out.len;
  int flags = 0;
  DWORD at = 0;
  // Compared by address, so a copy of layout 83 would not be recognised.
  const bool table68 = &layout == &layouts(context)[83];
  const CodePair cp = codePair(s);
  // The codes are swapped on a write, so the tests below always see them in the same roles.
  const int fileCode = s.write() ? cp.target : cp.file;
  const int targetCode = s.write() ? cp.file : cp.target;
  const bool crossing = table68 && !fccIsPmdFile(s.edition) && fileCode != targetCode &&
                        !(fileCode <= 2 && targetCode <= 2) && !(fileCode == 3 && targetCode == 7);
  for (int r = 0; r < count; ++r) {
    if (at > srcRoom || layout.size > srcRoom - at) return kBadRequest;
    const DWORD recordStart = out.len;
    const int result = convertFields(src + at, layout.size, out, layout.fields, layout.first, s, context, diag, nullptr);
    if (result < 0) return result;
    flags |= result;
    if (crossing && layout.size == 24 && out.len - recordStart >= 24 && (src[at + 9] & 0x0F) <= 2) {
      // The two bytes at 22 are a text in these records: convert them in place.
      Out two{out.base + recordStart + 22, 2, 0};
      // The mask is shared state: it is narrowed to single text for this call and put back before
      // the result is tested, so a failure leaves it unchanged too.
      const WORD saved = s.curMask;
      s.curMask = kSingleText;
      const int t = convertText(kSingleText, src + at + 22, 2, two, s, diag);
      s.curMask = saved;
      if (t < 0) return t;
      flags |= t;
    }
    at += layout.size;
  }
  // Replaces the per-record length left by convertFields with the total of this call.
  s.outLen = out.len - start;
  return flags;
}

}  // namespace fdr
