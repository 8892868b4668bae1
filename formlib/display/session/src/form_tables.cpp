// The display tables of a loaded form: the field information table (FIT),
// the item table (ITT) and the button table (BNT), built once when a form
// enters the cache, from terms that MdfCheckFormTerms checked first.
#include <cstring>

#include "form_cache.h"
#include "window_layer.h"

namespace {

// Turns the terms of a form definition into heap tables linked from the form. MdfBuildFormTables
// checks the terms and makes the region table, then buildTables runs the field builder for the
// form's kind, where Builder::add fills a FIT and an ITT element of the same index from one item
// list entry. The later steps read those elements and so must follow. FIT elements point into the
// definition, which has to outlive the tables. When buildTables fails, the caller frees what was
// built.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

constexpr DWORD kSixteenBits = 0xFFFF;
constexpr BYTE kButtonBit = 0x10;   // attribute byte 3
constexpr BYTE kHelpBit = 0x08;     // attribute byte 0
constexpr int kHelpFeature = 500;

// Data types "C" and "#" of the item list.
constexpr int kTypeC = 5;
constexpr int kTypeHash = 6;

// The running state of one build. Each add advances the counters, so the order of the calls fixes
// element numbers, button numbers and buffer offsets. The columns must be set before the first
// add, which computes cell numbers from them.
struct Builder {
  MEDT* form;
  const MdFormView* view;
  WORD columns, lines;
  bool help;
  // Running values.
  DWORD dataLength = 0;  // total field length (bytes of the data buffer / 2)
  // Grows by 8 for each field of kind 3 and ends as the mode size in the ITT header.
  DWORD modeLength = 0;
  WORD itemNumber = 0;
  WORD constantIndex = 0;
  WORD buttons = 0;
  WORD element = 0;

  const BYTE* entry(WORD index) const { return view->terms[MD_TERM_ITEMS].data + index * MD_ITEM_ENTRY; }
  // A null result is how the builders tell a constant from an item.
  const BYTE* attribute(const BYTE* e) const {
    const WORD at = be16(e);
    return at == MD_NO_OFFSET ? nullptr : view->terms[MD_TERM_ATTRIBUTES].data + at;
  }

  // The FIT and ITT elements of one item list entry.
  void add(WORD index, WORD partition, WORD lineNumber) {
    const BYTE* e = entry(index);
    const BYTE* attr = attribute(e);
    MdFitElement& f = form->fitElements[element];
    MdIttElement& t = reinterpret_cast<MdIttElement*>(form->itt + 1)[element];
    // This number counts from 1, while it_fitno below is the plain index from 0.
    f.fie_fldtnum = static_cast<WORD>(element + 1);
    f.fie_bsctbl = e;
    f.fie_shrtbl = attr;
    f.fie_lgno = lineNumber;
    f.fie_pgno = partition;
    f.fie_fcpos = be16(e + 10);
    t.it_fitno = element;
    // Cells are numbered row by row: with 80 columns, row value 2 and column value 5 give 165.
    t.it_rgtno = static_cast<WORD>(DWORD(columns) * be16(e + 4) + be16(e + 6));
    if (attr) {
      const int kind = attr[2] >> 4, type = attr[2] & 0x0F;
      const WORD option = be16(attr + 4);
      const WORD length = be16(e + 8);
      t.it_fkind = static_cast<BYTE>(kind);
      if (attr[3] & kButtonBit) {
        t.it_fkind |= MD_ITT_BUTTON;
        // Button numbers count from 1, so the BNT entry is found at the number less one.
        t.it_bntno = ++buttons;
        f.fie_btntnum = buttons;
      }
      // Kind 4 takes no item number, so the sequence runs over kinds 1 to 3 without gaps.
      if (kind != 4) f.fie_itno = ++itemNumber;
      t.it_aleng = length;
      t.it_dbaddr = t.it_abaddr = static_cast<WORD>(dataLength);
      // A wide field advances the data offset by twice its length, 20 for a length of 10, while
      // it_aleng keeps the plain 10.
      const bool wide = (type == kTypeC || type == kTypeHash) && (option & 0x40) && !(option & 0x20);
      dataLength += wide ? 2u * length : length;
      if (kind == 3) {
        t.it_kmbufaddr = static_cast<WORD>(modeLength);
        modeLength += 8;
      }
      const WORD helpAt = be16(e + 12);
      if (help && (attr[0] & kHelpBit) && helpAt != MD_NO_OFFSET) {
        const BYTE* h = view->terms[MD_TERM_HELP].data + helpAt;
        f.fie_helpitmleng = be16(h);
        // The pointer passes the two length bytes; MdfBuildHelpTables subtracts them again to get
        // the offset.
        f.fie_helpaddr = h + 2;
      }
    } else {
      const BYTE* c = view->terms[MD_TERM_CONSTANTS].data + be16(e + 2);
      // This points at the constant's length byte, not at its first character.
      f.fie_exttbl = c;
      t.it_fkind = MD_ITT_CONSTANT;
      t.it_aleng = c[0];
      t.it_mitno = ++constantIndex;
    }
    // Leads from an item list index to its element, since the builders do not add elements in list
    // order.
    form->itemMap[index] = element;
    if (form->bnt && (t.it_fkind & MD_ITT_BUTTON)) {
      MdBntEntry& b = reinterpret_cast<MdBntEntry*>(form->bnt + 1)[t.it_bntno - 1];
      if (form->flags & MD_MEDT_FIRST_KIND) {
        // Selection buttons: the item index, then the element number.
        b.kind = MD_BNT_SELECTION;
        b.first = index;
        b.second = element;
      } else {
        b.first = element;
        b.second = f.fie_itno;
      }
    }
    // Advanced last, because the item map and button entry above still need this element's index.
    ++element;
  }
};

// Has no bound of its own: it relies on the end mark that MdfCheckFormTerms has found, and callers
// skip it for an empty list.
long entryCount(const MdTerm& items) {
  long n = 0;
  while (!MdfIsEndEntry(items.data + n * MD_ITEM_ENTRY)) ++n;
  return n;
}

// Runs over the item list before any element exists, because the BNT block is allocated ahead of
// the adds.
WORD buttonCount(const MdFormView* v, long n) {
  WORD count = 0;
  for (long i = 0; i < n; ++i) {
    const WORD at = be16(v->terms[MD_TERM_ITEMS].data + i * MD_ITEM_ENTRY);
    if (at != MD_NO_OFFSET && (v->terms[MD_TERM_ATTRIBUTES].data[at + 3] & kButtonBit)) ++count;
  }
  return count;
}

void* allocate(size_t size) { return MdwHeapAlloc(size); }

// The FIT, ITT, item map and (with button fields) BNT blocks for count
// elements; -4 when one is refused (those taken are freed).
LONG allocateTables(MEDT* form, WORD count, WORD partitions, long entries, WORD buttons) {
  // One block holds the header, the partitions and then the elements.
  const size_t fitSize = sizeof(MdFitHeader) + partitions * sizeof(MdFitPartition) + count * sizeof(MdFitElement);
  form->fit = static_cast<MdFitHeader*>(allocate(fitSize));
  // Each block is requested only if the pointer before it is set. The form's table pointers must
  // therefore be null on entry, or an old one would pass for a new block.
  if (form->fit) form->itt = static_cast<MdIttHeader*>(allocate(sizeof(MdIttHeader) + count * sizeof(MdIttElement)));
  // At least one WORD is requested even without entries, so that a null pointer can only mean a
  // refusal.
  if (form->itt) form->itemMap = static_cast<WORD*>(allocate(entries ? entries * sizeof(WORD) : sizeof(WORD)));
  if (form->itemMap && buttons)
    form->bnt = static_cast<MdBntHeader*>(allocate(sizeof(MdBntHeader) + buttons * sizeof(MdBntEntry)));
  if (!form->fit || !form->itt || !form->itemMap || (buttons && !form->bnt)) {
    MdfFreeFormTables(form);
    return -4;
  }
  // The tags are eight bytes without a closing zero.
  std::memcpy(form->fit->tag, "DOLDFIT ", 8);
  std::memcpy(form->itt->tag, "DOLDITT ", 8);
  form->fit->partitionCount = partitions;
  form->fit->elementCount = count;
  // This points into the FIT block, so it is never freed by itself.
  form->fitElements = reinterpret_cast<MdFitElement*>(reinterpret_cast<MdFitPartition*>(form->fit + 1) + partitions);
  if (form->bnt) {
    std::memcpy(form->bnt->tag, "DOLDBNT ", 8);
    form->bnt->count = buttons;
  }
  return 0;
}

MdFitPartition* partitionsOf(MEDT* form) { return reinterpret_cast<MdFitPartition*>(form->fit + 1); }

// The ITT header's sizes, computed wide: -3 when one does not fit its
// 16-bit field (the window's buffers are allocated from them).
LONG finishSizes(MEDT* form, const Builder& b, WORD constants, WORD buttons) {
  // Two bytes for each unit of field length.
  const DWORD data = 2 * b.dataLength;
  const DWORD screen = DWORD(b.columns) * b.lines * 2;
  // Three constants need 3 * 32 + 16 = 112 bytes; without constants the extra 16 are not taken
  // either.
  const DWORD constantArea = constants ? DWORD(constants) * 32 + 16 : 0;
  if (data > kSixteenBits || screen > kSixteenBits || constantArea > kSixteenBits || b.modeLength > kSixteenBits)
    return -3;
  MdIttHeader& h = *form->itt;
  h.count = form->fit->elementCount;
  h.blockSize = DWORD(sizeof(MdIttHeader) + h.count * sizeof(MdIttElement));
  h.buttonTableSize = buttons ? static_cast<WORD>(sizeof(MdBntHeader) + buttons * sizeof(MdBntEntry)) : 0;
  h.dataSize = h.attributeSize = static_cast<WORD>(data);
  h.screenSize = static_cast<WORD>(screen);
  h.constantSize = static_cast<WORD>(constantArea);
  h.modeSize = static_cast<WORD>(b.modeLength);
  form->fit->columns = b.columns;
  form->fit->lines = b.lines;
  form->fit->flags = b.view->areaFlags & MD_AREA_OPTION;
  return 0;
}

Builder builderOf(MEDT* form, const MdFormView* view) {
  Builder b{form, view, 0, 0, false};
  const BYTE* h = view->header;
  // The header's numbers are stored low byte first, unlike the terms that be16 reads: bytes 0x50
  // 0x00 mean 80.
  b.lines = static_cast<WORD>(h[FORMDEF_H_VALUE1] | h[FORMDEF_H_VALUE1 + 1] << 8);
  b.columns = static_cast<WORD>(h[FORMDEF_H_VALUE2] | h[FORMDEF_H_VALUE2 + 1] << 8);
  b.help = MdfFormSupports(h, kHelpFeature) == 1;
  return b;
}

}  // namespace

LONG MdfFreeSubTables(MdFitHeader* fit) {
  if (!fit) return 0;
  // Only the blocks that the FIT owns are listed. The help file and default keyword entries point
  // into the definition and must not be freed.
  void** blocks[] = {reinterpret_cast<void**>(&fit->groupTable),   reinterpret_cast<void**>(&fit->selectionTable),
                     reinterpret_cast<void**>(&fit->lineTable),    reinterpret_cast<void**>(&fit->boxTable),
                     reinterpret_cast<void**>(&fit->specialTable), reinterpret_cast<void**>(&fit->regionTable),
                     &fit->helpTables[MD_HELP_ENTRIES]};
  for (void** b : blocks) {
    if (!*b) continue;
    const LONG r = MdwHeapFree(*b);
    *b = nullptr;
    // The pointer is already cleared here, so a block whose release failed is not tried again.
    if (r != 0) return -1;
  }
  return 0;
}

void MdfFreeFormTables(MEDT* form) {
  // Each pointer is cleared as it is freed, so that a later free of the
  // form does not free it again.
  MdfFreeSubTables(form->fit);
  // The sub-tables hang on the FIT, so they are released before this list, and the FIT itself
  // comes last.
  void** blocks[] = {reinterpret_cast<void**>(&form->bnt), reinterpret_cast<void**>(&form->itemMap),
                     reinterpret_cast<void**>(&form->itt), reinterpret_cast<void**>(&form->fit)};
  for (void** b : blocks) {
    if (*b) MdwHeapFree(*b);
    *b = nullptr;
  }
  form->fitElements = nullptr;
}

// Two passes over the item list put all items before all constants, in list order, in a single
// partition. Line numbers are passed as 0.
LONG MdfBuildFieldTables2(MEDT* form, const MdFormView* view) {
  const MdTerm& items = view->terms[MD_TERM_ITEMS];
  const long n = items.length ? entryCount(items) : 0;
  const WORD total = static_cast<WORD>(n);
  const WORD buttons = n ? buttonCount(view, n) : 0;
  const LONG r = allocateTables(form, total, 1, n, buttons);
  if (r < 0) return r;
  Builder b = builderOf(form, view);
  WORD groups = 0;
  for (long i = 0; i < n; ++i)
    if (b.attribute(b.entry(WORD(i)))) {
      if ((b.attribute(b.entry(WORD(i)))[2] >> 4) == 4) ++groups;
      b.add(WORD(i), 1, 0);
    }
  // Taken between the passes, when the running element index equals the number of items.
  const WORD itemCount = b.element;
  for (long i = 0; i < n; ++i)
    if (!b.attribute(b.entry(WORD(i)))) b.add(WORD(i), 1, 0);
  MdFitPartition& p = partitionsOf(form)[0];
  p = {1, itemCount, 0, 0, 0, total, 0, groups};
  if (total > itemCount) {
    // Ranges count from 1: with five entries, two of them constants, itemCount is 3 and the
    // constants run from 4 to 5.
    p.constFirst = static_cast<WORD>(itemCount + 1);
    p.constLast = total;
  }
  return finishSizes(form, b, static_cast<WORD>(total - itemCount), buttons);
}

// Elements follow the item order list, partition by partition. Within a partition come the items
// of kinds 1 to 3, then the constants, then the kind 4 items, so that the last can be given as one
// run by firstGroup and groupCount.
LONG MdfBuildFieldTables1(MEDT* form, const MdFormView* view) {
  const MdTerm& items = view->terms[MD_TERM_ITEMS];
  const long n = items.length ? entryCount(items) : 0;
  const MdTerm& parts = view->terms[MD_TERM_PARTITIONS];
  const MdTerm& order = view->terms[MD_TERM_ORDER];
  // With an empty item list the partition term was not checked, so it is not read and one
  // partition is assumed.
  const WORD partitions = n ? be16(parts.data) : 1;
  // Positions in the order list count from 1, hence the subtraction.
  auto orderEntry = [&](WORD i) { return be16(order.data + (i - 1) * 2); };
  auto range = [&](WORD p, int which, WORD* first, WORD* last) {
    const BYTE* r = parts.data + 2 + p * 8 + which * 4;
    *first = be16(r);
    *last = be16(r + 2);
  };
  // Elements: every order entry of every partition's two ranges.
  DWORD count = 0;
  for (WORD p = 0; n && p < partitions; ++p)
    for (int which = 0; which < 2; ++which) {
      WORD first, last;
      range(p, which, &first, &last);
      // A first position of 0 marks an empty range; 3 to 7 counts as 5.
      if (first) count += DWORD(last - first + 1);
    }
  // Tested before the count is cut to 16 bits for the allocation.
  if (count > kSixteenBits) return -3;
  const WORD buttons = n ? buttonCount(view, n) : 0;
  const LONG r = allocateTables(form, static_cast<WORD>(count), partitions, n, buttons);
  if (r < 0) return r;
  Builder b = builderOf(form, view);
  const MdTerm& lines = view->terms[MD_TERM_LINENUMBERS];
  // Line numbers are looked up by item list index, not by position in the order list.
  auto lineOf = [&](WORD index) { return be16(lines.data + index * 2); };
  WORD constants = 0;
  for (WORD p = 0; n && p < partitions; ++p) {
    MdFitPartition& entry = partitionsOf(form)[p];
    range(p, 0, &entry.ioFirst, &entry.ioLast);
    range(p, 1, &entry.constFirst, &entry.constLast);
    entry.firstElement = b.element;
    // The high bit of an order entry marks an item and is masked off to get the index. Call this
    // only for the first range, where checkPartitions made sure of an attribute record; a constant
    // has none to read.
    auto isGroup = [&](WORD i) { return (b.attribute(b.entry(orderEntry(i) & 0x7FFF))[2] >> 4) == 4; };
    if (entry.ioFirst)
      for (WORD i = entry.ioFirst; i <= entry.ioLast; ++i)
        if (!isGroup(i)) b.add(orderEntry(i) & 0x7FFF, WORD(p + 1), lineOf(orderEntry(i) & 0x7FFF));
    // Constants carry no high bit, so their order entries serve as indexes unmasked.
    if (entry.constFirst)
      for (WORD i = entry.constFirst; i <= entry.constLast; ++i, ++constants)
        b.add(orderEntry(i), WORD(p + 1), lineOf(orderEntry(i)));
    entry.firstGroup = b.element;
    if (entry.ioFirst)
      for (WORD i = entry.ioFirst; i <= entry.ioLast; ++i)
        if (isGroup(i)) b.add(orderEntry(i) & 0x7FFF, WORD(p + 1), lineOf(orderEntry(i) & 0x7FFF));
    // Both counts are differences of the running element index, so they must be taken after the
    // partition's last add.
    entry.groupCount = static_cast<WORD>(b.element - entry.firstGroup);
    entry.elementCount = static_cast<WORD>(b.element - entry.firstElement);
  }
  return finishSizes(form, b, constants, buttons);
}

LONG MdfBuildHelpTables(MEDT* form, const MdFormView* view) {
  MdFitHeader& fit = *form->fit;
  const MdTerm& help = view->terms[MD_TERM_HELP];
  if (view->helpSettings) {
    // The setting is an offset plus one, so that 0 can mean none. With a setting of 1 and a file
    // name of 8 bytes, the name's entry is at 0 and the keyword's at 10.
    const BYTE* file = help.data + (view->helpSettings - 1);
    const BYTE* keyword = file + 2 + be16(file);
    fit.helpTables[MD_HELP_FILE] = const_cast<BYTE*>(file + 2);
    fit.helpCounts[MD_HELP_FILE] = be16(file);
    fit.helpTables[MD_HELP_DEFAULT] = const_cast<BYTE*>(keyword + 2);
    fit.helpCounts[MD_HELP_DEFAULT] = be16(keyword);
  }
  WORD count = 0;
  for (WORD i = 0; i < fit.elementCount; ++i)
    if (form->fitElements[i].fie_helpaddr) ++count;
  // One entry more than counted, for the end mark, so even a form without help texts gets a table.
  auto* entries = static_cast<MdHelpEntry*>(allocate((count + 1u) * sizeof(MdHelpEntry)));
  if (!entries) return -4;
  MdHelpEntry* e = entries;
  const BYTE* items = view->terms[MD_TERM_ITEMS].data;
  for (WORD i = 0; i < fit.elementCount; ++i) {
    const MdFitElement& f = form->fitElements[i];
    if (!f.fie_helpaddr) continue;
    e->length = f.fie_helpitmleng;
    // Gives the offset of the text's length bytes within the help term.
    e->offset = static_cast<WORD>(f.fie_helpaddr - 2 - help.data);
    // The place is a byte offset into the item list, not an entry number; the high bit is added
    // for an element with an attribute record.
    const WORD place = static_cast<WORD>((f.fie_bsctbl - items) & MD_HELP_ITEM_MASK);
    e->item = static_cast<WORD>(place | (f.fie_shrtbl ? 0x8000 : 0));
    ++e;
  }
  e->length = MD_HELP_END;
  // From here MdfFreeSubTables releases the block; the stored count leaves out the end mark.
  fit.helpTables[MD_HELP_ENTRIES] = entries;
  fit.helpCounts[MD_HELP_ENTRIES] = count;
  return 0;
}

namespace {

// Each field's screen region: the number of the single region bit that its
// cells lie in (0 for bit 1 ...).
void assignRegions(MEDT* form) {
  const MdRegionTable* regions = form->fit->regionTable;
  auto* itt = reinterpret_cast<MdIttElement*>(form->itt + 1);
  for (WORD i = 0; i < form->fit->elementCount; ++i) {
    const BYTE* e = form->fitElements[i].fie_bsctbl;
    // A field is one row high. A length of 0 is taken as 1, since a width of 0 would put the last
    // column before the first.
    const WORD bits = MdfRegionBits(regions, be16(e + 6), be16(e + 4), itt[i].it_aleng ? itt[i].it_aleng : 1, 1);
    WORD n = 0;
    while (bits && !(bits >> n & 1)) ++n;
    // The lowest bit counts: 0x0C gives 2. No bits give 0, the same as the first region.
    itt[i].it_spctno = bits ? n : 0;
  }
}

LONG buildTables(MEDT* form, const MdFormView& view, WCT* session, MdRegionTable* regions) {
  const bool first = form->flags & MD_MEDT_FIRST_KIND;
  LONG r = first ? MdfBuildFieldTables1(form, &view) : MdfBuildFieldTables2(form, &view);
  if (r < 0) return r;
  // Attached before any later step can fail, because from here the region table is freed along
  // with the FIT.
  form->fit->regionTable = regions;
  if (regions) assignRegions(form);
  const bool selections = view.terms[MD_TERM_SELECTIONS].length != 0;
  if (first) {
    if (selections && (r = MdfBuildButtonTables(form, &view)) < 0) return r;
  } else {
    if ((r = MdfBuildGroupTable(form, &view)) < 0) return r;
    if (selections && (r = MdfBuildSelectionTable(form, &view)) < 0) return r;
  }
  if ((r = MdfBuildLineTables(form, &view, session)) < 0) return r;
  if ((r = MdfBuildSpecialItems(form, &view)) < 0) return r;
  // The same feature test as in builderOf, so help entries are built only when add has recorded
  // the help texts.
  return MdfFormSupports(view.header, kHelpFeature) == 1 ? MdfBuildHelpTables(form, &view) : 0;
}

}  // namespace

LONG MdfBuildFormTables(MEDT* form, WCT* session) {
  MdFormView view;
  const bool first = form->flags & MD_MEDT_FIRST_KIND;
  // Nothing is allocated yet, so a plain return is enough. The builders follow offsets without
  // testing them and depend on this check.
  if (MdfFormViewOf(form->definition, form->work, &view) < 0 || MdfCheckFormTerms(&view, first) < 0) return -1;
  MdRegionTable* regions = nullptr;
  if (MdfBuildRegionTable(&view, &regions) < 0) return -4;
  const LONG r = buildTables(form, view, session, regions);
  // The ownership test has to come before MdfFreeFormTables, which clears form->fit; the other way
  // round, a region table already freed with the FIT would be freed again.
  if (r < 0) {
    // The region table is the FIT's once the FIT stands.
    if (regions && (!form->fit || form->fit->regionTable != regions)) MdwHeapFree(regions);
    MdfFreeFormTables(form);
  }
  return r;
}
