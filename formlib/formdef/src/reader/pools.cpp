// The item-data pool (table 11): the items of table 9 that refer into it
// are collected, sorted by the offset they refer to, and their data is
// converted into a packed pool in that order, each item getting its new
// reference and length.
#include <algorithm>
#include <vector>

#include "reader.h"
#include "text_route.h"

namespace fdr {
namespace {

struct Reference {
  BYTE* offset;  // the item's 16-bit data reference (converted record)
  BYTE* length;  // the item's 16-bit data length
  BYTE type;
};

enum class Data { kText, kRecord, kBad };

Data dataKind(int type, WORD* textKind) {
  switch (type & 0x0F) {
    case 2: *textKind = kSingleText; return Data::kText;
    case 3: *textKind = kDoubleText; return Data::kText;
    case 4: case 5: case 11: case 12: case 13: *textKind = kMixedText; return Data::kText;
    case 6: case 7: case 14: return Data::kRecord;
    default: return Data::kBad;
  }
}

BYTE fillerByte(int target) { return target <= 2 ? 0x40 : target == 5 || target == 6 ? 0x00 : 0x20; }

// Converts (or copies, when the table's mask leaves the kind out) one item
// text; single-byte text bound for UCS-2 is widened after its conversion.
int itemText(WORD textKind, const BYTE* src, DWORD n, Out& out, ConvState& s, FormDefDiag* diag) {
  const DWORD before = out.len;
  const WORD k = WORD(textKind & s.curMask);
  if (!k) {
    if (!out.room(n)) return kBadRequest;
    std::memcpy(out.base + out.len, src, n);
    out.len += n;
    return 0;
  }
  const int t = convertText(k, src, int(n), out, s, diag);
  if (t < 0) return t;
  const int target = outputCode(s);
  if (textKind == kSingleText && !s.write() && (target == 5 || target == 6)) {
    const int w = widenToUcs2(out, before, target);
    if (w < 0) return w;
  }
  return t;
}

}  // namespace

const BYTE* attributeOf(const ItemPool& p, const BYTE* item, DWORD need) {
  const unsigned attr = get16(item, p.s.valueOrder == 1);
  if (!p.large && attr < p.attrPosition) return nullptr;
  const DWORD at = p.large ? attr : attr - p.attrPosition;
  return at <= p.attrsLength && need <= p.attrsLength - at ? p.attrs + at : nullptr;
}

bool refersToTable14(const ItemPool& p, unsigned ref, BYTE type) {
  return p.headerKind == 0 ? (ref & 0x8000) != 0 : (type & 0xF0) != 0x40;
}

// The reference's low 15 bits give the record's place (in 2-byte units in a
// large form).
BYTE* table14Record(const ItemPool& p, const FormDefDirEntry& t14, unsigned ref, DWORD need) {
  const DWORD at = p.large ? DWORD(ref & 0x7FFF) * 2 : ref & 0x7FFF;
  return t14.data && at <= t14.length && need <= t14.length - at ? t14.data + at : nullptr;
}

int convertItemPool(ItemPool& p, In in, Out& out) {
  ConvState& s = p.s;
  const bool lt = s.valueOrder == 1;
  std::vector<Reference> refs;
  const int walked = forEachItem(p, [&](BYTE* item) {
    const BYTE* a = attributeOf(p, item, 3);
    if (!a) return kBadRequest;
    const BYTE type = a[2];
    const unsigned ref = get16(item + 2, lt);
    const int low = type & 0x0F;
    bool taken = p.headerKind == 0 ? SHORT(ref) > 0 : (type & 0xF0) == 0x40 && ref != 0;
    if (p.large && ref == 0 && (low == 6 || low == 7 || low == 14 || ((type & 0xF0) == 0x40 && low != 5)))
      taken = true;
    if (taken) refs.push_back({item + 2, item + 10, type});
    return kOk;
  });
  if (walked < 0) return walked;
  std::stable_sort(refs.begin(), refs.end(), [&](const Reference& a, const Reference& b) {
    const DWORD ka = get16(a.offset, lt) << 16 | get16(a.length, lt), kb = get16(b.offset, lt) << 16 | get16(b.length, lt);
    return ka < kb;
  });

  const int target = outputCode(s);
  const DWORD start = p.large ? 0 : p.newPosition;
  DWORD counter = start;
  int flags = 0;
  bool first = true, prevText = false;
  unsigned prevOld = 0, prevOldLength = 0, prevNew = 0, prevNewLength = 0;
  Layout* L = layouts(p.c);
  auto filler = [&]() -> int {
    if (!prevText || !(prevNewLength & 1)) return 0;
    if (!out.room(1)) return kBadRequest;
    out.base[out.len++] = fillerByte(target);
    ++counter;
    return 0;
  };
  for (const Reference& r : refs) {
    WORD textKind = 0;
    const Data kind = dataKind(r.type, &textKind);
    if (kind == Data::kBad) return kBadField;
    const unsigned old = get16(r.offset, lt), oldLength = get16(r.length, lt);
    const DWORD from = p.large ? DWORD(old) * 2 : DWORD(old) - p.oldPosition;
    if ((!p.large && old < p.oldPosition) || from > in.len) return kBadRequest;
    const BYTE* data = in.base + from;
    const DWORD room = in.len - from;
    if (!first && old == prevOld) {
      // Shared data: records and equal texts share the previous copy; a
      // longer text adds its further bytes behind it.
      put16(r.offset, prevNew, lt);
      if (kind == Data::kText) {
        if (oldLength != prevOldLength) {
          if (oldLength < prevOldLength || oldLength > room) return kBadRequest;
          const DWORD before = out.len;
          // A VUD double-byte text of 2 bytes that begins with 0x40 over a
          // text of 1 byte: its one further byte is no double-byte text, so
          // its conversion starts at the data's start and takes the pair.
          const bool spaceStart = codePair(s).file <= 2 && textKind == kDoubleText && (textKind & s.curMask) &&
                                  data[0] == 0x40 && oldLength == 2 && prevOldLength == 1;
          const int t = spaceStart ? itemText(textKind, data, oldLength, out, s, p.diag)
                                   : itemText(textKind, data + prevOldLength, oldLength - prevOldLength, out, s, p.diag);
          if (t < 0) return t;
          flags |= t;
          counter += out.len - before;
          prevNewLength += out.len - before;
          prevOldLength = oldLength;
        }
        put16(r.length, prevNewLength, lt);
        if (prevNewLength != oldLength) flags |= 0x10;
      }
      continue;
    }
    if (!first) {
      const int f = filler();
      if (f < 0) return f;
    }
    first = false;
    const unsigned newRef = p.large ? counter / 2 : counter;
    put16(r.offset, newRef, lt);
    const DWORD before = out.len;
    if (kind == Data::kRecord) {
      const int low = r.type & 0x0F;
      const int layout = low == 14 ? (room && data[0] == 16 ? 23 : 22) : 21;
      if (L[layout].size > room) return kBadRequest;
      const int c = convertRecords(data, room, out, L[layout], 1, s, p.c, p.diag);
      if (c < 0) return c;
      flags |= c;
    } else {
      if (oldLength > room) return kBadRequest;
      const int t = itemText(textKind, data, oldLength, out, s, p.diag);
      if (t < 0) return t;
      flags |= t;
      const unsigned converted = out.len - before;
      put16(r.length, converted, lt);
      if (converted != oldLength) flags |= 0x10;
    }
    counter += out.len - before;
    prevText = kind == Data::kText;
    prevOld = old;
    prevOldLength = oldLength;
    prevNew = newRef;
    prevNewLength = out.len - before;
  }
  const int f = filler();
  if (f < 0) return f;
  s.outLen = counter - start;
  return flags;
}

}  // namespace fdr

namespace fdr {

// Table 30: its head, then the strings that the head, table-14 records and
// table-16 records refer to, packed in the order of their offsets; each
// referring field gets its string's new offset (two fields with one offset
// share the copy).
int convertStringPool(ItemPool& p, const FormDefDirEntry& t14, const FormDefDirEntry& t16, const Layout& head, In in,
                      Out& out) {
  ConvState& s = p.s;
  const bool lt = s.valueOrder == 1;
  if (!in.has(0, head.size)) return kBadRequest;
  const DWORD start = out.len;
  int flags = convertRecords(in.base, head.size, out, head, 1, s, p.c, p.diag);
  if (flags < 0) return flags;
  std::vector<BYTE*> fields;
  BYTE* h = out.base + start;
  if (p.headerKind == 0) {
    if (h[1] & 0x80) fields.push_back(h + 4);
    if (h[1] & 0x40) fields.push_back(h + 6);
    if (h[1] & 0x20) fields.push_back(h + 8);
  }
  const int walked = forEachItem(p, [&](BYTE* item) {
    const BYTE* a = attributeOf(p, item, 4);
    if (!a) return kBadRequest;
    const unsigned ref = get16(item + 2, lt);
    if (refersToTable14(p, ref, a[2]) && t14.data) {
      BYTE* record = table14Record(p, t14, ref, 12);
      if (!record) return kBadRequest;
      if (record[2] & 0x08) fields.push_back(record + 10);
    }
    if ((a[3] & 0x10) && t16.data) {
      if (!attributeOf(p, item, 20)) return kBadRequest;
      const DWORD r = get16(a + 18, lt);
      if (r + 8 > t16.length) return kBadRequest;
      if (t16.data[r + 2] & 0x08) fields.push_back(t16.data + r + 6);
    }
    return kOk;
  });
  if (walked < 0) return walked;
  std::stable_sort(fields.begin(), fields.end(),
                   [&](const BYTE* x, const BYTE* y) { return get16(x, lt) < get16(y, lt); });
  TableIo io{s, p.c, p.diag, p.rawLittle};
  bool first = true;
  unsigned prevOld = 0, prevNew = 0;
  for (BYTE* field : fields) {
    const unsigned old = get16(field, lt);
    if (!first && old == prevOld) {
      put16(field, prevNew, lt);
      continue;
    }
    first = false;
    const unsigned now = out.len - start;
    put16(field, now, lt);
    const int r = convertPoolString(io, in, old, out, 0x40);
    if (r < 0) return r;
    flags |= r;
    if ((out.len - start - now) % 2) {
      if (!out.room(1)) return kBadRequest;
      out.base[out.len++] = 0;
    }
    prevOld = old;
    prevNew = now;
  }
  return flags;
}

}  // namespace fdr
