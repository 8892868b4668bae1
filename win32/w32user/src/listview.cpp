// The list view "SysListView32" in its report form: columns with a header
// row, items with sub-item texts, a data word and the focused and selected
// states. Every change of an item's state asks the parent first
// (LVN_ITEMCHANGING, which may refuse it) and tells it after
// (LVN_ITEMCHANGED), whoever made it; the user's clicks and keys add
// NM_CLICK, NM_DBLCLK, NM_RETURN, LVN_KEYDOWN and LVN_COLUMNCLICK. Nothing
// is drawn: rows are 16 pixels high below a header of 20.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

// hitTest, itemRect, keyDown and paintRows all place row i at the header height plus i *
// kRowHeight, with no scroll offset, so the three constants decide both what is drawn and what a
// click finds.
constexpr int kRowHeight = 16;
constexpr int kHeaderHeight = 20;
constexpr int kDefaultColumnWidth = 60;

// Columns are held in display order from left to right. A column finds its texts through subItem
// and not through its position, so inserting or deleting one leaves the item texts where they are.
struct Column {
  std::u16string text;
  int width = kDefaultColumnWidth;
  int fmt = LVCFMT_LEFT;
  int subItem = 0;
};

struct Item {
  // Grows on demand in setItemText, so it may be shorter than the number of columns; itemText
  // answers an empty string for the slots that are not there.
  std::vector<std::u16string> texts;  // by sub-item
  // The parent's own value, stored and handed back in notices, never dereferenced here.
  LPARAM data = 0;
  // LVIS_ bits. They are written in changeState only, which is what keeps the two notices paired
  // with each change.
  UINT state = 0;
};

// One window's whole state. An entry comes into being with default values the first time
// views[hwnd] is asked for, so no creation message is needed, and WM_NCDESTROY removes it.
struct ListView {
  std::vector<Column> columns;
  std::vector<Item> items;
  DWORD exStyle = 0;
  int mark = -1;           // the selection mark (anchor of shift-clicks)
  int pressedRow = -2;     // the row a press fell on, -1 none, -2 no press
  int pressedColumn = -1;  // the header column a press fell on
  POINT pressedAt{};
};

// Guards views and everything in it. It is not recursive, and a notice lets the parent send list
// messages back into this procedure, so the lock must be released before notifyItem, sendNotify,
// SendMessageW or a caller's callback runs.
std::mutex listViewMutex;
std::map<HWND, ListView> views;

using ViewLock = std::lock_guard<std::mutex>;

// Orders by folded UTF-16 units and, when one text is the start of the other, puts the shorter
// first: "ab" against "ABC" finds no difference in two units and answers -1 by length.
int compareNoCase(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) return foldCase(a[i]) < foldCase(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Returns a copy, and an empty string for a sub-item that is negative or was never set, so callers
// need no bounds check of their own.
std::u16string itemText(const Item& item, int subItem) {
  return subItem >= 0 && static_cast<size_t>(subItem) < item.texts.size() ? item.texts[static_cast<size_t>(subItem)]
                                                                          : std::u16string();
}

// The sub-item must not be negative, since the cast would turn it into a huge size; insertItem
// passes 0 and setItem checks first.
void setItemText(Item& item, int subItem, std::u16string text) {
  // Setting sub-item 3 on an item with one text grows the vector to four, with slots 1 and 2 left
  // empty.
  if (item.texts.size() <= static_cast<size_t>(subItem)) item.texts.resize(static_cast<size_t>(subItem) + 1);
  item.texts[static_cast<size_t>(subItem)] = std::move(text);
}

// A text handed in by an item or column record; the text callback is not
// kept (nothing asks for display texts here), so it stands as empty.
std::u16string recordText(const void* text, bool ansi) {
  // A pointer value of -1 is the text callback mark and not an address, so it has to be caught
  // before textIn reads through it.
  if (reinterpret_cast<LONG_PTR>(text) == -1) return {};
  return textIn(text, ansi);
}

bool validIndex(const ListView& v, int index) { return index >= 0 && static_cast<size_t>(index) < v.items.size(); }

// The common part of the A and W item and column records.
struct ItemRecord {
  // These bits say which of the caller's other fields hold a value; readItem copies all of them
  // regardless, so users of the record must test the mask first.
  UINT mask = 0;
  int item = 0;
  int subItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  // Still the caller's pointer, to narrow or wide characters according to the ansi flag that goes
  // along with the record; it is not owned here.
  void* text = nullptr;
  int textMax = 0;
  LPARAM data = 0;
};

ItemRecord readItem(LPARAM lp, bool ansi) {
  ItemRecord r;
  if (ansi) {
    const auto* i = reinterpret_cast<const LVITEMA*>(lp);
    // The braces fill ItemRecord by position, so the order of its fields and of both lists must
    // stay the same.
    r = {i->mask, i->iItem, i->iSubItem, i->state, i->stateMask, i->pszText, i->cchTextMax, i->lParam};
  } else {
    const auto* i = reinterpret_cast<const LVITEMW*>(lp);
    r = {i->mask, i->iItem, i->iSubItem, i->state, i->stateMask, i->pszText, i->cchTextMax, i->lParam};
  }
  return r;
}

// Writes the answer fields of an item record (the text is copied apart).
void writeItem(LPARAM lp, bool ansi, UINT state, LPARAM data) {
  if (ansi) {
    auto* i = reinterpret_cast<LVITEMA*>(lp);
    // The mask is taken from the caller's own record, so only the fields asked for are
    // overwritten. The state is cut down to the bits in stateMask: a selected and focused item
    // asked with LVIS_FOCUSED answers LVIS_FOCUSED alone.
    if (i->mask & LVIF_STATE) i->state = state & i->stateMask;
    if (i->mask & LVIF_PARAM) i->lParam = data;
    // No image or indent is stored for an item, so a request for either is answered with 0.
    if (i->mask & LVIF_IMAGE) i->iImage = 0;
    if (i->mask & LVIF_INDENT) i->iIndent = 0;
  } else {
    auto* i = reinterpret_cast<LVITEMW*>(lp);
    if (i->mask & LVIF_STATE) i->state = state & i->stateMask;
    if (i->mask & LVIF_PARAM) i->lParam = data;
    if (i->mask & LVIF_IMAGE) i->iImage = 0;
    if (i->mask & LVIF_INDENT) i->iIndent = 0;
  }
}

// Returns the parent's answer, which matters for LVN_ITEMCHANGING and LVN_DELETEALLITEMS. The
// parent may call back into the list before this returns, so the caller must not hold the lock and
// must check its indices again afterwards.
LRESULT notifyItem(HWND hwnd, UINT code, int item, int subItem, UINT newState, UINT oldState, UINT changed,
                   LPARAM data) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = data;
  return sendNotify(hwnd, code, &nm.hdr);
}

// Changes the state bits of one item under mask, with the two notices.
// A selection in a single-selection list and the focus leave the other
// items first. Answers false when the parent refused.
bool changeState(HWND hwnd, int index, UINT state, UINT mask);

// Takes the bit from every item but index. The holders are gathered under the lock and changed
// after it is released, because changeState locks again and sends notices. The mutual recursion
// ends at once: the nested calls only clear a bit, so they gain nothing that would lead back here.
void clearOthers(HWND hwnd, int index, UINT bit) {
  std::vector<int> holders;
  {
    ViewLock lock(listViewMutex);
    const ListView& v = views[hwnd];
    for (size_t i = 0; i < v.items.size(); ++i) {
      if (static_cast<int>(i) != index && (v.items[i].state & bit)) holders.push_back(static_cast<int>(i));
    }
  }
  for (int i : holders) changeState(hwnd, i, 0, bit);
}

bool changeState(HWND hwnd, int index, UINT state, UINT mask) {
  UINT old = 0;
  LPARAM data = 0;
  {
    ViewLock lock(listViewMutex);
    const ListView& v = views[hwnd];
    // The parent can delete items during an earlier notice, so an index from a caller's loop may
    // be out of range by now; that counts as a failure and sends nothing.
    if (!validIndex(v, index)) return false;
    old = v.items[static_cast<size_t>(index)].state;
    data = v.items[static_cast<size_t>(index)].data;
  }
  // Bits outside mask are kept and those inside come from state. An item that is selected, given
  // state LVIS_FOCUSED under mask LVIS_SELECTED | LVIS_FOCUSED, ends focused and no longer
  // selected.
  const UINT next = (old & ~mask) | (state & mask);
  // Setting what is already set succeeds without notices, so loops over all items, as in
  // userSelects, tell the parent only about real changes.
  if (next == old) return true;
  const UINT gained = next & ~old;
  if ((gained & LVIS_SELECTED) && (styleOf(hwnd) & LVS_SINGLESEL)) clearOthers(hwnd, index, LVIS_SELECTED);
  if (gained & LVIS_FOCUSED) clearOthers(hwnd, index, LVIS_FOCUSED);
  // A nonzero answer is the parent's refusal; the item's state has not been written yet, so
  // nothing has to be undone for it.
  if (notifyItem(hwnd, LVN_ITEMCHANGING, index, 0, next, old, LVIF_STATE, data)) return false;
  {
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    // Checked a second time because the parent ran between the two locks and may have removed
    // items.
    if (!validIndex(v, index)) return false;
    v.items[static_cast<size_t>(index)].state = next;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  notifyItem(hwnd, LVN_ITEMCHANGED, index, 0, next, old, LVIF_STATE, data);
  return true;
}

int itemCount(HWND hwnd) {
  ViewLock lock(listViewMutex);
  return static_cast<int>(views[hwnd].items.size());
}

// An index of -1 stands for every item. In that case single refusals are passed over and the
// answer is TRUE; for one item the answer tells whether the change went through.
LRESULT setItemStates(HWND hwnd, WPARAM wp, LPARAM lp) {
  const auto* item = reinterpret_cast<const LVITEMW*>(lp);  // state fields lie alike in both forms
  if (!item) return FALSE;
  // Narrowing to int makes a WPARAM that carries -1 come out as -1 again, although the type itself
  // is unsigned.
  const int index = static_cast<int>(static_cast<LONG_PTR>(wp));
  if (index != -1) return changeState(hwnd, index, item->state, item->stateMask) ? TRUE : FALSE;
  const int n = itemCount(hwnd);
  for (int i = 0; i < n; ++i) changeState(hwnd, i, item->state, item->stateMask);
  return TRUE;
}

// Builds the item outside the lock, finds its place and inserts it under the lock, then tells the
// parent. Returns the index where it really landed, which in a sorted list need not be the one
// asked for, or -1 on failure.
LRESULT insertItem(HWND hwnd, LPARAM lp, bool ansi) {
  if (!lp) return -1;
  const ItemRecord r = readItem(lp, ansi);
  // Only whole items can be inserted; the texts of further sub-items are added later through
  // setItem.
  if (r.subItem != 0) return -1;
  Item item;
  if (r.mask & LVIF_TEXT) setItemText(item, 0, recordText(r.text, ansi));
  if (r.mask & LVIF_PARAM) item.data = r.data;
  int at = 0;
  {
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    const int n = static_cast<int>(v.items.size());
    // An index past the end appends and a negative one goes to the front.
    at = std::clamp(r.item, 0, n);
    const DWORD style = styleOf(hwnd);
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
      const bool down = (style & LVS_SORTDESCENDING) != 0;
      const std::u16string text = itemText(item, 0);
      // With a sort style the requested index is dropped and the place is found by the first text.
      // "Banana" into "apple", "cherry" ascending passes "apple" and stops before "cherry", giving
      // 1. Equal texts do not stop the search, so a new item goes behind its equals.
      at = 0;
      while (at < n) {
        const int c = compareNoCase(text, itemText(v.items[static_cast<size_t>(at)], 0));
        if (down ? c > 0 : c < 0) break;
        ++at;
      }
    }
    v.items.insert(v.items.begin() + at, std::move(item));
    // Keeps the mark on the same item: a mark of 3 becomes 4 after an insertion at 2 and stays 3
    // after one at 5. No mark, -1, is below every index and stays.
    if (v.mark >= at) ++v.mark;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  notifyItem(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, r.data);
  // The state goes in separately, once the item exists, so the parent is asked as for any other
  // change. If it refuses, the item stays in the list without the state and its index is still
  // returned.
  if ((r.mask & LVIF_STATE) && (r.state & r.stateMask)) changeState(hwnd, at, r.state, r.stateMask);
  return at;
}

// Serves both the whole-record and the text-only message. Text and data word are written under one
// lock and announced by a single LVN_ITEMCHANGED; a state change follows with its own pair of
// notices.
LRESULT setItem(HWND hwnd, LPARAM lp, bool ansi, bool textOnly, WPARAM index) {
  if (!lp) return FALSE;
  ItemRecord r = readItem(lp, ansi);
  // The text-only message carries the item index in wParam and its record's mask counts for
  // nothing; the sub-item and the text still come from the record.
  if (textOnly) {
    r.mask = LVIF_TEXT;
    r.item = static_cast<int>(static_cast<LONG_PTR>(index));
  }
  LPARAM data = 0;
  UINT changed = 0;
  {
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    if (!validIndex(v, r.item) || r.subItem < 0) return FALSE;
    // State and data word belong to the whole item, so a sub-item record may carry text only. The
    // test stands before the first write, so a refused record changes nothing.
    if (r.subItem > 0 && (r.mask & ~static_cast<UINT>(LVIF_TEXT))) return FALSE;
    Item& item = v.items[static_cast<size_t>(r.item)];
    if (r.mask & LVIF_TEXT) {
      setItemText(item, r.subItem, recordText(r.text, ansi));
      changed |= LVIF_TEXT;
    }
    if (r.mask & LVIF_PARAM) {
      item.data = r.data;
      changed |= LVIF_PARAM;
    }
    // Read after the write, so the notice carries the new data word if one was set and the old one
    // otherwise.
    data = item.data;
  }
  if (changed) {
    InvalidateRect(hwnd, nullptr, FALSE);
    notifyItem(hwnd, LVN_ITEMCHANGED, r.item, r.subItem, 0, 0, changed, data);
  }
  // Comes after the lock is released because changeState takes it itself. A refusal answers FALSE,
  // while text and data word from the same record remain set.
  if ((r.mask & LVIF_STATE) && !changeState(hwnd, r.item, r.state, r.stateMask)) return FALSE;
  return TRUE;
}

// Copies the values out under the lock and writes to the caller's memory after it. The text-only
// form returns the result of copyTextOut and leaves the other record fields alone; the full form
// returns TRUE.
LRESULT getItem(HWND hwnd, LPARAM lp, bool ansi, bool textOnly, WPARAM index) {
  if (!lp) return textOnly ? 0 : FALSE;
  ItemRecord r = readItem(lp, ansi);
  if (textOnly) {
    r.mask = LVIF_TEXT;
    r.item = static_cast<int>(static_cast<LONG_PTR>(index));
  }
  std::u16string text;
  UINT state = 0;
  LPARAM data = 0;
  {
    ViewLock lock(listViewMutex);
    const ListView& v = views[hwnd];
    if (!validIndex(v, r.item) || r.subItem < 0) return textOnly ? 0 : FALSE;
    const Item& item = v.items[static_cast<size_t>(r.item)];
    text = itemText(item, r.subItem);
    state = item.state;
    data = item.data;
  }
  int copied = 0;
  if (r.mask & LVIF_TEXT) copied = copyTextOut(text, r.text, r.textMax, ansi);
  if (!textOnly) writeItem(lp, ansi, state, data);
  return textOnly ? copied : TRUE;
}

// The notice goes out while the item is still in the list, so the parent can query it before its
// data word is lost; the removal follows under a second lock.
LRESULT deleteItem(HWND hwnd, WPARAM wp) {
  const int index = static_cast<int>(static_cast<LONG_PTR>(wp));
  LPARAM data = 0;
  {
    ViewLock lock(listViewMutex);
    const ListView& v = views[hwnd];
    if (!validIndex(v, index)) return FALSE;
    data = v.items[static_cast<size_t>(index)].data;
  }
  notifyItem(hwnd, LVN_DELETEITEM, index, 0, 0, 0, 0, data);
  {
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    // The parent may itself have deleted items while handling the notice, so the index has to be
    // proved again before erase.
    if (!validIndex(v, index)) return FALSE;
    v.items.erase(v.items.begin() + index);
    // The mark is dropped with its item and moves down if it stood further on: after deleting item
    // 2, a mark of 5 becomes 4. Once set to -1 it cannot satisfy the second test, as index is at
    // least 0.
    if (v.mark == index) v.mark = -1;
    if (v.mark > index) --v.mark;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

// LVN_DELETEALLITEMS first; unless the parent answers TRUE, LVN_DELETEITEM
// for each item, so that it can free what the data words point at.
LRESULT deleteAllItems(HWND hwnd) {
  std::vector<LPARAM> data;
  {
    ViewLock lock(listViewMutex);
    // Only the data words are copied, so the notices can be sent without the lock and the loop
    // does not depend on what the parent does to the list meanwhile.
    for (const Item& i : views[hwnd].items) data.push_back(i.data);
  }
  // An empty list sends no notices at all, so a second call, such as the one at WM_DESTROY after
  // the parent has emptied the list, is silent.
  if (data.empty()) return TRUE;
  if (!notifyItem(hwnd, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, 0)) {
    for (size_t i = 0; i < data.size(); ++i) notifyItem(hwnd, LVN_DELETEITEM, static_cast<int>(i), 0, 0, 0, 0, data[i]);
  }
  {
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    v.items.clear();
    v.mark = -1;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

LRESULT nextItem(HWND hwnd, WPARAM wp, LPARAM lp) {
  const int start = static_cast<int>(static_cast<LONG_PTR>(wp));
  const UINT flags = static_cast<UINT>(lp);
  // With none of these flags wanted is 0 and every item matches, so the search simply yields the
  // neighbouring index.
  const UINT wanted = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  ViewLock lock(listViewMutex);
  const ListView& v = views[hwnd];
  const int n = static_cast<int>(v.items.size());
  const bool above = (flags & LVNI_ABOVE) != 0;
  if (above && start < 0) return -1;
  // The start item itself is not examined. Start -1 begins at 0, start 4 begins at 5, or at 3 when
  // searching above; anything below -1 also begins at 0.
  int i = above ? start - 1 : (start < -1 ? 0 : start + 1);
  for (; i >= 0 && i < n; i += above ? -1 : 1) {
    // All wanted bits must be present together: asking for focused and selected skips an item that
    // has only one of them.
    if ((v.items[static_cast<size_t>(i)].state & wanted) == wanted) return i;
  }
  return -1;
}

// Sorts with the caller's comparison of data words: a merge sort, stable,
// which stays within the items whatever the comparison answers.
LRESULT sortItems(HWND hwnd, WPARAM wp, LPARAM lp) {
  auto compare = reinterpret_cast<PFNLVCOMPARE>(lp);
  if (!compare) return FALSE;
  // The sort runs on a copy, because compare is the caller's code and may send messages to this
  // list, which need the lock.
  std::vector<Item> items;
  {
    ViewLock lock(listViewMutex);
    items = views[hwnd].items;
  }
  std::vector<Item> buffer(items.size());
  // Each pass merges neighbouring sorted runs of width items into runs of twice that. Five items
  // take three passes, with widths 1, 2 and 4; a list of none or one takes no pass.
  for (size_t width = 1; width < items.size(); width *= 2) {
    for (size_t left = 0; left < items.size(); left += 2 * width) {
      // Both ends are cut at the item count, so a last run without a partner has mid equal to
      // right and is carried over unchanged.
      const size_t mid = std::min(left + width, items.size());
      const size_t right = std::min(left + 2 * width, items.size());
      size_t a = left, b = mid, out = left;
      while (a < mid && b < right) {
        // The right item goes first only when it compares strictly lower; on a tie the left one is
        // taken, which is what keeps the sort stable.
        const bool takeRight = compare(items[b].data, items[a].data, static_cast<LPARAM>(wp)) < 0;
        buffer[out++] = std::move(takeRight ? items[b++] : items[a++]);
      }
      while (a < mid) buffer[out++] = std::move(items[a++]);
      while (b < right) buffer[out++] = std::move(items[b++]);
    }
    // The merged runs become the input of the next pass, and after the last pass items holds the
    // result. The other vector holds only moved-from items, ready to be overwritten.
    items.swap(buffer);
  }
  {
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    // If the count changed while the comparison ran, the sorted copy no longer matches the list
    // and is dropped in favour of the current items.
    if (v.items.size() == items.size()) v.items = std::move(items);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

LRESULT findItem(HWND hwnd, WPARAM wp, LPARAM lp, bool ansi) {
  if (!lp) return -1;
  UINT flags = 0;
  std::u16string text;
  LPARAM data = 0;
  if (ansi) {
    const auto* f = reinterpret_cast<const LVFINDINFOA*>(lp);
    flags = f->flags;
    data = f->lParam;
    // The string is read only when a flag says there is one; in a search by data word the pointer
    // need not be valid.
    if (flags & (LVFI_STRING | LVFI_PARTIAL)) text = textIn(f->psz, true);
  } else {
    const auto* f = reinterpret_cast<const LVFINDINFOW*>(lp);
    flags = f->flags;
    data = f->lParam;
    if (flags & (LVFI_STRING | LVFI_PARTIAL)) text = textIn(f->psz, false);
  }
  ViewLock lock(listViewMutex);
  const ListView& v = views[hwnd];
  const int n = static_cast<int>(v.items.size());
  const int start = static_cast<int>(static_cast<LONG_PTR>(wp));
  // The search begins behind the start item. Start -1 gives 0, and a start outside the list also
  // falls back to 0.
  const int first = start < -1 || start >= n ? 0 : start + 1;
  // Wrapping visits every item once, the start item last: with 5 items and start 3 the order is 4,
  // 0, 1, 2, 3. Without it only the items from first to the end are visited.
  const int count = (flags & LVFI_WRAP) ? n : n - first;
  for (int k = 0; k < count; ++k) {
    const int i = (first + k) % std::max(n, 1);
    const Item& item = v.items[static_cast<size_t>(i)];
    // The data word takes precedence: when this flag is set the texts are never compared, whatever
    // other flags came along.
    if (flags & LVFI_PARAM) {
      if (item.data == data) return i;
      continue;
    }
    const std::u16string t = itemText(item, 0);
    const bool partial = (flags & LVFI_PARTIAL) != 0;
    // A partial match compares only as many units as the wanted text has, and the size test drops
    // shorter item texts. "ban" finds "Banana", and an empty text matches any item.
    if (partial ? (t.size() >= text.size() && compareNoCase(t.substr(0, text.size()), text) == 0)
                : compareNoCase(t, text) == 0) {
      return i;
    }
  }
  return -1;
}

LRESULT insertColumn(HWND hwnd, WPARAM wp, LPARAM lp, bool ansi) {
  if (!lp) return -1;
  const auto* a = reinterpret_cast<const LVCOLUMNA*>(lp);
  // Both pointers look at the same record; the ansi flag picks the one whose fields may be read.
  const auto* w = reinterpret_cast<const LVCOLUMNW*>(lp);
  const UINT mask = ansi ? a->mask : w->mask;
  Column c;
  if (mask & LVCF_TEXT) c.text = ansi ? recordText(a->pszText, true) : recordText(w->pszText, false);
  // Widths are kept at 0 or more, so the running left edges in columnAt and the painting never go
  // backwards.
  if (mask & LVCF_WIDTH) c.width = std::max(ansi ? a->cx : w->cx, 0);
  if (mask & LVCF_FMT) c.fmt = ansi ? a->fmt : w->fmt;
  ViewLock lock(listViewMutex);
  ListView& v = views[hwnd];
  const int at = std::clamp(static_cast<int>(static_cast<LONG_PTR>(wp)), 0, static_cast<int>(v.columns.size()));
  // Without an explicit sub-item the column shows the one numbered like its place, so a column put
  // at 1 shows texts[1]. The number is fixed here and does not follow when other columns are
  // inserted before it.
  c.subItem = (mask & LVCF_SUBITEM) ? (ansi ? a->iSubItem : w->iSubItem) : at;
  v.columns.insert(v.columns.begin() + at, std::move(c));
  return at;
}

LRESULT setColumn(HWND hwnd, WPARAM wp, LPARAM lp, bool ansi) {
  if (!lp) return FALSE;
  const auto* a = reinterpret_cast<const LVCOLUMNA*>(lp);
  const auto* w = reinterpret_cast<const LVCOLUMNW*>(lp);
  const UINT mask = ansi ? a->mask : w->mask;
  ViewLock lock(listViewMutex);
  ListView& v = views[hwnd];
  // The index stays unsigned, so a -1 arrives as a huge number and fails this same test.
  if (wp >= v.columns.size()) return FALSE;
  Column& c = v.columns[wp];
  if (mask & LVCF_TEXT) c.text = ansi ? recordText(a->pszText, true) : recordText(w->pszText, false);
  if (mask & LVCF_WIDTH) c.width = std::max(ansi ? a->cx : w->cx, 0);
  if (mask & LVCF_FMT) c.fmt = ansi ? a->fmt : w->fmt;
  if (mask & LVCF_SUBITEM) c.subItem = ansi ? a->iSubItem : w->iSubItem;
  return TRUE;
}

LRESULT getColumn(HWND hwnd, WPARAM wp, LPARAM lp, bool ansi) {
  if (!lp) return FALSE;
  Column c;
  {
    ViewLock lock(listViewMutex);
    const ListView& v = views[hwnd];
    if (wp >= v.columns.size()) return FALSE;
    // A copy is taken so that the caller's record and text buffer are filled after the lock is
    // released.
    c = v.columns[wp];
  }
  // The A and W records have fields of the same names, so one generic lambda serves both; the
  // caller's mask decides which of them are written.
  auto fill = [&](auto* col) {
    if (col->mask & LVCF_TEXT) copyTextOut(c.text, col->pszText, col->cchTextMax, ansi);
    if (col->mask & LVCF_WIDTH) col->cx = c.width;
    if (col->mask & LVCF_FMT) col->fmt = c.fmt;
    if (col->mask & LVCF_SUBITEM) col->iSubItem = c.subItem;
  };
  if (ansi) {
    fill(reinterpret_cast<LVCOLUMNA*>(lp));
  } else {
    fill(reinterpret_cast<LVCOLUMNW*>(lp));
  }
  return TRUE;
}

// The width of a text as the list's -12 pixel font sets it: 6 pixels for
// a single-byte character, 12 for a double-byte one.
int textWidth(const std::u16string& text) {
  int width = 0;
  for (char16_t c : text) width += (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 6 : 12;
  return width;
}

LRESULT setColumnWidth(HWND hwnd, WPARAM wp, LPARAM lp) {
  ViewLock lock(listViewMutex);
  ListView& v = views[hwnd];
  if (wp >= v.columns.size()) return FALSE;
  Column& c = v.columns[wp];
  const int asked = static_cast<int>(static_cast<LONG_PTR>(lp));
  if (asked == LVSCW_AUTOSIZE || asked == LVSCW_AUTOSIZE_USEHEADER) {
    int widest = asked == LVSCW_AUTOSIZE_USEHEADER ? textWidth(c.text) : 0;
    // Measures the texts of this column's sub-item, not of its position, as the two may differ.
    for (const Item& i : v.items) widest = std::max(widest, textWidth(itemText(i, c.subItem)));
    // The extra 12 pixels leave room for the cell margins: a widest text of "abc" is 18 pixels and
    // gives a width of 30.
    c.width = widest + 12;
  } else {
    c.width = std::max(asked, 0);
  }
  return TRUE;
}

// This is also the y at which row 0 begins, and a height of 0 makes paintListView leave the header
// out.
int headerHeight(HWND hwnd) { return (styleOf(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight; }

// Under the lock: the column whose header spans x, or -1.
int columnAt(const ListView& v, int x) {
  int left = 0;
  for (size_t i = 0; i < v.columns.size(); ++i) {
    // The right edge belongs to the next column: with widths 60 and 40, x = 59 is column 0 and x =
    // 60 is column 1. A column of width 0 can never be hit.
    if (x >= left && x < left + v.columns[i].width) return static_cast<int>(i);
    left += v.columns[i].width;
  }
  return -1;
}

// The row and sub-item at a client point, with the LVHT_ code.
struct Hit {
  // Stays -1 unless the point counts as being on the item, which lets the callers treat it as a
  // press on empty space.
  int item = -1;
  int subItem = 0;
  UINT flags = LVHT_NOWHERE;
};

Hit hitTest(HWND hwnd, POINT pt) {
  Hit hit;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int top = headerHeight(hwnd);
  ViewLock lock(listViewMutex);
  const ListView& v = views[hwnd];
  // Must come before the division, since a negative distance above -16 would round to 0 and pass
  // for row 0.
  if (pt.y < top) {
    hit.flags = LVHT_ABOVE;
    return hit;
  }
  // With a header of 20, y = 51 gives 31 / 16 = 1 and y = 52 gives row 2.
  const int row = (pt.y - top) / kRowHeight;
  if (row >= static_cast<int>(v.items.size())) {
    hit.flags = pt.y >= client.bottom ? LVHT_BELOW : LVHT_NOWHERE;
    return hit;
  }
  const int column = columnAt(v, pt.x);
  // Tested before the missing column, because a negative x has no column either and would
  // otherwise get the wrong code.
  if (pt.x < 0) {
    hit.flags = LVHT_TOLEFT;
  } else if (column < 0) {
    hit.flags = pt.x >= client.right ? LVHT_TORIGHT : LVHT_NOWHERE;
  } else if (column == 0 || (v.exStyle & LVS_EX_FULLROWSELECT)) {
    hit.flags = LVHT_ONITEMLABEL;
  }
  // A point past the first column is on the row only with whole-row selection.
  hit.item = (hit.flags & LVHT_ONITEM) ? row : -1;
  // Reports the sub-item the column shows, not the column's position, and 0 when there is no
  // column at x.
  hit.subItem = column < 0 ? 0 : v.columns[static_cast<size_t>(column)].subItem;
  return hit;
}

LRESULT hitTestMessage(HWND hwnd, LPARAM lp) {
  auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
  if (!info) return -1;
  const Hit hit = hitTest(hwnd, info->pt);
  info->flags = hit.flags;
  info->iItem = hit.item;
  info->iSubItem = hit.subItem;
  return hit.item;
}

LRESULT itemRect(HWND hwnd, WPARAM wp, LPARAM lp) {
  auto* r = reinterpret_cast<RECT*>(lp);
  if (!r) return FALSE;
  const int top = headerHeight(hwnd);
  ViewLock lock(listViewMutex);
  const ListView& v = views[hwnd];
  const int index = static_cast<int>(static_cast<LONG_PTR>(wp));
  if (!validIndex(v, index)) return FALSE;
  int width = 0;
  for (const Column& c : v.columns) width += c.width;
  const int firstWidth = v.columns.empty() ? 0 : v.columns.front().width;
  // On entry the left field holds the LVIR_ code for the part wanted, so it has to be read before
  // the rectangle is written over it. Selection bounds cover the first column only, unless whole
  // rows are selected.
  const bool label = r->left == LVIR_LABEL || (r->left == LVIR_SELECTBOUNDS && !(v.exStyle & LVS_EX_FULLROWSELECT));
  *r = RECT{0, top + index * kRowHeight, label ? firstWidth : width, top + (index + 1) * kRowHeight};
  return TRUE;
}

UINT keyFlags() {
  UINT flags = 0;
  // GetKeyState sets the top bit of its SHORT while a key is down, so a held key reads as
  // negative.
  if (GetKeyState(VK_MENU) < 0) flags |= LVKF_ALT;
  if (GetKeyState(VK_CONTROL) < 0) flags |= LVKF_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) flags |= LVKF_SHIFT;
  return flags;
}

void notifyActivate(HWND hwnd, UINT code, const Hit& hit, POINT pt) {
  NMITEMACTIVATE nm{};
  nm.iItem = hit.item;
  nm.iSubItem = hit.subItem;
  nm.ptAction = pt;
  nm.uKeyFlags = keyFlags();
  sendNotify(hwnd, code, &nm.hdr);
}

int markOf(HWND hwnd) {
  ViewLock lock(listViewMutex);
  return views[hwnd].mark;
}

void setMark(HWND hwnd, int index) {
  ViewLock lock(listViewMutex);
  views[hwnd].mark = index;
}

// The user chooses an item by click or key: alone, toggled (Ctrl) or as
// the end of a range from the mark (Shift) in a multiple-selection list.
void userSelects(HWND hwnd, int index, bool toggle, bool range) {
  const bool single = (styleOf(hwnd) & LVS_SINGLESEL) != 0;
  // A click on empty space clears the selection, but with Ctrl held it leaves everything as it is.
  // The focus and the mark are not touched.
  if (index < 0) {
    if (!toggle) {
      const int n = itemCount(hwnd);
      for (int i = 0; i < n; ++i) changeState(hwnd, i, 0, LVIS_SELECTED);
    }
    return;
  }
  if (toggle && !single) {
    // The state is read through the window's own message, whose handler takes the lock. The answer
    // is either LVIS_SELECTED or 0, so the exclusive or below flips it while the focus is set in
    // the same change.
    const UINT state = static_cast<UINT>(SendMessageW(hwnd, LVM_GETITEMSTATE, index, LVIS_SELECTED));
    changeState(hwnd, index, (state ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    setMark(hwnd, index);
    return;
  }
  const int mark = markOf(hwnd);
  // A range needs Shift, a multiple-selection list and an existing mark; if one is lacking, the
  // item is chosen alone.
  const bool spans = range && !single && mark >= 0;
  const int low = spans ? std::min(mark, index) : index;
  const int high = spans ? std::max(mark, index) : index;
  const int n = itemCount(hwnd);
  // The items outside the range are cleared first, then the range is set, so the parent hears the
  // deselections before the selections.
  for (int i = 0; i < n; ++i) {
    if (i < low || i > high) changeState(hwnd, i, 0, LVIS_SELECTED);
  }
  for (int i = low; i <= high; ++i) {
    // Only the clicked end takes the focus; the rest of the range is given the selected bit alone,
    // and their focus bit is left out of the mask.
    changeState(hwnd, i, i == index ? (LVIS_SELECTED | LVIS_FOCUSED) : LVIS_SELECTED,
                i == index ? (LVIS_SELECTED | LVIS_FOCUSED) : LVIS_SELECTED);
  }
  // A range leaves the mark in place so that it can be drawn again from the same anchor: with the
  // mark at 2, Shift on 5 selects 2 to 5, and Shift on 1 after that selects 1 to 2.
  if (!spans) setMark(hwnd, index);
}

// The halves are signed: a low word of 0xFFFF is x = -1, left of the client area, and not 65535.
POINT pointOf(LPARAM lp) { return POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))}; }

void buttonDown(HWND hwnd, LPARAM lp, bool doubleClick) {
  SetFocus(hwnd);
  const POINT pt = pointOf(lp);
  // A press on the header only remembers the column; selection and focus mark stay as they are,
  // and buttonUp decides whether it becomes a column click.
  if (pt.y < headerHeight(hwnd)) {
    ViewLock lock(listViewMutex);
    views[hwnd].pressedColumn = columnAt(views[hwnd], pt.x);
    return;
  }
  const Hit hit = hitTest(hwnd, pt);
  // The selection changes on the press already, not on the release, so by the time of NM_DBLCLK or
  // NM_CLICK the parent has had the state notices.
  userSelects(hwnd, hit.item, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0);
  {
    ViewLock lock(listViewMutex);
    views[hwnd].pressedRow = hit.item;
    views[hwnd].pressedAt = pt;
  }
  if (doubleClick) notifyActivate(hwnd, NM_DBLCLK, hit, pt);
}

// A release ends a click: on the header a column click (unless
// LVS_NOSORTHEADER), on the rows NM_CLICK.
void buttonUp(HWND hwnd, LPARAM lp) {
  int column = -1;
  int row = -2;
  POINT at{};
  {
    // Reads and resets the press in one step, before any notice goes out, so one press yields at
    // most one click and a release without a press yields none.
    ViewLock lock(listViewMutex);
    ListView& v = views[hwnd];
    column = v.pressedColumn;
    row = v.pressedRow;
    at = v.pressedAt;
    v.pressedColumn = -1;
    v.pressedRow = -2;
  }
  const POINT pt = pointOf(lp);
  if (column >= 0) {
    int now = -1;
    {
      ViewLock lock(listViewMutex);
      now = pt.y < headerHeight(hwnd) ? columnAt(views[hwnd], pt.x) : -1;
    }
    // The release must fall on the same column as the press; letting go on another one or below
    // the header cancels the click.
    if (now == column && !(styleOf(hwnd) & LVS_NOSORTHEADER)) notifyItem(hwnd, LVN_COLUMNCLICK, -1, column, 0, 0, 0, 0);
    return;
  }
  if (row != -2) {
    // The click is reported for the place of the press, not of the release. The hit is tested
    // afresh, since the items may have changed in between. A press on empty space is reported too,
    // with item -1.
    Hit hit = hitTest(hwnd, at);
    notifyActivate(hwnd, NM_CLICK, hit, at);
  }
}

void keyDown(HWND hwnd, WPARAM vk) {
  NMLVKEYDOWN nm{};
  nm.wVKey = static_cast<WORD>(vk);
  // Sent before the empty check, so the parent hears about keys even when the list has no items.
  sendNotify(hwnd, LVN_KEYDOWN, &nm.hdr);
  const int n = itemCount(hwnd);
  if (n == 0) return;
  int focus = static_cast<int>(nextItem(hwnd, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  RECT client{};
  GetClientRect(hwnd, &client);
  // A page is one row less than fits, so one row stays in common: a client height of 200 with a
  // header gives 180 / 16 = 11, so 10 rows. A very small window still moves by 1.
  const int page = std::max(1, (client.bottom - headerHeight(hwnd)) / kRowHeight - 1);
  int next = focus;
  switch (vk) {
    case VK_DOWN:
      // Without a focused item the movement keys other than End start at the first one, and the
      // steps stop at the ends of the list.
      next = focus < 0 ? 0 : std::min(focus + 1, n - 1);
      break;
    case VK_UP:
      next = focus < 0 ? 0 : std::max(focus - 1, 0);
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = n - 1;
      break;
    case VK_NEXT:
      next = focus < 0 ? 0 : std::min(focus + page, n - 1);
      break;
    case VK_PRIOR:
      next = focus < 0 ? 0 : std::max(focus - page, 0);
      break;
    case VK_SPACE:
      if (focus >= 0) userSelects(hwnd, focus, GetKeyState(VK_CONTROL) < 0, false);
      return;
    case VK_RETURN: {
      NMHDR hdr{};
      sendNotify(hwnd, NM_RETURN, &hdr);
      return;
    }
    default:
      return;
  }
  // At the end of the list the key has no further effect, and the selection is left alone.
  if (next == focus) return;
  // Ctrl with a movement key carries only the focus in a multiple-selection list, so Space can
  // then pick items one by one; otherwise the selection moves along.
  if (GetKeyState(VK_CONTROL) < 0 && !(styleOf(hwnd) & LVS_SINGLESEL)) {
    changeState(hwnd, next, LVIS_FOCUSED, LVIS_FOCUSED);
  } else {
    userSelects(hwnd, next, false, GetKeyState(VK_SHIFT) < 0);
  }
}

// Answers the LVM_ messages. An empty optional means the message is not handled here and
// listViewProc goes on; a value, even 0 or FALSE, is the final result.
std::optional<LRESULT> listViewMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case LVM_GETITEMCOUNT:
      return itemCount(hwnd);
    case LVM_INSERTITEMA:
      return insertItem(hwnd, lp, true);
    case LVM_INSERTITEMW:
      return insertItem(hwnd, lp, false);
    case LVM_SETITEMA:
      return setItem(hwnd, lp, true, false, 0);
    case LVM_SETITEMW:
      return setItem(hwnd, lp, false, false, 0);
    case LVM_GETITEMA:
      return getItem(hwnd, lp, true, false, 0);
    case LVM_GETITEMW:
      return getItem(hwnd, lp, false, false, 0);
    case LVM_SETITEMTEXTA:
      return setItem(hwnd, lp, true, true, wp);
    case LVM_SETITEMTEXTW:
      return setItem(hwnd, lp, false, true, wp);
    case LVM_GETITEMTEXTA:
      return getItem(hwnd, lp, true, true, wp);
    case LVM_GETITEMTEXTW:
      return getItem(hwnd, lp, false, true, wp);
    case LVM_DELETEITEM:
      return deleteItem(hwnd, wp);
    case LVM_DELETEALLITEMS:
      return deleteAllItems(hwnd);
    case LVM_GETNEXTITEM:
      return nextItem(hwnd, wp, lp);
    case LVM_FINDITEMA:
      return findItem(hwnd, wp, lp, true);
    case LVM_FINDITEMW:
      return findItem(hwnd, wp, lp, false);
    case LVM_SETITEMSTATE:
      return setItemStates(hwnd, wp, lp);
    case LVM_GETITEMSTATE: {
      ViewLock lock(listViewMutex);
      const ListView& v = views[hwnd];
      const int index = static_cast<int>(static_cast<LONG_PTR>(wp));
      return validIndex(v, index) ? (v.items[static_cast<size_t>(index)].state & static_cast<UINT>(lp)) : 0;
    }
    case LVM_GETSELECTEDCOUNT: {
      ViewLock lock(listViewMutex);
      const auto& items = views[hwnd].items;
      return std::count_if(items.begin(), items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    }
    case LVM_SORTITEMS:
      return sortItems(hwnd, wp, lp);
    case LVM_INSERTCOLUMNA:
      return insertColumn(hwnd, wp, lp, true);
    case LVM_INSERTCOLUMNW:
      return insertColumn(hwnd, wp, lp, false);
    case LVM_SETCOLUMNA:
      return setColumn(hwnd, wp, lp, true);
    case LVM_SETCOLUMNW:
      return setColumn(hwnd, wp, lp, false);
    case LVM_GETCOLUMNA:
      return getColumn(hwnd, wp, lp, true);
    case LVM_GETCOLUMNW:
      return getColumn(hwnd, wp, lp, false);
    case LVM_DELETECOLUMN: {
      ViewLock lock(listViewMutex);
      ListView& v = views[hwnd];
      if (wp >= v.columns.size()) return FALSE;
      // Only the column goes. The item texts keep their slots and the remaining columns keep their
      // sub-item numbers, so they still show the same texts.
      v.columns.erase(v.columns.begin() + static_cast<std::ptrdiff_t>(wp));
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      ViewLock lock(listViewMutex);
      const ListView& v = views[hwnd];
      return wp < v.columns.size() ? v.columns[wp].width : 0;
    }
    case LVM_SETCOLUMNWIDTH:
      return setColumnWidth(hwnd, wp, lp);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      ViewLock lock(listViewMutex);
      ListView& v = views[hwnd];
      const DWORD previous = v.exStyle;
      // A wParam of 0 means that the whole style is replaced; otherwise only the bits in it
      // change. With A and B set, a mask of A and a value of 0 leave B.
      const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      v.exStyle = (v.exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
      return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: {
      ViewLock lock(listViewMutex);
      return views[hwnd].exStyle;
    }
    case LVM_GETSELECTIONMARK:
      return markOf(hwnd);
    case LVM_SETSELECTIONMARK: {
      ViewLock lock(listViewMutex);
      ListView& v = views[hwnd];
      const int previous = v.mark;
      const int index = static_cast<int>(lp);
      // An index outside the list removes the mark.
      v.mark = validIndex(v, index) ? index : -1;
      return previous;
    }
    case LVM_HITTEST:
      return hitTestMessage(hwnd, lp);
    case LVM_GETITEMRECT:
      return itemRect(hwnd, wp, lp);
    case LVM_ENSUREVISIBLE: {
      ViewLock lock(listViewMutex);
      // There is no scroll position to move, so the answer only tells whether the item exists.
      return validIndex(views[hwnd], static_cast<int>(static_cast<LONG_PTR>(wp))) ? TRUE : FALSE;
    }
    default:
      return std::nullopt;
  }
}

// ---- painting (report form) ---------------------------------------------------

UINT alignmentOf(int fmt) {
  // The two low bits of the format hold the alignment; the others are masked off so that they
  // cannot disturb the comparison.
  if ((fmt & 3) == LVCFMT_RIGHT) return DT_RIGHT;
  if ((fmt & 3) == LVCFMT_CENTER) return DT_CENTER;
  return DT_LEFT;
}

// DT_NOPREFIX keeps an ampersand in an item or header text as a plain character instead of an
// underline mark.
constexpr UINT kCellFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// The header: a raised button of each column at its width (sunken while
// pressed) with its text, the rest of the row the button face.
void paintHeader(HDC dc, const ListView& v, const RECT& client) {
  const RECT row{client.left, 0, client.right, kHeaderHeight};
  FillRect(dc, &row, GetSysColorBrush(COLOR_BTNFACE));
  int left = 0;
  for (size_t i = 0; i < v.columns.size(); ++i) {
    const Column& c = v.columns[i];
    const RECT cell{left, 0, left + c.width, kHeaderHeight};
    const bool pressed = static_cast<int>(i) == v.pressedColumn;
    drawEdge3D(dc, cell, pressed);
    RECT label{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
    // The text moves by one pixel along with the sunken edge, which gives the look of a pushed
    // button.
    if (pressed) OffsetRect(&label, 1, 1);
    drawTextIn(dc, c.text, label, kCellFormat | alignmentOf(c.fmt), GetSysColor(COLOR_BTNTEXT));
    left += c.width;
  }
}

// The rows: each column's sub-item text cut at the column's edge; selected
// rows on the highlight colours (the face colour, when the list has no
// focus, with LVS_SHOWSELALWAYS), the focus mark round the focused row.
void paintRows(HDC dc, const ListView& v, const RECT& client, int top, bool focused, bool showAlways) {
  int total = 0;
  for (const Column& c : v.columns) total += c.width;
  const int firstWidth = v.columns.empty() ? 0 : v.columns.front().width;
  // Selection colour and focus mark cover this width, the same choice between first column and
  // whole row that hitTest makes for clicks.
  const int boundsWidth = (v.exStyle & LVS_EX_FULLROWSELECT) ? total : firstWidth;
  for (size_t i = 0; i < v.items.size(); ++i) {
    const int y = top + static_cast<int>(i) * kRowHeight;
    // Rows only go further down from here, so the rest cannot be seen: with a height of 200 and
    // top 20, row 11 at 196 is still drawn and row 12 at 212 ends the loop.
    if (y >= client.bottom) break;
    const Item& item = v.items[i];
    const RECT bounds{0, y, boundsWidth, y + kRowHeight};
    const bool selected = (item.state & LVIS_SELECTED) && (focused || showAlways);
    if (selected) FillRect(dc, &bounds, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    int left = 0;
    for (size_t k = 0; k < v.columns.size(); ++k) {
      const Column& c = v.columns[k];
      // The highlight text colour is used only for cells lying wholly on the highlighted
      // background; without whole-row selection the second and later columns with a width keep the
      // window text colour.
      const bool inBounds = left + c.width <= boundsWidth;
      const COLORREF ink = selected && focused && inBounds ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                           : GetSysColor(COLOR_WINDOWTEXT);
      // Second column at left 60 and width 60: the text runs from 66 to 118. A column too narrow
      // for its margins gives an empty cell, which is skipped.
      const RECT cell{left + (k == 0 ? 2 : 6), y, left + c.width - 2, y + kRowHeight};
      if (cell.right > cell.left) drawTextIn(dc, itemText(item, c.subItem), cell, kCellFormat | alignmentOf(c.fmt), ink);
      left += c.width;
    }
    if (focused && (item.state & LVIS_FOCUSED)) drawFocusMark(dc, bounds);
  }
}

void paintListView(HWND hwnd, HDC dc, const RECT& client) {
  if (HFONT font = controlFont(hwnd)) SelectObject(dc, font);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const DWORD style = styleOf(hwnd);
  const int top = headerHeight(hwnd);
  const bool focused = GetFocus() == hwnd;
  // Held for the whole drawing, since the rows and header are read in place; nothing called from
  // here on may send this window a message that takes the lock.
  ViewLock lock(listViewMutex);
  const ListView& v = views[hwnd];
  paintRows(dc, v, client, top, focused, (style & LVS_SHOWSELALWAYS) != 0);
  if (top > 0) paintHeader(dc, v, client);
}

LRESULT listViewInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

LRESULT CALLBACK listViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Any list message that was answered asks for a repaint here, so handlers such as insertColumn
  // and setColumnWidth need no call of their own.
  if (auto r = listViewMessage(hwnd, msg, wp, lp)) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return *r;
  }
  if (auto r = controlFontMessage(hwnd, msg, wp, lp)) return *r;
  if (msg == WM_PAINT) {
    paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintListView(hwnd, dc, r); });
    return 0;
  }
  const LRESULT result = listViewInput(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: case WM_KEYDOWN: case WM_SETFOCUS:
    case WM_KILLFOCUS: case WM_ENABLE:
      // The notices sent during input let the parent destroy the window, so its handle is tested
      // before it is used again.
      if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
      break;
    default:
      break;
  }
  return result;
}

LRESULT listViewInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Claims the arrow keys and characters in a dialog, which would otherwise use the arrows to
      // move between controls before keyDown saw them.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      buttonDown(hwnd, lp, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_LBUTTONUP:
      buttonUp(hwnd, lp);
      return 0;
    case WM_KEYDOWN:
      keyDown(hwnd, wp);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      NMHDR hdr{};
      sendNotify(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      return 0;
    }
    case WM_DESTROY:
      // The parent frees what the data words point at.
      deleteAllItems(hwnd);
      break;
    case WM_NCDESTROY: {
      ViewLock lock(listViewMutex);
      // The last step of the window's life: the entry must survive WM_DESTROY, where
      // deleteAllItems still reads it, and goes only here, so that a later window with the same
      // handle starts afresh.
      views.erase(hwnd);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

// The only way in from outside, as everything else stands in the unnamed namespace.
WNDPROC listViewProcedure() { return listViewProc; }

}  // namespace zun::user
