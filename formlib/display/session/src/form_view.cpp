// The display area of a loaded form and the check of every offset, count and
// length in it against the term it points into. Forms come from files and
// web servers: a term is only followed after it was checked here.
#include <initializer_list>

#include "form_cache.h"

namespace {

WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

bool inside(DWORD offset, DWORD count, DWORD length) { return offset <= length && count <= length - offset; }

}  // namespace

bool MdfIsEndEntry(const BYTE* entry) { return be16(entry) == 0xFFFF && be16(entry + 2) == 0xFFFF; }

namespace {

// The item list's entries up to its end mark; -1 when the mark is missing
// or an entry runs past the list.
long itemCount(const MdTerm& items) {
  DWORD at = 0;
  while (true) {
    if (!inside(at, MD_ITEM_ENTRY, items.length)) return -1;
    if (MdfIsEndEntry(items.data + at)) return static_cast<long>(at / MD_ITEM_ENTRY);
    at += MD_ITEM_ENTRY;
  }
}

bool checkEntry(const MdFormView* v, const BYTE* e, WORD counts[5]) {
  const MdTerm& attrs = v->terms[MD_TERM_ATTRIBUTES];
  const MdTerm& consts = v->terms[MD_TERM_CONSTANTS];
  const MdTerm& help = v->terms[MD_TERM_HELP];
  const WORD attr = be16(e), constant = be16(e + 2), helpAt = be16(e + 12);
  if (attr != MD_NO_OFFSET) {
    if (!inside(attr, MD_ATTRIBUTE_RECORD, attrs.length)) return false;
    const int kind = attrs.data[attr + 2] >> 4;
    if (kind < 1 || kind > 4) return false;
    ++counts[kind - 1];
  } else {
    if (constant == MD_NO_OFFSET || !inside(constant, 1, consts.length)) return false;
    if (!inside(constant + 1u, consts.data[constant], consts.length)) return false;
    ++counts[4];
  }
  const WORD initial = be16(e + MD_ITEM_INITIAL);
  const MdTerm& values = v->terms[MD_TERM_INITIAL];
  if (initial != MD_NO_OFFSET) {
    if (!inside(initial, 1, values.length)) return false;
    if (!inside(initial + 1u, values.data[initial], values.length)) return false;
  }
  if (helpAt != MD_NO_OFFSET) {
    if (!inside(helpAt, 2, help.length)) return false;
    if (!inside(helpAt + 2u, be16(help.data + helpAt), help.length)) return false;
  }
  return true;
}

// A result entry of the search table: a 16-bit length, two bytes, the data.
bool resultInside(const MdTerm& t, DWORD at) { return inside(at, 4, t.length) && inside(at + 4, be16(t.data + at), t.length); }

// The search table: its head, each section's entries and the result entries
// they name, and the default entry.
bool checkSearch(const MdTerm& t) {
  if (!t.length) return true;
  if (t.length < 32) return false;
  for (int head : {20, 24}) {
    const WORD at = be16(t.data + head);
    if (!at) continue;
    if (!inside(at, 8, t.length)) return false;
    DWORD entry = at + 8u;
    for (WORD n = be16(t.data + at); n; --n) {
      if (!inside(entry, 4, t.length)) return false;
      const WORD length = be16(t.data + entry);
      if (!inside(entry + 4, length, t.length) || !resultInside(t, be16(t.data + entry + 2))) return false;
      entry += 4u + length;
    }
  }
  const WORD fallback = be16(t.data + 12);
  return !fallback || resultInside(t, fallback + 8u);
}

bool checkKeys(const MdTerm& keys) {
  if (!keys.length) return true;
  return inside(1, DWORD(keys.data[0]) * MD_KEY_ENTRY, keys.length);
}

// Partitions of the first layout kind: each range inside the item order
// list, each order entry naming an entry of its class.
bool checkPartitions(const MdFormView* v, long items) {
  const MdTerm& parts = v->terms[MD_TERM_PARTITIONS];
  const MdTerm& order = v->terms[MD_TERM_ORDER];
  const MdTerm& lines = v->terms[MD_TERM_LINENUMBERS];
  if (parts.length < 2 || order.length % 2) return false;
  if (lines.length < DWORD(items) * 2) return false;
  const WORD count = be16(parts.data);
  if (!count || !inside(2, DWORD(count) * 8, parts.length)) return false;
  const DWORD orderCount = order.length / 2;
  for (WORD p = 0; p < count; ++p) {
    const BYTE* r = parts.data + 2 + p * 8;
    for (int range = 0; range < 2; ++range) {
      const WORD first = be16(r + range * 4), last = be16(r + range * 4 + 2);
      if (!first && !last) continue;
      if (!first || first > last || last > orderCount) return false;
      for (WORD i = first; i <= last; ++i) {
        const WORD entry = be16(order.data + (i - 1) * 2);
        const bool io = entry & 0x8000;
        const long index = entry & 0x7FFF;
        if (io != (range == 0) || index >= items) return false;
        const bool hasAttr = be16(v->terms[MD_TERM_ITEMS].data + index * MD_ITEM_ENTRY) != MD_NO_OFFSET;
        if (hasAttr != io) return false;
      }
    }
  }
  return true;
}

// An item list entry that a group or selection names: inside the list and
// an item, not a constant.
bool namesItem(const MdFormView* v, WORD index, long items) {
  return index < items && be16(v->terms[MD_TERM_ITEMS].data + index * MD_ITEM_ENTRY) != MD_NO_OFFSET;
}

// The group list: a 16-bit count, then per group a 16-bit item count (at
// least one) and the items.
bool checkGroups(const MdFormView* v, long items) {
  const MdTerm& t = v->terms[MD_TERM_GROUPS];
  if (!t.length) return true;
  if (t.length < 2) return false;
  DWORD at = 2;
  for (WORD g = be16(t.data); g; --g) {
    if (!inside(at, 2, t.length)) return false;
    const WORD k = be16(t.data + at);
    if (!k || !inside(at + 2, 2u * k, t.length)) return false;
    for (WORD i = 0; i < k; ++i)
      if (!namesItem(v, be16(t.data + at + 2 + 2 * i), items)) return false;
    at += 2u + 2u * k;
  }
  return true;
}

// The second group list: a 16-bit count and one item per record.
bool checkGroups2(const MdFormView* v, long items) {
  const MdTerm& t = v->terms[MD_TERM_GROUPS2];
  if (!t.length) return true;
  if (t.length < 2 || !inside(2, 2u * be16(t.data), t.length)) return false;
  for (WORD i = 0; i < be16(t.data); ++i)
    if (!namesItem(v, be16(t.data + 2 + 2 * i), items)) return false;
  return true;
}

// The selection list: a 16-bit count, then per group its kind (0 to 2),
// its display extension, a 16-bit member count (at least one) and the
// members.
bool checkSelections(const MdFormView* v, long items) {
  const MdTerm& t = v->terms[MD_TERM_SELECTIONS];
  if (!t.length) return true;
  if (t.length < 2) return false;
  DWORD at = 2;
  for (WORD g = be16(t.data); g; --g) {
    if (!inside(at, 4, t.length) || t.data[at] > 2) return false;
    const WORD m = be16(t.data + at + 2);
    if (!m || !inside(at + 4, 2u * m, t.length)) return false;
    for (WORD i = 0; i < m; ++i)
      if (!namesItem(v, be16(t.data + at + 4 + 2 * i), items)) return false;
    at += 4u + 2u * m;
  }
  return true;
}

// The line records, each of the size its type gives; another type is a
// damaged list.
bool checkLines(const MdTerm& t) {
  for (DWORD at = 0; at < t.length;) {
    const BYTE type = t.data[at];
    const DWORD size = type < MD_BOX_TYPE       ? MD_LINE_SHORT_SIZE
                       : type == MD_BOX_TYPE    ? MD_BOX_RECORD_SIZE
                       : type == MD_LONG_LINE_TYPE ? MD_LONG_LINE_SIZE
                                                : 0;
    if (!size || !inside(at, size, t.length)) return false;
    at += size;
  }
  return true;
}

// The special-item list: a 16-bit count and 6-byte entries of types 3 to 8.
bool checkSpecial(const MdTerm& t) {
  if (!t.length) return true;
  if (t.length < 2 || !inside(2, DWORD(be16(t.data)) * MD_SPECIAL_ENTRY, t.length)) return false;
  for (WORD i = 0; i < be16(t.data); ++i) {
    const WORD type = be16(t.data + 2 + i * MD_SPECIAL_ENTRY);
    if (type < MD_SPECIAL_FIRST_TYPE || type >= MD_SPECIAL_FIRST_TYPE + MD_SPECIAL_TYPES) return false;
  }
  return true;
}

// The region list: 12-byte records up to the end mark 0xFFFF, each of a
// region type 1 to 6.
bool checkRegions(const MdTerm& t) {
  if (!t.length) return true;
  for (DWORD at = 0;; at += MD_REGION_RECORD) {
    if (!inside(at, 2, t.length)) return false;
    if (be16(t.data + at) == 0xFFFF) return true;
    if (!inside(at, MD_REGION_RECORD, t.length)) return false;
    const WORD type = be16(t.data + at + 10);
    if (type < 1 || type > 6) return false;
  }
}

}  // namespace

LONG MdfFormViewOf(const BYTE* header, const MdFormWork* work, MdFormView* view) {
  *view = MdFormView{};
  view->header = header;
  if (!header) return -1;
  // A caller's definition ("#MDT") comes without the reader's directory:
  // its table 2 is found through the header's address table, with the
  // length that the header's slot gives it (offset 262, kept as on file),
  // which the reader read whole.
  FormDefDirEntry area{};
  if (work)
    area = work->directory[FORMDEF_CONVERTED + 2];
  else
    area = {FormDefTable(header, 2), be16(header + 262), 0};
  if (!area.data || area.length < MD_AREA_DIRECTORY) return -1;
  view->area = area.data;
  view->areaLength = area.length;
  const BYTE* a = area.data;
  view->recordLength = static_cast<WORD>(header[24] | header[25] << 8);
  for (int k = 0; k < 4; ++k) view->classCounts[k] = be16(a + 2 + 2 * k);
  view->constantCount = be16(a + 10);
  view->areaFlags = a[12];
  const int terms = a[13] ? a[13] : MD_BASE_TERMS;
  if (terms < MD_BASE_TERMS || terms > MD_TERM_COUNT) return -1;
  const DWORD directoryEnd = MD_AREA_HEAD + 4u * terms;
  if (area.length < directoryEnd) return -1;
  view->formNumber = be16(a);
  view->positionRecord = be16(a + 14);
  view->helpSettings = be16(a + 18);
  view->lineOptions = a[16];
  view->cursorOption = a[17];
  for (int t = 0; t < terms; ++t) {
    const WORD offset = be16(a + MD_AREA_HEAD + 4 * t), length = be16(a + MD_AREA_HEAD + 4 * t + 2);
    if (!length) continue;
    if (offset < directoryEnd || !inside(offset, length, area.length)) return -1;
    view->terms[t] = {a + offset, length};
  }
  return 0;
}

LONG MdfCheckFormTerms(const MdFormView* view, bool firstKind) {
  if (!checkKeys(view->terms[MD_TERM_KEYS]) || !checkSearch(view->terms[MD_TERM_SEARCH])) return -1;
  const MdTerm& items = view->terms[MD_TERM_ITEMS];
  WORD counts[5] = {};
  long n = 0;
  if (items.length) {
    n = itemCount(items);
    if (n < 0) return -1;
    for (long i = 0; i < n; ++i)
      if (!checkEntry(view, items.data + i * MD_ITEM_ENTRY, counts)) return -1;
  }
  for (int k = 0; k < 4; ++k)
    if (counts[k] != view->classCounts[k]) return -1;
  if (counts[4] != view->constantCount) return -1;
  if (firstKind && n && !checkPartitions(view, n)) return -1;
  if (!checkGroups(view, n) || !checkGroups2(view, n) || !checkSelections(view, n)) return -1;
  if (!checkLines(view->terms[MD_TERM_LINES]) || !checkSpecial(view->terms[MD_TERM_SPECIAL]) ||
      !checkRegions(view->terms[MD_TERM_REGIONS]))
    return -1;
  // Field display records: one per item list entry when the form has them;
  // block areas: whole records.
  const DWORD fields = view->terms[MD_TERM_FIELDS].length;
  if (fields && fields != DWORD(n) * MD_FIELD_RECORD) return -1;
  if (view->terms[MD_TERM_BLOCKS].length % MD_BLOCK_RECORD) return -1;
  // Numeric edit records: one per item list entry when the form has them.
  const DWORD numeric = view->terms[MD_TERM_NUMERIC].length;
  if (numeric && numeric != DWORD(n) * MD_NUMERIC_RECORD) return -1;
  const DWORD emphasis = view->terms[MD_TERM_EMPHASIS].length;
  if (emphasis && emphasis != MD_EMPHASIS_TERM) return -1;
  const DWORD inputs = view->terms[MD_TERM_INPUTS].length;
  if (inputs && inputs != DWORD(n) * MD_INPUT_RECORD) return -1;
  // Image definitions: one per item list entry, their default names
  // (a length byte and the text) inside the term.
  if (const MdTerm& images = view->terms[MD_TERM_IMAGES]; images.length) {
    if (images.length < DWORD(n) * MD_IMAGE_RECORD) return -1;
    for (int i = 0; i < n; ++i) {
      const BYTE* r = images.data + i * MD_IMAGE_RECORD;
      if (!r[2]) continue;
      const DWORD at = DWORD(r[4]) << 8 | r[5];
      if (at < DWORD(n) * MD_IMAGE_RECORD || at >= images.length || at + 1u + images.data[at] > images.length)
        return -1;
    }
  }
  // The cursor table: the position record's two numbers and the cursor
  // area's four lie inside the record.
  if (view->positionRecord && view->positionRecord - 1u + 2u * MD_CURSOR_DIGITS > view->recordLength) return -1;
  if (const MdTerm& area = view->terms[MD_TERM_CURSOR]; area.length) {
    if (area.length != MD_CURSOR_AREA_TERM) return -1;
    for (int k = 0; k < 4; ++k)
      if (!inside(be16(area.data + 2 * k), MD_CURSOR_DIGITS, view->recordLength)) return -1;
  }
  // The help file entry and the default keyword's after it lie inside the
  // help area.
  if (view->helpSettings) {
    const MdTerm& help = view->terms[MD_TERM_HELP];
    DWORD at = view->helpSettings - 1u;
    for (int entry = 0; entry < 2; ++entry) {
      if (!inside(at, 2, help.length) || !inside(at + 2, be16(help.data + at), help.length)) return -1;
      at += 2u + be16(help.data + at);
    }
  }
  return 0;
}
