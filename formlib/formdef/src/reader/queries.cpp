// The queries on a loaded form: its constants, groups and members, items in
// form order and in table order, attribute names, and the texts of the
// text table that go with each.
//
// A form comes from outside, so every record is located inside the table
// that holds it (through the table places beside the header): an offset or
// count that leads outside makes the query give 0. Fields read beyond the
// end of a located record's table read as 0.
#include <cstring>

#include "reader.h"

namespace fdr {
namespace {

// A run of bytes inside one converted table; table -1 for none.
struct Rec {
  const BYTE* p = nullptr;
  // Counts the bytes from p to the end of the table, not to the end of the record: sub() keeps
  // everything behind the requested run. Optional fields can therefore be read without a further
  // check, but a read past a short record sees the bytes of the next one, so test the record's own
  // length where that matters.
  DWORD n = 0;
  int table = -1;
  DWORD off = 0;  // offset of p inside its table
  explicit operator bool() const { return p != nullptr; }
  unsigned b(DWORD at) const { return at < n ? p[at] : 0; }
  unsigned w(DWORD at) const { return at < n && n - at >= 2 ? get16(p + at, true) : 0; }
  bool has(DWORD bytes) const { return p && n >= bytes; }
};

bool sameName(const BYTE* a, const BYTE* b, int length) { return std::memcmp(a, b, size_t(length)) == 0; }

class Form {
 public:
  explicit Form(const BYTE* h) : h_(h), head_(place(h, 0)) {}

  // Sticky: fail() sets it and nothing here clears it. Helpers may return an empty Rec or -1 deep
  // inside a search, and frmditm and frmdatmn still turn the call into 0 by testing this flag at
  // the end.
  bool bad = false;

  unsigned hb(DWORD at) const { return head_.b(at); }
  unsigned hw(DWORD at) const { return head_.w(at); }
  DWORD hd(DWORD at) const { return at + 4 <= head_.n ? get32(head_.p + at, true) : 0; }
  bool large() const { return hb(33) & 0x01; }

  Rec table(int t) const { return place(h_, t); }
  // `bytes` at offset `at` of r; a run outside the table marks the form bad.
  Rec sub(const Rec& r, DWORD at, DWORD bytes) {
    // The first test must stand before the subtraction, because r.n - at is unsigned and would
    // wrap to a huge value for an offset beyond the end.
    if (!r.p || at > r.n || r.n - at < bytes) return fail();
    return {r.p + at, r.n - at, r.table, r.off + at};
  }
  // A position in the converted file, counted from the header.
  Rec atFile(DWORD position, DWORD bytes) {
    // The first table whose place covers the position wins, and the result carries that table's
    // number, which memberName uses to tell what kind of record it reached. The run must also fit
    // in that table; it cannot continue into the next one.
    for (int t = 0; t < kTables; ++t) {
      const TablePlace p = tablePlace(h_, t);
      if (p.data && position >= p.position && position - p.position < p.length)
        return sub(Rec{p.data, p.length, t, 0}, position - p.position, bytes);
    }
    return fail();
  }
  Rec fail() {
    bad = true;
    return {};
  }

  // Index entries of tables 6, 7 and 8: a 6-character name and an offset.
  Rec indexEntry(int t, unsigned i) { return sub(table(t), 8 * i, 8); }
  // The header gives the length of the index in bytes, so it is divided by the 8-byte entry: 40
  // means 5 groups.
  unsigned groupCount() const { return hw(224) / 8; }
  unsigned nameCount() const { return hw(226) / 8; }
  unsigned itemCount() const { return hw(72) + hw(74) + hw(76) + hw(78) + hw(80); }

  // The top bit of the reference is masked off. A large form counts 2-byte units inside table 9,
  // so 0x8010 leads to byte 32 of that table; otherwise the same value is position 16 counted from
  // the header, and atFile finds the table.
  Rec fieldRecord(const Rec& entry) {
    const unsigned v = entry.w(6) & 0x7FFF;
    return large() ? sub(table(9), 2 * v, 16) : atFile(v, 16);
  }
  // Unlike the other references, this one is a plain byte offset in a large form and is not
  // doubled. Only 4 bytes are required; later attribute fields read as 0 when the table ends
  // first.
  Rec attribute(const Rec& field) {
    const unsigned v = field.w(0);
    return large() ? sub(table(10), v, 4) : atFile(v, 4);
  }
  Rec extension(const Rec& field) {
    const unsigned v = field.w(2);
    // With the top bit set the reference belongs to table 14 and is read by font(), so an empty
    // result here is a normal answer and does not mark the form bad.
    if (v & 0x8000) return {};
    return large() ? sub(table(11), 2 * v, 2) : atFile(v, 2);
  }
  Rec font(const Rec& field) {
    const unsigned v = field.w(2) & 0x7FFF;
    return sub(table(14), large() ? 2 * v : v, 3);
  }
  Rec table8Record(const Rec& entry) {
    const unsigned v = entry.w(6) & 0x7FFF;
    return sub(table(13), large() ? 2 * v : v, 1);
  }
  Rec groupRecord(const Rec& entry) {
    const unsigned v = entry.w(6) & 0x7FFF;
    return sub(table(12), large() ? 2 * v : v, 28);
  }

 private:
  static Rec place(const BYTE* h, int t) {
    const TablePlace p = tablePlace(h, t);
    return p.data ? Rec{p.data, p.length, t, 0} : Rec{};
  }
  const BYTE* h_ = nullptr;
  Rec head_;
};

// ---- the text table ------------------------------------------------------------

// Copies the text of `key` in `section` (0 form, 1 items, 2 groups,
// 3 attributes, 4 second form text) into text; text[0] = 0 when none.
void formText(Form& f, int section, const BYTE* key, char* text) {
  text[0] = 0;
  static const int kBase[5] = {0, 8, 12, 4, 20};
  static const int kKeyLength[5] = {0, 6, 6, 4, 0};
  if (section < 0 || section > 4) return;
  const Rec t = f.table(66);
  if (!t) return;
  // Each section has an offset and a count at its place in the table's head. The count only tells
  // whether the section is empty; the walk below ends at a match, at four 0xFF bytes or at the end
  // of the table.
  const unsigned offset = t.w(DWORD(kBase[section])), count = t.w(DWORD(kBase[section]) + 2);
  if (count == 0) return;
  const bool variable = f.hb(158) == 0xC0;
  for (DWORD at = offset; at < t.n && t.n - at >= 4;) {
    const BYTE* e = t.p + at;
    if (e[0] == 0xFF && e[1] == 0xFF && e[2] == 0xFF && e[3] == 0xFF) return;
    // A variable entry is a 10-byte head plus the length in its byte 9, so a length of 5 makes 15
    // bytes. Fewer than 10 bytes left give size 0, which ends the walk before byte 9 is read.
    const DWORD size = variable ? (t.n - at >= 10 ? 10u + e[9] : 0u) : 24u;
    if (size == 0 || t.n - at < size) return;
    // Sections without a key take their first entry, which is why frmdcst may pass a null key.
    if (kKeyLength[section] == 0 || sameName(e, key, kKeyLength[section])) {
      if (variable) {
        // Variable texts are delivered as length, the entry's byte 8, the characters and a closing
        // zero. The caller's buffer must hold up to 258 bytes in this case (2 + 255 + 1), against
        // 17 for the fixed form.
        text[0] = char(e[9]);
        text[1] = char(e[8]);
        std::memcpy(text + 2, e + 10, e[9]);
        text[2 + e[9]] = 0;
      } else {
        std::memcpy(text, e + 8, 16);
        text[16] = 0;
      }
      return;
    }
    at += size;
  }
}

// ---- items -------------------------------------------------------------------------

constexpr int kItemCleared = 68;
// Places of the reading state inside the caller's item block. It has to survive from call to call,
// so frmditm clears only the bytes below 68 and frreadinit clears those from 68 on to start again.
// The cursors and the pending key take 2 bytes, the pending entry and record 4, and the three
// marks 1.
enum ItemState {
  kNext7 = 68, kNext8 = 70, kNextList = 72, kBand = 75, kPending = 76, kExhausted = 77,
  kPendingKey = 78, kPendingEntry = 80, kPendingRecord = 84
};

void put16at(BYTE* block, int at, unsigned v) { put16(block + at, v, true); }
unsigned get16at(const BYTE* block, int at) { return get16(block + at, true); }

struct Grid {
  int column, line, width, height;
};

// Pitch of column k, or -1 for a pitch byte this conversion does not know.
int columnPitch(Form& f, const Rec& t32, int k) {
  // Without table 32 one header byte sets a common pitch for all columns. With the table, a column
  // beyond its end reads as 0 and so gets pitch 40.
  if (!t32) return f.hb(63) == 1 ? 30 : 40;
  const unsigned b = t32.b(DWORD(k)) & 0x0F;
  return b == 0 ? 40 : b == 1 ? 30 : b == 2 ? 20 : -1;
}

// The first column whose right boundary is not below x (n when none), and
// the last column examined.
int columnOf(Form& f, const Rec& t32, int n, int x, int* last, bool* badPitch) {
  // Starts at -1 so that a boundary is the last position inside its column: with pitches of 40 the
  // boundaries are 39, 79 and so on, x = 39 gives column 0 and x = 40 gives column 1.
  int boundary = -1;
  for (int k = 0; k < n; ++k) {
    const int pitch = columnPitch(f, t32, k);
    *last = k;
    if (pitch < 0) {
      *badPitch = true;
      return k;
    }
    boundary += pitch;
    if (boundary >= x) return k;
  }
  return n;
}

// Positions in units become columns and lines; records of a kind with bits
// 1 to 3 all set also get their width and height in columns and lines.
// Returns -1 when table 32 holds a pitch it does not know.
int gridConvert(Form& f, Grid& g, bool sized, unsigned recordWidth, unsigned recordHeight) {
  int n = int(SHORT(f.hw(20)));
  // The column count is divided only when the divisor is not 0. The limits that follow keep the
  // scan between 0 and 511 columns, also for a count that is negative as a signed 16-bit value.
  if ((f.hb(33) & 0x04) && f.hw(256)) n /= int(f.hw(256));
  if (n > 511) n = 511;
  if (n < 0) n = 0;
  // Must be computed before g.column is divided below, since it needs the position in units.
  // Column 240 with width 480 gives 720 / 6 - 1 = 119, while the start becomes 40; with pitches of
  // 40 these are columns 2 and 1, so the width is 2.
  const int endColumn = sized ? int(g.column + recordWidth) / 6 - 1 : 0;
  const int height = sized ? int(recordHeight) / 6 : 0;
  g.column /= 6;
  g.line /= 6;
  const Rec t32 = f.table(32);
  int last = -1;
  bool badPitch = false;
  const int column = columnOf(f, t32, n, g.column, &last, &badPitch);
  if (badPitch) return -1;
  if (sized) {
    const int end = columnOf(f, t32, n, endColumn, &last, &badPitch);
    if (badPitch) return -1;
    g.width = end + 1 - column;
  }
  g.column = column;
  // last comes from the latest columnOf call: for a sized record the end column chooses the line
  // pitch, otherwise the start column does. It is still -1 when there are no columns, and the
  // pitch is then 24.
  const int pitch = t32 && last >= 0 && (t32.b(DWORD(last)) & 0x80) ? 20 : 24;
  g.line /= pitch;
  // Rounds up to whole lines: a height of 300 units is 50 after the division by 6, and (50 + 23) /
  // 24 gives 3 lines.
  if (sized) g.height = (height + pitch - 1) / pitch;
  return 0;
}

// The position value of a record at 4, as a column when the form asks for
// the grid conversion.
int positionValue(Form& f, const Rec& record, bool sized, bool scan) {
  Grid g{int(record.w(4)), int(record.w(6)), 0, 0};
  // While items are being scanned, the conversion also needs bit 0x80 of header byte 28. The same
  // record can thus give a raw value in the scan and a column in the final check of
  // itemsInFormOrder.
  const bool grid = (f.hb(56) & 0x20) && (!scan || (f.hb(28) & 0x80));
  if (grid) gridConvert(f, g, sized, record.w(8), record.w(10));
  return g.column;
}

// The bands are half open, so a value equal to repeat belongs to the repeat rows and a value equal
// to end to none. When applies is false, all three tests answer false and no item is held back.
struct RowRule {
  bool applies;
  int head, repeat, end;  // head rows from head to repeat, repeat rows to end
  bool inRepeat(int v) const { return applies && v >= repeat && v < end; }
  bool inHead(int v) const { return applies && v >= head && v < repeat; }
  bool inBand(int v) const { return applies && v >= head && v < end; }
};

RowRule rowRule(Form& f) {
  const int per = int(f.hb(41));
  // The division is skipped for a zero divisor. With bytes 39, 40 and 41 holding 5, 6 and 3, the
  // head covers 5 and 6 and the repeat rows start at 7.
  const int repeat = int(f.hb(39)) + (per ? int(f.hb(40)) / per : 0);
  return {(f.hb(36) & 0xF0) == 0x40, int(f.hb(39)), repeat, int(f.hb(42))};
}

// The size code of a subkind-7 extension at level 3.
unsigned sizeCode(const Rec& ext) {
  const unsigned value = ext.w(2), b5 = ext.b(5);
  unsigned high = value >> 8;
  // A nonzero byte 5 replaces the high byte: value 0x3005 with byte 5 equal to 0x10 gives 0x1005.
  // Only a zero byte 5 leads to the lookup, which can go on after a hit because no result occurs
  // among the values searched for.
  if (b5 == 0x10) high = 0x10;
  else if (b5) high = 0x20;
  else {
    static const BYTE kFrom[] = {0x30, 0x40, 0x60, 0x80, 0x90, 0xA0, 0xC0};
    static const BYTE kTo[] = {0x09, 0x0C, 0x12, 0x18, 0x1B, 0x1E, 0x24};
    for (int i = 0; i < 7; ++i)
      if (high == kFrom[i]) high = kTo[i];
  }
  return (high << 8) | (value & 0xFF);
}

// Lines of a kind-0x2_ item in units become lines.
void lineConvert(Form& f, const Rec& attr, BYTE* item) {
  int pitch = 24;
  const unsigned perLine = attr.w(20);
  if ((attr.w(12) & 0x1000) && perLine) {
    // With 10 in the attribute, 240 / 10 gives the pitch 24; a number above the dividend gives 0,
    // which would divide by zero below and is replaced by 24.
    pitch = int((f.hb(71) & 1 ? 2400u : 240u) / perLine);
    if (pitch == 0) pitch = 24;
  } else {
    const Rec t32 = f.table(32);
    // Indexes table 32 by the column already stored at 8, so putGridPosition must have run on the
    // item first.
    if (t32 && (t32.b(get16at(item, 8)) & 0x80)) pitch = 20;
  }
  // Kinds whose low digit is 14 or 15 keep their value in units. This reads the kind from the item
  // block, so it must be stored there before attributeValues is called.
  if ((item[16] & 0x0E) == 0x0E) return;
  const int units = int(get16at(item, 12)) / 6;
  put16at(item, 12, unsigned((units + pitch - 1) / pitch));
}

void putGridPosition(Form& f, BYTE* item, const Rec& record, bool sized) {
  // Starts from the height and width already in the block, so they stay as they are if the
  // conversion does not set them. They are written back only for a sized record in a form that
  // asks for the grid.
  Grid g{int(record.w(4)), int(record.w(6)), item[18], item[17]};
  if (f.hb(56) & 0x20) {
    gridConvert(f, g, sized, record.w(8), record.w(10));
    if (sized) {
      item[17] = BYTE(g.height);
      item[18] = BYTE(g.width);
    }
  }
  put16at(item, 8, unsigned(g.column));
  put16at(item, 10, unsigned(g.line));
}

void attributeValues(Form& f, const Rec& attr, BYTE* item, bool withMark) {
  const unsigned kind = attr.b(2) & 0xF0, b7 = attr.b(7);
  // Bit 0x80 becomes 2 in the low byte and the low digit moves to the high byte: 0x83 gives
  // 0x0302.
  const unsigned marks = (b7 & 0x80 ? 2u : 0u) | ((b7 & 0x0F) << 8);
  put16at(item, 24, attr.w(4));
  item[26] = BYTE(attr.b(6));
  put16at(item, 28, attr.w(8));
  item[30] = BYTE(attr.b(10));
  item[31] = BYTE(attr.b(11));
  if (kind == 0x10 || kind == 0x30) {
    const unsigned v14 = attr.w(14);
    put16at(item, 36, v14);
    put16at(item, 38, marks | (v14 & 0x3300 ? 1u : 0u));
    item[27] = BYTE(attr.b(12));
  } else if (kind == 0x20 || withMark) {
    put16at(item, 38, marks);
    if (f.hb(56) & 0x20) lineConvert(f, attr, item);
    // The masked bits are dropped from the delivered value only; lineConvert tests 0x1000 on the
    // attribute itself and so still sees it.
    put16at(item, 32, attr.w(12) & ~0x1888u);
    item[34] = BYTE(attr.b(16));
    item[35] = BYTE(attr.b(17));
  }
}

// An item of table 7 (index entry, field record, attribute) into the item block.
void describeField(Form& f, int level, const Rec& entry, const Rec& field, const Rec& attr, BYTE* item,
                   char* text) {
  const unsigned kind = attr.b(2), high = kind & 0xF0, sub = kind & 0x0F, a3 = attr.b(3);
  item[16] = BYTE(kind);
  std::memcpy(item, entry.p, 6);
  putGridPosition(f, item, field, false);
  put16at(item, 12, field.w(8));
  put16at(item, 14, field.w(10));
  if (high == 0x40) {
    // This kind has its own mapping at every level, and several source bits share a target bit. A
    // flag byte of 0xC4 gives 0x15 here, but 0x11 at level 1 and 0x51 at higher levels for the
    // other kinds.
    item[19] = BYTE((a3 & 0x80 ? 1 : 0) | (a3 & 0x40 ? 0x10 : 0) | (a3 & 0x08 ? 8 : 0) | (a3 & 0x10 ? 0x10 : 0) |
                    (a3 & 0x01 ? 1 : 0) | (a3 & 0x04 ? 4 : 0));
    attributeValues(f, attr, item, true);
    formText(f, 1, entry.p, text);
    return;
  }
  put16at(item, 20, field.w(12));
  if ((high == 0x10 || high == 0x20) && sub >= 2 && sub <= 4 && (field.w(2) & 0x8000)) {
    const Rec fr = f.font(field);
    if (fr && (fr.b(2) & 0x20)) {
      item[17] = BYTE(fr.b(13));
      item[18] = BYTE(fr.b(12));
    }
  }
  unsigned flags = (a3 & 0x80 ? 1 : 0) | (a3 & 0x40 ? 0x10 : 0) | (a3 & 0x08 ? 8 : 0);
  if (level > 1) flags |= (a3 & 0x10 ? 0x80 : 0) | (a3 & 0x01 ? 2 : 0) | (a3 & 0x04 ? 0x40 : 0);
  item[19] = BYTE(flags);
  if (high == 0x10 || high == 0x20 || high == 0x30) attributeValues(f, attr, item, false);
  if (sub == 6 || sub == 7 || sub == 14) {
    const Rec ext = f.extension(field);
    if (ext && sub == 6) {
      item[40] = BYTE(ext.b(1));
      put16at(item, 42, ext.w(2));
    } else if (ext && sub == 7) {
      item[44] = BYTE(ext.b(1));
      item[45] = BYTE(ext.b(4));
      put16at(item, 46, level < 3 ? ext.w(2) : sizeCode(ext));
    } else if (ext) {
      item[44] = BYTE(ext.b(1) | 0xB0);
      item[45] = BYTE(ext.b(6) & 7);
      // Kind 14 is reported as 0x27. The change has to come after attributeValues, because
      // lineConvert recognises the kind by its original low digit.
      item[16] = 0x27;
    }
  }
  formText(f, 1, entry.p, text);
}

// A record of table 13 through its table-8 index entry into the item block.
void describeTable8(Form& f, const Rec& entry, const Rec& record, BYTE* item, char* text) {
  std::memcpy(item, entry.p, 6);
  item[16] = 0x2E;
  item[48] = BYTE(record.b(2));
  item[49] = BYTE(record.b(3));
  // Height and width are stored before the grid conversion, which replaces them when it applies;
  // in the other order these raw bytes would overwrite the converted size.
  item[17] = BYTE(record.b(10));
  item[18] = BYTE(record.b(8));
  putGridPosition(f, item, record, true);
  // Byte 0 tells whether the record goes beyond its first 12 bytes. Without the test, a short
  // record would yield bytes of the record behind it.
  if (record.b(0) > 12) {
    item[50] = BYTE(record.b(16));
    put16at(item, 14, record.w(14));
    put16at(item, 20, record.w(12));
  }
  formText(f, 1, entry.p, text);
}

// 3 for a repeated name among the items that the form marks for the check,
// 2 for a first one, 1 when the form asks for no check.
int duplicateCheck(Form& f, unsigned index, const Rec& entry, const Rec& attr) {
  if (!((f.hb(36) & 0xA0) && (f.hb(28) & 0x01) && (attr.b(3) & 0x04))) return 1;
  // Compares with every earlier index entry, whether or not that item is marked for the check
  // itself. The cost grows with the index for each item, so a full pass is quadratic in the number
  // of items.
  for (unsigned j = 0; j < index; ++j) {
    const Rec earlier = f.indexEntry(7, j);
    if (!earlier) return 1;
    if (sameName(earlier.p, entry.p, 6)) return 3;
  }
  return 2;
}

struct Field {
  Rec entry, record, attr;
};

// Each step runs only if the one before it succeeded, so a non-empty attr proves that entry and
// record are present too. The callers therefore test attr alone.
Field fieldItem(Form& f, unsigned i) {
  Field x;
  x.entry = f.indexEntry(7, i);
  if (x.entry) x.record = f.fieldRecord(x.entry);
  if (x.record) x.attr = f.attribute(x.record);
  return x;
}

unsigned table8Count(Form& f, bool tableOrder) {
  unsigned n = f.hw(90);
  // Only table order falls back to the sum of the three counts. In form order a zero at 90 means
  // that no table-8 record is delivered.
  if (tableOrder && n == 0) n = f.hw(84) + f.hw(86) + f.hw(88);
  return n;
}

// Looks a name up among the index entries of table t.
int findName(Form& f, int t, unsigned count, const BYTE* name) {
  for (unsigned i = 0; i < count; ++i) {
    const Rec e = f.indexEntry(t, i);
    if (!e) return -1;
    if (sameName(e.p, name, 6)) return int(i);
  }
  return -1;
}

int itemFromList(Form& f, int level, BYTE* item, char* text) {
  const unsigned length = f.hw(248);
  // The list is 2 bytes followed by entries of 24, so a length of 50 holds 2 entries; lengths
  // below 2 count as empty instead of wrapping.
  const unsigned count = length >= 2 ? (length - 2) / 24 : 0;
  const unsigned e = get16at(item, kNextList);
  if (e >= count) return -1;
  const Rec entry = f.sub(f.table(68), 24 * e, 24);
  if (!entry) return 0;
  item[56] = BYTE(entry.b(1));
  put16at(item, 58, entry.w(2));
  item[60] = BYTE(entry.b(4));
  item[61] = BYTE(entry.b(5));
  put16at(item, 62, entry.w(6));
  // The header can override the entry's value at 62 when the entry has flag 0x01. The order
  // matters: header bit 0x04 is applied last and sets 0 whatever the line above has chosen.
  if ((item[61] & 0x01) && (f.hb(36) & 0x01)) put16at(item, 62, f.hb(36) & 0x02 ? f.hw(44) : f.hb(44));
  if ((item[61] & 0x01) && (f.hb(36) & 0x04)) put16at(item, 62, 0);
  const BYTE* name = entry.p + 16;
  std::memcpy(item, name, 6);
  text[0] = 0;
  if (item[61] & 0x40) {
    // A flagged entry is looked up by name in table 7 first and in table 8 only if that fails. If
    // neither has it, the item carries just its name and list values, with an empty text, and
    // still counts as delivered.
    const int i = findName(f, 7, f.nameCount(), name);
    if (i >= 0) {
      const Field x = fieldItem(f, unsigned(i));
      if (!x.attr) return 0;
      describeField(f, level, x.entry, x.record, x.attr, item, text);
    } else {
      const int j = findName(f, 8, table8Count(f, false), name);
      const Rec entry8 = j >= 0 ? f.indexEntry(8, unsigned(j)) : Rec{};
      const Rec record = entry8 ? f.table8Record(entry8) : Rec{};
      if (record) describeTable8(f, entry8, record, item, text);
    }
  } else {
    formText(f, 1, name, text);
  }
  put16at(item, kNextList, e + 1);
  return 1;
}

// Scans table 8 for the next deliverable record outside the repeat rows.
void findPending(Form& f, const RowRule& rule, BYTE* item) {
  const unsigned count = table8Count(f, false);
  // A missing table 8 ends the loop and counts as exhausted, so a form with a count but no such
  // table is not marked bad. The record found is kept in the block until itemsInFormOrder delivers
  // it, which may take several calls.
  for (unsigned j = get16at(item, kNext8); j < count && f.table(8); ++j) {
    const Rec entry = f.indexEntry(8, j);
    const Rec record = entry ? f.table8Record(entry) : Rec{};
    if (!record) return;
    if (!(record.b(3) & 0x01) || rule.inRepeat(positionValue(f, record, true, true))) continue;
    item[kPending] = 1;
    put16at(item, kPendingKey, record.w(12));
    put32(item + kPendingEntry, j, true);
    put32(item + kPendingRecord, record.off, true);
    put16at(item, kNext8, j);
    return;
  }
  item[kExhausted] = 1;
}

int itemsInFormOrder(Form& f, int level, BYTE* item, char* text) {
  if (f.hw(248)) return itemFromList(f, level, item, text);
  const RowRule rule = rowRule(f);
  const unsigned items = f.itemCount();
  if (get16at(item, kNext7) >= items && item[kExhausted]) return -1;
  if (!item[kPending] && !item[kExhausted]) findPending(f, rule, item);
  if (f.bad) return 0;
  Field taken;
  unsigned i = get16at(item, kNext7);
  // Passes over kind 0x4_ items, items in the repeat rows and repeated names. The index reached is
  // saved before anything is delivered, so the next call does not test the skipped items again.
  for (; i < items; ++i) {
    const Field x = fieldItem(f, i);
    if (!x.attr) return 0;
    if ((x.attr.b(2) & 0xF0) == 0x40 || rule.inRepeat(positionValue(f, x.record, false, true))) continue;
    if (duplicateCheck(f, i, x.entry, x.attr) == 3) continue;
    taken = x;
    break;
  }
  put16at(item, kNext7, i);
  const bool pending = item[kPending] != 0;
  // Merges the two tables by the 16-bit key at 12 of each record. The comparison is strict, so
  // with equal keys the table-7 item comes first and the table-8 record stays pending.
  const bool takeTable8 = pending && (!taken.attr || get16at(item, kPendingKey) < taken.record.w(12));
  if (!taken.attr && !takeTable8) return -1;
  Rec entry8, record8;
  if (takeTable8) {
    entry8 = f.indexEntry(8, get32(item + kPendingEntry, true));
    record8 = entry8 ? f.table8Record(entry8) : Rec{};
    if (!record8) return 0;
  }
  const Rec& record = takeTable8 ? record8 : taken.record;
  const int v = positionValue(f, record, takeTable8, false);
  // The first item inside the band is preceded by one entry for the band itself. Neither cursor
  // moves past the item here and kBand is set, so the next call reaches the same item and delivers
  // it.
  if (rule.inBand(v) && !item[kBand]) {
    item[56] = 1;
    put16at(item, 58, 0);
    item[60] = 0x10;
    item[61] = 1;
    put16at(item, 62, !(f.hb(36) & 0x01) ? f.hb(41) : !(f.hb(36) & 0x02) ? f.hb(44) : f.hw(44));
    text[0] = 0;
    item[kBand] = 1;
    return 1;
  }
  item[56] = rule.inHead(v) ? 2 : 1;
  if (takeTable8) {
    put16at(item, kNext8, get32(item + kPendingEntry, true) + 1);
    item[kPending] = 0;
    put16at(item, 58, record8.w(14));
    describeTable8(f, entry8, record8, item, text);
    return 1;
  }
  put16at(item, kNext7, i + 1);
  put16at(item, 58, taken.record.w(10));
  const unsigned sub = taken.attr.b(2) & 0x0F;
  item[60] = sub == 3 ? 2 : sub == 1 || sub == 8 ? 1 : 0;
  describeField(f, level, taken.entry, taken.record, taken.attr, item, text);
  return 1;
}

int itemsInTableOrder(Form& f, int level, BYTE* item, char* text) {
  const unsigned items = f.itemCount();
  while (get16at(item, kNext7) < items) {
    const unsigned i = get16at(item, kNext7);
    // The cursor moves before the item is read, so after a result of 0 the next call goes on with
    // the following item.
    put16at(item, kNext7, i + 1);
    const Field x = fieldItem(f, i);
    if (!x.attr) return 0;
    if (level == 1 && (x.attr.b(2) & 0xF0) == 0x40) continue;
    describeField(f, level, x.entry, x.record, x.attr, item, text);
    // The result doubles as the duplicate mark: repeated names are delivered with 3 here, whereas
    // form order leaves them out.
    return (x.attr.b(2) & 0xF0) == 0x40 ? 1 : duplicateCheck(f, i, x.entry, x.attr);
  }
  const unsigned count = table8Count(f, true);
  while (get16at(item, kNext8) < count) {
    const unsigned j = get16at(item, kNext8);
    put16at(item, kNext8, j + 1);
    const Rec entry = f.indexEntry(8, j);
    const Rec record = entry ? f.table8Record(entry) : Rec{};
    if (!record) return 0;
    if (!(record.b(3) & 0x03)) continue;
    describeTable8(f, entry, record, item, text);
    return 1;
  }
  return -1;
}

// ---- groups ------------------------------------------------------------------------

int memberCount(const Rec& group) {
  // A length of 34 means one member and each further 4 bytes add one, so 42 gives 3. The signed
  // arithmetic lets shorter lengths go negative, and these become 0.
  const int n = (int(group.w(0)) - 34) / 4 + 1;
  return n < 0 ? 0 : n;
}

// The name of member m of a group: the index entry it refers to, or the
// index entry of the field or table-8 record it refers to.
const BYTE* memberName(Form& f, const Rec& group, int m) {
  const Rec member = f.sub(group, 28 + 4u * unsigned(m), 4);
  if (!member) return nullptr;
  const unsigned offset = member.w(0), flags = member.w(2);
  if (f.large()) {
    const Rec e = f.sub(f.table(flags & 0x8000 ? 8 : 7), offset, 8);
    return e ? e.p : nullptr;
  }
  const Rec r = f.atFile(offset, 6);
  if (!r) return nullptr;
  // In a form that is not large, the table reached decides: an index entry starts with the name
  // itself, while a field or table-8 record has no name and is traced back by finding the first
  // index entry that leads to the same address. A position in another table marks the form bad.
  if (r.table == 7 || r.table == 8) return r.p;
  if (r.table == 9) {
    for (unsigned i = 0, n = f.nameCount(); i < n; ++i) {
      const Rec e = f.indexEntry(7, i);
      const Rec field = e ? f.fieldRecord(e) : Rec{};
      if (!field) return nullptr;
      if (field.p == r.p) return e.p;
    }
  } else if (r.table == 13) {
    for (unsigned j = 0, n = table8Count(f, true); j < n; ++j) {
      const Rec e = f.indexEntry(8, j);
      const Rec record = e ? f.table8Record(e) : Rec{};
      if (!record) return nullptr;
      if (record.p == r.p) return e.p;
    }
  }
  f.fail();
  return nullptr;
}

// ---- attribute names ---------------------------------------------------------------

bool isSpecialCode(unsigned code) { return code == 125 || code == 126 || code == 230 || code == 109; }

// count1 is a number of records, but used21 and length17 are lengths in bytes. The before argument
// of the three searches follows suit: an index for table 1, a byte offset for the others, and only
// records ahead of it are compared.
struct AttrTables {
  Rec t1, t21, t17;
  unsigned count1, used21, length17;
};

bool inTable1(const AttrTables& a, const BYTE* name, unsigned before) {
  for (unsigned i = 0; i < before && i < a.count1 && 6 * i + 6 <= a.t1.n; ++i)
    if (sameName(a.t1.p + 6 * i + 2, name, 4)) return true;
  return false;
}
bool inTable21(const AttrTables& a, const BYTE* name, DWORD before) {
  // The unsigned subtraction relies on used21 not exceeding the table, which measureTable21
  // ensures by rejecting a record that runs past the end.
  for (DWORD at = 0; at < before && at < a.used21 && a.t21.n - at >= 12;) {
    const unsigned length = a.t21.p[at];
    if (length == 0) return false;
    if (sameName(a.t21.p + at + 8, name, 4)) return true;
    at += length;
  }
  return false;
}
bool inTable17(const AttrTables& a, const BYTE* name, DWORD before) {
  for (DWORD at = 0; at < before && at + 6 <= a.length17 && at + 6 <= a.t17.n; at += 6)
    if (sameName(a.t17.p + at + 2, name, 4)) return true;
  return false;
}

// The used part of table 21: its first H[144] + H[145] records.
unsigned measureTable21(Form& f, const Rec& t21) {
  const unsigned records = f.hb(144) + f.hb(145);
  DWORD at = 0;
  for (unsigned r = 0; r < records; ++r) {
    const unsigned length = t21.b(at);
    if (length == 0 || length > t21.n - at) {
      f.fail();
      return 0;
    }
    at += length;
  }
  return at;
}

void putAttribute(BYTE* block, const BYTE* name, unsigned code, unsigned flags, unsigned mark, unsigned source) {
  block[0] = BYTE(code);
  block[1] = BYTE(flags);
  block[2] = BYTE(mark);
  block[3] = BYTE(source);
  std::memcpy(block + 4, name, 4);
}

int nextAttribute(Form& f, int level, BYTE* block) {
  AttrTables a{f.table(1), f.table(21), f.table(17), f.hb(136), get16at(block, 8), f.hw(358)};
  // Table 17 takes part only when header byte 13 is above 7; otherwise phase 2 falls through to
  // the final return of -1.
  const bool laterEdition = f.hb(13) > 7;
  if (level == 2) {
    const unsigned i = get16at(block, 12);
    if (i >= a.count1) return -1;
    const Rec r = f.sub(a.t1, 6 * i, 6);
    if (!r) return 0;
    putAttribute(block, r.p + 2, r.b(0), 0x10 | (r.b(1) & 0x80 ? 1 : 0), 0, 0x40 | (isSpecialCode(r.b(0)) ? 0x80 : 0));
    put16at(block, 12, i + 1);
    return 1;
  }
  // The measured length is kept at 8 in the block, where 0 stands for not yet measured, so the
  // walk over table 21 is done once per reading.
  if (a.used21 == 0 && f.hb(145) && a.t21) {
    a.used21 = measureTable21(f, a.t21);
    put16at(block, 8, a.used21);
    if (f.bad) return 0;
  }
  // Phases 0, 1 and 2 go through tables 1, 21 and 17, with the phase at 10 and a cursor for each
  // at 12, 14 and 16. A name is delivered at its first occurrence, and its source bits (0x40,
  // 0x20, 0x10) also show which later tables repeat it.
  for (;;) {
    const unsigned phase = get16at(block, 10);
    if (phase == 0) {
      for (unsigned i = get16at(block, 12); i < a.count1; ++i) {
        const Rec r = f.sub(a.t1, 6 * i, 6);
        if (!r) return 0;
        if (inTable1(a, r.p + 2, i)) continue;
        unsigned source = 0x40 | (isSpecialCode(r.b(0)) ? 0x80 : 0);
        if (inTable21(a, r.p + 2, a.used21)) source |= 0x20;
        if (laterEdition && inTable17(a, r.p + 2, a.length17)) source |= 0x10;
        putAttribute(block, r.p + 2, r.b(0), 0x10 | (r.b(1) & 0x80 ? 1 : 0), 0, source);
        put16at(block, 12, i + 1);
        return 1;
      }
      put16at(block, 12, 0xFFFF);
      put16at(block, 10, 1);
    } else if (phase == 1) {
      for (DWORD at = get16at(block, 14); at < a.used21;) {
        const Rec r = f.sub(a.t21, at, 12);
        if (!r || r.b(0) == 0) return 0;
        const DWORD next = at + r.b(0);
        if ((r.b(1) & 0x80) && !inTable1(a, r.p + 8, a.count1) && !inTable21(a, r.p + 8, at)) {
          const unsigned source = 0x20 | (laterEdition && inTable17(a, r.p + 8, a.length17) ? 0x10 : 0);
          putAttribute(block, r.p + 8, 0, 0x10 | (r.b(1) & 0x08 ? 1 : 0), 0x80, source);
          put16at(block, 14, next);
          return 1;
        }
        at = next;
      }
      put16at(block, 14, 0xFFFF);
      put16at(block, 10, 2);
    } else if (phase == 2 && laterEdition) {
      for (DWORD at = get16at(block, 16); at + 6 <= a.length17; at += 6) {
        const Rec r = f.sub(a.t17, at, 6);
        if (!r) return 0;
        if (inTable1(a, r.p + 2, a.count1) || inTable21(a, r.p + 2, a.used21) || inTable17(a, r.p + 2, at)) continue;
        putAttribute(block, r.p + 2, r.b(0), 0x10 | (r.b(1) & 0x80 ? 1 : 0), 0x80, 0x10);
        put16at(block, 16, at + 6);
        return 1;
      }
      put16at(block, 16, 0xFFFF);
      put16at(block, 10, 3);
    } else {
      return -1;
    }
  }
}

}  // namespace
}  // namespace fdr

using fdr::Form;

ZUN_EXPORT INT frflvchk(INT kind, INT level) {
  if (level <= 0) return 0;
  const int highest = kind == 1 || kind == 3 || kind == 5 ? 1 : kind == 2 ? 3 : kind == 4 ? 2 : 0;
  if (highest == 0) return 0;
  return level > highest ? -4 : 1;
}

ZUN_EXPORT INT frmedchk(FormDefQuery* query) {
  if (!query || !query->header) return 0;
  const BYTE* h = query->header;
  if (h[28] & 0x20) return -2;
  const unsigned edition = h[13];
  // The top bit selects the limit: 0x0E is accepted because 14 does not exceed 15, while 0x8E is
  // refused because its low part 14 exceeds 13.
  if (edition & 0x80 ? (edition & 0x7F) > 13 : edition > 15) return -3;
  return 1;
}

// Clearing the whole blocks also resets every cursor in them. For groups this matters most, since
// frreadinit accepts only the item and attribute kinds.
ZUN_EXPORT INT frmdinit(FormDefQuery* query) {
  if (!query || !query->header) return 0;
  if (query->constants) std::memset(query->constants, 0, FORMDEF_CONSTANTS_BLOCK);
  if (query->item) std::memset(query->item, 0, FORMDEF_ITEM_BLOCK);
  if (query->group) std::memset(query->group, 0, FORMDEF_GROUP_BLOCK);
  if (query->attribute) std::memset(query->attribute, 0, FORMDEF_ATTRIBUTE_BLOCK);
  return INT(fdr::get32(query->header + FORMDEF_H_SIZE, true));
}

ZUN_EXPORT INT frreadinit(INT level, FormDefQuery* query, INT kind) {
  if (!query) return 0;
  if (kind != 2 && kind != 4) return -6;
  BYTE* block = kind == 2 ? query->item : query->attribute;
  if (!query->header || !block) return 0;
  const int accepted = frflvchk(5, level);
  if (accepted != 1) return accepted;
  if (kind == 2) std::memset(block + fdr::kItemCleared, 0, FORMDEF_ITEM_BLOCK - fdr::kItemCleared);
  else std::memset(block + 8, 0, 10);
  return 1;
}

ZUN_EXPORT INT frmdcst(INT level, FormDefQuery* query, char* text) {
  if (!query || !query->header || !query->constants || !text) return 0;
  if (level != 1) return -4;
  Form f(query->header);
  BYTE* c = query->constants;
  c[0] = BYTE(f.hb(32));
  c[1] = BYTE(f.hb(13));
  c[2] = BYTE(f.hb(28));
  c[3] = BYTE((f.hb(29) & 0x03) | (f.hb(13) & 0x80));
  fdr::put32(c + 4, f.hd(16), true);
  fdr::put16(c + 8, f.hw(20), true);
  fdr::put16(c + 10, f.hw(22), true);
  fdr::put16(c + 12, f.hw(24), true);
  c[14] = BYTE(f.hb(158));
  c[15] = BYTE(f.hb(159));
  std::memcpy(c + 16, query->header + 36, 10);
  fdr::put16(c + 26, f.hw(46), true);
  fdr::formText(f, 0, nullptr, text);
  return 1;
}

ZUN_EXPORT INT frmditm(INT level, FormDefQuery* query, char* text, INT mode) {
  if (!query || !query->header || !query->item || !text) return 0;
  const int accepted = frflvchk(2, level);
  if (accepted != 1) return accepted;
  if (mode != 1 && mode != 2) return -5;
  BYTE* item = query->item;
  std::memset(item, 0, fdr::kItemCleared);
  Form f(query->header);
  const int r = mode == 1 ? fdr::itemsInFormOrder(f, level, item, text) : fdr::itemsInTableOrder(f, level, item, text);
  return f.bad ? 0 : r;
}

ZUN_EXPORT INT frmdgrp(INT level, FormDefQuery* query, INT mode, char* text, const char* groupName, INT index,
                       char* memberName) {
  const int accepted = frflvchk(3, level);
  if (accepted != 1) return accepted == 0 ? 0 : -4;
  if (!query || !query->header || !query->group || !text) return 0;
  if (mode < 1 || mode > 3) return -5;
  BYTE* g = query->group;
  Form f(query->header);
  const BYTE* name = nullptr;
  if (mode == 1) {
    const unsigned next = fdr::get16at(g, 28);
    if (next >= f.groupCount()) return -1;
    const fdr::Rec entry = f.indexEntry(6, next);
    const fdr::Rec group = entry ? f.groupRecord(entry) : fdr::Rec{};
    if (!group) return 0;
    std::memcpy(g, entry.p, 6);
    fdr::put16at(g, 8, unsigned(fdr::memberCount(group)));
    g[10] = BYTE(group.b(2));
    g[15] = BYTE(group.b(3));
    if (f.hb(28) & 0x80) {
      std::memcpy(g + 11, group.p + 4, 4);
      fdr::put16at(g, 16, group.w(10));
      fdr::put16at(g, 18, group.w(8));
    }
    fdr::formText(f, 2, entry.p, text);
    fdr::put16at(g, 28, next + 1);
    // A new group restarts the member cursor, so mode 2 lists the members of the group that mode 1
    // gave last. It finds that group at index current - 1, because 28 already points to the next
    // one.
    fdr::put16at(g, 30, 0);
    return 1;
  }
  if (mode == 2) {
    const unsigned current = fdr::get16at(g, 28), member = fdr::get16at(g, 30);
    if (current == 0) return -1;
    const fdr::Rec entry = f.indexEntry(6, current - 1);
    const fdr::Rec group = entry ? f.groupRecord(entry) : fdr::Rec{};
    if (!group) return 0;
    if (int(member) >= fdr::memberCount(group)) return -1;
    // The parameter memberName hides the function of that name, so the qualification is required.
    name = fdr::memberName(f, group, int(member));
    if (!name) return 0;
    std::memcpy(g + 20, name, 6);
    fdr::put16at(g, 30, member + 1);
    return 1;
  }
  if (!groupName || !memberName || index == 0) return 0;
  BYTE wanted[6];
  // Names in the index fill 6 characters, so a shorter argument is padded with blanks before the
  // comparison; characters after the sixth are ignored.
  std::memset(wanted, ' ', 6);
  for (int i = 0; i < 6 && groupName[i]; ++i) wanted[i] = BYTE(groupName[i]);
  for (unsigned i = 0, n = f.groupCount(); i < n; ++i) {
    const fdr::Rec entry = f.indexEntry(6, i);
    if (!entry) return 0;
    if (!fdr::sameName(entry.p, wanted, 6)) continue;
    const fdr::Rec group = f.groupRecord(entry);
    if (!group) return 0;
    // Members are numbered from 1 in this mode. Index 0 was already answered with 0 above, while a
    // negative or too large index gives -1. The cursors in the group block are neither used nor
    // changed.
    if (index < 0 || index > fdr::memberCount(group)) return -1;
    name = fdr::memberName(f, group, index - 1);
    if (!name) return 0;
    std::memcpy(memberName, name, 6);
    return 1;
  }
  return 0;
}

ZUN_EXPORT INT frmdatmn(INT level, FormDefQuery* query, char* text) {
  if (!query || !query->header || !query->attribute || !text) return 0;
  if (level != 1 && level != 2) return -4;
  BYTE* block = query->attribute;
  // Only the delivered attribute is cleared; the reading state starts at 8 and must be kept for
  // the next call.
  std::memset(block, 0, 8);
  Form f(query->header);
  const int r = fdr::nextAttribute(f, level, block);
  if (f.bad) return 0;
  if (r == 1) fdr::formText(f, 3, block + 4, text);
  return r;
}
