// The string converters (the string tables 34 and 61, the one string of
// table 31) and the described data of tables 25 and 26.
#include <vector>

#include "reader.h"
#include "text_route.h"

namespace fdr {
namespace {

bool ucs2(int target) { return target == 5 || target == 6; }

// Converts a text of the given kind (copies it when the table's mask leaves
// the kind out).
int textInto(TableIo& io, WORD kind, const BYTE* src, DWORD length, Out& out) {
  const WORD k = WORD(kind & io.s.curMask);
  if (k) return convertText(k, src, int(length), out, io.s, io.diag);
  if (!out.room(length)) return kBadRequest;
  std::memcpy(out.base + out.len, src, length);
  out.len += length;
  return 0;
}

}  // namespace

DWORD safeCut(BYTE* p, DWORD width, int target) {
  if (width == 0) return 0;
  if (target <= 2) {
    bool inRun = false;
    DWORD open = 0;
    for (DWORD i = 0; i < width; ++i) {
      if (p[i] == 0x28) {
        inRun = true;
        open = i;
      } else if (p[i] == 0x29) {
        inRun = false;
      }
    }
    if (!inRun) return 0;
    const DWORD d = width - 1 - open;
    if (d <= 2) {
      for (DWORD k = 0; k <= d; ++k) p[width - 1 - k] = 0x40;
      return d + 1;
    }
    if (d % 2 == 0) {
      p[width - 2] = 0x29;
      p[width - 1] = 0x40;
      return 1;
    }
    p[width - 1] = 0x29;
    return 0;
  }
  if (target == 3 || target == 7) {
    int owed = 0, taken = 0;
    for (DWORD i = 0; i < width; ++i) {
      if (owed) {
        --owed;
        ++taken;
      } else {
        const BYTE b = p[i];
        owed = b == 0x8E ? 1 : b == 0x8F ? 2 : b >= 0xA1 && b <= 0xFE ? 1 : 0;
        taken = 1;
      }
    }
    if (!owed) return 0;
    for (int k = 0; k < taken; ++k) p[width - 1 - DWORD(k)] = 0x20;
    return DWORD(taken);
  }
  if (target == 4) {
    bool lead = false;
    for (DWORD i = 0; i < width; ++i) lead = !lead && ((p[i] >= 0x81 && p[i] <= 0x9F) || (p[i] >= 0xE0 && p[i] <= 0xFC));
    if (!lead) return 0;
    p[width - 1] = 0x20;
    return 1;
  }
  return width % 2;
}

// Tables 34 and 61: a base, n entries whose second value is the offset of a
// NUL-terminated string in the table, then the strings, each converted as
// mixed text with its terminator and packed, the area rounded up to 4 bytes.
int convertStringTable(TableIo& io, const Layout& base, const Layout& entry, In in, Out& out) {
  if (!in.has(0, base.size)) return kBadRequest;
  const DWORD start = out.len;
  const long count = (long(get16(in.base, io.rawLittle)) - long(base.size)) / 4;
  const DWORD n = count > 0 ? DWORD(count) : 0;
  if (!in.has(base.size, n * entry.size)) return kBadRequest;
  int flags = convertRecords(in.base, base.size, out, base, 1, io.s, io.c, io.diag);
  if (flags < 0) return flags;
  int r = convertRecords(in.base + base.size, n * entry.size, out, entry, int(n), io.s, io.c, io.diag);
  if (r < 0) return r;
  flags |= r;
  const DWORD stringsAt = out.len;
  const int terminator = ucs2(outputCode(io.s)) ? 2 : 1;
  for (DWORD i = 0; i < n; ++i) {
    const DWORD field = base.size + entry.size * i + 2;
    const DWORD offset = get16(in.base + field, io.rawLittle);
    if (offset >= in.len) return kBadRequest;
    const BYTE* text = in.base + offset;
    const BYTE* end = static_cast<const BYTE*>(std::memchr(text, 0, in.len - offset));
    if (!end) return kBadRequest;
    put16(out.base + start + field, out.len - start, io.s.valueOrder == 1);
    r = textInto(io, kMixedText, text, DWORD(end - text), out);
    if (r < 0) return r;
    flags |= r;
    if (!out.room(DWORD(terminator))) return kBadRequest;
    for (int k = 0; k < terminator; ++k) out.base[out.len++] = 0;
  }
  while ((out.len - stringsAt) % 4) {
    if (!out.room(1)) return kBadRequest;
    out.base[out.len++] = 0;
  }
  put16(out.base + start + 2, out.len - stringsAt, io.s.valueOrder == 1);
  return flags;
}

// Converts one pool string (16-bit length, text) as mixed text behind its
// 2-byte length, cut to 255 bytes; `cutFlag` when cut. Returns the flags.
int convertPoolString(TableIo& io, In in, DWORD at, Out& out, int cutFlag) {
  if (!in.has(at, 2)) return kBadRequest;
  const DWORD length = get16(in.base + at, io.rawLittle);
  if (!in.has(at + 2, length) || !out.room(2)) return kBadRequest;
  const DWORD lengthAt = out.len;
  out.len += 2;
  int flags = textInto(io, kMixedText, in.base + at + 2, length, out);
  if (flags < 0) return flags;
  DWORD converted = out.len - lengthAt - 2;
  if (converted >= 256) {
    converted = 255 - safeCut(out.base + lengthAt + 2, 255, outputCode(io.s));
    flags |= cutFlag;
    out.len = lengthAt + 2 + converted;
  }
  put16(out.base + lengthAt, converted, io.s.valueOrder == 1);
  return flags;
}

// Table 31: its head and one string, closed with 0x00 (and a second when the
// string and that byte make an odd length); the head's value at 0 is the
// table's length.
int convertOneString(TableIo& io, const Layout& head, In in, Out& out) {
  if (!in.has(0, head.size)) return kBadRequest;
  const DWORD start = out.len;
  int flags = convertRecords(in.base, head.size, out, head, 1, io.s, io.c, io.diag);
  if (flags < 0) return flags;
  const DWORD stringAt = out.len;
  const int r = convertPoolString(io, in, head.size, out, 0x80);
  if (r < 0) return r;
  flags |= r;
  const DWORD length = out.len - stringAt - 2;
  const int zeros = (length + 1) % 2 ? 2 : 1;
  if (!out.room(DWORD(zeros))) return kBadRequest;
  for (int k = 0; k < zeros; ++k) out.base[out.len++] = 0;
  put16(out.base + start, out.len - start, io.s.valueOrder == 1);
  return flags;
}

// Tables 25 and 26: two 32-bit values a and b, then one record of the first
// kind and (length - 8 - a) / b records of the second, their fields laid
// out by the description table (69 or 70).
int convertDescribedData(TableIo& io, In in, const FormDefDirEntry& description, Out& out) {
  if (!in.has(0, 8) || !out.room(8)) return kBadRequest;
  const bool swap = io.s.order == 0;
  for (int k = 0; k < 2; ++k) {
    const DWORD v = get32(in.base + 4 * k, io.rawLittle);
    put32(out.base + out.len + 4 * k, v, swap ? !io.rawLittle : io.rawLittle);
  }
  out.len += 8;
  const DWORD a = get32(in.base, io.rawLittle), b = get32(in.base + 4, io.rawLittle);
  const In desc{description.data, description.data ? description.length : 0u};
  const bool wide = io.s.edition >= 3;
  const DWORD headSize = wide ? 20 : 18;
  if (!desc.has(0, headSize)) return kBadRequest;
  const unsigned counts[2] = {wide ? get16(desc.base, io.rawLittle) : desc.base[0],
                              wide ? get16(desc.base + 2, io.rawLittle) : desc.base[1]};
  struct Field {
    DWORD size;
    WORD kind;  // 0 copied, kZoned, or a text kind
  };
  std::vector<Field> kinds[2];
  DWORD at = headSize;
  for (int k = 0; k < 2; ++k) {
    if (!counts[k]) continue;
    at += 16;  // the record kind's own entry
    DWORD bits = 0;
    for (unsigned f = 0; f < counts[k]; ++f, at += 16) {
      if (!desc.has(at, 16)) return kBadRequest;
      const DWORD size = get16(desc.base + at + 2, io.rawLittle);
      const BYTE type = desc.base[at + 4];
      if (type == 8) {
        bits += size;
        continue;
      }
      if (bits) kinds[k].push_back({(bits + 7) / 8, 0});
      bits = 0;
      const WORD kind = type == 0 ? kSingleText : type == 1 || type == 2 ? kZoned : type == 5 ? kDoubleText : 0;
      kinds[k].push_back({size, kind});
    }
    if (bits) kinds[k].push_back({(bits + 7) / 8, 0});
  }
  auto record = [&](const std::vector<Field>& fields, DWORD& from) -> int {
    int flags = 0;
    for (const Field& f : fields) {
      if (!in.has(from, f.size)) return kBadRequest;
      const BYTE* p = in.base + from;
      if (f.kind == kZoned && (io.s.curMask & kZoned)) {
        if (!out.room(f.size)) return kBadRequest;
        const int r = convertZoned(p, out.base + out.len, int(f.size), io.s);
        if (r < 0) return r;
        out.len += f.size;
      } else {
        const int r = textInto(io, f.kind == kZoned ? 0 : f.kind, p, f.size, out);
        if (r < 0) return r;
        flags |= r;
      }
      from += f.size;
    }
    return flags;
  };
  int flags = 0;
  DWORD from = 8;
  if (counts[0]) {
    const int r = record(kinds[0], from);
    if (r < 0) return r;
    flags |= r;
  }
  if (counts[1] && b) {
    const DWORD rest = in.len >= 8 + a ? in.len - 8 - a : 0;
    from = 8 + a;
    for (DWORD i = 0, n = rest / b; i < n; ++i) {
      const int r = record(kinds[1], from);
      if (r < 0) return r;
      flags |= r;
    }
  }
  return flags;
}

}  // namespace fdr
