// Mouse presses of an I/O window: which presses and releases are queued
// as events, the held buttons and drag mode, position tracking and the
// mouse capture.
#include <cstring>

#include "cell_operations.h"
#include "event_queue.h"
#include "navigation.h"
#include "window_form.h"

namespace {

// Mouse state, fields and session are read from the I/O window, so a block window that has an
// owner is replaced by it.
PCT* ioOf(PCT* window) { return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window; }
// Copied bytewise because the offset in the event need not be aligned for a WORD.
WORD word(const BYTE* event, int at) {
  WORD w;
  std::memcpy(&w, event + at, sizeof w);
  return w;
}
bool dragSelects(const WCT* session) { return session->dragSelection && !session->dragOff; }
// Turns a button bit into an index for mouseKeys: 1 gives 0, 2 gives 1 and anything else gives 2.
int buttonIndex(BYTE button) { return button == 1 ? 0 : button == 2 ? 1 : 2; }
// LMOUSE, MMOUSE, RMOUSE: the button is a key of the window information.
bool buttonIsKey(const WCT* session, BYTE button) {
  return session->windowInfo && session->windowInfo->mouseKeys[buttonIndex(button)][0] != 0;
}

// Whether a press falls on a field's text: between its first and its
// last cell that is not a filler.
bool onText(PCT* io, WORD element, WORD line, WORD column) {
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
  if (!states || !e->cells || line < e->row || column < e->column) return false;
  const WORD perLine = e->cellsPerLine ? e->cellsPerLine : e->cells;
  const DWORD at = DWORD(line - e->row) * perLine + (column - e->column);
  // Without the column test, a press to the right of the field would count as a cell of its next
  // line.
  if (column - e->column >= perLine || at >= e->cells) return false;
  const MdCellPair* cells = states + MdfWindowItem(io, element)->it_abaddr;
  // Trims fillers from both ends; those between text cells still count as text. In a field of
  // nothing but fillers the two bounds meet, and no cell qualifies.
  WORD first = 0, last = e->cells;
  while (first < last && (cells[first].attribute & MD_ATTR_FILLER)) ++first;
  while (last > first && (cells[last - 1].attribute & MD_ATTR_FILLER)) --last;
  return at >= first && at < last;
}

// Ends whatever the press began. The tests run in order and the first that applies clears its own
// flag and returns, so other pending flags remain for a later release. MdfMousePress turns a
// result of 2 into 3.
int releaseResult(PCT* window, WCT* session, BYTE button, int fallback) {
  session->mouseButtonsDown &= static_cast<BYTE>(~button);
  PCT* io = ioOf(window);
  if (session->mouseHeld & MD_HELD_DRAG) {
    session->mouseHeld &= static_cast<BYTE>(~button);
    const int r = button == 1 && dragSelects(session) ? 2 : fallback;
    // Drag mode lasts until the last held button is up: with buttons 1 and 2 held, releasing 1
    // leaves the flag set.
    if (!(session->mouseHeld & 0x07)) session->mouseHeld &= static_cast<BYTE>(~MD_HELD_DRAG);
    return r;
  }
  WORD& press = session->mousePress;
  // Only button 1 ends a text press; the release of another button goes on to the tests below and
  // leaves this flag set.
  if ((press & MD_PRESS_TEXT) && button == 1) {
    press &= static_cast<WORD>(~MD_PRESS_TEXT);
    return (io->mouseState & MD_MOUSE_DRAG_MODE) ? 2 : fallback;
  }
  if (press & MD_PRESS_OTHER_FIELD) {
    press &= static_cast<WORD>(~MD_PRESS_OTHER_FIELD);
    return (io->mouseState & MD_MOUSE_CLICK_COMPLETES) ? 2 : fallback;
  }
  if (press & MD_PRESS_MOUSE_KEY) {
    press &= static_cast<WORD>(~MD_PRESS_MOUSE_KEY);
    return (io->mouseState & MD_MOUSE_KEY_MODE) ? 2 : fallback;
  }
  if (press & MD_PRESS_FIELD) {
    press &= static_cast<WORD>(~MD_PRESS_FIELD);
    return 2;
  }
  // Reached for a button that was held without drag mode, such as one kept by the capture option.
  if (session->mouseHeld & button) {
    session->mouseHeld &= static_cast<BYTE>(~button);
    return button == 1 && dragSelects(session) ? 2 : 1;
  }
  return 0;
}

int moveResult(PCT* window, WCT* session, BYTE* event, int fallback) {
  PCT* io = ioOf(window);
  const bool held = session->mouseHeld & 0x07;
  if (session->mouseHeld & MD_HELD_DRAG) {
    // Writes the held buttons into the caller's event, without the drag flag.
    event[MD_EV_HELD] = session->mouseHeld & 0x07;
    return session->dragSelection ? 2 : fallback;
  }
  if (!session->dragSelection) {
    if (io->mouseState & MD_MOUSE_DRAG_MODE) return 2;
    const bool modes = io->mouseState & (MD_MOUSE_KEY_MODE | MD_MOUSE_CLICK_COMPLETES | MD_MOUSE_SELECTION_PRESSED);
    // A plain move counts only while a button is held and neither a mode nor a pending field press
    // claims it.
    return held && !modes && !(session->mousePress & MD_PRESS_FIELD) ? 1 : 0;
  }
  return held ? 2 : 0;
}

}  // namespace

// Sets the flags that releaseResult and moveResult read later. The order of the tests matters, as
// the first that applies decides; the result set at the top is returned when no later test does.
int MdfMouseDown(PCT* window, BYTE* event) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  const BYTE button = event[MD_EV_DETAIL];
  session->mouseButtonsDown |= button;
  int result = 0;
  if (dragSelects(session)) {
    if (button == 1) session->mouseHeld |= 0x01;
    result = 2;
  } else if (io->mouseState & (MD_MOUSE_KEY_MODE | MD_MOUSE_CLICK_COMPLETES | MD_MOUSE_DRAG_MODE)) {
    result = 2;
  }
  const long field = MdfFieldAt(io, word(event, MD_EV_LINE), word(event, MD_EV_COLUMN));
  if (field < 0) {
    // Off any field, the capture option holds the button and gives 1, even if drag selection had
    // already set 2.
    if (session->mouseCaptureOption) {
      session->mouseHeld |= button;
      return 1;
    }
    return result;
  }
  // The field index k counts from 0, whereas currentElement counts from 1, hence the k + 1 in the
  // comparison below.
  const WORD k = WORD(field);
  const int kind = MdfWindowItem(io, k)->it_fkind & 0x0F;
  const bool selection = MdfSelectionOf(io, k) != nullptr;
  const bool input = MdfTakesInput(io, k);
  const bool mouseKey = buttonIsKey(session, button) && !session->dragSelection && !(session->mouseHeld & 0x07);
  if (selection && input) {
    if (MdfWindowItem(io, k)->it_fkind & MD_ITT_BUTTON) {
      // The button control takes the click itself.
      session->mouseHeld &= static_cast<BYTE>(~0x01);
      // With 0, MdfMousePress falls back to its own default for the window.
      return 0;
    }
    // The drag flag set here sends later moves and the release through the drag branches until no
    // button is held.
    session->mouseHeld |= static_cast<BYTE>(button | MD_HELD_DRAG);
    return 2;
  }
  // A link field's text pressed with the left button: drag mode follows
  // the press to its release.
  if ((MdfWindowItem(io, k)->it_stflg & MD_IT_HYPERLINK) && button == 1 &&
      onText(io, k, word(event, MD_EV_LINE), word(event, MD_EV_COLUMN))) {
    session->mousePress |= MD_PRESS_TEXT;
    return 2;
  }
  if (kind == 2 && !selection && mouseKey) {
    session->mousePress |= MD_PRESS_MOUSE_KEY;
    return 2;
  }
  // An object item (the field output's kind 5) double-clicked: the read
  // activates its object.
  if (MdfWindowItem2(io, k)->outputKind == MD_OUT_IMAGE && event[MD_EV_ACTION] == MD_MOUSE_DOUBLE) {
    if (session->mouseCaptureOption) {
      session->mouseHeld |= button;
      return 1;
    }
    return 2;
  }
  if (kind == 1 || kind == 3) {
    if ((io->requestKind & 0x02) && (io->mouseState & MD_MOUSE_CLICK_COMPLETES) && button == 1 &&
        io->currentElement != k + 1) {
      session->mousePress |= MD_PRESS_OTHER_FIELD;
      return 2;
    }
    if (mouseKey) {
      session->mousePress |= MD_PRESS_MOUSE_KEY;
      return 2;
    }
    // While position tracking is on, no field press is recorded, and the result from the top of
    // the function stands.
    if (input && !(session->mousePress & MD_PRESS_TRACKING)) {
      session->mousePress |= MD_PRESS_FIELD;
      return 2;
    }
  }
  return result;
}

int MdfMousePress(PCT* window, BYTE* event) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  if (!session) return 0;
  // Taken from the original window, because the calls below get the I/O window and could no longer
  // tell that the event came from a block window.
  const int fallback = window->kind == MD_PCT_BLOCK_WINDOW ? 1 : 0;
  const BYTE action = event[MD_EV_ACTION];
  const BYTE button = event[MD_EV_DETAIL];
  int result = fallback;
  // 1 to 3.
  if (action == MD_MOUSE_DOWN || action == MD_MOUSE_DOUBLE) {
    result = MdfMouseDown(io, event);
    if (!result) result = fallback;
  } else if (action == MD_MOUSE_UP) {
    result = releaseResult(io, session, button, fallback);
  } else if (action == MD_MOUSE_MOVE) {
    result = moveResult(io, session, event, fallback);
  }
  // 5. Position tracking queues the position of a held button's moves.
  if ((session->mousePress & MD_PRESS_TRACKING) && result == 1) {
    BYTE record[MD_EVENT_SIZE];
    MdfBuildPositionRecord(window, event, record);
    MdfQueueOrReplaceEvent(&session->pibPools[1], record);
    // Tracking ends with the first position queued while no button is held, unless it is marked to
    // be kept.
    if (!(session->mouseHeld & 0x07) && !(session->mousePress & MD_PRESS_KEEP_TRACKING))
      session->mousePress &= static_cast<WORD>(~MD_PRESS_TRACKING);
  }
  // 6. The capture while a button is held or a press is pending.
  const bool hold = (session->mouseHeld & 0x07) || (session->mousePress & 0xE4);
  // Tested after the release has cleared its flags, so the capture follows the state the event
  // leaves behind. It is given up on a release, not on a move.
  if (hold) {
    MdwCaptureMouse(window, 1);
  } else if (action == MD_MOUSE_UP) {
    MdwCaptureMouse(window, 0);
  }
  if (!(session->mouseHeld & 0x07)) session->mousePress &= static_cast<WORD>(~MD_PRESS_SKIP_RELEASE);
  // 4.
  if (result == 2 || (io->mouseState & MD_MOUSE_SELECTION_PRESSED)) return 3;
  // What remains is 0 or 1; a result of 2 or a pressed selection has already returned 3.
  return result;
}
