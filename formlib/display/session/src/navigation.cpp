// Item navigation: the target field of a navigation kind (tab, back tab,
// new line, first field, arrows through the screen searches), the searches
// in item order and in line order, the member of a selection group that
// takes the cursor, and the guard against targets in block windows that
// have no size.
#include "navigation.h"

namespace {

// Answers where the cursor goes next, as a zero-based element, with negative answers for no
// target. MdfNavigate dispatches on the kind; the tab kinds run through MdfStepSkipSelection into
// MdfStepField, which steps from the cursor, through the request's field list or in item order. A
// hit inside a selection group is usually exchanged for one member by MdfGroupTarget, and
// MdfCheckBlockTarget then rejects targets in blocks without size. The functions here only read
// the window: scope, list, field states, wanted line and column must be set before the call.
WORD elementCount(const PCT* window) {
  const MdWindowForm* wf = MdfWindowFormOf(window);
  return wf ? wf->elements : 0;
}
bool valid(const PCT* window, long element) { return element >= 0 && element < elementCount(window); }
WORD lineWidth(const PCT* window) { return MdfWindowFormOf(window)->settings.columns; }
WORD lineCount(const PCT* window) { return MdfWindowFormOf(window)->settings.lines; }

bool takesInput(const PCT* window, long element) {
  return valid(window, element) && MdfTakesInput(window, WORD(element));
}
bool isSelection(const PCT* window, long element) {
  return valid(window, element) && MdfSelectionOf(window, WORD(element)) != nullptr;
}
bool isItemRequest(const PCT* window) { return window->requestKind & 0x02; }
bool switchOn(const PCT* window, MdWindowInfoSwitch which) {
  return window->session && window->session->windowInfo && MdfSwitchOn(window->session->windowInfo, which);
}
// With SLCTPASS a tab passes over selection fields.
bool tabSkipsSelection(const PCT* window) { return switchOn(window, MD_SW_SLCTPASS); }
// With RETRYCSR E the first field after an error display is an error field.
bool errorFieldsOnly(const PCT* window) {
  return window->completionKind == 48 && window->session && window->session->windowInfo &&
         window->session->windowInfo->retryCursor == 'E';
}
bool hasError(const PCT* window, long element) {
  const PCT* io = window;
  return io->fieldStates && valid(window, element) && element < io->fieldStateCount &&
         (io->fieldStates[element].state & MD_FS_ERROR);
}
bool selected(const PCT* window, long element) {
  return window->fieldStates && element >= 0 && element < window->fieldStateCount &&
         (window->fieldStates[element].mark & MD_SEL_SELECTED);
}

const MdItt2Element* shape(const PCT* window, long element) { return MdfWindowItem2(window, WORD(element)); }

// The leader (first member) of a grouped field, else the field.
long leaderOf(const PCT* window, long element) {
  const MdSelectionEntry* g = isSelection(window, element) ? MdfSelectionOf(window, WORD(element)) : nullptr;
  return g && g->memberCount ? MdfSelectionMembers(g)[0].element : element;
}
// Both fields must be selection fields before the groups are compared; otherwise two ungrouped
// fields, each with a null group, would count as one group.
bool sameGroup(const PCT* window, long a, long b) {
  return isSelection(window, a) && isSelection(window, b) &&
         MdfSelectionOf(window, WORD(a)) == MdfSelectionOf(window, WORD(b));
}
// Group numbers start at 1, so the 0 of an ungrouped field matches no group when it is passed on
// as the current group.
WORD groupNumberOf(const PCT* window, long element) {
  return isSelection(window, element) ? MdfSelectionNumber(window, MdfSelectionOf(window, WORD(element))) : 0;
}

// The fields of the request's scope in order: the list, or every field.
bool listedScope(const PCT* window) { return (window->fieldScope & MD_SCOPE_LIST) && window->fieldList; }
// MD_SCOPE_NONE overrides the other bits. A scope of MD_SCOPE_BY_NUMBER (0x41) holds neither 0x04
// nor 0x02 and gives false, so MdfStepField stays on its field.
bool allFieldsScope(const PCT* window) {
  const BYTE scope = window->fieldScope & static_cast<BYTE>(~MD_SCOPE_REREAD);
  return !(scope & MD_SCOPE_NONE) && (scope & (MD_SCOPE_ALL | MD_SCOPE_NEXT));
}
template <class F>
void eachScopeField(const PCT* window, F f) {
  // The callback returns false to end the walk. List entries are passed on unchecked and in list
  // order, so the callback has to test them itself; without a list every element is visited,
  // whatever the other scope bits say.
  if (listedScope(window)) {
    for (WORD i = 0; i < window->fieldListCount; ++i)
      if (!f(long(window->fieldList[i]))) return;
  } else {
    for (WORD k = 0; k < elementCount(window); ++k)
      if (!f(long(k))) return;
  }
}

// The block area of a block window as form cells.
struct Area {
  int c1, c2, l1, l2;
};
Area homeAreaOf(const PCT* block) {
  // Both ends are inclusive: home column 5 with 10 form columns covers columns 5 to 14.
  return Area{block->homeColumn, block->homeColumn + block->formColumns - 1, block->homeLine,
              block->homeLine + block->formLines - 1};
}

// Scan of the cell map from the start line: lines from..to of the whole
// width, left to right; the first field cell that take(field) accepts.
template <class F>
long scanLines(PCT* window, int from, int to, F take) {
  // A field is offered once for each of its output cells until it is accepted, so take must give
  // the same answer when asked again. A range with from above to scans nothing and gives -1, which
  // lets callers start one line past the last.
  const auto* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS);
  for (int line = from; line <= to; ++line)
    for (int column = 1; column <= lineWidth(window); ++column) {
      const long at = MdfMapIndex(window, line, column);
      if (at < 0 || !(flags[at].flags & MD_MAP_OUTPUT)) continue;
      const long field = MdfFieldAt(window, line, column);
      if (field >= 0 && take(field)) return field;
    }
  return -1;
}

}  // namespace

PCT* MdfBlockOfField(PCT* window, long element) {
  if (!window->blocks.first || !valid(window, element)) return nullptr;
  const MdItt2Element* e = shape(window, element);
  // The first block in list order whose area holds the field's first cell wins. The cast relies on
  // the list links standing at the very start of a PCT.
  for (MdListLinks* l = window->blocks.first; l; l = l->next) {
    PCT* b = reinterpret_cast<PCT*>(l);
    const Area a = homeAreaOf(b);
    if (e->column >= a.c1 && e->column <= a.c2 && e->row >= a.l1 && e->row <= a.l2) return b;
  }
  return nullptr;
}

int MdfCheckBlockTarget(PCT* window, long from, long to) {
  if (!window->blocks.first || !valid(window, to)) return 0;
  PCT* fromBlock = from >= 0 ? MdfBlockOfField(window, from) : window->currentBlock;
  PCT* toBlock = MdfBlockOfField(window, to);
  // A target outside the blocks passes, and so does a move within one block even when that block
  // has no size; only entering another block is checked.
  if (!toBlock || toBlock == fromBlock) return 0;
  return toBlock->visibleColumns == 0 || toBlock->visibleLines == 0 ? -1 : 0;
}

long MdfGroupTarget(PCT* window, long element) {
  if (isItemRequest(window) || !isSelection(window, element)) return element;
  const MdSelectionEntry* g = MdfSelectionOf(window, WORD(element));
  const int kind = MdfSelectionKind(g);
  const MdSelectionMember* members = MdfSelectionMembers(g);
  // Radio and check-box groups prefer their first selected member that takes input; push groups
  // take the first member with input. With members 4, 5, 6, where 4 takes no input and 6 is
  // selected, kind 1 gives 6 and kind 3 gives 5. If no member takes input the given element comes
  // back, so callers still have to test it.
  long first = -1;
  for (WORD i = 0; i < g->memberCount; ++i) {
    const long m = members[i].element;
    if (!takesInput(window, m)) continue;
    if (first < 0) first = m;
    if ((kind == 1 || kind == 2) && selected(window, m)) return m;
  }
  return first >= 0 ? first : element;
}

long MdfCurrentGroupTarget(PCT* window, long element) {
  // A field of the group numbered in window->selectionGroup is kept as it is, so moves inside that
  // group are not pulled back to its selected member.
  if (isSelection(window, element) && groupNumberOf(window, element) == window->selectionGroup) return element;
  return MdfGroupTarget(window, element);
}

long MdfItemInputField(PCT* window, long element, WORD currentGroup) {
  if (!valid(window, element)) return -1;
  if (isSelection(window, element)) {
    // Members of the group being left never qualify, which makes a step leave the group as a
    // whole.
    if (groupNumberOf(window, element) == currentGroup) return -1;
    const long target = MdfGroupTarget(window, element);
    // A target that differs from the element was already tested for input by MdfGroupTarget; only
    // an unchanged element needs the test here.
    return takesInput(window, target) || target != element ? target : -1;
  }
  return takesInput(window, element) ? element : -1;
}

long MdfFirstInputField(PCT* window, long element, int firstOnly) {
  const bool skip = tabSkipsSelection(window);
  const bool errors = errorFieldsOnly(window);
  long found = -1, selection = -1;
  eachScopeField(window, [&](long k) {
    if (!takesInput(window, k)) return true;
    if (errors && !hasError(window, k)) return true;
    // A passed-over selection field is remembered, but only the firstOnly answer falls back on it.
    if (skip && isSelection(window, k)) {
      if (selection < 0) selection = k;
      return true;
    }
    found = k;
    return false;
  });
  // The firstOnly answer is the raw field, neither mapped to its group's member nor checked
  // against blocks; -2 says that no field qualified. The mapped answer keeps the given element
  // instead when nothing is found.
  if (firstOnly) return found >= 0 ? found : selection >= 0 ? selection : -2;
  if (found < 0) return element;
  const long target = MdfGroupTarget(window, found);
  return MdfCheckBlockTarget(window, element, target) == 0 ? target : -1;
}

long MdfStepInItemOrder(PCT* window, long element, int flags) {
  const long n = elementCount(window);
  // Counting starts at the group's leader, so the result does not depend on which member holds the
  // cursor.
  const long start = leaderOf(window, element);
  const WORD group = groupNumberOf(window, element);
  const bool forward = flags & MD_STEP_FORWARD;
  if (forward) {
    for (long k = start + 1; k < n; ++k)
      if (long f = MdfItemInputField(window, k, group); f >= 0) return f;
  } else {
    for (long k = start - 1; k >= 0; --k)
      if (long f = MdfItemInputField(window, k, group); f >= 0) return f;
  }
  if (flags & MD_STEP_NO_WRAP) return -1;
  if (forward) {
    // The wrapped pass includes the start. With 5 fields and start 3 the order is 4, 0, 1, 2, 3,
    // so an ungrouped field that is the only one with input is answered again, while a lone group
    // gives -1.
    for (long k = 0; k <= start && k < n; ++k)
      if (long f = MdfItemInputField(window, k, group); f >= 0) return f;
  } else {
    for (long k = n - 1; k >= start && k >= 0; --k)
      if (long f = MdfItemInputField(window, k, group); f >= 0) return f;
  }
  return -1;
}

namespace {

// A hit of the cursor-based steps, mapped to its group's member and
// guarded.
long mapped(PCT* window, long hit) {
  if (hit < 0) return -1;
  const long target = MdfGroupTarget(window, hit);
  // From -1 makes the guard compare with the current block, as a bare cursor position has no field
  // to start from.
  return MdfCheckBlockTarget(window, -1, target) == 0 ? target : -1;
}

long stepFromCursor(PCT* window, bool forward) {
  const WORD line = window->wantedLine, column = window->wantedColumn;
  const WORD width = lineWidth(window);
  WORD passed = 0;
  if (forward) {
    if (long hit = MdfScanLineRight(window, line, WORD(column + 1), width, &passed); hit >= 0)
      return mapped(window, hit);
    // The rest of the cursor's line had no hit, so the search goes on below it and wraps. Any
    // negative answer, including a target refused by the guard, becomes -2.
    const long next = MdfNextLineField(window, -1);
    return next >= 0 ? next : -2;
  }
  if (column > 1)
    if (long hit = MdfScanLineLeft(window, line, WORD(column - 1), 1, &passed); hit >= 0) return mapped(window, hit);
  for (int l = line - 1; l >= 1; --l)
    if (long hit = MdfScanLineLeft(window, WORD(l), width, 1, &passed); hit >= 0) return mapped(window, hit);
  for (int l = lineCount(window); l >= line && l >= 1; --l)
    if (long hit = MdfScanLineLeft(window, WORD(l), width, 1, &passed); hit >= 0) return mapped(window, hit);
  return -2;
}

long stepInList(PCT* window, long element, int flags) {
  const long current = leaderOf(window, element);
  long previous = -1, next = -1, first = -1, last = -1;
  bool after = false;
  // One pass collects all four candidates. For the list 7, 2, 9 with current 2, previous is 7 and
  // next is 9; from 9 there is no next, and a wrapping step takes first, 7. If the current field
  // is not listed, after stays false and previous ends as the last input field.
  for (WORD i = 0; i < window->fieldListCount; ++i) {
    const long k = window->fieldList[i];
    if (k == current) {
      after = true;
      continue;
    }
    if (!takesInput(window, k)) continue;
    if (first < 0) first = k;
    last = k;
    if (!after) previous = k;
    if (after && next < 0) next = k;
  }
  const bool wrap = flags & MD_STEP_LIST_WRAP;
  if (flags & MD_STEP_FORWARD) return next >= 0 ? next : wrap && first >= 0 ? first : element;
  return previous >= 0 ? previous : wrap && last >= 0 ? last : element;
}

}  // namespace

long MdfStepField(PCT* window, long element, int flags) {
  // Without a field the step starts at the wanted line and column, and the request's scope is not
  // consulted.
  if (element < 0) return stepFromCursor(window, flags & MD_STEP_FORWARD);
  long target;
  if (listedScope(window)) {
    target = stepInList(window, element, flags);
  } else if (allFieldsScope(window)) {
    target = MdfStepInItemOrder(window, element, flags);
  } else {
    // Scopes without a list or the all and next bits offer no other field, so the step stays where
    // it is.
    return element;
  }
  if (target < 0 || target == element) return target;
  return MdfCheckBlockTarget(window, element, target) == 0 ? target : -1;
}

long MdfStepSkipSelection(PCT* window, long element, int flags) {
  long result = MdfStepField(window, element, flags);
  if (!tabSkipsSelection(window)) return result;
  const long first = result;
  long previous = element;
  // The repeated step is bounded by the fields of the scope: group targets
  // that map into a cycle end with the start field.
  for (WORD steps = 0; steps <= elementCount(window); ++steps) {
    // Ends on the first field that is not a selection field, and passes -1 and -2 through. With
    // text field 2, selection field 3 and text field 4, a forward step from 2 reaches 3, steps
    // again and answers 4.
    if (!valid(window, result) || result == element || !isSelection(window, result)) return result;
    if (sameGroup(window, result, element)) return element;
    const long next = MdfStepField(window, result, flags);
    // The walk may circle among groups without meeting the start field; coming back to the first
    // hit, or to the field before the current one, ends it with no move.
    if (steps && next == first) return element;
    if (next == previous) return element;
    previous = result;
    result = next;
  }
  return element;
}

long MdfNavigateNext(PCT* window, long element) {
  return MdfStepSkipSelection(window, element, MD_STEP_FORWARD | MD_STEP_LIST_WRAP);
}
// 0x12 contains MD_STEP_LIST_WRAP (0x10) and leaves MD_STEP_FORWARD clear, so the step goes
// backwards and a list wraps at its beginning.
long MdfNavigatePrevious(PCT* window, long element) { return MdfStepSkipSelection(window, element, 0x12); }
long MdfNextFieldNoWrap(PCT* window, long element) {
  const long r = MdfStepSkipSelection(window, element, MD_STEP_FORWARD | MD_STEP_NO_WRAP);
  // Only the given field qualifying is no next field either.
  return r == element ? -1 : r;
}

long MdfNextLineField(PCT* window, long element) {
  int startLine;
  long leader = -1;
  if (valid(window, element)) {
    leader = leaderOf(window, element);
    const MdItt2Element* e = shape(window, leader);
    startLine = e->row + (e->lines > 1 ? e->lines - 1 : 0);
  } else {
    startLine = window->wantedLine;
  }
  const bool skip = tabSkipsSelection(window);
  auto take = [&](long field) {
    if (!takesInput(window, field)) return false;
    if (skip && isSelection(window, field)) return false;
    if (leader >= 0 && (field == leader || sameGroup(window, field, leader))) return false;
    // Only the member that would receive the cursor is accepted; the scan passes the group's other
    // cells until it meets that one. In an item request each member maps to itself and qualifies.
    if (isSelection(window, field)) return MdfGroupTarget(window, field) == field;
    return true;
  };
  long hit = scanLines(window, startLine + 1, lineCount(window), take);
  // The wrap includes the start line, so another field beside the starting one can still be found,
  // as the last choice.
  if (hit < 0) hit = scanLines(window, 1, startLine, take);
  if (hit < 0) return valid(window, element) ? element : -2;
  return MdfCheckBlockTarget(window, element, hit) == 0 ? hit : -1;
}

long MdfCursorMarkField(PCT* window) {
  for (WORD k = 0; k < elementCount(window); ++k)
    if (takesInput(window, k) && MdfCaretLetter(window, k) == 'C') return k;
  return -1;
}

long MdfFieldAtCursor(PCT* window) {
  const int line = window->wantedLine, column = window->wantedColumn;
  for (WORD k = 0; k < elementCount(window); ++k) {
    const int kind = MdfWindowItem(window, k)->it_fkind & 0x0F;
    if (kind < 1 || kind > 3 || !takesInput(window, k)) continue;
    const MdItt2Element* e = shape(window, k);
    if (e->page != window->currentPage || !e->cells) continue;
    const int perLine = e->cellsPerLine ? e->cellsPerLine : e->cells;
    for (int l = 0; l < e->lines; ++l) {
      // The last line holds only the remaining cells: 25 cells at 10 per line over 3 lines give
      // 10, 10 and 5, and a cursor right of those 5 misses the field.
      const int cells = l + 1 < e->lines ? perLine : e->cells - l * perLine;
      if (line == e->row + l && column >= e->column && column < e->column + cells) return k;
    }
  }
  return -1;
}

long MdfSelectedByLetter(PCT* window, long element) {
  if (!isSelection(window, element) || !MdfHasControlLetters(window, WORD(element))) return element;
  const MdSelectionEntry* g = MdfSelectionOf(window, WORD(element));
  if (MdfSelectionKind(g) != 1) return element;
  const MdSelectionMember* members = MdfSelectionMembers(g);
  // Only radio groups get here. The first member that takes input and has the letter 'S' wins;
  // with none the given element stays.
  for (WORD i = 0; i < g->memberCount; ++i) {
    const long m = members[i].element;
    if (takesInput(window, m) && MdfInputLetter(window, WORD(m)) == 'S') return m;
  }
  return element;
}

long MdfNavigate(PCT* window, int kind, long element) {
  long target;
  switch (kind) {
    case MD_NAV_FIRST:
      return MdfFirstInputField(window, element, 1);
    case MD_NAV_FIRST_MAPPED:
      return MdfFirstInputField(window, element, 0);
    case MD_NAV_NEXT:
      target = MdfNavigateNext(window, element);
      break;
    case MD_NAV_PREVIOUS:
      target = MdfNavigatePrevious(window, element);
      break;
    case MD_NAV_NEXT_LINE:
      target = MdfNextLineField(window, element);
      break;
    case MD_NAV_LEFT:
      target = MdfFieldLeft(window, element);
      break;
    case MD_NAV_RIGHT:
      target = MdfFieldRight(window, element);
      break;
    case MD_NAV_UP:
      target = MdfFieldUp(window, element);
      break;
    case MD_NAV_DOWN:
      target = MdfFieldDown(window, element);
      break;
    case MD_NAV_NEXT_NO_WRAP:
      target = MdfNextFieldNoWrap(window, element);
      break;
    case MD_NAV_LINE_RIGHTMOST:
    case MD_NAV_LINE_LEFTMOST:
      target = MdfFieldOnLine(window, kind);
      break;
    case MD_NAV_COLUMN_LOWEST:
    case MD_NAV_COLUMN_TOPMOST:
      target = MdfFieldInColumn(window, kind);
      break;
    default:
      return -1;
  }
  // Guards the results of the directional searches, which are found elsewhere. Negative answers
  // keep their value, and staying on the same field is never refused. The two first-field kinds
  // have returned before this point.
  if (target >= 0 && target != element && MdfCheckBlockTarget(window, element, target) != 0) return -1;
  return target;
}
