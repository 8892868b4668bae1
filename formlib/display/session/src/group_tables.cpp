// The group and selection tables of a loaded form, and the button tables of
// the first layout kind: built after the FIT and ITT, from lists that
// MdfCheckFormTerms checked, with every item named by its element number.
#include <cstring>

#include "form_cache.h"
#include "window_layer.h"

namespace {

// The term's words are stored high byte first: the bytes 01 02 give 258.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

// Bytes of one table entry with its trailing items, rounded up to the entry type's alignment so
// that the entry placed after it starts aligned too. With an alignment of 4, a raw size of 10
// becomes (10 + 3) / 4 * 4 = 12.
template <class Entry>
WORD entrySize(DWORD items, DWORD itemSize) {
  const DWORD raw = sizeof(Entry) + items * itemSize;
  return static_cast<WORD>((raw + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry));
}

MdIttElement* ittElements(MEDT* form) { return reinterpret_cast<MdIttElement*>(form->itt + 1); }

}  // namespace

// Works in two passes over the same lists: the first adds up the entry sizes for one allocation,
// the second fills it, so both must step through the records alike. With both lists empty it
// returns 0 and leaves the form's table pointer untouched; a failed allocation gives -4.
LONG MdfBuildGroupTable(MEDT* form, const MdFormView* view) {
  const MdTerm& groups = view->terms[MD_TERM_GROUPS];
  const MdTerm& singles = view->terms[MD_TERM_GROUPS2];
  const WORD groupCount = groups.length ? be16(groups.data) : 0;
  const WORD singleCount = singles.length ? be16(singles.data) : 0;
  if (!groupCount && !singleCount) return 0;
  size_t size = sizeof(MdGroupTable);
  // Offset 2 skips the list's own count. Each record is a count word and k item words, so k = 3
  // moves on by 8 bytes.
  DWORD at = 2;
  for (WORD g = 0; g < groupCount; ++g) {
    const WORD k = be16(groups.data + at);
    size += entrySize<MdGroupEntry>(k, sizeof(WORD));
    at += 2u + 2u * k;
  }
  size += size_t(singleCount) * entrySize<MdGroupEntry>(1, sizeof(WORD));
  auto* table = static_cast<MdGroupTable*>(MdwHeapAlloc(size));
  if (!table) return -4;
  std::memset(table, 0, size);
  std::memcpy(table->tag, "DOLDGRPT", 8);
  table->count = static_cast<WORD>(groupCount + singleCount);
  auto* e = MdfFirstEntry<MdGroupEntry>(table);
  auto fill = [&](const BYTE* record, WORD k, const BYTE* items) {
    // Points into the term's data without copying it, so that data must outlive the table.
    e->record = record;
    e->itemCount = k;
    e->size = entrySize<MdGroupEntry>(k, sizeof(WORD));
    auto* elements = reinterpret_cast<WORD*>(e + 1);
    for (WORD i = 0; i < k; ++i) elements[i] = form->itemMap[be16(items + 2 * i)];
    e = MdfNextEntry(e);
  };
  at = 2;
  for (WORD g = 0; g < groupCount; ++g) {
    const WORD k = be16(groups.data + at);
    fill(groups.data + at, k, groups.data + at + 2);
    at += 2u + 2u * k;
  }
  // A single has no count word: its record pointer leads straight to the item word, whereas a
  // group's leads to its count. The singles follow all groups in the table.
  for (WORD s = 0; s < singleCount; ++s) fill(singles.data + 2 + 2 * s, 1, singles.data + 2 + 2 * s);
  form->fit->groupTable = table;
  return 0;
}

LONG MdfBuildSelectionTable(MEDT* form, const MdFormView* view) {
  const MdTerm& list = view->terms[MD_TERM_SELECTIONS];
  const WORD count = list.length ? be16(list.data) : 0;
  if (!count) return 0;
  size_t size = sizeof(MdSelectionTable);
  DWORD at = 2;
  for (WORD g = 0; g < count; ++g) {
    // A record here is a kind byte, an extension byte, a member count and the item words, hence 4
    // + 2m bytes.
    const WORD m = be16(list.data + at + 2);
    size += entrySize<MdSelectionEntry>(m, sizeof(MdSelectionMember));
    at += 4u + 2u * m;
  }
  auto* table = static_cast<MdSelectionTable*>(MdwHeapAlloc(size));
  if (!table) return -4;
  std::memset(table, 0, size);
  std::memcpy(table->tag, "DOLDSLCT", 8);
  table->count = count;
  MdIttElement* itt = ittElements(form);
  auto* e = MdfFirstEntry<MdSelectionEntry>(table);
  at = 2;
  for (WORD g = 0; g < count; ++g) {
    const BYTE* record = list.data + at;
    const BYTE kind = record[0], extension = record[1];
    const WORD m = be16(record + 2);
    e->record = record;
    e->memberCount = m;
    e->size = entrySize<MdSelectionEntry>(m, sizeof(MdSelectionMember));
    auto* members = reinterpret_cast<MdSelectionMember*>(e + 1);
    for (WORD i = 0; i < m; ++i) {
      const WORD item = be16(record + 4 + 2 * i);
      const WORD element = form->itemMap[item];
      members[i] = {element, item};
      MdIttElement& t = itt[element];
      t.it_slcaddr = e;
      if (i == 0) t.it_fkind |= MD_ITT_SELECTION_FIRST;
      if (extension) {
        t.it_fkind |= MD_ITT_SELECTION_EXTENDED;
        t.it_increase = extension;
        // Adds to the length already there (10 with extension 2 becomes 12), so building twice
        // over the same item table would lengthen the item twice.
        t.it_aleng = static_cast<WORD>(t.it_aleng + extension);
        t.it_stflg |= MD_ITEM_EXTENDED;
      }
      // Kind 0 starts with its first member chosen and marked, kind 1 with
      // none, kind 2 marks every member as of its kind.
      if (kind == 0 && i == 0) t.it_stflg |= MD_ITEM_SELECTED | MD_ITEM_MARKED;
      if (kind == 2) t.it_stflg |= MD_ITEM_SELECTION_KIND2;
    }
    at += 4u + 2u * m;
    e = MdfNextEntry(e);
  }
  form->fit->selectionTable = table;
  return 0;
}

LONG MdfBuildButtonTables(MEDT* form, const MdFormView* view) {
  // The BNT entries of the first layout kind were filled with the field
  // tables (kind 130, item index, element number); the selection table
  // follows.
  return MdfBuildSelectionTable(form, view);
}

// Returns the 1-based number of the first group that lists the item, or 0 for none. It rereads the
// definition, since the built table holds element numbers, and ignores the singles list.
WORD MdfGroupOfItem(const MEDT* form, WORD item) {
  MdFormView view;
  if (!form->definition || MdfFormViewOf(form->definition, form->work, &view) != 0) return 0;
  const MdTerm& groups = view.terms[MD_TERM_GROUPS];
  if (groups.length < 2) return 0;
  DWORD at = 2;
  for (WORD g = 1; g <= be16(groups.data); ++g) {
    // The length is tested before the count word and again before the items; a list that ends
    // early gives 0.
    if (at + 2 > groups.length) return 0;
    const WORD k = be16(groups.data + at);
    if (at + 2u + 2u * k > groups.length) return 0;
    for (WORD i = 0; i < k; ++i)
      if (be16(groups.data + at + 2 + 2 * i) == item) return g;
    at += 2u + 2u * k;
  }
  return 0;
}
