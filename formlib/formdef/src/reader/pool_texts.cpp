// The text pool of table-14 records (table 15) and the short-data pool of
// table-18 records (table 19): the fields that refer into the pool are
// collected, sorted by the offset they refer to, and their chunks are
// converted into a packed pool in that order, each field getting its
// chunk's new offset.
#include <algorithm>
#include <vector>

#include "reader.h"
#include "text_route.h"

namespace fdr {
namespace {

// Converts n bytes of the given kind (zoned number or text), or copies them
// when the table's mask leaves the kind out.
int convertData(WORD kind, const BYTE* src, DWORD n, Out& out, ConvState& s, FormDefDiag* diag) {
  const WORD k = WORD(kind & s.curMask);
  if (k == kZoned) {
    if (!out.room(n)) return kBadRequest;
    const int r = convertZoned(src, out.base + out.len, int(n), s);
    if (r < 0) return r;
    out.len += n;
    return 0;
  }
  if (k) return convertText(k, src, int(n), out, s, diag);
  if (!out.room(n)) return kBadRequest;
  std::memcpy(out.base + out.len, src, n);
  out.len += n;
  return 0;
}

// Fills out with the target's space from `from` up to `to`.
int fillWithSpace(Out& out, DWORD from, DWORD to, int target) {
  if (to < out.len || !out.room(to - out.len)) return kBadRequest;
  for (DWORD i = out.len; i < to; ++i) {
    const bool even = (i - from) % 2 == 0;
    out.base[i] = target <= 2 ? 0x40 : target == 5 ? (even ? 0x00 : 0x20) : target == 6 ? (even ? 0x20 : 0x00) : 0x20;
  }
  out.len = to;
  return 0;
}

int padToEven(Out& out, DWORD chunkStart) {
  if ((out.len - chunkStart) % 2 == 0) return 0;
  if (!out.room(1)) return kBadRequest;
  out.base[out.len++] = 0;
  return 0;
}

struct TextRef {
  BYTE* offset;  // the table-14 record's 16-bit offset into table 15
  BYTE* length;  // the referring record's 16-bit length
  BYTE type;
  bool variable;
  bool textAsNumber;
};

// The kind of a table-15 text by the entry's data type; 0 for a bad type.
WORD textPoolKind(const TextRef& r) {
  switch (r.type & 0x0F) {
    case 1: return r.textAsNumber ? kSingleText : kZoned;
    case 2: return kSingleText;
    case 3: return kDoubleText;
    case 4: case 14: return kMixedText;
    default: return 0;
  }
}

}  // namespace

int convertTextPool(ItemPool& p, const FormDefDirEntry& t13, const FormDefDirEntry& t14, const BYTE* header, In in,
                    Out& out) {
  ConvState& s = p.s;
  const bool lt = s.valueOrder == 1;
  const bool editionBit7 = (header[13] & 0x80) != 0;
  const bool headerVariable = (header[28] & 0x40) != 0;
  const bool lengthPrefix = (header[29] & 0x08) == 0;
  std::vector<TextRef> refs;
  auto take = [&](BYTE* record, BYTE* length, BYTE type) {
    if (!(record[2] & 0x80)) return;
    refs.push_back({record + 6, length, type, headerVariable && (record[2] & 0x40), (record[3] & 0x80) != 0});
  };
  const int walked = forEachItem(p, [&](BYTE* item) {
    const BYTE* a = attributeOf(p, item, 3);
    if (!a) return kBadRequest;
    const BYTE type = a[2];
    unsigned ref = get16(item + 2, lt);
    if (editionBit7 && p.headerKind == 0 && (type & 0x0F) == 14) {
      if (!(a = attributeOf(p, item, 22))) return kBadRequest;
      ref = get16(a + 20, lt);
    }
    if (!refersToTable14(p, ref, type)) return kOk;
    BYTE* record = table14Record(p, t14, ref, 8);
    if (!record) return kBadRequest;
    take(record, item + 10, type);
    return kOk;
  });
  if (walked < 0) return walked;
  // Table 13's records of lengths 20, 24 and 28 whose byte 17 has bit 7.
  for (DWORD at = 0; t13.data && at + 2 <= t13.length;) {
    BYTE* r = t13.data + at;
    if (get16(r, lt) == 0xFFFF) break;
    const DWORD length = r[0];
    if (length == 0 || length > t13.length - at) return kBadRequest;
    if ((length == 20 || length == 24 || length == 28) && (r[17] & 0x80)) {
      const DWORD to = get16(r + (length == 20 ? 18 : 20), lt);
      if (!t14.data || to > t14.length || t14.length - to < 8) return kBadRequest;
      take(t14.data + to, r + 14, editionBit7 ? 4 : 2);
    }
    at += length;
  }
  std::stable_sort(refs.begin(), refs.end(),
                   [&](const TextRef& x, const TextRef& y) { return get16(x.offset, lt) < get16(y.offset, lt); });

  const int target = outputCode(s);
  const DWORD start = out.len;
  int flags = 0;
  const TextRef* prev = nullptr;
  for (const TextRef& r : refs) {
    const WORD kind = textPoolKind(r);
    if (!kind) return kBadField;
    if (prev && prev->offset == r.offset) {
      // One table-14 record reached twice: its text is converted once.
      std::memcpy(r.length, prev->length, 2);
      continue;
    }
    prev = &r;
    const DWORD old = get16(r.offset, lt);
    const DWORD length = get16(r.length, lt);
    put16(r.offset, out.len - start, lt);
    const DWORD chunk = out.len;
    int f = 0;
    if (!r.variable && kind == kMixedText) {
      // A fixed field: the text is cut or filled to the field's width.
      const DWORD width = lengthPrefix ? (length >= 2 ? length - 2 : 0) : length;
      DWORD textAt = old, n = length;
      if (lengthPrefix) {
        if (!in.has(old, 2) || !out.room(2)) return kBadRequest;
        n = get16(in.base + old, p.rawLittle);
        textAt = old + 2;
        out.len += 2;
      }
      if (!in.has(textAt, n)) return kBadRequest;
      const DWORD textStart = out.len;
      if ((f = convertData(kind, in.base + textAt, n, out, s, p.diag)) < 0) return f;
      DWORD kept = out.len - textStart;
      if (kept > width) {
        kept = width - safeCut(out.base + textStart, width, target);
        out.len = textStart + width;
        f |= 0x20;
      } else {
        const int filled = fillWithSpace(out, textStart, textStart + width, target);
        if (filled < 0) return filled;
      }
      if (lengthPrefix) put16(out.base + chunk, kept, lt);
    } else if (!r.variable) {
      if (!in.has(old, length)) return kBadRequest;
      if ((f = convertData(kind, in.base + old, length, out, s, p.diag)) < 0) return f;
    } else {
      // A variable text: a 16-bit length and the text, at most the field's
      // length less its 2-byte prefix.
      if (!in.has(old, 2) || !out.room(2)) return kBadRequest;
      const DWORD n = get16(in.base + old, p.rawLittle);
      if (!in.has(old + 2, n)) return kBadRequest;
      out.len += 2;
      const WORD k = kind == kDoubleText ? kMixedText : kind;
      if ((f = convertData(k, in.base + old + 2, n, out, s, p.diag)) < 0) return f;
      DWORD converted = out.len - chunk - 2;
      const DWORD width = length >= 2 ? length - 2 : 0;
      if (converted > width) {
        converted = width - safeCut(out.base + chunk + 2, width, target);
        out.len = chunk + 2 + converted;
        f |= 0x20;
      }
      put16(out.base + chunk, converted, lt);
    }
    flags |= f;
    if (padToEven(out, chunk) < 0) return kBadRequest;
  }
  s.outLen = out.len - start;
  return flags;
}

namespace {

struct DataRef {
  BYTE* offset;  // the table-18 record's 16-bit offset into table 19
  const BYTE* length;  // the item's data length
  BYTE type;
  BYTE count;
};

// One element of table 19: its total length, a byte given as 0, its data.
int shortElement(const DataRef& r, In in, DWORD& at, Out& out, ConvState& s, FormDefDiag* diag) {
  if (!in.has(at, 2)) return kBadRequest;
  const DWORD total = in.base[at];
  if (total < 2 || !in.has(at, total)) return kBadRequest;
  const bool zoned = (r.type & 0x0F) == 1;
  const DWORD n = zoned ? get16(r.length, s.valueOrder == 1) : total - 2;
  if (n + (zoned ? n % 2 : 0) > total - 2 || !out.room(2)) return kBadRequest;
  const DWORD element = out.len;
  out.len += 2;
  const int f = convertData(zoned ? kZoned : kSingleText, in.base + at + 2, n, out, s, diag);
  if (f < 0) return f;
  if (zoned && padToEven(out, element + 2) < 0) return kBadRequest;
  if (out.len - element > 0xFF) return kBadField;
  out.base[element] = BYTE(out.len - element);
  out.base[element + 1] = 0;
  at += total;
  return f;
}

}  // namespace

int convertShortDataPool(ItemPool& p, const FormDefDirEntry& t14, const FormDefDirEntry& t18, In in, Out& out) {
  ConvState& s = p.s;
  const bool lt = s.valueOrder == 1;
  std::vector<DataRef> refs;
  const int walked = forEachItem(p, [&](BYTE* item) {
    const BYTE* a = attributeOf(p, item, 3);
    if (!a) return kBadRequest;
    const unsigned ref = get16(item + 2, lt);
    if (!refersToTable14(p, ref, a[2])) return kOk;
    const BYTE* record = table14Record(p, t14, ref, 16);
    if (!record) return kBadRequest;
    if (!(record[2] & 0x10)) return kOk;
    const DWORD to = get16(record + 14, lt);
    if (!t18.data || to > t18.length || t18.length - to < 14) return kBadRequest;
    BYTE* r18 = t18.data + to;
    const unsigned which = get16(r18 + 2, lt);
    if (which & 0x4000) refs.push_back({r18 + 8, item + 10, a[2], r18[6]});
    if (which & 0x2000) refs.push_back({r18 + 10, item + 10, a[2], 1});
    if (which & 0x1000) refs.push_back({r18 + 12, item + 10, a[2], 1});
    return kOk;
  });
  if (walked < 0) return walked;
  std::stable_sort(refs.begin(), refs.end(),
                   [&](const DataRef& x, const DataRef& y) { return get16(x.offset, lt) < get16(y.offset, lt); });
  const DWORD start = out.len;
  int flags = 0;
  const BYTE* prev = nullptr;
  for (const DataRef& r : refs) {
    const int type = r.type & 0x0F;
    if (type != 1 && type != 2) return kBadField;
    if (r.offset == prev) continue;
    prev = r.offset;
    DWORD at = get16(r.offset, lt);
    put16(r.offset, out.len - start, lt);
    for (int e = 0; e < r.count; ++e) {
      const int f = shortElement(r, in, at, out, s, p.diag);
      if (f < 0) return f;
      flags |= f;
    }
  }
  s.outLen = out.len - start;
  return flags;
}

}  // namespace fdr
