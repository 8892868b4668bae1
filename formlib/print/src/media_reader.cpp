// Building a media definition from the form-definition reader's tables: the
// header into the media constants, line heights, the name list, the field
// records of the item and graphic lists, the free line records, the groups
// of the section list and the page parts. Both passes walk the tables with
// the same checked readers, so that what the first pass counts is what the
// second fills; a reference or length outside its table fails the build.
#include <cstdlib>
#include <initializer_list>

#include "media_layout.h"

namespace {

// Field tables of PMedCounts::fields.
enum FieldTable { kNone = -1, kChar = 0, kOptA = 1, kOptB = 2, kOptC = 3, kOptD = 4, kBarcode = 5, kGraphic = 6 };
// Indexed by FieldTable and matched by the switch in pmed_EntryRecord, so both must change
// together. Character fields and graphics share selector 0; the table class, 2 for graphics, tells
// them apart.
const BYTE kSelectors[7] = {0, 1, 2, 4, 8, 16, 0};

// Section counters of PMedCounts::sections.
enum Section { kOther = 0, kRH = 1, kPH = 2, kCH = 3, kCF = 4, kPF = 5, kRF = 6 };

// What a walk or its callback returns for bad table contents. It carries no error code, so the
// caller turns it into one with fail().
const int kDamaged = -1;

// One item as eachItem hands it on. The pointers lead into the reader's tables and own nothing;
// refAt also serves as the item's identity when group members are matched to directory entries.
struct Item {
  char name[6];
  DWORD refAt;       // the item's reference entry in table 9
  const BYTE* ref;   // 16 bytes
  const BYTE* attr;  // the item record (attr[0] bytes)
  BYTE type;
};

struct Graphic {
  char name[6];
  DWORD detailAt;
  const BYTE* detail;  // the graphic detail (detail[0] bytes)
};

// A type with high nibble 0 is a character field whatever its low nibble says: 0x08 goes to kChar,
// while 0x48 goes to kOptA. Low nibbles 5 and 15 give kNone, and count() and makeItem both skip
// such items, which keeps the two passes equal.
int tableOfItem(BYTE type) {
  if ((type >> 4) == 0) return kChar;
  switch (type & 0x0F) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 11:
    case 12:
    case 13:
      return kChar;
    case 6:
      return kOptC;
    case 7:
      return kOptD;
    case 8:
    case 9:
      return kOptA;
    case 10:
      return kOptB;
    case 14:
      return kBarcode;
    default:
      return kNone;
  }
}

bool isConstant(BYTE type) { return (type >> 4) == 4 && (type & 0x0F) != 14; }

// The numeric edit settings of an item record (docs/form-definitions.md):
// records of 32 bytes whose 16-bit marks at 20 have bit 0.
bool hasEditSettings(const BYTE* r) { return r[0] >= 32 && (r[20] & 0x01); }
// A currency text of its own (the 4-byte text at 28).
bool hasCurrencyText(const BYTE* r) { return hasEditSettings(r) && r[28]; }

// A numeric item that the form marks as signed: its code word at 8 has any
// of the bits 0x406, or its flag byte 7 has bit 7 (a separate sign).
bool signedItem(const BYTE* r) { return (WORD(r[8] | r[9] << 8) & 0x0406) || (r[7] & 0x80); }

// The graphic class of a graphic detail's type byte (bits 2-7).
BYTE graphicClassOf(BYTE type) {
  // The low two bits are masked off first, so 0x0A counts as 8 and gives 96. A type with two class
  // bits set matches no case and gives 0.
  switch (type & 0xFC) {
    case 4:
      return 112;
    case 8:
      return 96;
    case 16:
      return 80;
    case 32:
      return 32;
    case 64:
      return 64;
    case 128:
      return 16;
    default:
      return 0;
  }
}

// Corner codes of new boxes (low nibble of the corner byte).
const BYTE kCornerCodes[16] = {0, 16, 15, 10, 14, 12, 9, 6, 13, 8, 11, 4, 7, 5, 3, 1};
// The colours of older editions' line items by the low nibble.
const BYTE kOldLineColours[7] = {0x11, 0x08, 0x10, 0x07, 0x0F, 0x0B, 0x03};

// The word is blank-padded to six bytes before comparing, so it may have at most six characters. A
// name filled with zero bytes instead of blanks does not match.
bool nameIs(const char name[6], const char* word) {
  char padded[6];
  std::memset(padded, ' ', 6);
  std::memcpy(padded, word, std::strlen(word));
  return std::memcmp(name, padded, 6) == 0;
}

bool blankFrom(const char name[6], int at) {
  for (int i = at; i < 6; ++i)
    if (name[i] != ' ' && name[i] != 0) return false;
  return true;
}

// CH or CF followed by a break level 1 to 16.
bool breakLevel(const char name[6], const char* prefix) {
  // The digit after the prefix must be 1 to 9, and a second one is taken only after a 1. "CH7" and
  // "CH16" pass; "CH07", "CH17" and "CH1X" do not. The rest of the name may be blanks or zero
  // bytes.
  if (name[0] != prefix[0] || name[1] != prefix[1]) return false;
  const char a = name[2], b = name[3];
  if (a >= '1' && a <= '9' && (b == ' ' || b == 0)) return blankFrom(name, 3);
  if (a == '1' && b >= '0' && b <= '6') return blankFrom(name, 4);
  return false;
}

// BODYnn: the body number, or 0.
int bodyNumber(const char name[6]) {
  // Both digits are required: "BODY03" gives 3 and "BODY3 " gives 0. "BODY00" also gives 0 and so
  // counts as no body.
  if (std::memcmp(name, "BODY", 4) != 0) return 0;
  if (name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9') return 0;
  return (name[4] - '0') * 10 + (name[5] - '0');
}

Section reportSection(const char name[6]) {
  if (nameIs(name, "RH")) return kRH;
  if (nameIs(name, "PH")) return kPH;
  if (nameIs(name, "PF")) return kPF;
  if (nameIs(name, "RF")) return kRF;
  if (breakLevel(name, "CH")) return kCH;
  if (breakLevel(name, "CF")) return kCF;
  return kOther;
}

// Indexed by Section, so its order has to follow that enum: a name that is no report section gets
// class 4, RH 1 and RF 7.
const WORD kSectionClass[7] = {4, 1, 2, 3, 5, 6, 7};

// The state of one build, shared by both passes. The table views borrow the reader's memory. The
// tree, lineOwner and entryItem are temporary and freed by pmed_BuildFromHeader on success and
// failure alike, whereas what hangs on m belongs to the media definition.
struct Build {
  PMedDef* m;
  PMedLoadWork* w;
  const PMedLoadParams* load;
  const BYTE* h;
  int headerSize;
  bool words;       // references in 2-byte units (flag byte 33 bit 0)
  bool positioned;  // positions in 1/1440 inch (flag byte 33 bit 2)
  bool unicode;
  PMedTable sectionList, itemList, graphicList, refs, attrs, data, details, graphicDetails, names, lineItems, lineBytes,
      colours, pageParts, text128, programNames, dataLayout, frameTable, parts, boxes, groupLines, frameLinks;
  DWORD* lineOwner = nullptr;  // per line item: its group's detail offset + 1, or 0 for a free line
  DWORD lineItemCount = 0;
  DWORD boxCount = 0;
  PMedLayoutTree tree{};
  DWORD elementFields = 0;  // elements that become character fields of their own
  PMedWork work{};
  DWORD textArea = 0;  // bytes of the constants' texts and the name list's texts
  DWORD textUsed = 0;
  DWORD* entryItem = nullptr;  // per directory entry: its item's place in table 9, or its graphic's in 13

  PMedConst& k() { return m->constants; }
  BYTE hb(int at) const { return h[at]; }
  WORD hw(int at) const { return WORD(h[at] | h[at + 1] << 8); }

  int fail(LONG error, LONG detail) {
    *w->lastError = error;
    *w->lastDetail = detail;
    return -1;
  }

  // A reference into a table: a position in the converted file, or an
  // offset in 2-byte units into the table itself.
  bool resolve(const PMedTable& t, DWORD ref, DWORD need, DWORD* at) const {
    // With word references, ref 0x10 is offset 0x20 in the table. Otherwise ref is a file
    // position: in a table placed at 0x400, ref 0x420 is also offset 0x20, and a ref below 0x400
    // is refused. At least `need` bytes must follow; longer records need a second check by the
    // caller.
    if (!t.data) return false;
    if (words) {
      *at = ref * 2;
    } else {
      if (ref < t.position) return false;
      *at = ref - t.position;
    }
    return t.has(*at, need);
  }

  // ---- header ---------------------------------------------------------------
  int convertHeader();
  void decimalCharacters();
  bool initialValue(PMedFieldHead& f, const Item& it);
  int lineHeights();
  int copyNameList();

  // ---- walks of the lists; each calls `f` for every entry and stops at the
  // first failure ----------------------------------------------------------------------
  template <typename F>
  int eachItem(F f) {
    // The item list has 8-byte entries, a 6-byte name and a reference, and ends at 0xFFFF or with
    // the table. Bit 15 of the reference marks the items handled here; it is removed before the
    // reference is resolved.
    for (DWORD at = 0; itemList.has(at, 8); at += 8) {
      const WORD ref = itemList.u16(at + 6);
      if (itemList.u16(at) == 0xFFFF) break;
      if (!(ref & 0x8000)) continue;
      Item it{};
      std::memcpy(it.name, itemList.data + at, 6);
      if (!resolve(refs, ref & 0x7FFF, 16, &it.refAt)) return kDamaged;
      it.ref = refs.data + it.refAt;
      DWORD attrAt = 0;
      // The first check covers the 12 bytes every record must have, which makes the length byte
      // readable; the second covers the length the record itself states. Code that reads past byte
      // 11 must therefore look at attr[0] first.
      if (!resolve(attrs, refs.u16(it.refAt), 12, &attrAt)) return kDamaged;
      const BYTE length = attrs.data[attrAt];
      if (length < 12 || !attrs.has(attrAt, length)) return kDamaged;
      it.attr = attrs.data + attrAt;
      it.type = it.attr[2];
      if (f(it) < 0) return kDamaged;
    }
    return 0;
  }
  template <typename F>
  int eachGraphic(F f) {
    for (DWORD at = 0; graphicList.has(at, 8); at += 8) {
      const WORD ref = graphicList.u16(at + 6);
      if (graphicList.u16(at) == 0xFFFF) break;
      // The bit has the opposite meaning to the one in eachItem: entries with bit 15 set are
      // skipped here.
      if (ref & 0x8000) continue;
      Graphic g{};
      std::memcpy(g.name, graphicList.data + at, 6);
      // Like section references, a graphic reference counts from the start
      // of the graphic details (in 2-byte units with word references).
      g.detailAt = DWORD(ref) * (words ? 2 : 1);
      if (!graphicDetails.has(g.detailAt, 12)) return kDamaged;
      const BYTE length = graphicDetails.data[g.detailAt];
      if (length < 12 || !graphicDetails.has(g.detailAt, length)) return kDamaged;
      g.detail = graphicDetails.data + g.detailAt;
      if (f(g) < 0) return kDamaged;
    }
    return 0;
  }
  // Line items that make a line record.
  template <typename F>
  int eachLine(F f) {
    // Walks variable-length items up to a length byte of 0xFF or the end of the table. The
    // callback gets the item's index in the whole list.
    DWORD item = 0;
    for (DWORD at = 0; lineItems.has(at, 1);) {
      const BYTE length = lineItems.data[at];
      if (length == 0xFF) break;
      if (length < 10 || !lineItems.has(at, length)) return kDamaged;
      const BYTE* e = lineItems.data + at;
      at += length;
      // The index advances before the skip below, because the group line list counts skipped items
      // too. If items 0 and 2 make lines and item 1 is skipped, the callback sees 0 and 2.
      const DWORD index = item++;
      if ((e[1] & 0x04) || e[2] >= 0x50) continue;
      if (f(e, index) < 0) return kDamaged;
    }
    return 0;
  }
  // The group of a line item, by its index in the list (0 a free line).
  DWORD ownerOf(DWORD index) const { return lineOwner && index < lineItemCount ? lineOwner[index] : 0; }
  int readGroupLines();
  int makeGroupLines(PMedGroup& g, const BYTE* detail);
  // Sections with their details (or null when the section list gives none).
  template <typename F>
  int eachSection(F f) {
    // A detail starts with its own 16-bit length, at least 28, and the callback may read that many
    // bytes. When there is no detail table at all the callback still runs, with a null detail and
    // length 0.
    for (DWORD at = 0; sectionList.has(at, 8); at += 8) {
      const WORD ref = sectionList.u16(at + 6);
      if (sectionList.u16(at) == 0xFFFF) break;
      if (ref & 0x8000) continue;
      char name[6];
      std::memcpy(name, sectionList.data + at, 6);
      const BYTE* detail = nullptr;
      DWORD length = 0;
      if (details.data) {
        const DWORD offset = DWORD(ref) * (words ? 2 : 1);
        if (!details.has(offset, 28)) return kDamaged;
        length = details.u16(offset);
        if (length < 28 || !details.has(offset, length)) return kDamaged;
        detail = details.data + offset;
      }
      if (f(name, detail, length) < 0) return kDamaged;
    }
    return 0;
  }

  // ---- pass 1 ----------------------------------------------------------------
  int count();
  Section sectionOf(const char name[6]) const;

  // ---- pass 2 ----------------------------------------------------------------
  PMedFieldHead* newRecord(int table, WORD* index);
  PMedDirEntry* newEntry(const char name[6], int table, WORD index, DWORD place);
  void commonPart(PMedFieldHead& f, const Item& it);
  void attributes(PMedCharField& f, const Item& it);
  void editSettings(PMedFieldAttr& a, const BYTE* r);
  int makeItem(const Item& it);
  // The extension record an item's byte 1 links (its number from 1), or
  // null; false when the link leads outside the table.
  bool boxOf(const Item& it, const BYTE** record) const {
    *record = nullptr;
    // Byte 1 counts records from 1, with 0 for none: a value of 3 leads to offset 32. The result
    // tells only whether the link is valid; an item without a record also returns true, with
    // *record null.
    if (it.attr[1] == 0) return true;
    const DWORD at = 16u * (it.attr[1] - 1u);
    if (!boxes.has(at, 16)) return false;
    *record = boxes.data + at;
    return true;
  }
  int makeGraphic(const Graphic& g);
  void makeLine(const BYTE* e, PMedLine& line);
  int makeGroups();
  int makeGroup(PMedGroup& g, const char name[6], const BYTE* detail, DWORD length, int* body);
  int fillMembers(PMedGroup& g, const BYTE* detail, DWORD length);
  int makePageParts();
  int makeFrameLinks();
  int makeFrames();
  void extendedLayout();
  // The extended header's part counters: a head and a tail counted.
  bool headCounted() const { return h[404] != 0; }
  bool tailCounted() const { return h[405] != 0; }
  // Depends on readerLayout and optionFlags, so it is meaningful only once convertHeader() has
  // run. count() and makeGroups() both test it, so the groups counted and the groups made agree.
  bool partGroups() const { return m->constants.readerLayout == 4 && (m->constants.optionFlags & 0x0002); }
  int makePartGroup(PMedGroup& g, const BYTE* part, DWORD length);
  void addMissingParts(WORD& used, WORD capacity);
  template <typename F>
  int eachPart(F f) {
    // A length below 8 is damage, which also guarantees that the walk moves forward. makePartGroup
    // relies on this minimum when it subtracts 8 from the length.
    for (DWORD at = 0; parts.has(at, 8);) {
      const DWORD length = parts.u16(at);
      if (length == 0xFFFF) break;
      if (length < 8 || !parts.has(at, length)) return kDamaged;
      if (f(parts.data + at, length) < 0) return kDamaged;
      at += length;
    }
    return 0;
  }
  int dataLayoutTree();
  int linkFields();
  int makeElementField(PMedLayoutElement& e);
  char* takeText(DWORD n);

  // Sorts fields by line first and then by column. With 80 columns one unit of vertical weighs
  // 810, so vertical 20, horizontal 30 gives 30 + 81 * 20 * 10 = 16230. The sum is unsigned, so
  // large positions wrap instead of overflowing a signed value.
  LONG readingKey(const PMedFieldHead& f) {
    return LONG(DWORD(f.horizontal) + (DWORD(k().columnCount) + 1) * DWORD(f.vertical) * 10u);
  }
};

// ---- header ---------------------------------------------------------------

// a / b rounded up; b is not 0.
LONG ceilDiv(LONG a, LONG b) { return (a + b - 1) / b; }

// The top three bits give the style and the low five the paper. Older editions number two styles
// differently: 0x54 has style 2, which becomes 1 up to edition 128, and paper code 0x14. Low
// nibble 15 sets bit 0x20, the mark convertHeader tests before it reads a custom paper size.
void paperByte(PMedConst& c, BYTE p, BYTE edition) {
  BYTE style = BYTE(p >> 5);
  if (p < 32) style = 0;
  if (style == 2 && edition <= 128)
    style = 1;
  else if (style == 3 && edition < 129)
    style = 2;
  else if (style != 1 && style != 2 && style != 3 && style != 6 && style != 7)
    style = 0;
  c.styleCode1 = style;
  const BYTE nibble = p & 0x0F;
  if (nibble >= 3 && nibble <= 8)
    c.paperCode = BYTE(nibble | (p & 0x10));
  else if (nibble == 15)
    c.paperCode = BYTE(0x20 | (p & 0x10));
  else
    c.paperCode = 0;
}

// Fills the constants that later steps depend on: line and column counts, layout kind, option
// flags, edition and decimal characters. It therefore runs before lineHeights() and count(). It
// fails on a zero line pitch or, for layout 32, on a zero body count, since both are divisors.
int Build::convertHeader() {
  PMedConst& c = k();
  const BYTE f33 = hb(33), f36 = hb(36), f56 = hb(56);
  c.edition = hb(13);
  c.readerHeaderByte = hb(10);
  if (positioned) {
    // A 256-byte header has no pitch word and so fails here. For a height of 15840 and a pitch of
    // 240 the form has 66 lines; a width of 12000 gives 12000 / 144 rounded up, 84 columns.
    // Lengths are stored times 5, which makes the first line height 1200.
    const LONG pitch = headerSize > 256 ? hw(256) : 0;
    if (pitch == 0) return fail(-1, -10);
    c.lineCount = ceilDiv(hw(20), pitch);
    c.columnCount = ceilDiv(hw(22), 144);
    c.formHeight = LONG(hw(20)) * 5;
    c.formWidth = LONG(hw(22)) * 5;
    c.firstLineHeight = WORD(pitch * 5);
  } else {
    c.lineCount = hw(20);
    c.columnCount = hw(22);
  }
  c.totalDataLength = hw(24);
  const BYTE f28 = hb(28);
  if (!(f28 & 0x08))
    c.recordFlags = 16;
  else if (f28 & 0x04)
    c.recordFlags = (hb(29) & 0x04) ? 6 : (f28 & 0x02) ? 68 : 36;
  else
    c.recordFlags = (f28 & 0x02) ? 80 : 48;
  // The form flags of the record layout carry the overflow options: a form
  // whose fields have 5-byte attribute areas (0x40) places report groups.
  c.formFlags = WORD(c.formFlags | (c.recordFlags & 0x48));
  c.dataArea = dataLayout.data;
  c.conversionFlags = BYTE(f33 & ~0x84);
  if (f36 & 0x04) c.conversionFlags |= 0x80;
  decimalCharacters();
  c.readerOptionByte = hb(58);
  c.codeClass = hb(32);
  // The bits are tested in order of precedence: a header with bits 7 and 6 both set has layout 64.
  // extendedLayout() may still change the result further down.
  c.layoutKind = (f36 & 0x80) ? 64 : (f36 & 0x40) ? 32 : (f36 & 0x20) ? 8 : 0;
  if (c.layoutKind == 32) {
    const LONG bodies = hb(41);
    if (bodies == 0) return fail(-1, -10);
    c.headStart = hb(37) + 1;
    c.headSize = hb(38);
    c.bodyStart = hb(39) + 1;
    // Byte 40 covers the bodies together, so each gets an equal share and a remainder is dropped:
    // 50 lines for 4 bodies makes 12 each.
    c.bodySize = hb(40) / bodies;
    c.bodyCount = bodies;
    c.tailStart = hb(42) + 1;
    c.tailSize = hb(43);
  } else if (c.layoutKind == 64) {
    c.headSize = hb(38) + 1;
    c.bodyStart = hb(39) + 1;
    c.bodySize = hb(40) + 1;
    c.bodyCount = hb(41) + 1;
  }
  // Option flags: the template's low byte, the reader's bits in the high.
  WORD o = WORD(c.optionFlags & 0x00FF);
  if (hb(29) & 0x08) o |= 0x0008;
  if (f56 & 0x80) o |= 0x8000;
  if ((f56 & 0x20) || positioned) o |= 0x0200;
  if (f56 & 0x40) o |= 0x4000;
  if (f56 & 0x04) o |= 0x2000;
  if (f56 & 0x08) o |= 0x1000;
  if (f56 & 0x01) o |= 0x0800;
  if (f36 & 0x04) o |= 0x0001;
  c.optionFlags = o;
  if (hb(54) & 0x80)
    c.optionWord |= 0x10000;
  else
    c.optionWord &= ~DWORD(0x10000);
  const BYTE style = hb(59);
  static const WORD kStyleValues[4] = {100, 70, 80, 86};
  c.styleCode2 = BYTE(style >> 6);
  c.value22 = kStyleValues[(style >> 2) & 3];
  c.styleCode4 = BYTE(style & 3);
  paperByte(c, hb(60), c.edition);
  c.flag17 = hb(61) == 1 ? 1 : hb(61) == 255 ? 0xFF : 0;
  c.readerOptionCode = hb(62) >= 1 && hb(62) <= 6 ? hb(62) : 0;
  if ((c.edition & 0x7F) >= 14 || c.edition == 14) {
    const BYTE x = hb(71);
    c.extendedFlags = x;
    if (x & 0x08) {
      c.extendedDistances[0][0] = LONG(hw(98)) * 5;
      c.extendedDistances[0][1] = LONG(hw(100)) * 5;
    }
    if (x & 0x04) {
      c.extendedDistances[1][0] = LONG(hw(102)) * 5;
      c.extendedDistances[1][1] = LONG(hw(104)) * 5;
    }
    if (x & 0x02) c.extendedCode = hb(96);
  }
  if (hb(97) == 1 || hb(97) == 2) {
    c.option97 = hb(97);
    c.distance97 = LONG(hw(106)) * 5;
  }
  // Bit 0x20 comes from paperByte() above, so this test has to follow that call. The size words
  // lie at 400 and 402, which a shorter header does not reach.
  if (c.paperCode & 0x20 && headerSize == 1024) {
    c.customWidth = LONG(hw(400)) * 5;
    c.customHeight = LONG(hw(402)) * 5;
  }
  // Sixteen 4-byte entries follow a 4-byte head, and the last three bytes of an entry are the
  // colour. Colour 2 is taken from bytes 13 to 15. A table too short for the full set leaves the
  // colours as they were.
  if (colours.has(0, 4 + 16 * 4))
    for (int i = 0; i < 16; ++i) std::memcpy(m->colours[i], colours.data + 4 + 4 * i + 1, 3);
  if (text128.has(0, 7)) {
    // The text behind its 6-byte head, taken only when it ends in its table.
    const BYTE* end = static_cast<const BYTE*>(std::memchr(text128.data + 6, 0, text128.length - 6));
    // The text is not copied: formText3 points into the reader's table, which must outlive its
    // use.
    if (end) c.formText3 = reinterpret_cast<const char*>(text128.data + 6);
  }
  // Comes last because extendedLayout() adds to layoutKind and optionFlags, and for kind 3
  // replaces the layout, after they have been set from the basic header.
  if (f36 & 0x08) c.readerLayout = 4;
  if (c.readerLayout == 4 && headerSize == 1024) extendedLayout();
  return 0;
}

// The extended layout's kind (extended header word 386): 1 layout bit 0;
// 3 head, bodies and tail (layout 32, option bit 1) with the body count
// (388) laid out as a grid by a second count (390) in the order of the
// direction byte (396); 4 layout bit 2 with a count (394); 6 layout bit 7.
void Build::extendedLayout() {
  PMedConst& c = k();
  switch (hw(386) & 0x0F) {
    case 1:
      c.layoutKind |= 0x01;
      break;
    case 3: {
      const WORD bodies = hw(388), across = hw(390);
      const BYTE direction = hb(396);
      c.layoutKind = 32;
      c.optionFlags |= 0x0002;
      c.bodyCount = bodies;
      // Six bodies with a second count of 2 give the quotient 3: the grid is {3, 2} for direction
      // 0 and {2, 3} for any other. A second count of 0 gives quotient 0 instead of a division by
      // zero.
      const WORD quotient = across ? WORD(bodies / across) : 0;
      c.bodyGrid[0] = direction == 0 ? quotient : across;
      c.bodyGrid[1] = direction == 0 ? across : quotient;
      c.bodyGridDirection = direction;
      break;
    }
    case 4:
      c.layoutKind |= 0x04;
      c.bodyCount = hw(394);
      break;
    case 6:
      c.layoutKind |= 0x80;
      break;
    default:
      break;
  }
}

// The decimal point and separator of the header; UCS-2 on Unicode outputs.
void Build::decimalCharacters() {
  PMedConst& c = k();
  for (int i = 0; i < 2; ++i) {
    char* to = i == 0 ? c.decimalPoint : c.digitSeparator;
    // Four bytes are exactly what pmed_NameToUcs2 needs for one character: two for the character
    // and two for the terminator. A zero header byte leaves the character set before.
    BYTE text[4] = {hb(30 + i), 0, 0, 0};
    if (!text[0]) continue;
    if (unicode) pmed_NameToUcs2(load, text, sizeof text, load->byteOrderSwitch);
    to[0] = char(text[0]);
    to[1] = char(text[1]);
  }
}

// Gives every line of the form a height: the common value, or its own byte when header byte 56 has
// bit 1 and the line byte table is present.
int Build::lineHeights() {
  PMedConst& c = k();
  if (c.lineCount < 0 || c.lineCount > 0xFFFF) return fail(-1, -10);
  const DWORD lines = DWORD(c.lineCount);
  // At least one element is requested, because calloc of zero bytes may return null and would look
  // like a lack of memory.
  c.linePositions = static_cast<WORD*>(std::calloc(lines ? lines : 1, sizeof(WORD)));
  if (!c.linePositions) return fail(-1, -11);
  const bool perLine = (hb(56) & 0x02) && lineBytes.data;
  WORD same = positioned ? WORD(c.firstLineHeight) : hb(63) == 1 ? 900 : 1200;
  for (DWORD i = 0; i < lines; ++i) {
    WORD v = same;
    // Lines beyond the end of the table keep the common height.
    if (perLine && lineBytes.has(i, 1)) {
      const BYTE b = lineBytes.data[i];
      v = (b & 0x0F) == 1 ? 900 : (b & 0x0F) == 2 ? 600 : 1200;
      // Bit 15 of the stored word carries the line's mark and the height lies below it: byte 0x81
      // is stored as 900 | 0x8000 = 0x8384.
      if (b & 0x80) v |= 0x8000;
    }
    c.linePositions[i] = v;
  }
  return 0;
}

// Hands out pieces of the one text block in order and does not take them back. The block's size is
// fixed by count(), so a new use of this method needs its bytes added to textArea there; otherwise
// it gets null once the room is gone.
char* Build::takeText(DWORD n) {
  if (!m->source || n > textArea - textUsed) return nullptr;
  char* at = reinterpret_cast<char*>(m->source) + textUsed;
  textUsed += n;
  return at;
}

// The name list: 8-byte names (and texts) into the constants' list of 10.
int Build::copyNameList() {
  // Entry counts and flags live in the first two bytes of nameList, and the entries are 48 bytes
  // each from offset 16, so the third one starts at 112. Editions with bit 7 and edition 14 have
  // variable entries with a 4-byte head; the others have plain 8-byte names after 4 bytes.
  if (!names.data) return 0;
  BYTE* head = m->nameList;
  const bool variable = (k().edition & 0x80) || k().edition == 14;
  DWORD at = variable ? 0 : 4;
  while (names.has(at, variable ? 4 : 8)) {
    const BYTE* e = names.data + at;
    if (e[0] == 0xFF && e[1] == 0xFF) break;
    DWORD size = 8;
    bool text = false;
    if (variable) {
      // The two top bits of byte 1 mark a text, whose size is the word at 2; a name has its size
      // in byte 0. Sizes include the 4-byte head, so anything below 4 is damage, and a size of 0
      // cannot stall the loop.
      text = (e[1] & 0xC0) == 0xC0;
      size = text ? names.u16(at + 2) : e[0];
      if (size < 4 || !names.has(at, size)) return kDamaged;
    }
    // Entries after the tenth are still checked for size and stepped over, but not stored.
    if (head[0] < 10) {
      BYTE* entry = head + 16 + 48 * head[0];
      if (text) {
        const DWORD n = size - 4;
        char* copy = takeText(n + 1);
        if (!copy) return kDamaged;
        std::memcpy(copy, e + 4, n);
        copy[n] = 0;
        // An entry is a plain byte array, so the pointer is written with memcpy and must be read
        // back the same way. Bit 7 and bit 0 of the second head byte record that a text is
        // present.
        std::memcpy(entry, &copy, sizeof copy);
        head[1] |= 0x81;
      } else {
        const BYTE* name = variable ? e + 4 : e;
        // A name shorter than eight characters keeps the blanks set below: an entry of size 10
        // copies 6 characters and leaves 2 blanks.
        const DWORD n = variable ? (size - 4 < 8 ? size - 4 : 8) : 8;
        std::memset(entry, ' ', 8);
        std::memcpy(entry, name, n);
        entry[8] = 0;
      }
      entry[44] = 0;
      ++head[0];
    }
    at += size;
  }
  return 0;
}

// ---- pass 1 ----------------------------------------------------------------

Section Build::sectionOf(const char name[6]) const {
  // Report names count only in layout 64. In layout 32 HEAD and TAIL take the page head and page
  // foot counters, and bodies fall under kOther like everything in the remaining layouts.
  const BYTE layout = m->constants.layoutKind;
  if (layout == 64) return reportSection(name);
  if (layout == 32) return nameIs(name, "HEAD") ? kPH : nameIs(name, "TAIL") ? kPF : kOther;
  return kOther;
}

// Sizes what pass 2 fills: field tables, free lines, sections, the text area and the field boxes.
// It has to apply the same tests as the make methods, because their capacity checks treat a
// surplus entry as damage. Nothing but lineOwner is allocated here.
int Build::count() {
  PMedCounts& n = work.counts;
  n.repeatCount = 1;
  n.single = true;
  if (eachItem([&](const Item& it) {
        const int t = tableOfItem(it.type);
        if (t == kNone) return 0;
        ++n.fields[t][0];
        // The data length plus a NUL for a constant, and four characters plus a NUL for a currency
        // text. attributes() and editSettings() take these bytes again in pass 2.
        if (isConstant(it.type)) textArea += DWORD(refs.u16(it.refAt + 10)) + 1;
        if (t == kChar && hasCurrencyText(it.attr)) textArea += 5;
        const BYTE* box = nullptr;
        // The link is checked for items of any table, but only character fields reserve a box, as
        // only they store one.
        if (!boxOf(it, &box)) return kDamaged;
        if (box && t == kChar) ++boxCount;
        return 0;
      }) < 0)
    return fail(-1, -15);
  if (eachGraphic([&](const Graphic&) {
        ++n.fields[kGraphic][0];
        return 0;
      }) < 0)
    return fail(-1, -15);
  // Must come before the line walk below, because ownerOf() reads the owners set here to separate
  // group lines from free lines.
  if (readGroupLines() < 0) return -1;
  if (eachLine([&](const BYTE*, DWORD index) {
        if (ownerOf(index))
          ++k().groupLineTotal;
        else
          ++n.freeLines;
        return 0;
      }) < 0)
    return fail(-1, -15);
  if (eachSection([&](const char name[6], const BYTE*, DWORD) {
        ++n.sections[sectionOf(name)];
        return 0;
      }) < 0)
    return fail(-1, -15);
  if (partGroups() && k().layoutKind != 64) {
    if (eachPart([&](const BYTE*, DWORD) {
          ++n.sections[kOther];
          return 0;
        }) < 0)
      return fail(-1, -15);
    // Room for a head and a tail that the parts may not give.
    if (k().layoutKind == 32) n.sections[kOther] += DWORD(headCounted()) + DWORD(tailCounted());
  }
  // Room for the name list's texts.
  if (names.data) textArea += names.length + 10;
  return 0;
}

// ---- pass 2 ----------------------------------------------------------------

PMedFieldHead* Build::newRecord(int table, WORD* index) {
  const WORD capacity = k().tableCounts[table];
  switch (table) {
    case kChar:
      if (m->charFieldCount >= capacity) return nullptr;
      *index = m->charFieldCount++;
      return &m->charFields[*index].head;
    case kBarcode:
      if (m->barcodeFieldCount >= capacity) return nullptr;
      *index = m->barcodeFieldCount++;
      return &m->barcodeFields[*index].head;
    case kGraphic:
      if (m->graphicFieldCount >= capacity) return nullptr;
      *index = m->graphicFieldCount++;
      return &m->graphicFields[*index].head;
    default: {
      WORD& used = m->optionFieldCount[table - 1];
      if (used >= capacity) return nullptr;
      *index = used++;
      return &m->optionFields[table - 1][*index].head;
    }
  }
}

// Adds the directory entry for a record just taken. `place` is stored at the same index in
// entryItem, so the two arrays run in parallel until pmed_SortFields reorders the directory. The
// 6-byte name is padded to 8 with blanks.
PMedDirEntry* Build::newEntry(const char name[6], int table, WORD index, DWORD place) {
  DWORD capacity = 0;
  for (int t = 0; t < 7; ++t) capacity += k().tableCounts[t];
  if (m->directoryCount >= capacity) return nullptr;
  entryItem[m->directoryCount] = place;
  PMedDirEntry* e = &m->directory[m->directoryCount++];
  *e = PMedDirEntry{};
  std::memset(e->name, ' ', 8);
  std::memcpy(e->name, name, 6);
  e->index = index;
  e->tableClass = table == kGraphic ? 2 : 1;
  e->selector = kSelectors[table];
  return e;
}

// Sets what all item kinds share. attributes(), initialValue() and the box code use the length and
// offset filled in here, so this must run before them.
void Build::commonPart(PMedFieldHead& f, const Item& it) {
  const BYTE flags = it.attr[3], cls = BYTE(it.type >> 4);
  if (flags & 0x40) f.flags |= 0x01;
  if (flags & 0x04) f.flags |= 0x40;
  if (flags & 0x02) f.flags |= 0x80;
  if (cls == 1) f.flags |= 0x08;
  if (cls == 3) f.flags |= 0x10;
  if (cls == 0x0F || cls == 0) f.flags |= 0x02;
  const LONG v = refs.u16(it.refAt + 4), hpos = refs.u16(it.refAt + 6), width = refs.u16(it.refAt + 8);
  const BYTE* box = nullptr;
  // The result is not tested, as count() has already refused a form with a bad link; a missing
  // record leaves box null.
  boxOf(it, &box);
  if (positioned) {
    // Positioned forms scale by 5 and add 4, except for barcodes and items whose box has flag
    // 0x20: position 100 becomes 504 or 500.
    f.vertical = v * 5 + ((it.type & 0x0F) == 14 || (box && (box[0] & 0x20)) ? 0 : 4);
    f.horizontal = hpos * 5;
    f.extent = width * 5;
  } else {
    f.vertical = v * 10 + 10;
    f.horizontal = hpos * 10 + 10;
    f.extent = width * 10;
  }
  f.length = refs.u16(it.refAt + 10);
  f.dataOffset = f.groupDataOffset = refs.u16(it.refAt + 12);
  f.itemNumber = f.parentNumber = SHORT(refs.u16(it.refAt + 14));
  f.occurrences = 1;
}

// Bit 7 selects the form with bits 15 and 14 and a 5-bit value: 0x85 gives 0xC005. Without it 0x05
// gives 0x8005. Zero gives 0, which makeLine replaces by its own default.
WORD colourWord(BYTE c) {
  if (c & 0x80) return WORD(0xC000 | (c & 0x1F));
  return c ? WORD(0x8000 | (c & 0x3F)) : 0;
}

void Build::attributes(PMedCharField& f, const Item& it) {
  PMedFieldAttr& a = f.attr;
  a = PMedFieldAttr{};
  const BYTE* r = it.attr;
  const BYTE kind = it.type & 0x0F, length = r[0];
  const bool constant = isConstant(it.type);
  // Kinds 0 and 1 share code 1, and kinds from 4 up get 4. Constants of kind 11 to 13 get 5 to 7
  // instead, and constants add 0x10: type 0x4C ends as 0x16. The tests below for 1 and 3 thus
  // match fields with data, not constants.
  BYTE attrKind = kind <= 1 ? 1 : kind == 2 ? 2 : kind == 3 ? 3 : 4;
  if (constant && kind >= 11 && kind <= 13) attrKind = BYTE(kind - 6);
  if (constant) attrKind |= 0x10;
  a.kind = attrKind;
  a.fill = attrKind == 1 ? '0' : ' ';
  a.currency[0] = r[10] ? r[10] : 0x5C;
  a.separator[0] = BYTE(k().decimalPoint[0] ? k().decimalPoint[0] : '.');
  a.decimals = r[11];
  a.decoration = 1;
  a.text1 = a.text2 = reinterpret_cast<const char*>(-1);
  const WORD size = WORD(r[4] | r[5] << 8);
  const bool extended = length >= 20;
  // The highest set bit of the size word wins, so a fixed size overrides the explicit one. The
  // explicit size needs a record of 20 bytes or more, since its values lie behind byte 11; without
  // it the size falls back to 105.
  if (size & 0x8000) {
    a.charSize = 70, a.pitch[0] = 360, a.readerPitch = 1;
  } else if (size & 0x4000) {
    a.charSize = 90, a.pitch[0] = 450, a.readerPitch = 1;
  } else if (size & 0x2000) {
    a.charSize = 120, a.pitch[0] = 720, a.readerPitch = 1;
  } else if ((size & 0x1000) && extended) {
    a.charSize = SHORT(r[12] | r[13] << 8);
    // The pitch is a 16-bit value in a 20-byte record; longer records keep
    // bytes 18 and 19 as the file holds them (high byte first).
    const LONG p = length == 20 ? r[18] | r[19] << 8 : r[18] << 8 | r[19];
    // A zero value would be a zero divisor below, so it is recorded as readerPitch 2 and the pitch
    // stays unset.
    if (p == 0) {
      a.readerPitch = 2;
    } else {
      // Header byte 29 bit 0 decides the scale: 10 with the bit and 100 without it both give 720.
      // The result is capped for the 16-bit field, as 72000 / 1 would not fit.
      const LONG pitch = (hb(29) & 0x01) ? 7200 / p : 72000 / p;
      a.pitch[0] = SHORT(pitch > 0x7FFF ? 0x7FFF : pitch);
      a.readerPitch = 1;
    }
  } else {
    a.charSize = 105;
  }
  if (a.readerPitch == 1 && attrKind == 3) a.pitch[1] = SHORT(a.pitch[0] * 2);
  if (extended) {
    a.colour = colourWord(r[14]);
    if (r[15]) a.decoration = BYTE(r[15] & 0x0F);
  }
  if (attrKind == 1) editSettings(a, r);
  a.rotation = BYTE(r[7] & 3);
  if (r[7] & 0x04) a.styleA |= 0x04;  // emphasis: the bold weight
  if (r[7] & 0x08) a.styleA |= 0x40;  // underline
  if (constant) {
    // The constant's text: the item's data in table 11, with a NUL.
    DWORD at = 0;
    const WORD n = f.head.length;
    // A null here means the text area is used up; makeItem sees the missing constant and fails the
    // build. Data that cannot be resolved is no failure and gives a text of blanks. constantLength
    // leaves out the NUL.
    char* text = takeText(DWORD(n) + 1);
    if (text) {
      if (n && resolve(data, refs.u16(it.refAt + 2), n, &at))
        std::memcpy(text, data.data + at, n);
      else
        std::memset(text, ' ', n);
      text[n] = 0;
      a.constant = text;
      a.constantLength = n;
    }
  }
}

// The numeric edit settings of the item record, as the stream road takes
// them from a field's attributes; a signed item prints its sign even when
// its settings give no sign form (a floating "-" before the number).
void Build::editSettings(PMedFieldAttr& a, const BYTE* r) {
  if (hasEditSettings(r)) {
    const WORD marks = WORD(r[20] | r[21] << 8);
    // This call has to come first, because the next step adds 0x0010 only if the codes have set
    // 0x8000. Bits 8 to 11 of the marks go in as a number from 0 to 15.
    pmed_ApplyEditCodes(a.editFlags,
                        PMedEditCodes{r[24], r[25], WORD((marks >> 8) & 0x0F), r[27], WORD(marks & 0x02 ? 2 : 0)});
    if ((marks & 0x04) && (a.editFlags & 0x8000)) a.editFlags |= 0x0010;
    a.rounding = r[22];
    a.negativeKind = r[23] == 1 || r[23] == 2 ? r[23] : 0;
    if (hasCurrencyText(r)) {
      if (char* text = takeText(5)) {
        // The four bytes may be filled without a NUL, so the length is limited to 4; the five
        // bytes taken leave room for the terminator.
        const size_t n = strnlen(reinterpret_cast<const char*>(r + 28), 4);
        std::memcpy(text, r + 28, n);
        text[n] = 0;
        a.currencyText = text;
      }
    }
  }
  if (signedItem(r) && !(a.editFlags & 0x1000)) a.editFlags |= 0x1000;
}

// The data an item that is no constant refers to is its initial value:
// it goes into the form's initial values at the field's data offset, as
// the stream road keeps them. A reference that leads outside the item data
// is damage; a field outside the record keeps no initial value.
bool Build::initialValue(PMedFieldHead& f, const Item& it) {
  const WORD ref = refs.u16(it.refAt + 2);
  if (ref == 0 || f.length == 0) return true;
  DWORD at = 0;
  if (!resolve(data, ref, f.length, &at)) return false;
  // The value must fit in the record as a whole: offset 90 with length 20 in a record of 100 is
  // passed over, which is not an error.
  if (!m->initialValues || f.dataOffset < 0 || f.dataOffset + LONG(f.length) > k().dataLength) return true;
  BYTE* target = m->initialValues + f.dataOffset;
  std::memcpy(target, data.data + at, f.length);
  // The field points into the shared initial values. Items with the same offset therefore share
  // the bytes, and the one made later sets them.
  f.initialValue = target;
  return true;
}

// Takes a record and a directory entry, clears the record, fills the common part and then the part
// of its table. An item without a table is skipped with success, as in count(); a full table or a
// bad reference returns kDamaged, which run() reports.
int Build::makeItem(const Item& it) {
  const int table = tableOfItem(it.type);
  if (table == kNone) return 0;
  WORD index = 0;
  PMedFieldHead* f = newRecord(table, &index);
  if (!f || !newEntry(it.name, table, index, it.refAt)) return kDamaged;
  const BYTE kind = it.type & 0x0F, style = it.attr[6];
  *f = PMedFieldHead{};
  commonPart(*f, it);
  switch (table) {
    case kChar: {
      f->kind = (it.type >> 4) == 0 ? 3 : 1;
      // Valid because f is the first member of the record that newRecord() picked from this table.
      auto& c = *reinterpret_cast<PMedCharField*>(f);
      attributes(c, it);
      if (isConstant(it.type) && !c.attr.constant) return kDamaged;
      if (!isConstant(it.type) && !initialValue(*f, it)) return kDamaged;
      const BYTE* record = nullptr;
      if (!boxOf(it, &record)) return kDamaged;
      if (record) {
        // Two flag bytes and seven distances (x 5).
        if (m->fieldBoxCount >= boxCount) return kDamaged;
        // The box array was allocated once for boxCount records. The field keeps a pointer into
        // it, so the array must not be moved while fields are in use.
        PMedFieldBox& box = m->fieldBoxes[m->fieldBoxCount++];
        box.flags = record[0];
        box.kind = record[1];
        for (int i = 0; i < 7; ++i) box.values[i] = LONG(record[2 + 2 * i] | record[3 + 2 * i] << 8) * 5;
        c.attr.box = &box;
      }
      break;
    }
    case kOptC: {
      f->kind = 6;
      auto& o = reinterpret_cast<PMedOptionField*>(f)->option;
      o = PMedOptionBlock{};
      // Bit 7 of the style wins over bit 6. Style 0x84 gives 64 + 4 = 68, and 0x41 gives 128 + 1 =
      // 129. The word is then laid over the first four bytes of the option block.
      DWORD word = (style & 0x80) ? 64 : (style & 0x40) ? 128 : 0;
      if ((style & 0x0F) == 4) word += 4;
      if (style & 0x01) word += 1;
      std::memcpy(&o, &word, sizeof word);
      o.words[0] = DWORD(refs.u16(it.refAt + 8)) * 60;
      break;
    }
    case kOptD: {
      f->kind = 7;
      auto& o = reinterpret_cast<PMedOptionField*>(f)->option;
      o = PMedOptionBlock{};
      const WORD code = WORD(it.attr[8] | it.attr[9] << 8);
      // Codes 178 to 182 are kept and any other becomes 177.
      o.symbology = code >= 178 && code <= 182 ? BYTE(code) : 177;
      o.options = BYTE((code == 179 && (style & 1)) ? 1 : 0);
      const BYTE shape = it.attr[11];
      const BYTE high = BYTE(shape >> 4);
      // The high nibble counts in steps of 15, apart from 3, which gives 70, and 0, which gives
      // 90. Shape 0x45 yields 60 here and 5 * 72 = 360 in the next word.
      o.words[0] = high == 3 ? 70 : high == 0 ? 90 : DWORD(high) * 15;
      o.words[1] = DWORD(shape & 0x0F) * 72;
      o.words[2] = DWORD(refs.u16(it.refAt + 8)) * 5;
      break;
    }
    case kOptA: {
      f->kind = 4;
      auto& o = reinterpret_cast<PMedOptionField*>(f)->option;
      o = PMedOptionBlock{};
      o.symbology = kind == 9 ? 1 : 0;
      o.rotation = (hb(56) & 0x40) ? 1 : 0;
      break;
    }
    case kOptB: {
      f->kind = 5;
      auto& o = reinterpret_cast<PMedOptionField*>(f)->option;
      o = PMedOptionBlock{};
      o.symbology = 4;
      o.options = 1;
      break;
    }
    case kBarcode: {
      f->kind = 8;
      auto& b = reinterpret_cast<PMedBarcodeField*>(f)->barcode;
      b = PMedBarcodeBlock{};
      const WORD code = WORD(it.attr[8] | it.attr[9] << 8);
      // A code outside these ranges falls back to symbology 1 instead of failing the form.
      const bool known = (code >= 2 && code <= 11) || code == 194 || code == 195 || code == 197 || code == 198 ||
                         (code >= 209 && code <= 217);
      b.symbology = known ? BYTE(code) : 1;
      b.options = BYTE(style & 0x01);
      const LONG unit = positioned ? 5 : 10;
      // Bytes 12 and 13 exist only in records of 20 bytes or more; a shorter one counts as a
      // height of 1. Three lines give 30, or 15 on a positioned form.
      const LONG lines = it.attr[0] >= 20 ? (it.attr[12] | it.attr[13] << 8) : 1;
      b.height = lines * unit;
      b.width = LONG(refs.u16(it.refAt + 8)) * unit;
      const BYTE direction = BYTE(it.attr[7] & 3);
      b.rotation = direction >= 1 && direction <= 3 ? direction : 0;
      break;
    }
    default:
      break;
  }
  return 0;
}

int Build::makeGraphic(const Graphic& gi) {
  WORD index = 0;
  PMedFieldHead* f = newRecord(kGraphic, &index);
  // Bit 31 keeps graphic places apart from item places in entryItem, since the same offset can
  // occur in both tables. fillMembers sets the same bit before it compares.
  if (!f || !newEntry(gi.name, kGraphic, index, gi.detailAt | 0x80000000u)) return kDamaged;
  auto& g = *reinterpret_cast<PMedGraphicField*>(f);
  g = PMedGraphicField{};
  const BYTE* d = gi.detail;
  auto value = [&](int at) { return LONG(d[at] | d[at + 1] << 8); };
  f->kind = 9;
  g.graphic.graphicClass = graphicClassOf(d[2]);
  g.graphic.style = d[3] >= 128 && d[3] <= 130 ? d[3] : 128;
  g.graphic.colour = BYTE(d[1] & 0x3F);
  if (positioned) {
    g.graphic.geometry[0] = value(4) * 5 + 4;
    g.graphic.geometry[1] = value(6) * 5;
    g.graphic.geometry[2] = value(8) * 5;
    g.graphic.geometry[3] = value(10) * 5;
  } else {
    g.graphic.geometry[0] = value(4) * 10 + 10;
    g.graphic.geometry[1] = value(6) * 10 + 10;
    g.graphic.geometry[2] = value(8) * 10;
    g.graphic.geometry[3] = value(10) * 10;
  }
  // The head repeats the first two geometry values because the reading key is computed from the
  // head for fields and graphics alike.
  f->vertical = g.graphic.geometry[0];
  f->horizontal = g.graphic.geometry[1];
  f->occurrences = 1;
  return 0;
}

// Line style classes of new lines and boxes by their type byte.
BYTE styleClass(BYTE type) { return type >= 0x80 ? 2 : (type <= 0x0F || (type >= 0x40 && type <= 0x4F)) ? 1 : 0; }

// Turns one line item into a line record, for free lines and group lines alike. The high nibble of
// the type selects the form: 0 a line by start and length, 1 a box, 3 a line by two points, the
// rest a new box. Geometry is stored as vertical, horizontal, vertical, horizontal, whatever order
// the item uses.
void Build::makeLine(const BYTE* e, PMedLine& line) {
  line = PMedLine{};
  PMedDrawing& d = line.draw;
  const BYTE type = e[2], cls = BYTE(type >> 4), length = e[0];
  // A word that does not lie wholly inside the item reads as 0. Items may be as short as 10 bytes,
  // so the words from 10 on can be absent.
  auto value = [&](int at) -> LONG { return at + 2 <= length ? LONG(e[at] | e[at + 1] << 8) : 0; };
  const LONG unit = positioned ? 5 : 10;
  const bool box = cls == 1 || cls == 4;
  d.shape = box ? 12 : 10;
  d.width = 30 | 0x80000000u;
  d.lineColour = PMED_COLOUR_GIVEN;
  const bool newColours = k().edition > 128 || cls == 4;
  // New items translate the byte and fall back to PMED_COLOUR_GIVEN for zero. Old items change the
  // word only when bit 7 is set: 0x82 puts 0x10 into the low six bits, sets bit 15 and clears bit
  // 14; nibbles of 7 or more put 0 there.
  auto colour = [&](WORD& word, BYTE c) {
    if (newColours) {
      word = colourWord(c);
      if (!c) word = PMED_COLOUR_GIVEN;
    } else if (c & 0x80) {
      const BYTE n = c & 0x0F;
      word = WORD(((word | 0x8000) & ~0x4000 & ~0x3F) | (n < 7 ? kOldLineColours[n] : 0));
    }
  };
  switch (cls) {
    case 0: {
      // The item gives a start and a length, so the line is horizontal: vertical 5, horizontal 10
      // and length 20 become 50, 100, 50, 300 in units of 10.
      const LONG v = value(6), hpos = value(8), len = value(4);
      d.geometry[0] = v * unit;
      d.geometry[1] = hpos * unit;
      d.geometry[2] = v * unit;
      d.geometry[3] = (hpos + len) * unit;
      if ((type & 0x0F) >= 1 && (type & 0x0F) <= 3) d.lineStyle = BYTE(type & 0x0F);
      d.width = ((e[1] & 0x20) ? 60 : 30) | 0x80000000u;
      colour(d.lineColour, e[3]);
      break;
    }
    case 1: {
      // A box item holds the horizontal value before the vertical one, so the pairs are swapped
      // here; class 3 below already has the stored order.
      d.geometry[0] = value(6) * unit;
      d.geometry[1] = value(4) * unit;
      d.geometry[2] = value(10) * unit;
      d.geometry[3] = value(8) * unit;
      d.boxFlags |= 1;
      const BYTE p = e[3];
      d.pattern = (p >= 224 && p <= 230) || p == 240 || p == 246 ? p : p == 247 ? 231 : 0;
      break;
    }
    case 3: {
      d.geometry[0] = value(4) * unit;
      d.geometry[1] = value(6) * unit;
      d.geometry[2] = value(8) * unit;
      d.geometry[3] = value(10) * unit;
      d.lineStyle = BYTE(type & 0x0F);
      d.style[0] = styleClass(type);
      d.width = DWORD(value(12) * 5) | 0x80000000u;
      colour(d.lineColour, e[3]);
      break;
    }
    default: {  // new box
      d.geometry[0] = value(6) * unit;
      d.geometry[1] = value(4) * unit;
      d.geometry[2] = value(10) * unit;
      d.geometry[3] = value(8) * unit;
      d.lineStyle = BYTE(type & 0x0F);
      d.style[0] = styleClass(type);
      d.width = DWORD(value(12) * 5) | 0x80000000u;
      // Corners and fill lie behind the part that shorter boxes have, so they are read only from
      // items of 30 bytes or more.
      if (length >= 30) {
        const BYTE corner = e[14];
        if (kCornerCodes[corner & 0x0F]) d.corner = kCornerCodes[corner & 0x0F];
        // Bits 7 to 4 each announce one corner value. Corner byte 0x90 has bits 7 and 4, so the
        // words at 18 and 24 go to values 4 and 7, while the low nibble picks the corner code.
        for (int i = 0; i < 4; ++i)
          if (corner & (0x80 >> i)) d.cornerValues[4 + i] = SHORT(value(18 + 2 * i) * 5);
        if (e[17] & 0x02) {
          d.pattern = e[15];
          colour(d.fillColour, e[16]);
        }
      }
      colour(d.lineColour, e[3]);
      break;
    }
  }
  line.head.kind = 0;
}

// Copies the directory entries of a section's members into a list owned by the group. The
// references start at byte 28, 4 bytes each, and end at 0xFFFF or with the detail. They are
// counted first to size the list; memberCount can end lower, as unmatched references are dropped.
int Build::fillMembers(PMedGroup& g, const BYTE* detail, DWORD length) {
  const DWORD most = length >= 26 ? (length - 26) / 4 : 0;
  DWORD members = 0;
  while (members < most && 28 + 4 * members + 2 <= length &&
         WORD(detail[28 + 4 * members] | detail[29 + 4 * members] << 8) != 0xFFFF)
    ++members;
  if (members == 0) return 0;
  g.members = static_cast<PMedDirEntry*>(std::calloc(members, sizeof(PMedDirEntry)));
  if (!g.members) return fail(-1, -14);
  g.ownsLists = 1;
  for (DWORD i = 0; i < members; ++i) {
    const BYTE* r = detail + 28 + 4 * i;
    const WORD ref = WORD(r[0] | r[1] << 8), second = WORD(r[2] | r[3] << 8);
    const bool graphic = second & 0x8000;
    DWORD place = 0;
    if (!resolve(graphic ? graphicDetails : refs, ref, graphic ? 12 : 16, &place)) return fail(-1, -15);
    if (graphic) place |= 0x80000000u;
    DWORD found = m->directoryCount;
    // Compares places, not names, so two items of the same name are still told apart. This needs
    // the directory in the order of entryItem, which is why sorting waits until the groups are
    // made.
    for (DWORD e = 0; e < m->directoryCount; ++e)
      if (entryItem[e] == place) {
        found = e;
        break;
      }
    // A member that names no field (an item of kind 5 or 15) is left out.
    if (found == m->directoryCount) continue;
    m->directory[found].placed |= 1;
    // The member is a copy, taken after the placed bit and the reading key are set; later changes
    // to the directory entry do not reach it.
    g.members[g.memberCount++] = m->directory[found];
  }
  return 0;
}

// Starts from the section detail, or from the whole form when there is none, and then lets the
// header override it: layout 64 sets the class by name, and layout 32 also replaces start and line
// count for HEAD, TAIL and BODYnn.
int Build::makeGroup(PMedGroup& g, const char name[6], const BYTE* detail, DWORD length, int* body) {
  PMedConst& c = k();
  g = PMedGroup{};
  std::memset(g.name, ' ', 8);
  std::memcpy(g.name, name, 6);
  g.sectionClass = 4;
  if (detail && (hb(36) & 0x20)) {
    auto value = [&](int at) { return LONG(detail[at] | detail[at + 1] << 8); };
    const BYTE flags = detail[3], key = detail[5], option = detail[6], kind = detail[7], cls = detail[24];
    if (flags & 0x01) {
      g.placement = 1;
      g.start = detail[4] & 0x7F;
    } else {
      g.placement = 0;
      // A line position counts from 0 in the detail and from 1 in the group, so 4 becomes 5. With
      // flag 0x20 the place is a distance and is scaled by 5 instead.
      g.start = (flags & 0x20) ? value(18) * 5 : value(8) + 1;
    }
    if ((kind & 0x80) && cls == 7) g.optionBits |= 0x04;
    if (key & 0x80)
      g.optionBits |= cls == 1 ? 0x04 : (option & 0x80) ? 0x08 : 0x01;
    else
      g.keyNumber = key & 0x7F;
    if (flags & 0x08) g.optionBits |= 0x02;
    // Bit 5 marks a placed group. makeGroups skips such groups when it looks for the default
    // group.
    if (detail[2] & 0x02)
      g.placement |= 0x20;
    else if (c.readerLayout == 4 && (c.optionFlags & 0x0002))
      g.placement |= 0x40;
    g.optionByte = option;
    if (flags & 0x20) {
      g.lineCount = value(12) * 5;
      g.offsets[0] = value(14) * 5;
      g.offsets[1] = value(16) * 5;
    } else {
      g.lineCount = value(10);
    }
  } else {
    g.start = 1;
    g.lineCount = c.lineCount;
  }
  const BYTE layout = c.layoutKind;
  if (layout == 64) {
    g.sectionClass = kSectionClass[reportSection(name)];
  } else if (layout == 32) {
    const int n = bodyNumber(name);
    if (nameIs(name, "HEAD")) {
      g.sectionClass = 2;
      g.start = (c.headStart + 1) & 0xFF;
      g.lineCount = c.headSize;
    } else if (nameIs(name, "TAIL")) {
      g.sectionClass = 6;
      g.start = (c.tailStart + 1) & 0xFF;
      g.lineCount = c.tailSize;
    } else if (n >= 1) {
      g.sectionClass = 4;
      // Bodies follow each other without gaps: with bodyStart 10 and bodySize 12, BODY03 starts at
      // 10 + 2 * 12 + 1 = 35.
      g.start = c.bodyStart + (n - 1) * c.bodySize + 1;
      g.lineCount = c.bodySize;
      if (*body < 0) *body = 0;
    } else {
      g.placement |= 0x80;
    }
  }
  if (detail && fillMembers(g, detail, length) < 0) return -1;
  if (detail && makeGroupLines(g, detail) < 0) return -1;
  return 0;
}

// Makes the section groups first and the part groups after them, within the capacity counted in
// pass 1. It needs the finished directory with its keys, as the member lists copy from it.
int Build::makeGroups() {
  WORD used = 0;
  const WORD capacity = k().tableCounts[7];
  int body = -1;
  const int r = eachSection([&](const char name[6], const BYTE* detail, DWORD length) {
    if (used >= capacity) return kDamaged;
    // The count includes the group before it is filled, so lists it has already allocated belong
    // to the media definition if makeGroup fails.
    m->groupCount = WORD(used + 1);
    return makeGroup(m->groups[used++], name, detail, length, &body);
  });
  m->groupCount = used;
  // An error already recorded deeper down is kept; a bare kDamaged gets the general code for
  // damaged tables.
  if (r < 0) return *w->lastError ? -1 : fail(-1, -15);
  if (partGroups() && k().layoutKind != 64) {
    const int p = eachPart([&](const BYTE* part, DWORD length) {
      if (used >= capacity) return kDamaged;
      m->groupCount = WORD(used + 1);
      return makePartGroup(m->groups[used++], part, length);
    });
    m->groupCount = used;
    if (p < 0) return *w->lastError ? -1 : fail(-1, -15);
    if (k().layoutKind == 32) addMissingParts(used, capacity);
  }
  PMedConst& c = k();
  // The default group: @ALLF on head-body-tail forms; on forms of the
  // extended layout with layout bit 0, 2 or 5 the first group that is not
  // placed by bit 5.
  if (c.defaultGroup[0] == 0 && c.readerLayout != 4 && c.layoutKind == 32) std::memcpy(c.defaultGroup, "@ALLF   ", 8);
  if (c.defaultGroup[0] == 0 && c.readerLayout == 4 && (c.layoutKind & 0x25))
    for (WORD i = 0; i < m->groupCount; ++i)
      if (!(m->groups[i].placement & 0x20)) {
        std::memcpy(c.defaultGroup, m->groups[i].name, 8);
        break;
      }
  c.otherGroups = WORD(work.counts.sections[kOther]);
  // The counters shift down by one, as kOther at index 0 is stored in otherGroups: RH goes to
  // sectionCounts[0].
  for (int s = 1; s < 7; ++s) c.sectionCounts[s - 1] = BYTE(work.counts.sections[s]);
  return 0;
}

// Builds the widths and gaps of the page parts. Fewer than two parts, an edition below 133 or a
// shorter header is no error and leaves the form without them.
int Build::makePageParts() {
  PMedConst& c = k();
  if (c.edition < 133 || headerSize < 1024) return 0;
  const WORD count = hw(392);
  if (count < 2) return 0;
  if (!pageParts.has(0, 16)) return fail(-1, -15);
  // Byte 0 is the length of the head and its pairs together: 40 gives (40 - 16) / 8 = 3 pairs.
  // With bit 7 of byte 1 the first pair serves for all parts, so a single pair is enough.
  const DWORD entries = pageParts.data[0] >= 16 ? (pageParts.data[0] - 16) / 8u : 0;
  const bool firstPair = pageParts.data[1] & 0x80;
  if (!firstPair && (entries < count || !pageParts.has(16, 8 * count))) return fail(-1, -15);
  if (firstPair && (entries < 1 || !pageParts.has(16, 8))) return fail(-1, -15);
  // One slot more than the parts: slot 0 holds the count in its bytes 2 and 3, and c.pageParts
  // points at slot 1. The block must be freed through pagePartTable, not through pageParts.
  m->pagePartTable = static_cast<PMedPagePart*>(std::calloc(size_t(count) + 1, sizeof(PMedPagePart)));
  if (!m->pagePartTable) return fail(-1, -16);
  std::memcpy(reinterpret_cast<BYTE*>(m->pagePartTable) + 2, &count, 2);
  for (WORD i = 0; i < count; ++i) {
    const DWORD at = 16 + 8 * (firstPair ? 0 : i);
    m->pagePartTable[i + 1].width = LONG(pageParts.u16(at)) * 5;
    m->pagePartTable[i + 1].gap = LONG(pageParts.u16(at + 2)) * 5;
  }
  c.pagePartCount = count;
  c.pageParts = m->pagePartTable + 1;
  return 0;
}

// The name table and the data layout tree (editions with bit 7); below
// edition 132 the elementary items that no item names become character
// fields of their own, counted here.
int Build::dataLayoutTree() {
  // Runs between count() and the sizing of the tables, because it raises the number of character
  // fields. Element numbers start at 1, so 0 in an item means no element, and layoutElements
  // leaves element 0 out.
  if (!(k().edition & 0x80)) return 0;
  if (programNames.data && pmed_BuildNameTable(m, programNames, (hb(158) & 0xC0) == 0xC0, load) < 0)
    return fail(-1, -17);
  if (!dataLayout.data) return 0;
  if (pmed_BuildLayoutTree(&tree, dataLayout, m) < 0) return fail(-1, -18);
  k().layoutElements = WORD(tree.elementCount ? tree.elementCount - 1 : 0);
  if (eachItem([&](const Item& it) {
        const DWORD n = refs.u16(it.refAt + 14);
        if (tableOfItem(it.type) != kNone && n && n < tree.elementCount) tree.elements[n].isField = 1;
        return 0;
      }) < 0)
    return fail(-1, -15);
  if (k().edition < 132)
    for (DWORD i = 0; i < tree.elementCount; ++i)
      if (tree.elements[i].kind == 0x10 && !tree.elements[i].isField) ++elementFields;
  work.counts.fields[kChar][0] += elementFields;
  return 0;
}

int Build::makeElementField(PMedLayoutElement& e) {
  WORD index = 0;
  PMedFieldHead* f = newRecord(kChar, &index);
  // The place 0xFFFFFFFF equals no item or graphic place, so a section reference cannot pick this
  // field as a member. It has no position either, and its vertical and horizontal stay 0.
  if (!f || !newEntry(e.name, kChar, index, 0xFFFFFFFFu)) return kDamaged;
  auto& c = *reinterpret_cast<PMedCharField*>(f);
  c = PMedCharField{};
  f->kind = 3;
  f->flags = 0x02;
  f->length = e.length;
  f->extent = LONG(e.length) * 10;
  f->dataOffset = f->groupDataOffset = e.dataOffset;
  f->itemNumber = SHORT(e.number);
  f->occurrences = 1;
  c.attr.kind = 2;
  c.attr.fill = ' ';
  c.attr.decoration = 1;
  c.attr.text1 = c.attr.text2 = reinterpret_cast<const char*>(-1);
  return 0;
}

// Fields take their program names from their elements, or, without a data
// layout, from the name table by their names.
int Build::linkFields() {
  // First occurrences are linked in pass 0 because the others take values from them in pass 1.
  for (int pass = 0; pass < 2; ++pass)
    for (DWORD i = 0; i < m->directoryCount; ++i) {
      auto* f = static_cast<PMedFieldHead*>(pmed_EntryRecord(m, &m->directory[i]));
      // Filling with 0xFF sets the path entries to -1, the end mark, so a field without an element
      // has an empty path.
      if (pass == 0) std::memset(f->elementPath, 0xFF, sizeof f->elementPath);
      if (tree.elementCount)
        pmed_LinkElement(&tree, f, pass == 0);
      else if (pass == 0)
        f->externalName = pmed_ProgramName(m, m->directory[i].name);
    }
  if (k().edition >= 132) return 0;
  const DWORD before = m->directoryCount;
  for (DWORD i = 0; i < tree.elementCount; ++i) {
    PMedLayoutElement& e = tree.elements[i];
    // The condition repeats the one in dataLayoutTree(), which reserved the records. The loop
    // below then links just the new fields, from `before` on, again with first occurrences ahead
    // of the rest.
    if (e.kind != 0x10 || e.isField) continue;
    if (makeElementField(e) < 0) return fail(-1, -15);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (DWORD i = before; i < m->directoryCount; ++i)
      pmed_LinkElement(&tree, static_cast<PMedFieldHead*>(pmed_EntryRecord(m, &m->directory[i])), pass == 0);
  return 0;
}

// Frames: 12-byte entries whose references lead into the data layout list
// (the names of the first and last groups and of the key field).
int Build::makeFrames() {
  // Runs after makeGroups(), since frames point to groups by name and raise their keyCount. A
  // reference that does not resolve fails the build, but a group name that is not found just
  // leaves the pointer null.
  const DWORD count = frameTable.length / 12;
  if (count == 0) return 0;
  if (count > 0xFFFF) return fail(-1, -15);
  k().keyFieldCount = WORD(count);
  m->frames = static_cast<PMedFrame*>(std::calloc(count, sizeof(PMedFrame)));
  if (!m->frames) return fail(-1, -19);
  auto entryOf = [&](WORD ref) -> const BYTE* {
    DWORD at = 0;
    return resolve(dataLayout, ref, 24, &at) ? dataLayout.data + at : nullptr;
  };
  auto groupNamed = [&](const BYTE* entry) -> PMedGroup* {
    for (WORD i = 0; i < m->groupCount; ++i)
      if (std::memcmp(m->groups[i].name, entry + 16, 6) == 0) return &m->groups[i];
    return nullptr;
  };
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* e = frameTable.data + 12 * i;
    auto value = [&](int at) { return WORD(e[at] | e[at + 1] << 8); };
    const BYTE flag = e[0];
    const BYTE* firstEntry = entryOf(value(2));
    const BYTE* lastEntry = entryOf(value(4));
    const BYTE* key = entryOf(value(6));
    if (!firstEntry || !lastEntry || !key) return fail(-1, -15);
    PMedFrame& f = m->frames[m->frameCount++];
    if (flag & 0x80) f.first = groupNamed(firstEntry);
    if (flag & 0x40) f.last = groupNamed(lastEntry);
    // A group that is both first and last of its frame is counted twice, in its keyCount and in
    // frameLinkCount.
    for (PMedGroup* g : {f.first, f.last}) {
      if (!g) continue;
      ++g->keyCount;
      ++m->frameLinkCount;
    }
    std::memset(f.keyName, ' ', 8);
    std::memcpy(f.keyName, key + 16, 6);
    void* record = nullptr;
    // Searches fields alone and marks the first one of that name as a key. The call also clears
    // the walk state of the media's query.
    if (PMedSchName(&record, m, f.keyName, 1) == 1) static_cast<PMedFieldHead*>(record)->flags |= 0x20;
    f.programName = pmed_ProgramName(m, f.keyName);
    f.value = WORD(key[2] | key[3] << 8);
    // Bit 0 is set for every frame, and the two low bits of the flag move up by one: flag 3 gives
    // 1 + 2 + 4 = 7.
    f.flags = BYTE(1 | ((flag & 1) << 1) | ((flag & 2) << 1));
    if (key[9] & 0x10) f.extra = WORD(key[22] | key[23] << 8);
  }
  return 0;
}

// Frame links: the reader's area records, each a 44-byte head (its length,
// the step of its group references, the area's name at 4, its kind byte at
// 12, top, height, x and width at 16 to 22, the continuation mark (bit 15
// of the word at 24) and the link to the chain's next area (bit 15 of the
// word at 26, the rest its offset in 2-byte units)), then its groups'
// section references. The list ends with 0xFFFF or with the table.
int Build::makeFrameLinks() {
  constexpr DWORD kHead = 44;
  DWORD count = 0;
  // This first walk checks lengths and counts the areas; the walk that collects the offsets can
  // then step through them without checking again.
  for (DWORD at = 0; frameLinks.has(at, 2) && frameLinks.u16(at) != 0xFFFF; at += frameLinks.u16(at)) {
    const DWORD length = frameLinks.u16(at);
    if (length < kHead || !frameLinks.has(at, length)) return fail(-1, -15);
    ++count;
  }
  if (count == 0) return 0;
  if (count > 0xFFFF) return fail(-1, -15);
  m->frameLinks = static_cast<PMedFrameLink*>(std::calloc(count, sizeof(PMedFrameLink)));
  DWORD* offsets = static_cast<DWORD*>(std::calloc(count, sizeof(DWORD)));
  if (!m->frameLinks || !offsets) {
    std::free(offsets);
    return fail(-1, -19);
  }
  DWORD n = 0;
  for (DWORD at = 0; n < count; at += frameLinks.u16(at)) offsets[n++] = at;
  // A link has to hit the exact start of an area; an offset into the middle of one finds nothing
  // and counts as damage.
  auto recordAt = [&](DWORD at) -> PMedFrameLink* {
    for (DWORD i = 0; i < count; ++i)
      if (offsets[i] == at) return &m->frameLinks[i];
    return nullptr;
  };
  auto groupOfSection = [&](WORD ref) -> PMedGroup* {
    for (DWORD at = 0; sectionList.has(at, 8) && sectionList.u16(at) != 0xFFFF; at += 8) {
      if (sectionList.u16(at + 6) != ref) continue;
      for (WORD i = 0; i < m->groupCount; ++i)
        if (std::memcmp(m->groups[i].name, sectionList.data + at, 6) == 0) return &m->groups[i];
      return nullptr;
    }
    return nullptr;
  };
  int result = 0;
  for (DWORD i = 0; i < count && result == 0; ++i) {
    const BYTE* e = frameLinks.data + offsets[i];
    PMedFrameLink& f = m->frameLinks[i];
    std::memcpy(f.name, e + 4, 6);
    f.flag = e[12];
    auto value = [&](int at) { return WORD(e[at] | e[at + 1] << 8); };
    f.top = LONG(value(16)) * 5;
    f.height = LONG(value(18)) * 5;
    f.x = LONG(value(20)) * 5;
    f.width = LONG(value(22)) * 5;
    f.continued = (value(24) & 0x8000) ? 1 : 0;
    if (value(26) & 0x8000) {
      f.next = recordAt(DWORD(value(26) & 0x7FFF) * 2);
      if (!f.next || f.next == &f) result = fail(-1, -15);
    }
    const DWORD length = value(0), step = value(2);
    // A step of 0 would keep the loop below on the same reference, so a list with references needs
    // a step of at least 2.
    if (length > kHead && step < 2) result = fail(-1, -15);
    // The first area that names a group keeps it; later areas do not replace the link.
    for (DWORD at = kHead; result == 0 && at + 2 <= length; at += step)
      if (PMedGroup* g = groupOfSection(value(int(at))); g && !g->frameLink) g->frameLink = &f;
  }
  // Each area knows the first area of its chain; a chain that loops back
  // on itself is damaged.
  for (DWORD i = 0; i < count && result == 0; ++i) {
    PMedFrameLink* first = &m->frameLinks[i];
    if (first->continued) continue;
    DWORD steps = 0;
    for (PMedFrameLink* f = first; f && result == 0; f = f->next) {
      // An area that already has a head was reached before, through a loop or from a second chain.
      // So a chain may lead only to areas marked as continued: an unmarked one starts a chain of
      // its own and is met twice.
      if (f->head || ++steps > count) result = fail(-1, -15);
      f->head = first;
    }
  }
  // Catches continued areas that no chain leads to, such as two that point at each other, which
  // the walk above does not enter.
  for (DWORD i = 0; i < count && result == 0; ++i)
    if (!m->frameLinks[i].head) result = fail(-1, -15);
  std::free(offsets);
  // The count is published only for a list that passed completely; mpcFormHasFrames depends on it.
  if (result == 0) m->frameLinkRecordCount = WORD(count);
  return result;
}

// A group of a part of the extended layout: its name the part entry's four
// bytes from its type and a zero byte; its members the fields the part's
// 4-byte entries name through the item or graphic list.
int Build::makePartGroup(PMedGroup& g, const BYTE* part, DWORD length) {
  // Type 1 is the head, 2 a body and 3 the tail. The name is binary, not text, and its last bytes
  // stay zero from the reset.
  g = PMedGroup{};
  std::memcpy(g.name, part + 4, 4);
  const BYTE type = part[4];
  const WORD repetition = WORD(part[6] | part[7] << 8);
  g.sectionClass = type == 1 ? 2 : type == 3 ? 6 : 4;
  g.role = type == 1 ? 128 : type == 2 ? 64 : type == 3 ? 32 : 0;
  g.repetition = SHORT(type == 2 ? repetition : 0);
  g.start = 1;
  g.lineCount = type == 1 ? 0 : k().lineCount;
  const DWORD count = (length - 8) / 4;
  if (count == 0) return 0;
  g.members = static_cast<PMedDirEntry*>(std::calloc(count, sizeof(PMedDirEntry)));
  if (!g.members) return fail(-1, -14);
  g.ownsLists = 1;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* e = part + 8 + 4 * i;
    const PMedTable& list = (e[0] & 1) ? graphicList : itemList;
    DWORD at = 0;
    if (!resolve(list, WORD(e[2] | e[3] << 8), 8, &at)) return fail(-1, -15);
    const char* name = reinterpret_cast<const char*>(list.data + at);
    for (DWORD d = 0; d < m->directoryCount; ++d) {
      PMedDirEntry& entry = m->directory[d];
      // The first entry with the name and the right class is taken, so an item and a graphic of
      // the same name do not mix. An entry that matches nothing is left out.
      if (std::memcmp(entry.name, name, 6) != 0 || (entry.tableClass == 2) != bool(e[0] & 1)) continue;
      auto* f = static_cast<PMedFieldHead*>(pmed_EntryRecord(m, &entry));
      // Role and repetition go into the field record itself, not the member copy; a field named by
      // two parts keeps the values of the later one.
      f->partRole = g.role;
      f->partRepetition = repetition;
      entry.placed |= 1;
      g.members[g.memberCount++] = entry;
      break;
    }
  }
  return 0;
}

// The extension list of group lines (from edition 12): 8-byte entries of
// a section reference, the index of the group's first line item and their
// count; every line item belongs to one group at most.
int Build::readGroupLines() {
  if (k().edition < 12 || !groupLines.data || !details.data) return 0;
  // Counts every line item, including those eachLine skips, because the group entries address
  // items by their place in the whole list.
  for (DWORD at = 0; lineItems.has(at, 1) && lineItems.data[at] != 0xFF;) {
    const BYTE length = lineItems.data[at];
    if (length < 10 || !lineItems.has(at, length)) return fail(-1, -15);
    at += length;
    ++lineItemCount;
  }
  lineOwner = static_cast<DWORD*>(std::calloc(lineItemCount ? lineItemCount : 1, sizeof(DWORD)));
  if (!lineOwner) return fail(-1, -14);
  for (DWORD at = 0; groupLines.has(at, 8) && groupLines.u16(at) != 0xFFFF; at += 8) {
    const DWORD offset = DWORD(groupLines.u16(at + 2)) * (words ? 2 : 1);
    const DWORD first = groupLines.u16(at + 4), count = groupLines.u16(at + 6);
    if (!details.has(offset, 28) || first + count > lineItemCount) return fail(-1, -15);
    for (DWORD i = first; i < first + count; ++i) {
      if (lineOwner[i]) return fail(-1, -15);
      // The offset is stored plus 1 because 0 stands for a free line. makeGroupLines builds the
      // same value from its detail pointer, so both have to change together.
      lineOwner[i] = offset + 1;
    }
  }
  return 0;
}

// The line records of a group: its line items of the group line list.
int Build::makeGroupLines(PMedGroup& g, const BYTE* detail) {
  if (!lineOwner) return 0;
  const DWORD owner = DWORD(detail - details.data) + 1;
  DWORD count = 0;
  // One walk counts and a second fills, so the list is allocated at its exact size. The results
  // are not tested, because count() has already walked the same items without damage.
  eachLine([&](const BYTE*, DWORD index) {
    if (ownerOf(index) == owner) ++count;
    return 0;
  });
  if (count == 0) return 0;
  if (count > 0xFFFF) return fail(-1, -15);
  g.lines = static_cast<PMedLine*>(std::calloc(count, sizeof(PMedLine)));
  if (!g.lines) return fail(-1, -14);
  g.ownsLists = 1;
  eachLine([&](const BYTE* e, DWORD index) {
    if (ownerOf(index) == owner && g.lineRecordCount < count) makeLine(e, g.lines[g.lineRecordCount++]);
    return 0;
  });
  return 0;
}

// A head-body-tail form whose parts give no head (or tail) while the
// extended header counts one gets a HEAD (TAIL) group of its own.
void Build::addMissingParts(WORD& used, WORD capacity) {
  // Looks at roles, not names, as the groups made from parts carry binary names. The capacity
  // already includes a place for either group.
  bool head = false, tail = false;
  for (WORD i = 0; i < used; ++i) {
    head = head || m->groups[i].role == 128;
    tail = tail || m->groups[i].role == 32;
  }
  const struct {
    bool wanted;
    const char* name;
    WORD sectionClass;
    BYTE role;
  } added[] = {{headCounted() && !head, "HEAD    ", 2, 128}, {tailCounted() && !tail, "TAIL    ", 6, 32}};
  for (const auto& a : added) {
    if (!a.wanted || used >= capacity) continue;
    PMedGroup& g = m->groups[used++];
    g = PMedGroup{};
    std::memcpy(g.name, a.name, 8);
    g.sectionClass = a.sectionClass;
    g.role = a.role;
    g.start = 1;
    g.lineCount = a.role == 128 ? 0 : k().lineCount;
  }
  m->groupCount = used;
}

// The order matters: counting needs the converted header, the layout tree adds to the counts, and
// the tables are sized after that. Fields come before groups, which copy their entries. A failure
// returns -1 with the error recorded and leaves the cleanup to pmed_BuildFromHeader.
int run(Build& b) {
  PMedDef* m = b.m;
  const BYTE* h = b.h;
  if (h[13] >= 142) return b.fail(-5, h[13]);
  // The check runs only on request; PMedChange, for one, turns it off. The form and the output
  // must both be extended or both not, and the detail tells which of the two the form is.
  if (b.w->optionFlags & PMED_CHECK_EDITION) {
    const bool extended = h[36] & 0x04, output = b.w->optionFlags & PMED_EXTENDED_OUTPUT;
    if (extended != output) return b.fail(-11, extended ? 1 : 0);
  }
  if (b.convertHeader() < 0 || b.lineHeights() < 0 || b.count() < 0) return -1;
  PMedCounts& n = b.work.counts;
  if (b.textArea) {
    m->source = static_cast<BYTE*>(std::calloc(1, b.textArea));
    if (!m->source) return b.fail(-1, -12);
    m->sourceLength = b.textArea;
  }
  if (b.copyNameList() < 0) return b.fail(-1, -15);
  if (b.dataLayoutTree() < 0) return -1;
  pmed_SizeTables(m, &b.work);
  if (pmed_AllocTables(m, &b.work) < 0) return b.fail(-1, -13);
  DWORD entries = 0;
  for (int t = 0; t < 7; ++t) entries += m->constants.tableCounts[t];
  b.entryItem = static_cast<DWORD*>(std::calloc(entries ? entries : 1, sizeof(DWORD)));
  if (!b.entryItem) return b.fail(-1, -13);
  if (b.boxCount) {
    m->fieldBoxes = static_cast<PMedFieldBox*>(std::calloc(b.boxCount, sizeof(PMedFieldBox)));
    if (!m->fieldBoxes) return b.fail(-1, -13);
  }
  if (b.eachItem([&](const Item& it) { return b.makeItem(it); }) < 0 ||
      b.eachGraphic([&](const Graphic& g) { return b.makeGraphic(g); }) < 0)
    return b.fail(-1, -15);
  if (b.eachLine([&](const BYTE* e, DWORD index) {
        // Lines with an owner are left out here; makeGroupLines puts them into their groups.
        if (b.ownerOf(index)) return 0;
        if (m->freeLineCount >= n.freeLines) return kDamaged;
        b.makeLine(e, m->freeLines[m->freeLineCount++]);
        return 0;
      }) < 0)
    return b.fail(-1, -15);
  if (b.linkFields() < 0) return -1;
  for (DWORD i = 0; i < m->directoryCount; ++i) {
    PMedDirEntry& e = m->directory[i];
    // The key has to be set before makeGroups() copies the entries, or the members would lack it.
    e.key = b.readingKey(*static_cast<PMedFieldHead*>(pmed_EntryRecord(m, &e)));
  }
  if (b.makeGroups() < 0) return -1;
  if (b.makePageParts() < 0 || b.makeFrames() < 0 || b.makeFrameLinks() < 0) return -1;
  // Sorting comes last because entryItem follows the order in which the entries were made, and
  // makeGroups() has to match against it.
  pmed_SortFields(m);
  m->constants.directorySize = m->directoryCount;
  return 0;
}

}  // namespace

bool mpcFormHasFrames(const PMedDef* media) { return media->frameCount != 0 || media->frameLinkRecordCount != 0; }

// The size decides which header fields and tables may be read. Byte 9 being 0 together with bit 7
// in the edition, or edition 14, gives 1024; otherwise a nonzero byte 9 or an edition above 7
// gives 384, and the rest 256.
int pmed_ReaderHeaderSize(const BYTE* h) {
  const BYTE edition = h[13];
  const bool pmd = (edition & 0x80) || edition == 14;
  if (h[9] == 0 && pmd) return 1024;
  if (h[9] != 0 || edition > 7) return 384;
  return 256;
}

PMedTable pmed_ReaderTable(const BYTE* header, int table) {
  PMedTable t;
  if (!header || table < 1 || table >= PMED_READER_TABLES) return t;
  // Behind the header lie three arrays in a row: the table pointers, then the 4-byte positions,
  // then the 4-byte lengths. They are read with memcpy, so they need no alignment. Numbers outside
  // 1 to PMED_READER_TABLES - 1 give an empty table.
  const BYTE* side = header + pmed_ReaderPointerTable(pmed_ReaderHeaderSize(header));
  std::memcpy(&t.data, side + size_t(table) * sizeof(BYTE*), sizeof t.data);
  const BYTE* places = side + PMED_READER_TABLES * sizeof(BYTE*);
  std::memcpy(&t.position, places + 4 * table, 4);
  std::memcpy(&t.length, places + 4 * (PMED_READER_TABLES + table), 4);
  if (!t.data) t = PMedTable{};
  return t;
}

// Opens the tables, runs the build and frees its temporary memory. On failure the tables of the
// media definition are freed too and -1 is returned. On success the definition still points into
// the reader's memory, for instance through readerHeader and dataArea, so that memory has to stay.
int pmed_BuildFromHeader(PMedDef* m, PMedLoadWork* w, const BYTE* header, const PMedLoadParams* load) {
  if (!header) {
    *w->lastError = -1;
    *w->lastDetail = -15;
    return -1;
  }
  Build b{};
  b.m = m;
  b.w = w;
  b.load = load;
  b.h = header;
  b.headerSize = pmed_ReaderHeaderSize(header);
  b.words = header[33] & 0x01;
  b.positioned = header[33] & 0x04;
  b.unicode = load && load->recordCodeSystem == 16;
  b.sectionList = pmed_ReaderTable(header, kTabSections);
  b.itemList = pmed_ReaderTable(header, kTabItems);
  b.graphicList = pmed_ReaderTable(header, kTabGraphics);
  b.refs = pmed_ReaderTable(header, kTabItemRefs);
  b.attrs = pmed_ReaderTable(header, kTabItemAttrs);
  b.data = pmed_ReaderTable(header, kTabItemData);
  b.details = pmed_ReaderTable(header, kTabDetails);
  b.graphicDetails = pmed_ReaderTable(header, kTabGraphicDetails);
  b.names = pmed_ReaderTable(header, kTabNames);
  b.lineItems = pmed_ReaderTable(header, kTabLineItems);
  b.groupLines = pmed_ReaderTable(header, kTabGroupLines);
  b.lineBytes = pmed_ReaderTable(header, kTabLineBytes);
  b.text128 = pmed_ReaderTable(header, kTabText128);
  b.programNames = pmed_ReaderTable(header, kTabProgramNames);
  b.dataLayout = pmed_ReaderTable(header, kTabDataLayout);
  // Shorter headers leave these tables empty, and the steps that use them then find nothing to do.
  if (b.headerSize == 1024) {
    b.frameTable = pmed_ReaderTable(header, kTabFrames);
    b.parts = pmed_ReaderTable(header, kTabParts);
    b.boxes = pmed_ReaderTable(header, kTabFieldBoxes);
    b.frameLinks = pmed_ReaderTable(header, kTabFrameLinks);
  }
  if (b.headerSize == 1024) {
    b.colours = pmed_ReaderTable(header, kTabColours);
    b.pageParts = pmed_ReaderTable(header, kTabPageParts);
  }
  m->readerHeader = header;
  // Makes the name queries compare 6 characters, the length of the names in the reader's lists.
  m->nameWidth = 1;
  const int r = run(b);
  pmed_FreeLayoutTree(&b.tree);
  std::free(b.entryItem);
  std::free(b.lineOwner);
  if (r < 0) {
    pmed_FreeTables(m);
    return -1;
  }
  return 0;
}

int pmed_BuildFromTables(PMedDef* m, PMedLoadWork* w, FormDefContext* context, const PMedLoadParams* load) {
  // Without a context the header is null, which pmed_BuildFromHeader reports as an error.
  const BYTE* header = context ? context->directory[FORMDEF_CONVERTED].data : nullptr;
  return pmed_BuildFromHeader(m, w, header, load);
}

// Converts the text in place. `capacity` is the size of the buffer in bytes and needs twice the
// length plus 2: "AB" takes 6. When conversion fails the text becomes a single underscore, which
// still counts as success; only a buffer below 4 bytes returns -1. `load` must not be null for a
// text that is not empty.
int pmed_NameToUcs2(const PMedLoadParams* load, BYTE* text, DWORD capacity, int byteOrder) {
  const bool little = byteOrder != 0;
  const DWORD length = DWORD(std::strlen(reinterpret_cast<const char*>(text)));
  BYTE* converted = static_cast<BYTE*>(std::calloc(1, capacity + 2));
  bool done = false;
  if (converted && length) {
    ExMpConvRequest q{};
    q.sourceKind = EXMP_CODE_ANSI;
    q.targetKind = little ? EXMP_CODE_UCS2_LE : EXMP_CODE_UCS2_BE;
    q.source = text;
    q.sourceLength = length;
    q.destination = converted;
    q.substituteSwitch = 1;
    q.oneByteSubstitute[0] = char(load->halfSubstitute[0]);
    q.twoByteSubstitute[0] = char(load->fullSubstitute[0]);
    q.twoByteSubstitute[1] = char(load->fullSubstitute[1]);
    // The converter writes no more than twice the source and its two zero
    // bytes; the result must fit the caller's buffer with its terminator.
    done = capacity >= 2 * length + 2 && ExMpCodStrConv(load->module, &q) >= 0 && q.outputLength + 2 <= capacity &&
           q.outputLength > 0;
    if (done) {
      std::memcpy(text, converted, q.outputLength);
      text[q.outputLength] = text[q.outputLength + 1] = 0;
    }
  } else if (converted && capacity >= 2) {
    // An empty text needs no conversion, just a terminator of two bytes.
    text[0] = text[1] = 0;
    done = true;
  }
  std::free(converted);
  if (done) return 0;
  if (capacity < 4) return -1;
  // The underscore is written by hand in the requested byte order, low byte first when byteOrder
  // is nonzero.
  text[0] = little ? '_' : 0;
  text[1] = little ? 0 : '_';
  text[2] = text[3] = 0;
  return 0;
}
