// The table conversion driver: converts the header and tables 1 to 71 of
// the context's read side into the converted side, laying them out as a
// file holds them, and the record converters it dispatches to.
//
// Every offset, count and length taken from a table is checked against the
// table's raw data and the scratch: a table that points outside its data
// gives -901.
#include <cstring>
#include <memory>

#include "reader.h"

namespace fdr {
namespace {

struct Driver {
  ConvState& s;
  FormDefContext* c;
  FormDefDiag* diag;
  DWORD positions[kTables] = {};
  DWORD present[kTables] = {};
  BYTE align[kTables] = {};
  DWORD running = 0;
  int S = 0;      // 1: the file is in order A
  int large = 0;  // 2: a large form definition (offsets in 2-byte units)
  bool rawLittle = false;  // raw tables are little-endian (the write road, order 0)
  BYTE* scratch = nullptr;
  HGLOBAL scratchHandle = nullptr;

  FormDefDirEntry& raw(int t) { return c->directory[t]; }
  FormDefDirEntry& conv(int t) { return c->directory[FORMDEF_CONVERTED + t]; }
  BYTE* H() { return conv(0).data; }
  bool little() const { return s.valueOrder == 1; }
  bool pmd() { return fccIsPmdFile(H()[13]) != 0; }
  int headerKind() { return H()[9]; }

  int fail(int code) { return frseterr(code, diag); }
  int run(HeaderBlock* pass1Header);
  int convertHeader(Out& out);
  int convertTable(int t, const TableRow& row, const BYTE* src, DWORD rawLength, Out& out);
  int kindLengthSelected(int t, const TableRow& row, In in, Out& out);
  int kindHeadElements(int t, const TableRow& row, In in, Out& out);
  int kindGroupRefs(const TableRow& row, In in, Out& out);
  int textSections(const TableRow& row, In in, Out& out);
  int nameList(const TableRow& row, In in, Out& out);
  int sectioned(int t, const TableRow& row, In in, Out& out);
  int copyOrConvertText(WORD kind, const BYTE* src, DWORD length, Out& out);
  int elementList(int t, const TableRow& row, In in, Out& out);
  void moveReference(int t, DWORD from, DWORD to);
  int textElement(In in, DWORD& at, Out& out, bool packed);
  int placeOutput(int t, const BYTE* data, DWORD length);
  void headerStatistics();
  int fixGroupReference(unsigned value, bool toMemory, unsigned* result);
};

int Driver::convertHeader(Out& out) {
  const FormDefDirEntry& h = raw(0);
  const int length = headerSize(h.data);
  if (h.length < length) return kBadRequest;
  Layout* L = layouts(c);
  s.curTable = 0;
  s.curMask = WORD(rows(c)[0].mask & s.effective);
  if (!s.curMask) {
    if (!out.room(DWORD(length))) return kBadRequest;
    std::memcpy(out.base, h.data, size_t(length));
    out.len = DWORD(length);
    return 0;
  }
  int flags = convertRecords(h.data, 256, out, L[1], 1, s, c, diag);
  if (flags < 0) return flags;
  const int e = length == 384 ? 2 : length == 1024 ? 3 : 0;
  if (e) {
    const int r = convertRecords(h.data + 256, DWORD(length - 256), out, L[e], 1, s, c, diag);
    if (r < 0) return r;
    flags |= r;
  }
  return flags;
}

// Kind 2: each record's first byte gives its length, which selects an
// extension layout after the base layout.
int Driver::kindLengthSelected(int t, const TableRow& row, In in, Out& out) {
  Layout* L = layouts(c);
  int flags = 0;
  DWORD at = 0;
  while (at < in.len) {
    const Layout& base = L[row.layout];
    if (!in.has(at, base.size)) return kBadRequest;
    const unsigned length = in.base[at];
    int e = 0;
    switch (t) {
      case 10: {
        const int n = (int(length) - 14) / 2;
        e = n == 11 ? 6 : n == 9 ? 7 : n >= 1 && n <= 5 ? n : 0;
        if (length < 16) e = 0;
        break;
      }
      case 13: e = length == 20 ? 1 : length == 24 ? 2 : length == 28 ? 3 : 0; break;
      case 14: e = length == 48 ? 1 : length == 28 ? 2 : 0; break;
      case 28: {
        const int n = (int(length) - 10) / 2;
        e = n == 1 ? 1 : n == 3 ? 2 : n == 10 ? 3 : n == 11 ? 4 : n == 16 ? 5 : 0;
        if (length < 12) e = 0;
        break;
      }
      case 42: e = length == 48 ? 1 : 0; break;
      default: return kBadRequest;
    }
    int r = convertRecords(in.base + at, in.len - at, out, base, 1, s, c, diag);
    if (r < 0) return r;
    flags |= r;
    at += base.size;
    if (e) {
      const Layout& ext = L[row.layout + e];
      if (!in.has(at, ext.size)) return kBadRequest;
      const DWORD extOut = out.len;
      r = convertRecords(in.base + at, in.len - at, out, ext, 1, s, c, diag);
      if (r < 0) return r;
      flags |= r;
      at += ext.size;
      if (t == 10 && e == 7 && out.len - extOut > 20) {
        BYTE* x = out.base + extOut;
        const int target = outputCode(s);
        x[14] = target == 5 || target == 6 ? (x[18] == 0 && x[19] == 0 ? 2 : 4)
                                           : x[17] == 0 ? 1 : x[18] == 0 ? 2 : x[19] == 0 ? 3 : 4;
        out.len = extOut + 20;
      }
    }
  }
  return flags;
}

// The group references of tables 6 and 24: a group's offset in table 12
// differs by 20 bytes per earlier group between the file and memory.
int Driver::fixGroupReference(unsigned value, bool toMemory, unsigned* result) {
  *result = 0;
  if (value == 0) return 0;
  // Read road: walk the raw table 12 (file lengths); write road: walk the
  // source table 12 (memory lengths).
  const FormDefDirEntry& g = raw(12);
  DWORD fileOffset = 0, memOffset = 0;
  for (;;) {
    const DWORD at = toMemory ? fileOffset : memOffset;
    if (!g.data || at + 2 > g.length) break;
    const unsigned length = get16(g.data + at, rawLittle);
    if (length == 0xFFFF || length == 0 || (!toMemory && length < 28)) break;
    if (value == (toMemory ? fileOffset : memOffset)) {
      *result = toMemory ? memOffset : fileOffset;
      return 0;
    }
    // A group's length counts its head, its members and its end mark.
    fileOffset += toMemory ? length : length - 20;
    memOffset += toMemory ? length + 20 : length;
  }
  return 0;
}

// Kind 3: a head record followed by n elements; tables 12, 23 and 24 close
// each record with 0xFFFF.
int Driver::kindHeadElements(int t, const TableRow& row, In in, Out& out) {
  Layout* L = layouts(c);
  const bool marked = t == 12 || t == 23 || t == 24;
  const DWORD limit = marked ? in.len + 2 : in.len;
  int flags = 0;
  DWORD at = 0;
  while (at < limit) {
    if (marked && in.has(at, 2) && in.base[at] == 0xFF && in.base[at + 1] == 0xFF) break;
    int head = row.layout, element = row.layout + 1;
    if (t == 12) {
      head = pmd() ? 25 : 24;
      element = 26;
    } else if (t == 69 || t == 70) {
      head = s.edition >= 3 ? row.layout + 1 : row.layout;
      element = row.layout + 2;
    }
    const Layout& h = L[head];
    if (!in.has(at, h.size)) return kBadRequest;
    const BYTE* src = in.base + at;
    const DWORD headOut = out.len;
    int firstTemplate = h.first;
    if (t == 23 && headerKind() != 0) firstTemplate = h.first + 4;
    DWORD consumed = 0;
    int r = convertFields(src, h.size, out, h.fields, firstTemplate, s, c, diag, &consumed);
    if (r < 0) return r;
    flags |= r;
    at += h.size;
    BYTE* ho = out.base + headOut;
    const unsigned headValue = get16(src, rawLittle);
    long n = 0;
    switch (t) {
      case 3: n = src[0]; break;
      case 12: {
        if (!pmd() && !s.write()) {
          // The 8-byte file head becomes the 28-byte head in memory.
          if (!out.room(20)) return kBadRequest;
          std::memset(out.base + out.len, 0, 20);
          out.len += 20;
          put16(ho, get16(ho, little()) + 20, little());
        } else if (!pmd() && s.write()) {
          if (headValue < 28) return kBadField;
          put16(ho, get16(ho, little()) - 20, little());
          // The head's bytes 8 to 27 exist only in memory.
          if (!in.has(at, 20)) return kBadRequest;
          at += 20;
        }
        const unsigned memoryLength = s.write() ? headValue : get16(ho, little());
        n = (long(memoryLength) - 30) / 4;
        break;
      }
      case 22: n = (long(in.len) - 4) / 8; break;
      case 23: n = (long(headValue) - 18) / 4; break;
      case 24: {
        n = (long(headValue) - 10) / 2;
        if (!pmd()) {
          unsigned v = 0;
          fixGroupReference(get16(ho + 2, little()), !s.write(), &v);
          put16(ho + 2, v, little());
        }
        break;
      }
      case 33: n = (long(headValue) - 4) / 4; break;
      case 35: n = (long(headValue) - 8) / 4; break;
      case 40: n = (long(src[0]) - 16) / 8; break;
      case 55: n = (long(headValue) - 16) / 16; if (n < 1) n = 1; break;
      case 56: n = (long(headValue) - 48) / 24; break;
      case 59: n = (long(headValue) - 44) / 4; break;
      case 69: case 70: n = head == row.layout ? (long(in.len) - 2) / 16 : (long(in.len) - 4) / 16; break;
      default: return kBadRequest;
    }
    if (n < 0) n = 0;
    const Layout& el = L[element];
    if (DWORD(n) * el.size > in.len - at) return kBadRequest;
    r = convertRecords(in.base + at, in.len - at, out, el, int(n), s, c, diag);
    if (r < 0) return r;
    flags |= r;
    at += DWORD(n) * el.size;
    if (marked) {
      if (!out.room(2)) return kBadRequest;
      out.base[out.len++] = 0xFF;
      out.base[out.len++] = 0xFF;
      at += 2;
    }
    if (t == 33 || t == 55 || t == 56) break;
  }
  return flags;
}

// Kind 13: the records of table 6 with their group references.
int Driver::kindGroupRefs(const TableRow& row, In in, Out& out) {
  const Layout& L = layouts(c)[row.layout];
  const DWORD count = in.len / L.size;
  int flags = 0;
  BYTE record[8];
  for (DWORD i = 0; i < count; ++i) {
    std::memcpy(record, in.base + i * 8, 8);
    const unsigned mul = large ? 2 : 1;
    if (!pmd() && s.write()) {
      const unsigned v = get16(record + 6, rawLittle);
      unsigned fixed = 0;
      fixGroupReference((v & 0x7FFF) * mul, false, &fixed);
      put16(record + 6, (v & 0x8000) | (fixed / mul), rawLittle);
    }
    const DWORD at = out.len;
    const int r = convertRecords(record, 8, out, L, 1, s, c, diag);
    if (r < 0) return r;
    flags |= r;
    if (!pmd() && !s.write()) {
      const unsigned v = get16(out.base + at + 6, little());
      unsigned fixed = 0;
      fixGroupReference((v & 0x7FFF) * mul, true, &fixed);
      put16(out.base + at + 6, (v & 0x8000) | (fixed / mul), little());
    }
  }
  return flags;
}

// One key of the text table with its text: a 2-byte prefix (kind, length)
// and that many bytes with texts of form 0xC0, else 16 bytes. In packed
// sections a prefix kind 2 is mixed text and the prefix's length byte
// becomes the converted length.
int Driver::textElement(In in, DWORD& at, Out& out, bool packed) {
  WORD kind = s.textForm == 0 ? kDoubleText : kSingleText;
  DWORD length = 16;
  DWORD prefixAt = 0;
  if (s.textForm == 0xC0) {
    if (!in.has(at, 2) || !out.room(2)) return kBadRequest;
    const BYTE k = in.base[at];
    kind = k == 0 ? kDoubleText : packed && k == 2 ? kMixedText : kSingleText;
    length = in.base[at + 1];
    prefixAt = out.len;
    std::memcpy(out.base + out.len, in.base + at, 2);
    out.len += 2;
    at += 2;
  }
  if (!in.has(at, length)) return kBadRequest;
  int flags = 0;
  if (kind & s.curMask) {
    flags = convertText(WORD(kind & s.curMask), in.base + at, int(length), out, s, diag);
    if (flags < 0) return flags;
  } else {
    if (!out.room(length)) return kBadRequest;
    std::memcpy(out.base + out.len, in.base + at, length);
    out.len += length;
  }
  if (packed && s.textForm == 0xC0) {
    const DWORD converted = out.len - prefixAt - 2;
    if (converted > 0xFF) return kBadField;
    out.base[prefixAt + 1] = BYTE(converted);
  }
  at += length;
  return flags;
}

// The text table (66): a base of six section entries (offset from the
// table's start, second value), each section a list of keys with their
// texts ended by four 0xFF. The entries keep their values, except in PMD
// editions with header byte 10 set, whose sections are packed: each entry
// then gets its section's new offset and converted length (end bytes
// included), and the table may not grow beyond 0xFFFC bytes.
int Driver::textSections(const TableRow& row, In in, Out& out) {
  Layout* L = layouts(c);
  const Layout& base = L[row.layout];
  if (!in.has(0, base.size)) return kBadRequest;
  const bool packed = pmd() && H()[10];
  const int tooLarge = s.write() ? kWriteTooLarge : kTooLarge;
  const DWORD start = out.len;
  int flags = convertRecords(in.base, in.len, out, base, 1, s, c, diag);
  if (flags < 0) return flags;
  for (int i = 0; i < 6; ++i) {
    DWORD at = get16(in.base + 4 * i, rawLittle);
    if (at == 0) continue;
    if (at < base.size || at > in.len) return kBadRequest;
    const DWORD sectionStart = out.len - start;
    const Layout& key = L[row.layout + 1 + i];
    while (at < in.len) {
      if (in.has(at, 4) && get32(in.base + at, false) == 0xFFFFFFFF) break;
      if (!in.has(at, key.size)) return kBadRequest;
      if (packed && out.len - start + key.size >= 0xFFFD) return tooLarge;
      int r = convertRecords(in.base + at, key.size, out, key, 1, s, c, diag);
      if (r < 0) return r;
      at += key.size;
      flags |= r;
      r = textElement(in, at, out, packed);
      if (r < 0) return r;
      flags |= r;
      if (packed && out.len - start + 2 > 0xFFFC) return tooLarge;
    }
    const int e = endBytes(out, out.len - start, 2);
    if (e < 0) return e;
    if (packed) {
      if (out.len - start + 2 > 0xFFFC) return tooLarge;
      BYTE* entry = out.base + start + 4 * i;
      put16(entry, sectionStart, little());
      put16(entry + 2, out.len - start - sectionStart, little());
    }
  }
  while (out.len > start && out.base[out.len - 1] == 0xFF) --out.len;
  return flags;
}

// The length of a converted name that stays within `limit` counted bytes
// without splitting a character, by the target code; VUD names may gain a
// closing shift code (written into name, which has room for one more byte).
// A VUD name never ends inside a double-byte run: a run cut after an odd
// number of bytes (its first byte included) ends with 0x29 in place of the
// last one, and an opening 0x28 with nothing after it goes.
DWORD cutName(BYTE* name, DWORD length, DWORD limit, int target) {
  if (target == 5 || target == 6) return length;
  if (target == 4) {
    DWORD n = length < limit ? length : limit;
    bool lead = false;
    for (DWORD i = 0; i < n; ++i) lead = !lead && ((name[i] >= 0x81 && name[i] <= 0x9F) || (name[i] >= 0xE0 && name[i] <= 0xFC));
    return lead ? n - 1 : n;
  }
  if (target == 3 || target == 7) {
    DWORD counted = 0, i = 0, charStart = 0;
    int pending = 0;  // bytes still owed by the current character
    for (; i < length && counted < limit; ++i) {
      const BYTE b = name[i];
      if (b != 0x8E && b != 0x8F) ++counted;
      if (pending) {
        --pending;
      } else {
        charStart = i;
        pending = b == 0x8E ? 1 : b == 0x8F ? 2 : b >= 0xA1 && b <= 0xFE ? 1 : 0;
      }
    }
    return pending ? charStart : i;
  }
  // VUD: shift codes do not count.
  DWORD counted = 0, i = 0, runBytes = 0;
  bool inRun = false;
  for (; i < length && counted < limit; ++i) {
    const BYTE b = name[i];
    if (b == 0x28) {
      inRun = true;
      runBytes = 0;
    } else if (b == 0x29) {
      inRun = false;
    } else {
      ++counted;
      if (inRun) ++runBytes;
    }
  }
  if (!inRun) return i;
  if (runBytes % 2 == 0 && i < length && name[i] == 0x29) return i + 1;  // the name's own closing code
  if (runBytes == 0) return i - 1;
  if (runBytes % 2) {
    name[i - 1] = 0x29;
    return i;
  }
  name[i] = 0x29;
  return i + 1;
}

// Table 21: records of a 12-byte head, a length byte and a name, until four
// 0xFF. The name (up to its terminating 0x00) is converted, cut to 8 or 24
// counted bytes, and stored with a terminating 0x00.
int Driver::nameList(const TableRow& row, In in, Out& out) {
  const Layout& head = layouts(c)[row.layout];
  const int target = outputCode(s);
  int flags = 0;
  BYTE name[1100];
  for (DWORD at = 0; at < in.len;) {
    if (in.has(at, 4) && get32(in.base + at, false) == 0xFFFFFFFF) break;
    if (!in.has(at, head.size + 1)) return kBadRequest;
    const DWORD n = in.base[at + head.size];
    if (!in.has(at + head.size + 1, n)) return kBadRequest;
    const DWORD headOut = out.len;
    int r = convertRecords(in.base + at, head.size, out, head, 1, s, c, diag);
    if (r < 0) return r;
    flags |= r;
    const BYTE* src = in.base + at + head.size + 1;
    DWORD length = 0;
    while (length < n && src[length]) ++length;
    Out text{name, sizeof name - 2, 0};
    if (s.curMask & kMixedText) {
      r = convertText(kMixedText, src, int(length), text, s, diag);
      if (r < 0) return r;
      flags |= r;
    } else {
      std::memcpy(name, src, length);
      text.len = length;
    }
    DWORD L = cutName(name, text.len, in.base[at + 1] ? 24 : 8, target);
    if (target != 5 && target != 6) name[L++] = 0;
    if (12 + 1 + L > 0xFF || !out.room(1 + L)) return kBadRequest;
    out.base[headOut] = BYTE(12 + 1 + L);
    out.base[out.len++] = BYTE(L);
    std::memcpy(out.base + out.len, name, L);
    out.len += L;
    at += head.size + 1 + n;
  }
  return flags;
}

// The text length of an element of a text-element list (raw values).
long elementTextLength(int t, const BYTE* e, bool little) {
  switch (t) {
    case 22: return (e[1] & 0x80 ? long(get16(e + 2, little)) : long(e[0])) - 4;
    case 38: case 39: return long(e[0]) - 4;
    case 41: case 46: return long(get16(e + 2, little));
    case 43: case 44: case 45: case 48: case 50: case 51: case 52: return long(get16(e + 8, little));
    case 57: return long(get16(e, little));
    default: return long(get16(e, little)) - 4;  // 47, 49, 53, 54, 58, 62
  }
}

// The size that a text of trimmed length T occupies once an element list is
// re-laid out, and the element's length fields that record it.
DWORD elementTextSize(int t, DWORD T) {
  switch (t) {
    case 22: {
      const DWORD u = T < 8 ? 8 : T;
      return u + 2 + u % 2;
    }
    case 38: case 39: return T + 2 + T % 2;
    case 43: case 44: case 45: case 48: case 50: case 51: case 52: return T + 4 - (T + 10) % 4;
    default: return T + 4 - T % 4;
  }
}

void putElementSize(int t, BYTE* e, DWORD S, bool little) {
  switch (t) {
    case 22:
      e[0] = BYTE(S + 4);
      if (e[1] & 0x80) put16(e + 2, S + 4, little);
      break;
    case 38: case 39: e[0] = BYTE(S + 4); break;
    case 41: case 46: put16(e + 2, S, little); break;
    case 43: case 44: case 45: case 48: case 50: case 51: case 52: put16(e + 8, S, little); break;
    case 57: put16(e, S, little); break;
    default: put16(e, S + 4, little); break;
  }
}

// The references of tables 37, 55 and 56 to an element that moved from
// `from` to `to`: matched in the raw records, rewritten in the converted.
void Driver::moveReference(int t, DWORD from, DWORD to) {
  int holder = 37, head = 0, size = 16, field = 0;
  bool units = true;
  switch (t) {
    case 38: field = 4; units = false; break;
    case 39: field = 6; units = false; break;
    case 47: field = 14; break;
    case 49: field = 12; break;
    case 53: case 62: field = 8; break;
    case 54: field = 10; break;
    case 57: holder = 56; head = 24; size = 24; field = 6; units = false; break;
    case 58: holder = 55; head = 16; size = 16; field = 6; break;
    default: return;
  }
  const FormDefDirEntry& src = raw(holder);
  const FormDefDirEntry& dst = conv(holder);
  if (!src.data || !dst.data) return;
  for (DWORD at = head; at + size <= src.length && at + size <= dst.length; at += size) {
    const unsigned v = get16(src.data + at + field, rawLittle);
    if (units ? (v & 0x8000) && (v & 0x7FFF) * 2u == from : v == from)
      put16(dst.data + at + field, units ? 0x8000 | (to / 2) : to, little());
  }
}

// Tables 22 (PMD editions), 38, 39, 41, 43 to 54, 57, 58, 62: elements each
// followed by a text of their own length. From the first text whose length
// changes on, the elements are re-laid out and the references to them
// follow.
int Driver::elementList(int t, const TableRow& row, In in, Out& out) {
  Layout* L = layouts(c);
  const bool hasHead = t == 41 || (t >= 43 && t <= 46) || t == 48 || (t >= 50 && t <= 52);
  const DWORD start = out.len;
  int flags = 0;
  DWORD at = 0;
  if (hasHead) {
    if (!in.has(0, L[row.layout].size)) return kBadRequest;
    flags = convertRecords(in.base, in.len, out, L[row.layout], 1, s, c, diag);
    if (flags < 0) return flags;
    at = L[row.layout].size;
  }
  const Layout& element = L[hasHead ? row.layout + 1 : row.layout];
  const int target = outputCode(s);
  bool relaid = false;
  while (at < in.len) {
    if (!in.has(at, element.size)) return kBadRequest;
    const BYTE* e = in.base + at;
    const long textLength = elementTextLength(t, e, rawLittle);
    const DWORD n = textLength > 0 ? DWORD(textLength) : 0;
    if (!in.has(at + element.size, n)) return kBadRequest;
    const DWORD elementOut = out.len;
    int r = convertRecords(e, element.size, out, element, 1, s, c, diag);
    if (r < 0) return r;
    flags |= r;
    const DWORD textOut = out.len;
    const WORD kind = t == 22 && !(e[1] & 0x40) ? kSingleText : kMixedText;
    if (kind & s.curMask) {
      r = convertText(WORD(kind & s.curMask), e + element.size, int(n), out, s, diag);
      if (r < 0) return r;
      flags |= r;
    } else {
      if (!out.room(n)) return kBadRequest;
      std::memcpy(out.base + out.len, e + element.size, n);
      out.len += n;
    }
    const DWORD converted = out.len - textOut;
    if (converted != n) relaid = true;
    if (relaid) {
      DWORD T = converted;
      if (target == 5 || target == 6) {
        for (DWORD i = 0; i + 1 < converted; i += 2)
          if (out.base[textOut + i] == 0 && out.base[textOut + i + 1] == 0) {
            T = i;
            break;
          }
      } else {
        while (T > 0 && out.base[textOut + T - 1] == 0) --T;
      }
      const DWORD S = elementTextSize(t, T);
      out.len = textOut + T;
      if (!out.room(S - T)) return kBadRequest;
      std::memset(out.base + out.len, 0, S - T);
      out.len += S - T;
      putElementSize(t, out.base + elementOut, S, little());
      moveReference(t, at, elementOut - start);
    }
    if (out.len - start > 0xFFFF) return s.write() ? kWriteTooLarge : kTooLarge;
    at += element.size + n;
  }
  if (hasHead && out.len - start != in.len) put16(out.base + start, out.len - start, little());
  return flags;
}

int Driver::copyOrConvertText(WORD kind, const BYTE* src, DWORD length, Out& out) {
  if (kind & s.curMask) return convertText(WORD(kind & s.curMask), src, int(length), out, s, diag);
  if (!out.room(length)) return kBadRequest;
  std::memcpy(out.base + out.len, src, length);
  out.len += length;
  return 0;
}

bool fourFF(const In& in, DWORD at) { return in.has(at, 4) && get32(in.base + at, false) == 0xFFFFFFFF; }

// Tables 20 and 67: a base of section entries (16-bit offset from the
// table's start, second value), each section a list of elements ended by
// four 0xFF. Table 20's elements carry a single-byte text of the length at
// their start, its sections are packed and their entries rewritten; table
// 67's elements are two fields, the second a text, and its entries keep
// their values.
int Driver::sectioned(int t, const TableRow& row, In in, Out& out) {
  Layout* L = layouts(c);
  const Layout& base = L[row.layout];
  if (!in.has(0, base.size)) return kBadRequest;
  const DWORD start = out.len;
  int flags = convertRecords(in.base, base.size, out, base, 1, s, c, diag);
  if (flags < 0) return flags;
  struct Section {
    DWORD entry;
    int head, element;
  };
  Section list[8];
  int count = 0;
  if (t == 20) {
    list[count++] = {12, 38, 39};
    list[count++] = {20, 40, 41};
    list[count++] = {24, 42, 43};
  } else {
    static const int kElements[8] = {73, 74, 75, 76, 78, 80, 81, 82};
    const int sections = S ? 7 : 8;
    for (int i = 0; i < sections; ++i) list[count++] = {DWORD(4 * i), i == 4 ? 77 : i == 5 ? 79 : 0, kElements[i]};
  }
  for (int i = 0; i < count; ++i) {
    DWORD at = get16(in.base + list[i].entry, rawLittle);
    if (at == 0) continue;
    if (at < base.size || at > in.len) return kBadRequest;
    if (t == 20) put16(out.base + start + list[i].entry, out.len - start, little());
    if (list[i].head) {
      const Layout& head = L[list[i].head];
      if (!in.has(at, head.size)) return kBadRequest;
      const int r = convertRecords(in.base + at, head.size, out, head, 1, s, c, diag);
      if (r < 0) return r;
      flags |= r;
      at += head.size;
    }
    const Layout& element = L[list[i].element];
    while (at < in.len && !fourFF(in, at)) {
      if (!in.has(at, element.size)) return kBadRequest;
      const BYTE* e = in.base + at;
      int r = 0;
      if (t == 20) {
        r = convertRecords(e, element.size, out, element, 1, s, c, diag);
        if (r < 0) return r;
        flags |= r;
        const DWORD n = get16(e, rawLittle);
        at += element.size;
        if (!in.has(at, n)) return kBadRequest;
        r = copyOrConvertText(kSingleText, in.base + at, n, out);
        at += n;
      } else {
        // The first field as its template says, the second a text:
        // double-byte text with text form 0.
        const Template& second = templates(c)[element.first + 1];
        r = convertFields(e, element.size, out, 1, element.first, s, c, diag, nullptr);
        if (r < 0) return r;
        flags |= r;
        const DWORD bytes = DWORD(second.size) * second.count;
        if (second.offset + bytes > element.size) return kBadRequest;
        r = copyOrConvertText(s.textForm == 0 ? kDoubleText : second.kind, e + second.offset, bytes, out);
        at += element.size;
      }
      if (r < 0) return r;
      flags |= r;
    }
    if (t == 20) {
      const int e = endBytes(out, positions[20] + (out.len - start), 2);
      if (e < 0) return e;
    } else {
      if (!out.room(4)) return kBadRequest;
      std::memset(out.base + out.len, 0xFF, 4);
      out.len += 4;
    }
  }
  if (t == 20)
    while (out.len > start && out.base[out.len - 1] == 0xFF) --out.len;
  return flags;
}

int Driver::convertTable(int t, const TableRow& row, const BYTE* src, DWORD rawLength, Out& out) {
  In in{src, rawLength};
  // Rows 63 to 68 of order A hold tables 68 and 63 to 67.
  const int table = S && t >= 63 && t <= 68 ? (t == 63 ? 68 : t - 1) : t;
  Layout* L = layouts(c);
  switch (row.converter) {
    case 1: {
      if (rawLength == 0 || !L[row.layout].size) return 0;
      return convertRecords(src, rawLength, out, L[row.layout], int(rawLength / L[row.layout].size), s, c, diag);
    }
    case 2: return kindLengthSelected(t, row, in, out);
    case 3: return kindHeadElements(t, row, in, out);
    case 5: {
      ItemPool pool{s, c, diag, conv(9).data, conv(9).length, conv(10).data, conv(10).length,
                    present[10], present[11], positions[11], large != 0, headerKind(), rawLittle};
      return pool.items ? convertItemPool(pool, in, out) : 0;
    }
    case 6: case 7: {
      ItemPool pool{s, c, diag, conv(9).data, conv(9).length, conv(10).data, conv(10).length,
                    present[10], 0, 0, large != 0, headerKind(), rawLittle};
      if (!pool.items) return 0;
      return row.converter == 6 ? convertTextPool(pool, conv(13), conv(14), H(), in, out)
                                : convertShortDataPool(pool, conv(14), conv(18), in, out);
    }
    case 11: {
      ItemPool pool{s, c, diag, conv(9).data, conv(9).length, conv(10).data, conv(10).length,
                    present[10], present[30], positions[30], large != 0, headerKind(), rawLittle};
      return convertStringPool(pool, conv(14), conv(16), L[row.layout], in, out);
    }
    case 8: return nameList(row, in, out);
    case 9: {
      TableIo io{s, c, diag, rawLittle};
      return convertDescribedData(io, in, raw(t == 25 ? 69 : 70), out);
    }
    case 12: {
      TableIo io{s, c, diag, rawLittle};
      return convertOneString(io, L[row.layout], in, out);
    }
    case 14: case 18: {
      TableIo io{s, c, diag, rawLittle};
      return convertStringTable(io, L[row.layout], L[row.layout + 1], in, out);
    }
    case 10: return 0;
    case 13: return rawLength ? kindGroupRefs(row, in, out) : 0;
    case 15: return pmd() ? elementList(t, row, in, out) : kindHeadElements(t, row, in, out);
    case 16: return elementList(t, row, in, out);
    case 4: return table == 20 || table == 67 ? sectioned(table, row, in, out) : kBadRequest;
    case 17: return table == 66 ? textSections(row, in, out) : kBadRequest;
    default: return kBadRequest;
  }
}

int Driver::placeOutput(int t, const BYTE* data, DWORD length) {
  if (length > 0xFFFF) return fail(s.write() ? kWriteTooLarge : kTooLarge);
  conv(t).length = WORD(length);
  conv(t).data = nullptr;
  if (length == 0 && t != 0) return 0;
  if (fcrplace(c, true, t) != 0) {
    if (fcrnewblk(c, diag) != 0) return kNoMemory;
    if (fcrplace(c, true, t) != 0) return fail(kNoMemory);
  }
  std::memcpy(conv(t).data, data, length);
  return 0;
}

// The statistics of the item table that the header carries at 100, 106,
// 124 and 126 (header kind 0) and their simpler form for kinds 16 and 17.
void Driver::headerStatistics() {
  const FormDefDirEntry& items = conv(9);
  const FormDefDirEntry& attrs = conv(10);
  const bool lt = little();
  BYTE* h = H();
  const DWORD attrPos = positions[10];
  auto typeOf = [&](const BYTE* item) -> int {
    const unsigned v = get16(item, lt);
    const DWORD at = large && headerKind() == 0 ? v : v - attrPos;
    if (v < (large && headerKind() == 0 ? 0 : attrPos) || at + 3 > attrs.length) return -1;
    return attrs.data[at + 2];
  };
  auto wide = [](int type) { return type >= 0 && (type & 0x40); };
  auto sized = [](int type) {
    const int n = type & 0x0F;
    return type >= 0 && (n < 6 || n == 7 || n > 10);
  };
  unsigned maxB = 0, maxWideB = 0, maxSizedAB = 0, sumWideB = 0, sumM = 0;
  for (DWORD at = 0; at + 16 <= items.length; at += 16) {
    const BYTE* item = items.data + at;
    if (get16(item, lt) == 0xFFFF) break;
    const unsigned a = get16(item + 8, lt), b = get16(item + 10, lt), m = a > b ? a : b;
    const int type = typeOf(item);
    if (b > maxB) maxB = b;
    sumM += m;
    if (wide(type)) {
      sumWideB += b;
      if (b > maxWideB) maxWideB = b;
    }
    if (sized(type) && m > maxSizedAB) maxSizedAB = m;
  }
  if (headerKind() != 0) {
    put16(h + 124, sumM, lt);
    put16(h + 126, sumWideB, lt);
    put16(h + 100, maxB, lt);
    put16(h + 106, sumWideB, lt);
    return;
  }
  unsigned groupWide = 0, groupSized = 0;
  const FormDefDirEntry& groups = conv(12);
  const DWORD membersAt = s.write() && !pmd() ? 8 : 28;
  for (DWORD g = 0; groups.length && g + 2 <= groups.length;) {
    if (get16(groups.data + g, lt) == 0xFFFF) break;
    unsigned wideSum = 0, sizedSum = 0;
    DWORD m = g + membersAt;
    for (; m + 4 <= groups.length; m += 4) {
      const unsigned ref = get16(groups.data + m, lt), flags = get16(groups.data + m + 2, lt);
      if (ref == 0xFFFF) break;
      if (flags & 0x8000) continue;
      const DWORD at = large ? ref * 2 : ref - positions[9];
      if ((!large && ref < positions[9]) || at + 16 > items.length) continue;
      const BYTE* item = items.data + at;
      const unsigned a = get16(item + 8, lt), b = get16(item + 10, lt);
      const int type = typeOf(item);
      if (wide(type)) wideSum += b;
      if (sized(type)) sizedSum += a > b ? a : b;
    }
    if (wideSum > groupWide) groupWide = wideSum;
    if (sizedSum > groupSized) groupSized = sizedSum;
    g = m + 2;
  }
  unsigned max13 = 0;
  const FormDefDirEntry& t13 = conv(13);
  for (DWORD at = 0; t13.length && at < t13.length;) {
    const unsigned len = t13.data[at];
    if (len == 0xFF || len == 0) break;
    if ((len == 20 || len == 24 || len == 28) && at + 16 <= t13.length) {
      const unsigned v = get16(t13.data + at + 14, lt);
      if (v > max13) max13 = v;
    }
    at += len;
  }
  put16(h + 126, groupWide > maxWideB ? groupWide : maxWideB, lt);
  put16(h + 124, groupSized > maxSizedAB ? groupSized : maxSizedAB, lt);
  put16(h + 100, max13 > maxB ? max13 : maxB, lt);
  put16(h + 106, sumWideB, lt);
}

int Driver::run(HeaderBlock* pass1Header) {
  s.effective = effectiveValue(s, pairMasks(c));
  rawLittle = s.write() && s.order == 0;
  scratch = static_cast<BYTE*>(fralloc(kScratch, &scratchHandle));
  if (!scratch) return fail(kNoMemory);
  std::unique_ptr<BYTE, void (*)(BYTE*)> guard(scratch, [](BYTE* p) { frfree(p, nullptr); });
  Out out{scratch, kScratch, 0};

  // The header: converted in pass 1 and on the write road, kept in pass 2.
  if (s.passIn == 2) {
    conv(0).length = pass1Header->length;
    if (fcrnewblk(c, diag) != 0) return kNoMemory;
    if (fcrplace(c, true, 0) != 0) return fail(kNoMemory);
    std::memcpy(conv(0).data, pass1Header->data, pass1Header->length);
    std::memset(conv(0).data + addressTableOffset(conv(0).length), 0, kAddressTable);
    frfree(pass1Header->data, pass1Header->handle);
    pass1Header->data = nullptr;
  } else {
    const int r = convertHeader(out);
    if (r < 0) return fail(r);
    conv(0).length = WORD(out.len);
    if (fcrnewblk(c, diag) != 0) return kNoMemory;
    if (fcrplace(c, true, 0) != 0) return fail(kNoMemory);
    std::memcpy(conv(0).data, scratch, out.len);
    std::memset(conv(0).data + addressTableOffset(conv(0).length), 0, kAddressTable);
    std::memset(scratch, 0, out.len);
  }
  S = H()[FORMDEF_H_LAYOUT] & 0x40 ? 1 : 0;
  fcrgetpos(c, present, little());
  running = conv(0).length;
  if (s.passIn == 1) return 0;

  const int kind = headerKind();
  if (kind == 16 || kind == 17) {
    for (int t = 1; t <= 70; ++t) {
      if (!present[t]) continue;
      int u = t + 1;
      while (u <= 71 && !present[u]) ++u;
      if (u == 15 || u == 19 || u == 21 || u == 25 || u == 26) align[t] = 1;
    }
  }
  const TableRow* r = rows(c);
  int flags = 0;
  for (int t = 1; t < kTables; ++t) {
    large = H()[FORMDEF_H_LAYOUT] & 0x01 ? 2 : 0;
    if (!present[t]) continue;
    positions[t] = running;
    const TableRow& row = r[t];
    out.len = 0;
    const bool fill = t == S + 63 || t == 71;
    DWORD rawLength = fill ? 0 : raw(t).length;
    const BYTE* src = raw(t).data;
    if (!src) rawLength = 0;
    if (!fill) {
      if (t == 7 || t == 9 || t == S + 65 || t == S + 67) {
        rawLength = rawLength >= 2 ? rawLength - 2 : 0;
      } else if (t != 2 && t != 33) {
        DWORD n = rawLength;
        while (n > 0 && src[n - 1] == 0xFF) --n;
        if (rawLength - n == 1) n = rawLength;
        rawLength = n;
      }
    }
    s.curMask = WORD(row.mask & s.effective);
    bool convert = (s.curMask || t == 6 || t == 12) && !(t == 25 && s.keep25 == 1) && !(t == 26 && s.keep26 == 1);
    if (fill) convert = false;
    if (convert) {
      s.curTable = BYTE(t);
      s.startMod4 = BYTE(running % 4);
      const int result = convertTable(t, row, src, rawLength, out);
      if (result < 0) return fail(result);
      flags |= result;
    } else if (!fill) {
      DWORD n = rawLength;
      if ((t == 23 || t == 24)) n += 2;
      if (t == 10 && (rawLength & 1)) n += 1;
      if (n > raw(t).length || !src) n = src ? raw(t).length : 0;
      if (!out.room(n)) return fail(kBadRequest);
      if (n) std::memcpy(scratch, src, n);
      out.len = n;
    }
    running += out.len;
    int endClass = fill ? 3 : row.endClass;
    if (convert && (kind == 16 || kind == 17) && (t == 15 || t == 19 || t == 21 || t == 30 || t == 31)) endClass = 1;
    const DWORD before = out.len;
    const int e = endBytes(out, running, endClass);
    if (e < 0) return fail(e);
    running += out.len - before;
    DWORD alignBytes = 0;
    if (align[t] && running % 4) {
      alignBytes = 4 - running % 4;
      if (!out.room(alignBytes)) return fail(kBadRequest);
      std::memset(scratch + out.len, 0xFF, alignBytes);
      out.len += alignBytes;
      running += alignBytes;
    }
    align[t] = BYTE(alignBytes);
    if (!(t >= S + 64 && t <= S + 66)) {
      const DWORD limit = (large ? 65536u : 32768u) + (t == 12 ? 19980u : 0u);
      bool over = out.len > limit;
      if (t == 11 && !large) {
        DWORD sum = conv(0).length;
        for (int k = 1; k <= 10; ++k) sum += conv(k).length + align[k];
        over = over || sum + out.len > 32768;
      }
      if (over) return fail(s.write() ? kWriteTooLarge : kTooLarge);
    }
    const int p = placeOutput(t, scratch, out.len - alignBytes);
    if (p < 0) return p;
    if (alignBytes) {
      // The fill bytes follow the table in its block as they will in the file.
      FormDefBlock& b = c->blocks[conv(t).block];
      if (b.free < alignBytes) return fail(kNoMemory);
      std::memset(conv(t).data + out.len - alignBytes, 0xFF, alignBytes);
      b.free -= alignBytes;
    }
    std::memset(scratch, 0, out.len);
  }

  if (positions[9]) headerStatistics();
  fcrputpos(c, positions, little());
  fcrputlen(c, little());
  for (int t = 1; t < kTables; ++t) conv(t).length = WORD(conv(t).length + align[t]);
  BYTE* h = H();
  put32(h + FORMDEF_H_SIZE, running, little());
  const CodePair cp = codePair(s);
  if (s.write()) h[FORMDEF_H_CODE] = BYTE(cp.file | (s.fileNum == 3 ? 0x80 : 0));
  else h[FORMDEF_H_CODE] = BYTE(cp.target | (s.targetNum == 3 ? 0x80 : 0));
  put16(h + 230, conv(9).length + conv(10).length + conv(11).length, little());
  return flags;
}

}  // namespace

int convertForm(ConvState& s, FormDefContext* context, HeaderBlock* pass1Header, FormDefDiag* diag) {
  s.valueOrder = s.order == 0 && !s.write() ? 1 : 0;
  Driver d{s, context, diag};
  return d.run(pass1Header);
}

}  // namespace fdr
