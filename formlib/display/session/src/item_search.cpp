// The next-field search in item order: the input item to go to by item
// number, page by page, with selection groups as units (numbers with
// MD_SEARCH_GROUP); the next field of a read request after the last input;
// and the lookup of a group or item name of the form.
#include <algorithm>
#include <cstring>

#include "navigation.h"

namespace {

WORD elementCount(const PCT* window) {
  const MdWindowForm* wf = MdfWindowFormOf(window);
  return wf ? wf->elements : 0;
}
WORD itemNumberOf(const PCT* window, WORD element) { return window->form->fitElements[element].fie_itno; }
bool isSelection(const PCT* window, WORD element) { return MdfSelectionOf(window, element) != nullptr; }
bool switchOn(const PCT* window, MdWindowInfoSwitch which) {
  return window->session && window->session->windowInfo && MdfSwitchOn(window->session->windowInfo, which);
}
// The session's option bit 0 set: the searches do not wrap round.
bool wraps(const PCT* window) { return !(window->session && (window->session->sessionOptions & 0x01)); }
// The session's option bit 1: "next" goes in line order.
bool lineOrder(const PCT* window) { return window->session && (window->session->sessionOptions & 0x02); }
bool groupsExcluded(const PCT* window) { return switchOn(window, MD_SW_NOMVSLCT); }

// An item qualifies when its field is of an input kind (1 or 3), is not a
// selection field and, with control letters, is not marked 'X'.
bool qualifies(const PCT* window, WORD element) {
  const int kind = MdfWindowItem(window, element)->it_fkind & 0x0F;
  if ((kind != 1 && kind != 3) || isSelection(window, element)) return false;
  return MdfInputLetter(window, element) != 'X';
}
bool itemQualifies(const PCT* window, long item) {
  const long k = MdfElementOfItem(window, WORD(item));
  return k >= 0 && qualifies(window, WORD(k));
}

// The page's first and last item numbers (0 0: no items on it).
struct Range {
  long first = 0, last = 0;
};
Range pageRange(const PCT* window, long page) {
  Range r;
  for (WORD k = 0; k < elementCount(window); ++k) {
    const WORD n = itemNumberOf(window, k);
    const MdItt2Element* e = MdfWindowItem2(window, k);
    if (!n || e->page != page) continue;
    r.first = r.first ? std::min<long>(r.first, n) : n;
    r.last = std::max<long>(r.last, n);
  }
  return r;
}
long pageCount(const PCT* window) { return std::max<long>(window->pageCount, 1); }
bool paged(const PCT* window) { return pageCount(window) > 1; }
long pageOfItem(const PCT* window, long item) {
  const long k = MdfElementOfItem(window, WORD(item));
  return k >= 0 ? MdfWindowItem2(window, WORD(k))->page : 0;
}

long forward(const PCT* window, long a, long b) {
  for (long n = std::max<long>(a, 1); n <= b; ++n)
    if (itemQualifies(window, n)) return n;
  return -1;
}
long backward(const PCT* window, long a, long b) {
  for (long n = a; n >= b && n >= 1; --n)
    if (itemQualifies(window, n)) return n;
  return -1;
}

// Selection groups: a group qualifies unless its leading item's field is
// protected.
WORD groupCount(const PCT* window) {
  const MdFitHeader* fit = window->form ? window->form->fit : nullptr;
  return fit && fit->selectionTable ? fit->selectionTable->count : 0;
}
long leaderOfGroup(const PCT* window, WORD number) {
  const MdSelectionEntry* g = MdfSelectionByNumber(window, number);
  return g && g->memberCount ? MdfSelectionMembers(g)[0].element : -1;
}
bool groupQualifies(const PCT* window, WORD number) {
  const long leader = leaderOfGroup(window, number);
  return leader >= 0 && MdfProtectionLetter(window, WORD(leader)) != 'N';
}
long groupUp(const PCT* window, long n) {
  for (long g = std::max<long>(n, 1); g <= groupCount(window); ++g)
    if (groupQualifies(window, WORD(g))) return g | MD_SEARCH_GROUP;
  return -1;
}
long groupDown(const PCT* window, long n) {
  for (long g = n ? std::min<long>(n, groupCount(window)) : groupCount(window); g >= 1; --g)
    if (groupQualifies(window, WORD(g))) return g | MD_SEARCH_GROUP;
  return -1;
}
long lowestGroup(const PCT* window) { return groupsExcluded(window) ? -1 : groupUp(window, 0); }

// Types 1, 2, 6 and 7: the items of pages s to t.
long pagesSearch(const PCT* window, long s, long t) {
  long first = 0, last = 0;
  for (long p = s; p <= t && !first; ++p) first = pageRange(window, p).first;
  for (long p = t; p >= s && !last; --p) last = pageRange(window, p).last;
  const long r = first && last ? forward(window, first, last) : -1;
  return r >= 0 ? r : lowestGroup(window);
}

// Types 3 (unpaged) and 4: the next after c within its page.
long nextInPage(const PCT* window, long c, bool group) {
  long r = -1;
  Range range;
  if (!group) {
    range = pageRange(window, pageOfItem(window, c));
    if (range.last && c != range.last) r = forward(window, c + 1, range.last);
  }
  if (r < 0 && !groupsExcluded(window)) r = groupUp(window, group ? c + 1 : 0);
  if (r >= 0 || !wraps(window)) return r;
  if (!group) return range.first ? forward(window, range.first, c) : -1;
  const Range first = pageRange(window, 1);
  r = first.first ? forward(window, first.first, first.last) : -1;
  return r >= 0 ? r : lowestGroup(window);
}

long nextAcrossPages(const PCT* window, long c, bool group) {
  long last = 0;
  for (long p = pageCount(window); p >= 1 && !last; --p) last = pageRange(window, p).last;
  long r = !group && last ? forward(window, c + 1, last) : -1;
  if (r < 0 && !groupsExcluded(window)) r = groupUp(window, group ? c + 1 : 0);
  return r;
}

long previous(const PCT* window, long c, bool group) {
  long r = -1;
  if (group) {
    if (c != 1 && !groupsExcluded(window)) r = groupDown(window, c - 1);
    if (r < 0) {
      const Range first = pageRange(window, 1);
      if (first.last) r = backward(window, first.last, first.first);
    }
  } else {
    const Range range = pageRange(window, pageOfItem(window, c));
    if (range.first) r = backward(window, c - 1, range.first);
  }
  if (r >= 0 || !wraps(window)) return r;
  if (!groupsExcluded(window)) r = groupDown(window, 0);
  if (r < 0 && !group) {
    const Range range = pageRange(window, pageOfItem(window, c));
    if (range.last) r = backward(window, range.last, c);
  }
  return r;
}

// Type 8: the following lines' fields in screen order.
long nextInLineOrder(PCT* window, long c, bool group) {
  const long start = group ? leaderOfGroup(window, WORD(c)) : MdfElementOfItem(window, WORD(c));
  if (start < 0) return -1;
  const int line = MdfWindowItem2(window, WORD(start))->row;
  const int lines = MdfWindowFormOf(window)->settings.lines, columns = MdfWindowFormOf(window)->settings.columns;
  auto hitOn = [&](int l) -> long {
    for (int column = 1; column <= columns; ++column) {
      const long k = MdfFieldAt(window, l, column);
      if (k < 0 || k == start) continue;
      const MdItt2Element* e = MdfWindowItem2(window, WORD(k));
      if (e->row != l || e->column != column) continue;  // the field's first cell only
      if (qualifies(window, WORD(k))) return itemNumberOf(window, WORD(k));
      if (isSelection(window, WORD(k))) {
        const WORD g = MdfSelectionNumber(window, MdfSelectionOf(window, WORD(k)));
        if (g && !(group && g == c) && groupQualifies(window, g)) return g | MD_SEARCH_GROUP;
      }
    }
    return -1;
  };
  for (int l = line + 1; l <= lines; ++l)
    if (long r = hitOn(l); r >= 0) return r;
  if (wraps(window))
    for (int l = 1; l <= line; ++l)
      if (long r = hitOn(l); r >= 0) return r;
  return -1;
}

// Types 9 to 12: the directional searches, answered as item or group
// numbers.
long asNumber(const PCT* window, long element) {
  if (element < 0) return -1;
  if (isSelection(window, WORD(element)))
    return MdfSelectionNumber(window, MdfSelectionOf(window, WORD(element))) | MD_SEARCH_GROUP;
  return itemNumberOf(window, WORD(element));
}

// The element of an item or group number.
long elementOfResult(const PCT* window, long result) {
  if (result < 0) return result;
  if (result & MD_SEARCH_GROUP) return leaderOfGroup(window, WORD(result & ~MD_SEARCH_GROUP));
  return MdfElementOfItem(window, WORD(result));
}

}  // namespace

long MdfElementOfItem(const PCT* window, WORD item) {
  if (!item || !window->form) return -1;
  for (WORD k = 0; k < elementCount(window); ++k)
    if (itemNumberOf(window, k) == item) return k;
  return -1;
}

long MdfSearchField(PCT* window, WORD item, WORD page, int type) {
  if (!window->form || !MdfWindowFormOf(window)) return -1;
  const bool group = item & MD_SEARCH_GROUP;
  const long c = item & ~MD_SEARCH_GROUP;
  const long pages = pageCount(window);
  const long p = std::clamp<long>(page, 1, pages);
  switch (type) {
    case 1:
      return pagesSearch(window, p, paged(window) ? pages : p);
    case 2:
      return pagesSearch(window, p, p);
    case 3:
      return paged(window) ? nextAcrossPages(window, c, group) : nextInPage(window, c, group);
    case 4:
      return nextInPage(window, c, group);
    case 5:
      return previous(window, c, group);
    case 6: {
      const long q = std::max<long>(p - 1, 1);
      return pagesSearch(window, q, q);
    }
    case 7: {
      const long q = std::min<long>(p + 1, pages);
      return pagesSearch(window, q, q);
    }
    case 8:
      return lineOrder(window) ? nextInLineOrder(window, c, group)
                               : (paged(window) ? nextAcrossPages(window, c, group) : nextInPage(window, c, group));
    case 9:
    case 10:
    case 11:
    case 12: {
      const long from = elementOfResult(window, long(item));
      const long hit = type == 9    ? MdfFieldUp(window, from)
                       : type == 10 ? MdfFieldDown(window, from)
                       : type == 11 ? MdfFieldLeft(window, from)
                                    : MdfFieldRight(window, from);
      return asNumber(window, hit);
    }
    default:
      return -2;
  }
}

namespace {

// The search type that the key ending the last input chooses.
int typeOfKey(BYTE function) {
  switch (function) {
    case 78:
      return 11;
    case 79:
      return 12;
    case 88:
      return 1;
    case 89:
      return 4;
    case 90:
      return 5;
    case 93:
      return 8;
    case 94:
      return 9;
    case 95:
      return 10;
    default:
      return 3;
  }
}

}  // namespace

long MdfNextReadField(PCT* window) {
  // 1. The last input moved the page: the first item of the page before or
  // after. A mark word with other bits is no page move.
  if (window->pageMarks == 0x10000 || window->pageMarks == 0x20000) {
    const long r = MdfSearchField(window, 0, window->currentPage, window->pageMarks == 0x10000 ? 6 : 7);
    return r < 0 ? -2 : elementOfResult(window, r);
  }
  // 2. After a completed input, from its field by the key that ended it.
  long r;
  if (window->completionKind && window->currentElement) {
    const WORD k = static_cast<WORD>(window->currentElement - 1);
    WORD reference = itemNumberOf(window, k);
    if (isSelection(window, k) && (window->requestKind & 0x02))
      reference = static_cast<WORD>(MdfSelectionNumber(window, MdfSelectionOf(window, k)) | MD_SEARCH_GROUP);
    const int type =
        window->completionKind == 2 || window->completionKind == 3 ? typeOfKey(window->lastKeyFunction) : 3;
    r = MdfSearchField(window, reference, window->currentPage, type);
  } else {
    r = MdfSearchField(window, 0, window->currentPage, 1);
  }
  // 3.
  return elementOfResult(window, r);
}

int MdfFindItemByName(PCT* window, const char* name, WORD* out, WORD room, WORD* count) {
  if (count) *count = 0;
  if (!window->form || !window->form->fit || !MdfWindowFormOf(window)) return -1;
  const WORD n = elementCount(window);
  auto nameOf = [&](WORD k) { return MdfWindowItem2(window, k)->attributes.name; };
  // The group entries first: the form's group table, named by the name of
  // their first item; the second group list's records (one item each) are
  // the entries that name a single item.
  MdFormView view{};
  const bool viewed =
      window->form->definition && MdfFormViewOf(window->form->definition, window->form->work, &view) == 0;
  const MdTerm singles = viewed ? view.terms[MD_TERM_GROUPS2] : MdTerm{};
  if (MdGroupTable* table = window->form->fit->groupTable) {
    auto* e = MdfFirstEntry<MdGroupEntry>(table);
    for (WORD g = 0; g < table->count; ++g, e = MdfNextEntry(e)) {
      const auto* items = reinterpret_cast<const WORD*>(e + 1);
      if (!e->itemCount || items[0] >= n || std::memcmp(nameOf(items[0]), name, 6) != 0) continue;
      const bool single = singles.data && e->record >= singles.data && e->record < singles.data + singles.length;
      if (single) {
        if (room) out[0] = items[0];
        if (count) *count = 1;
        return 1;
      }
      const WORD k = std::min(e->itemCount, room);
      for (WORD i = 0; i < k; ++i) out[i] = items[i];
      if (count) *count = k;
      return 0;
    }
  }
  // Then the items: every field that is not a constant.
  for (WORD k = 0; k < n; ++k) {
    if ((MdfWindowItem(window, k)->it_fkind & 0x0F) == MD_ITT_CONSTANT) continue;
    if (std::memcmp(nameOf(k), name, 6) != 0) continue;
    if (room) out[0] = k;
    if (count) *count = 1;
    return 1;
  }
  return -1;
}
