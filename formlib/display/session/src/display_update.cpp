// The display update of an I/O window after a data write: the window shown
// the first time, its block windows laid out for a new form, the scroll
// origin placed (on the output field, on the record's position or back
// home), exactly the changed fields redrawn with the boxes, ruled lines and
// 3-D frames over them, the buttons re-shown; and the block windows that
// scroll together kept in step.
#include <algorithm>
#include <cstring>

#include "block_layout.h"
#include "display_api.h"
#include "window_calls.h"
#include "window_form.h"

namespace {

// Set in stateFlags by MdfShowIoWindow once the window and its blocks are up. MdfUpdateIoWindow
// tests it to choose between redrawing a shown window and showing it for the first time.
constexpr DWORD kShown = 0x0002;
constexpr WORD kScrollCursor = 0x1000;
constexpr WORD kScrollRecord = 0x2000;
constexpr WORD kScrollField = 0x4000;
constexpr int kFollowVertical = 64;
constexpr int kFollowHorizontal = 128;
// Blocks numbered from here up scroll along with others only under MD_SW_ASPSCRL, and a new form
// does not make them the current block.
constexpr BYTE kSpecialBlocks = 32;

bool hasBlocks(const PCT* window) { return window->blocks.first != nullptr; }

template <class F>
void eachBlock(PCT* window, F f) {
  // The cast needs the list links to be at the start of PCT. The next link is read after f
  // returns, so f must not unlink or free the block it is given.
  for (MdListLinks* l = window->blocks.first; l; l = l->next) f(reinterpret_cast<PCT*>(l));
}

PCT* mainBlock(PCT* window) {
  // A window without blocks, or without a block 0, gives null, which callers must handle.
  for (MdListLinks* l = window->blocks.first; l; l = l->next)
    if (reinterpret_cast<PCT*>(l)->blockIndex == 0) return reinterpret_cast<PCT*>(l);
  return nullptr;
}

int cellPitch(const PCT* window) { return window->cellHeight + window->lineSpacing; }

// The visible columns and lines of a window or block from its size, at
// most its extent.
void computeVisible(PCT* block) {
  // A block window is measured in the cells of its owner, the I/O window; any other window uses
  // its own.
  const PCT* io = block->kind == MD_PCT_BLOCK_WINDOW && block->owner ? block->owner : block;
  const int width = block->position.right - block->position.left;
  const int height = block->position.bottom - block->position.top;
  // A cell size still at zero counts as 1, which keeps the divisions below defined.
  const int w = io->cellWidth ? io->cellWidth : 1, h = cellPitch(io) ? cellPitch(io) : 1;
  // A partly visible column does not count: a width of 805 with cells of 10 gives 80 columns, or
  // 40 when the form has only 40.
  block->visibleColumns = static_cast<WORD>(std::min<int>(block->formColumns, std::max(0, width / w)));
  block->visibleLines = static_cast<WORD>(std::min<int>(block->formLines, std::max(0, height / h)));
}

WORD firstOrigin(const PCT* block, bool column) {
  if (block->kind == MD_PCT_BLOCK_WINDOW) return column ? block->homeColumn : block->homeLine;
  return 1;
}

// Tells whether the origin really changed, which MdfScrollToTarget passes on so that its caller
// repaints only after a move.
bool goHome(PCT* block) {
  const WORD c = firstOrigin(block, true), l = firstOrigin(block, false);
  const bool moved = block->originColumn != c || block->originLine != l;
  block->originColumn = c;
  block->originLine = l;
  return moved;
}

// The line and column of the form's position record (two 4-digit zoned
// numbers in the record); false when the form has none.
bool recordPosition(PCT* window, WORD* line, WORD* column) {
  MdFormView view;
  // On every false return line and column are left untouched, so callers set them to 0 beforehand.
  if (!window->form || MdfFormViewOf(window->form->definition, window->form->work, &view) != 0 ||
      !view.positionRecord || !window->currentRequest)
    return false;
  const auto* record = static_cast<const char*>(window->currentRequest->body.request.recordArea);
  if (!record) return false;
  // positionRecord counts from 1 and 0 means none. With 11 the line is read from record bytes 10
  // to 13 and the column from bytes 14 to 17.
  const char* at = record + view.positionRecord - 1;
  *line = static_cast<WORD>(MdfZonedToInt(at, 4, 1));
  *column = static_cast<WORD>(MdfZonedToInt(at + 4, 4, 1));
  return true;
}

// A failure does not stop the pass: the remaining bars are still set and -1 is returned at the
// end. The client window's bars follow only the active I/O window.
LONG updateScrollBars(PCT* window) {
  WCT* session = window->session;
  LONG r = 0;
  eachBlock(window, [&](PCT* b) {
    if (b->window && MdwSetBlockScrollBars(b) != 0) r = -1;
  });
  if (session && session->activeIoWindow == window && session->clientWindow &&
      MdwSetClientScrollBars(session, window) != 0)
    r = -1;
  return r;
}

// Finds the block through the block number kept in the field's item. A negative element, or a
// number that no block carries, falls back to the main block, so the result is null only when
// there is no block 0 either.
PCT* blockOfElement(PCT* window, long element) {
  if (!hasBlocks(window) || element < 0) return mainBlock(window);
  const WORD wanted = MdfWindowItem(window, WORD(element))->it_spctno;
  PCT* found = mainBlock(window);
  eachBlock(window, [&](PCT* b) {
    if (b->blockIndex == wanted) found = b;
  });
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// The least behaviours of the services of the first half that the update
// uses.

int MdfFitWindow(PCT* window, WORD* width, WORD* height) {
  // Answers 1 when the window must be cut to fit the client area, with the cut size in width and
  // height. Otherwise it answers 0 and they hold the present size; this includes a missing session
  // and an unknown client size.
  WCT* session = window->session;
  const int w = window->position.right - window->position.left;
  const int h = window->position.bottom - window->position.top;
  *width = static_cast<WORD>(w);
  *height = static_cast<WORD>(h);
  if (!session) return 0;
  // The session's client area: its remembered size, else the client
  // window's own.
  SIZE client = session->clientSize;
  if ((!client.cx || !client.cy) && session->clientWindow) {
    RECT r{};
    if (GetClientRect(session->clientWindow, &r)) client = {r.right - r.left, r.bottom - r.top};
  }
  if (!client.cx || !client.cy) return 0;
  // The room runs from the window's left and top edge to the end of the client area. In a client
  // 800 wide, a window at 100 that is 750 wide has 700 of room and is cut to 700.
  const int roomX = client.cx - window->position.left;
  const int roomY = client.cy - window->position.top;
  if (w <= roomX && h <= roomY) return 0;
  *width = static_cast<WORD>(std::max(0, std::min(w, roomX)));
  *height = static_cast<WORD>(std::max(0, std::min(h, roomY)));
  return 1;
}

// Changes only the origin fields and draws nothing; the caller repaints or scrolls when the answer
// is 1.
int MdfMakeVisible(PCT* block, WORD column, WORD line, WORD columns, WORD lines) {
  // The origin moves by the least amount that shows the cells.
  bool moved = false;
  auto fit = [&](WORD& origin, WORD first, WORD count, WORD visible) {
    // Without visible cells no origin could show the field, so it stays.
    if (!visible) return;
    if (first < origin) {
      origin = first;
      moved = true;
    } else if (first + count > origin + visible) {
      // With origin 1 and 80 visible columns, a field at column 75 of 10 cells moves the origin to
      // 75 + 10 - 80 = 5, showing columns 5 to 84. A field wider than the view is counted as the
      // view's width, so its start is what shows.
      origin = static_cast<WORD>(first + std::min(count, visible) - visible);
      moved = true;
    }
  };
  fit(block->originColumn, column, columns ? columns : 1, block->visibleColumns);
  fit(block->originLine, line, lines ? lines : 1, block->visibleLines);
  return moved ? 1 : 0;
}

void MdfLoadSelectionColours(PCT*) {
  // The forms carry no selection or cursor colours: the window keeps its own.
}

// ---------------------------------------------------------------------------

int MdfScrollLinked(const MdWindowInfo* info, const PCT* scrolled, const PCT* other, int direction) {
  // A set direction bit in blockLinks means the block does not follow in that direction; blocks
  // are linked by default. Under MD_SW_ASPSCRL a special block with its own bit set does not pull
  // the others along either.
  if (other->blockLinks & direction) return 0;
  if (info && MdfSwitchOn(info, MD_SW_ASPSCRL) && scrolled->blockIndex >= kSpecialBlocks &&
      (scrolled->blockLinks & direction))
    return 0;
  return 1;
}

// Call this after the block's origin has been changed, with the origin it had before. The other
// blocks move by the same difference. With now set they are scrolled at once; otherwise they are
// repainted and their marks and pending amounts stay for a later call.
LONG MdfSyncScroll(PCT* block, int now, WORD oldColumn, WORD oldLine) {
  PCT* window = block->owner;
  if (!window) return 0;
  const MdWindowInfo* info = window->session ? window->session->windowInfo : nullptr;
  const bool aspscrl = info && MdfSwitchOn(info, MD_SW_ASPSCRL);
  const int lines = int(block->originLine) - oldLine;
  const int columns = int(block->originColumn) - oldColumn;
  LONG r = 0;
  eachBlock(window, [&](PCT* other) {
    if (other == block || (other->blockIndex >= kSpecialBlocks && !aspscrl)) return;
    auto follow = [&](WORD& origin, WORD home, WORD extent, WORD visible, int amount, WORD& pending) {
      // The last origin that still fills the view: home 1, 50 lines and 20 visible give 31. A
      // block that shows its whole extent stays at home.
      const int high = std::max<int>(home, int(home) + extent - visible);
      const int moved = std::clamp(int(origin) + amount, int(home), high);
      if (moved == origin) return;
      // Only the distance really moved is added: from 28 with an amount of 10 and a limit of 31,
      // that is 3. A backward move wraps in the WORD, and the cast to SHORT at the scroll call
      // turns it back into a negative number.
      pending = static_cast<WORD>(pending + (moved - origin));
      origin = static_cast<WORD>(moved);
      other->scrollMark = 1;
    };
    if (lines && MdfScrollLinked(info, block, other, kFollowVertical))
      follow(other->originLine, other->homeLine, other->formLines, other->visibleLines, lines, other->pendingLines);
    if (columns && MdfScrollLinked(info, block, other, kFollowHorizontal))
      follow(other->originColumn, other->homeColumn, other->formColumns, other->visibleColumns, columns,
             other->pendingColumns);
  });
  // Goes by the marks and not by the links, so blocks left marked by earlier deferred calls are
  // scrolled here too, by their accumulated amounts.
  eachBlock(window, [&](PCT* other) {
    if (!other->scrollMark) return;
    if (now) {
      if (other->window &&
          MdwScrollClient(other, static_cast<SHORT>(other->pendingColumns), static_cast<SHORT>(other->pendingLines)) != 0)
        r = -1;
      other->scrollMark = 0;
      other->pendingColumns = other->pendingLines = 0;
    } else if (other->window) {
      MdwRepaint(other);
    }
  });
  if (!now && MdfRefreshButtons(window, 0) != 0) r = -1;
  return r;
}

// With create set the controls are made by MdfCreateControls; otherwise only the buttons marked as
// output are shown. A window without a button buffer or a form without button definitions needs
// nothing and answers 0.
LONG MdfRefreshButtons(PCT* window, int create) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->buffers[MD_WB_BUTTONS].data || !window->form || !window->form->bnt) return 0;
  if (create) return MdfCreateControls(window);
  // Buttons whose fields were output since they were last shown.
  auto* head = static_cast<MdBntHeader*>(wf->buffers[MD_WB_BUTTONS].data);
  // The entries lie directly behind the header in the same buffer.
  auto* entries = reinterpret_cast<MdBntEntry*>(head + 1);
  LONG r = 0;
  for (WORD k = 0; k < wf->elements; ++k) {
    const MdIttElement* item = MdfWindowItem(window, k);
    // Button numbers count from 1, with 0 for a field without a button. Numbers beyond the
    // header's count are skipped so that the entry index stays inside the table.
    if (!item->it_bntno || item->it_bntno > head->count) continue;
    MdBntEntry& e = entries[item->it_bntno - 1];
    // Bit 0x80 must be set and 0x40 clear for a button to be shown. Setting 0x40 afterwards keeps
    // the next pass from showing it again.
    if (!(e.byte1 & 0x80) || (e.byte1 & 0x40)) continue;
    if (MdfShowControl(window, k, true) != 0) r = -1;
    e.byte1 |= 0x40;
  }
  return r;
}

LONG MdfAttachFormMenu(PCT* window) {
  // A form menu is attached when the form brings one; the display forms
  // carry none yet, so the window keeps the session's menu.
  return window->form && window->form->menu ? 0 : 0;
}

LONG MdfRedrawField(PCT* window, WORD element) {
  const MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element* e = MdfWindowItem2(window, element);
  // Controls draw themselves; picture items are the image output's.
  if (item->it_fkind & MD_IT_HAS_CONTROLS) return 0;
  if (e->outputKind == MD_OUT_IMAGE) return 0;
  PCT* target = hasBlocks(window) ? blockOfElement(window, element) : window;
  // A block that has no window of its own yet is drawn on the I/O window.
  if (!target || !target->window) target = window;
  MdfProjectField(window, element);
  return MdwDrawFieldText(window->session, target, element, nullptr);
}

// MD_UPD_REPAINT repaints whole windows and ignores the redraw marks. Otherwise only marked fields
// are drawn, chosen by MD_UPD_ONE first, then MD_UPD_GROUP, else from all elements; an unmarked
// field is skipped even when it is named.
LONG MdfRedrawFields(PCT* window, WORD flags, long element, const WORD* group, WORD groupCount) {
  WCT* session = window->session;
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (flags & MD_UPD_REPAINT) {
    if (hasBlocks(window))
      eachBlock(window, [](PCT* b) {
        if (b->window) MdwRepaint(b);
      });
    else
      MdwRepaint(window);
    WORD failed = 0;
    return MdfNotifyLinkedScroll(window, &failed) < 0 ? -1 : 0;
  }
  bool drew = false, boxes = false;
  LONG r = 0;
  auto* map = MdfWindowPairs(window, MD_WB_MAP_FLAGS);
  auto redraw = [&](WORD k) {
    if (!(MdfWindowItem(window, k)->it_stflg & MD_IT_REDRAW)) return;
    if (MdfRedrawField(window, k) != 0) r = -1;
    drew = true;
    const MdItt2Element* e = MdfWindowItem2(window, k);
    const long at = MdfMapIndex(window, e->row, e->column);
    // A negative map index means the field has no place in the map, and the end of the map bounds
    // the walk. Boxes are drawn again only if a redrawn field covers a cell marked as part of one.
    for (WORD n = 0; at >= 0 && n < e->cells && at + n < wf->mapCells; ++n)
      if (map[at + n].flags & MD_MAP_BOX) boxes = true;
  };
  if (flags & MD_UPD_ONE) {
    if (element >= 0) redraw(WORD(element));
  } else if (flags & MD_UPD_GROUP) {
    for (WORD i = 0; i < groupCount; ++i) redraw(group[i]);
  } else {
    for (WORD k = 0; k < wf->elements; ++k) redraw(k);
  }
  if (!drew) return r;
  // In cells, with right and bottom just past the last visible one: origin 1 with 80 columns gives
  // 1 to 81.
  const RECT visible{window->originColumn, window->originLine, window->originColumn + window->visibleColumns,
                     window->originLine + window->visibleLines};
  // Drawn after the field texts, which would otherwise cover the lines and frames.
  auto over = [&](PCT* target) {
    if (boxes && MdwDrawBoxes(session, target, &visible) != 0) r = -1;
    if (MdwDrawRuledLines(session, target, &visible) != 0) r = -1;
    if (session && session->frame3d && MdwDrawFieldFrames(target) != 0) r = -1;
  };
  if (hasBlocks(window))
    eachBlock(window, [&](PCT* b) {
      if (b->window) over(b);
    });
  else
    over(window);
  return r;
}

LONG MdfShowIoWindow(PCT* window) {
  if (MdwShowChildWindow(window) != 0 || MdwActivateChildWindow(window, 0) != 0) return -1;
  WORD width = 0, height = 0;
  // The position is cut before the resize and before computeVisible, since the visible cells are
  // derived from it.
  if (MdfFitWindow(window, &width, &height) == 1) {
    window->position.right = window->position.left + width;
    window->position.bottom = window->position.top + height;
    if (MdwResizeChildWindow(window->session, window, 2) != 0) return -1;
  }
  computeVisible(window);
  LONG r = 0;
  eachBlock(window, [&](PCT* b) {
    if (!b->window) return;
    if (MdwShowChildWindow(b) != 0 || MdwResizeChildWindow(window->session, b, 3) != 0) r = -1;
    computeVisible(b);
  });
  // Set only when every block succeeded, so after a failure the next update still takes the window
  // as not shown.
  if (r == 0) window->stateFlags |= kShown;
  return r;
}

// Applies the record position first, then home, then the field, so home overrides the record and
// the field moves the view only as far as needed from there. Answers 1 when an origin moved, else
// 0.
LONG MdfScrollToTarget(PCT* window, long element, WORD requests) {
  PCT* block = hasBlocks(window) ? (requests & (kScrollCursor | kScrollRecord | MD_UPD_HOME) ? mainBlock(window)
                                                                                         : blockOfElement(window, element))
                                 : window;
  if (!block) block = window;
  bool moved = false;
  if (requests & kScrollRecord) {
    WORD line = 0, column = 0;
    if (recordPosition(window, &line, &column)) {
      const WORD homeLine = firstOrigin(block, false), homeColumn = firstOrigin(block, true);
      const WORD l = line ? std::max(line, homeLine) : block->originLine;
      const WORD c = column ? std::max(column, homeColumn) : block->originColumn;
      moved = l != block->originLine || c != block->originColumn;
      block->originLine = l;
      block->originColumn = c;
    }
  }
  if (requests & MD_UPD_HOME) {
    if (hasBlocks(window))
      eachBlock(window, [&](PCT* b) { moved = goHome(b) || moved; });
    else
      moved = goHome(window) || moved;
  }
  if ((requests & kScrollField) && element >= 0) {
    const MdItt2Element* e = MdfWindowItem2(window, WORD(element));
    moved = MdfMakeVisible(block, e->column, e->row, e->cellsPerLine, e->lines) || moved;
  }
  return moved ? 1 : 0;
}

// Answers 1 or 2 when the window is shown for the first time, with or without a scroll, 3 when a
// shown window was scrolled and repainted, 4 when only its fields were redrawn, 5 when it stays
// hidden, and -1 on failure.
LONG MdfUpdateIoWindow(PCT* window, WORD flags, long element, const WORD* group, WORD groupCount) {
  WCT* session = window->session;
  const bool newForm = flags & MD_UPD_NEW_FORM;
  WORD requests = flags & MD_UPD_HOME;
  if ((flags & MD_UPD_TO_FIELD) && !(flags & MD_UPD_NO_CURSOR)) requests |= kScrollField;
  if (flags & MD_UPD_RECORD_POSITION) requests |= kScrollRecord;
  LONG result;
  // The window layer draws the fields as the field output left them.
  MdfProjectScreen(window);
  if (window->stateFlags & kShown) {
    if (newForm && MdfAttachFormMenu(window) != 0) return -1;
    WORD width = 0, height = 0;
    if (MdfFitWindow(window, &width, &height) == 1) {
      window->position.right = window->position.left + width;
      window->position.bottom = window->position.top + height;
    }
    if (newForm) {
      if (hasBlocks(window)) {
        eachBlock(window, [&](PCT* b) {
          goHome(b);
          computeVisible(b);
          if (b->window) MdwResizeChildWindow(session, b, 3);
          // The last ordinary block in list order ends up as the current block.
          if (b->blockIndex < kSpecialBlocks) window->currentBlock = b;
        });
      } else {
        window->originColumn = window->originLine = 1;
      }
      // The origins are already home. Left in, the home request would undo a record position,
      // which MdfScrollToTarget applies before it.
      requests &= static_cast<WORD>(~MD_UPD_HOME);
    }
    if (!hasBlocks(window)) computeVisible(window);
    const LONG scrolled = requests ? MdfScrollToTarget(window, element, requests) : 0;
    if (scrolled < 0) return -1;
    // After a scroll the old contents are in the wrong place, so a whole repaint replaces the
    // redraw of single fields.
    if (scrolled == 1) {
      PCT* block = hasBlocks(window) ? blockOfElement(window, element) : window;
      eachBlock(window, [](PCT* b) { b->scrollMark = 0; });
      if (MdfRefreshButtons(window, 0) != 0) return -1;
      MdwRepaint(block && block->window ? block : window);
      result = 3;
    } else {
      if (MdfRedrawFields(window, flags, element, group, groupCount) != 0) return -1;
      if (MdfRefreshButtons(window, newForm || (flags & MD_UPD_CLEAR)) != 0) return -1;
      result = 4;
    }
  } else if (newForm && (flags & MD_UPD_RECORD_POSITION)) {
    // Prepared at the record's position, left hidden.
    WORD line = 0, column = 0;
    eachBlock(window, [](PCT* b) { goHome(b); });
    if (!hasBlocks(window)) goHome(window);
    if (recordPosition(window, &line, &column)) {
      if (PCT* main = mainBlock(window)) {
        // Zero means no position was given, and the main block then stays at the home just set.
        if (line) main->originLine = std::max(line, main->homeLine);
        if (column) main->originColumn = std::max(column, main->homeColumn);
      } else {
        if (line) window->originLine = line;
        if (column) window->originColumn = column;
      }
    }
    MdfRefreshButtons(window, 1);
    MdwFieldWindowHook(window);
    result = 5;
  } else if (!newForm && !(flags & MD_UPD_SHOW)) {
    result = 5;
  } else {
    if (MdfShowIoWindow(window) != 0) return -1;
    // Home comes before the scroll, so result 1 means a move away from the home position.
    eachBlock(window, [](PCT* b) { goHome(b); });
    if (!hasBlocks(window)) goHome(window);
    // The first window shown becomes the active one; an active window already there is not
    // displaced.
    if (session && !session->activeIoWindow) session->activeIoWindow = window;
    const LONG scrolled = requests ? MdfScrollToTarget(window, element, requests) : 0;
    if (scrolled == 1) {
      result = 1;
    } else {
      if (MdfRefreshButtons(window, 1) != 0) return -1;
      result = 2;
    }
    MdwRepaint(window);
    if (MdfAttachFormMenu(window) != 0) return -1;
    MdwFieldWindowHook(window);
  }
  // 4. The redraw marks live until here.
  MdWindowForm* wf = MdfWindowFormOf(window);
  // The early -1 returns above skip this, so the marks survive a failed update and the fields are
  // still due for the next one.
  for (WORD k = 0; k < wf->elements; ++k) MdfWindowItem(window, k)->it_stflg &= static_cast<BYTE>(~MD_IT_REDRAW);
  return updateScrollBars(window) != 0 ? -1 : result;
}
