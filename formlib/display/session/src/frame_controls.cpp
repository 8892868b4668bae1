// The session window's control records: each operation of the control
// table whose routing byte sends it to the frame, with its record traced
// first and, for asynchronous requests, its completion of kind 2 last.
#include "frame_controls.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cell_operations.h"
#include "display_trace.h"
#include "event_queue.h"
#include "frame_dispatch.h"
#include "io_internal_requests.h"
#include "window_info.h"

namespace {

MpFeedbackArea* feedbackOf(MdRequestNode* node) { return node->body.request.feedbackArea; }
BYTE* recordOf(MdRequestNode* node) { return static_cast<BYTE*>(node->body.request.recordArea); }
BYTE subOf(const MdRequestNode* node) { return node->body.key.op.subOperation; }

// Copied byte by byte because record fields may lie at odd addresses. The value is in the
// machine's own byte order, unlike the big-endian lengths that MdfKeyListsOf reads from a form.
WORD wordAt(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}

// Walks the session's I/O windows until f answers false. The cast from a link to its PCT relies on
// the links being the first member of the window record.
template <typename F>
void eachWindow(WCT* session, F f) {
  for (MdListLinks* l = session->ioWindows.first; l;) {
    // The successor is fetched before f runs, so f may unlink or move the window it is given
    // without breaking the walk.
    MdListLinks* next = l->next;
    if (!f(reinterpret_cast<PCT*>(l))) return;
    l = next;
  }
}

// The first window found wins: the one in the request itself, then the one in the feedback area,
// then the session's own. The feedback area holds its window as a plain number, which is why it is
// widened through ULONG_PTR before the cast; zero there means none.
HWND notifyOf(const WCT* session, const MdRequestNode* node) {
  if (node->body.request.notifyWindow) return node->body.request.notifyWindow;
  const MpFeedbackArea* f = node->body.request.feedbackArea;
  HWND window = f ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(f->notifyWindow)) : nullptr;
  return window ? window : session->notifyWindow;
}

// ---------------------------------------------------------------------------
// Texts of the record code in the display code.

enum class Converted { kDone, kNotOpened, kFailed };

// text (length bytes) into out (room bytes) in the display code, its
// length in *produced.
Converted toDisplay(WCT* session, const BYTE* text, WORD length, BYTE* out, WORD room, WORD* produced) {
  // A negative source means that no conversion is wanted, so the bytes are copied as they are and
  // cut at room: 100 bytes into a room of 64 give 64. On the two failing answers *produced is left
  // untouched, so callers set it to 0 beforehand.
  const int record = MdfRecordTextSource(session);
  if (record < 0) {
    *produced = std::min(length, room);
    std::memcpy(out, text, *produced);
    return Converted::kDone;
  }
  MdConversionHandle* handle = MdwOpenConversion(record, MD_CODE_SJIS, session);
  // Both a null handle and the special "no conversion" handle count as not opened, and neither is
  // closed.
  if (!handle || handle == MdNoConversion()) return Converted::kNotOpened;
  MdConversionRun run{text, out, length, room, 0};
  // An empty text skips the converter. It counts as success, and the output length of 0 set in the
  // run above becomes *produced.
  const LONG answer = length ? MdwConvertRun(handle, &run) : 0;
  MdwCloseConversion(handle);
  // Tested after the close, so the handle is given back on failure as well as on success.
  if (answer != 0) return Converted::kFailed;
  *produced = std::min(run.outputLength, room);
  return Converted::kDone;
}

// The limit is tested before the byte, so nothing at or beyond most is read. "AB" with its NUL
// gives 2; a text with no NUL in its first 1024 bytes gives 1024 when most is kTextMost.
WORD textLength(const BYTE* text, WORD most) {
  WORD n = 0;
  while (n < most && text[n]) ++n;
  return n;
}

// The length of a record's text up to its NUL (at most most bytes).
constexpr WORD kTextMost = 1024;

// ---------------------------------------------------------------------------
// Internal control requests from the frame to an I/O window (class 2,
// sent synchronously: the frame keeps the node): the window's reply, -1
// when the send failed, -2 without a node.
int controlToWindow(WCT* session, PCT* window, MdRequestNode* like, BYTE operation, BYTE sub, WORD flag) {
  // A fresh node is used because the caller's own node is still being worked on and must keep its
  // key and routing.
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return -2;
  node->kind = MD_NODE_REQUEST;
  node->keepNode = 1;
  node->body.key.requestClass = MD_CLASS_CONTROL;
  node->body.key.routing = MD_INTERNAL_SENT;
  node->body.key.op.operation = operation;
  node->body.key.op.subOperation = sub;
  // The whole request is taken over, so the window sees the same feedback area and record as the
  // frame did. The flag has to be stored after this copy, which would otherwise overwrite it.
  if (like) node->body.request = like->body.request;
  node->body.request.dataFlags = flag;
  const LRESULT sent = MdwSendRequest(&window->window, node);
  // Read before the node goes back to the pool, where it may be handed out again.
  const int reply = node->reply;
  MdfFreeNode(session, node);
  return sent == -1 ? -1 : reply;
}

// ---------------------------------------------------------------------------
// Menus loaded by name from a menu library ("RMCT" entries that own no
// definition): one entry per library name and resource, reused.
MdPoolEntry* loadedMenu(WCT* session, const char* library, WORD resource, WORD second) {
  // The key is blank-padded to eight characters and has no NUL, so that it can be compared with
  // memcmp: "MENU1" becomes "MENU1" and three blanks. A name ends at its first blank or NUL, or
  // after eight characters.
  char key[8];
  std::memset(key, ' ', sizeof key);
  for (size_t n = 0; n < sizeof key && library[n] != ' ' && library[n] != 0; ++n) key[n] = library[n];
  for (MdListLinks* l = session->menuPool.busyList.first; l; l = l->next) {
    auto* e = reinterpret_cast<MdPoolEntry*>(l);
    // The test on menuFlags leaves out pool entries of other origins that happen to carry the same
    // name. A match is handed back without raising its use count; that is left to the caller.
    if (e->menuFlags == 0 && std::memcmp(e->name.inlineName, key, sizeof key) == 0 && e->key == resource) return e;
  }
  auto* entry = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&session->menuPool));
  // With no slot free, the oldest loaded menu not in use gives its slot.
  if (!entry && MdfPoolReclaim(&session->menuPool))
    entry = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&session->menuPool));
  if (!entry) return nullptr;
  MdMenuEntry* menu = MdfMenuEntryOf(entry);
  // The node already hangs in the pool's list when it is cleared, so its links are saved and put
  // back around the memset. Losing them would cut the list.
  const MdListLinks links = entry->links;
  std::memset(menu, 0, sizeof *menu);
  entry->links = links;
  std::memcpy(entry->name.inlineName, key, sizeof key);
  entry->key = resource;
  entry->key2 = second;
  // When the load fails the slot is returned at once. Name and resource are already filled in, so
  // an entry left in the list would be taken for a loaded menu by the next search.
  if (MdwLoadMenuDll(session, key, resource, &menu->record) != 0) {
    MdfPoolGive(&session->menuPool, &entry->links);
    return nullptr;
  }
  return entry;
}

// A menu can be shown when the window information exists, does not forbid menus by flag, does not
// switch the menu area off with 'N', and the session has at least one I/O window.
bool hasMenuArea(const WCT* session) {
  return session->windowInfo && !(MdwWindowFlags(session->windowInfo) & MD_WINDOW_NO_MENU) &&
         MdfSwitchLetter(session->windowInfo, MD_SW_MENUAREA) != 'N' && session->ioWindowCount > 0;
}

// Gives up one use and stops at zero; a null entry is ignored. The menu itself stays loaded in the
// pool, so that a later request for the same name finds it again.
void releaseMenu(MdPoolEntry* entry) {
  if (entry && entry->useCount) --entry->useCount;
}

// ---------------------------------------------------------------------------
// Key tables: the 6-byte entries of a form's key table (key code, flags,
// 4-character name); bit 6 of the flags masks the key.
constexpr BYTE kKeyMasked = 0x40;

// Entries points just past the count byte of the form's table. The default, null with a count of
// 0, stands for "no table", which callers recognise by the count.
struct KeyTable {
  BYTE* entries = nullptr;
  BYTE count = 0;
};

// Finds the key table inside a form definition. A missing definition, a form that cannot be viewed
// and a table that is cut short all give the empty table.
KeyTable keyTableOf(const BYTE* definition, const MdFormWork* work) {
  MdFormView view;
  if (!definition || MdfFormViewOf(definition, work, &view) != 0) return {};
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  // The first byte is the number of entries and the entries follow it. Ten entries of 6 bytes need
  // 61 bytes, so a term of 60 is refused rather than read past its end.
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return {};
  // The table is the session's own copy of the form.
  return {const_cast<BYTE*>(keys.data) + 1, keys.data[0]};
}

// Returns the first entry with that name, compared over all four characters, blanks included.
// Later entries of the same name are not reached.
BYTE* keyNamed(const KeyTable& table, const char* name) {
  for (BYTE i = 0; i < table.count; ++i) {
    BYTE* e = table.entries + i * MD_KEY_ENTRY;
    if (std::memcmp(e + 2, name, 4) == 0) return e;
  }
  return nullptr;
}

// Changes the mask bit in place and keeps the other flags of the entry.
void markKey(BYTE* entry, bool set) {
  if (set)
    entry[1] |= kKeyMasked;
  else
    entry[1] &= static_cast<BYTE>(~kKeyMasked);
}

// The names of a key list record: a 16-bit count, names from byte 4.
void markListed(const KeyTable& table, const BYTE* record, bool set) {
  if (!record) return;
  const WORD count = wordAt(record);
  // The third name (i = 2) lies at byte 4 + 8 = 12. A name that the table does not have is passed
  // over and the rest are still marked.
  for (WORD i = 0; i < count; ++i)
    if (BYTE* e = keyNamed(table, reinterpret_cast<const char*>(record + 4 + 4 * i))) markKey(e, set);
}

// Bit 7 of the flags byte in a variable-length entry; it marks the entry as a function key.
constexpr BYTE kFunctionKey = 0x80;
// The smallest variable-length entry: its own length in byte 0, the flags in byte 2 and the name
// in bytes 3 to 6.
constexpr DWORD kVariableHead = 7;
// Extended entries have a fixed size, with the flags in byte 2 and the name in bytes 4 to 7.
constexpr DWORD kExtendedEntry = 8;

// Every entry of the variable-length list with that name (function keys
// only, when asked) marked.
void markVariable(const MdKeyLists& lists, const char* name, bool functionKeysOnly, bool set) {
  // Each entry states its own length, so the list can be read only from the front. The loop
  // condition makes sure that a whole head is left before its bytes are looked at.
  for (DWORD at = 0; at + kVariableHead <= lists.variableLength;) {
    BYTE* e = lists.variable + at;
    const DWORD length = e[0];
    // A length below 7 cannot hold a name, and a length of 0 would keep the loop on the same entry
    // for ever. Either that or an entry running past the end of the list stops the walk; what was
    // marked before stays marked.
    if (length < kVariableHead || at + length > lists.variableLength) break;
    if (std::memcmp(e + 3, name, 4) == 0 && (!functionKeysOnly || (e[2] & kFunctionKey))) {
      e[2] = static_cast<BYTE>(set ? e[2] | kKeyMasked : e[2] & ~kKeyMasked);
    }
    at += length;
  }
}

// Goes on after a match, so that repeated names are all marked, unlike keyNamed, which stops at
// the first.
void markExtended(const MdKeyLists& lists, const char* name, bool set) {
  for (DWORD i = 0; i < lists.extendedCount; ++i) {
    BYTE* e = lists.extended + i * kExtendedEntry;
    if (std::memcmp(e + 4, name, 4) == 0) e[2] = static_cast<BYTE>(set ? e[2] | kKeyMasked : e[2] & ~kKeyMasked);
  }
}

// Tells whether the request means the form that the session itself holds.
bool ownFormNamed(const WCT* session, const MpFeedbackArea* f) {
  if (!session->ownFormDefinition) return false;
  if (f->formNamePointer) return false;  // the session's own form is known by its name
  for (int i = 0; i < 8; ++i) {
    const char a = session->ownFormKey[i], b = f->formName[i];
    // A blank and a NUL both end a name, so "FORM1" padded with blanks equals "FORM1" closed by a
    // NUL. If one name ends where the other goes on, the characters differ and the answer is
    // false. Names of eight full characters run through the loop and match.
    const bool endA = a == ' ' || a == 0, endB = b == ' ' || b == 0;
    if (endA && endB) return true;
    if (a != b) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The trace length of a control's record.
DWORD traceLength(const MdRequestNode* node) {
  // A result of 0, as for a missing record or an operation not listed here, makes MdfFrameControl
  // leave the trace out.
  const BYTE* r = static_cast<const BYTE*>(node->body.request.recordArea);
  if (!r) return 0;
  switch (node->body.key.op.operation) {
    case 0:
    case 1:
      // The added byte is the closing NUL.
      return textLength(r, kTextMost) + 1u;
    case 2:
    case 3:
    case 9:
      return 16;
    case 10:
      return 40;
    case 14:
    case 41:
      // The record is a count, filled up to 4 bytes, and then 4 bytes for each item: a count of 3
      // gives 16.
      return 4u + 4u * wordAt(r);
    case 42: {
      // The list has no count but ends with a group of four blanks, which is traced too: two codes
      // give 8 + 4 = 12 bytes. The search gives up after 4096 bytes.
      DWORD n = 0;
      while (n < 4 * 1024 && std::memcmp(r + n, "    ", 4) != 0) n += 4;
      return n + 4;
    }
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
LONG MdfRecordTextToDisplay(WCT* session, const BYTE* text, WORD length, BYTE* out, WORD room, WORD* produced) {
  // Puts the private result of toDisplay into numbers for callers outside: 0 done, -1 no
  // conversion opened, -2 conversion failed. *produced is set only with 0.
  switch (toDisplay(session, text, length, out, room, produced)) {
    case Converted::kDone:
      return 0;
    case Converted::kNotOpened:
      return -1;
    default:
      return -2;
  }
}

// Replaces the text of the status line. It finishes the request on each path, and a missing record
// counts as an empty text, which clears the line.
bool MdfSetIdText(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  // The comma form used throughout sets the code in the feedback area and then returns true,
  // "finished". The last number tells apart places that give the same two-character code.
  if (!session->windowInfo || (MdwWindowFlags(session->windowInfo) & MD_WINDOW_NO_STATUS))
    return MdfSetCode(f, 'F', 'F', 603), true;
  const BYTE* text = recordOf(node);
  const WORD length = text ? textLength(text, sizeof session->statusText) : 0;
  // Converted into a local buffer first, so that a failed conversion leaves the text now shown as
  // it was.
  BYTE shown[sizeof session->statusText];
  WORD produced = 0;
  switch (toDisplay(session, text, length, shown, sizeof shown, &produced)) {
    case Converted::kNotOpened:
      return MdfSetCode(f, 'C', 'X', 600), true;
    case Converted::kFailed:
      return MdfSetCode(f, 'C', 'X', 601), true;
    default:
      break;
  }
  // No NUL is stored, since a full text takes the whole buffer; statusTextLength tells where it
  // ends. Both must be in place before the redraw.
  std::memcpy(session->statusText, shown, produced);
  session->statusTextLength = produced;
  MdwRedrawStatusLine(session);
  MdfSetCode(f, '0', '0', 0);
  return true;
}

bool MdfSetTitleText(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  // A title that the window information gives stands for the session.
  if (session->windowInfo && session->windowInfo->title[0]) return MdfSetCode(f, 'C', '2', 607), true;
  const BYTE* text = recordOf(node);
  const WORD length = text ? textLength(text, kTextMost) : 0;
  // One byte longer than the room given to the conversion, so that the NUL still fits behind a
  // title of full length.
  char title[MD_WINFO_TITLE_CHARS + 1] = {};
  WORD produced = 0;
  switch (toDisplay(session, text, length, reinterpret_cast<BYTE*>(title), MD_WINFO_TITLE_CHARS, &produced)) {
    case Converted::kNotOpened:
      return MdfSetCode(f, 'C', 'X', 604), true;
    case Converted::kFailed:
      return MdfSetCode(f, 'C', 'X', 605), true;
    default:
      break;
  }
  title[produced] = 0;
  if (MdwSetTitle(session, title) != 0) return MdfSetCode(f, 'C', '2', 606), true;
  MdfSetCode(f, '0', '0', 0);
  return true;
}

namespace {

// The held-back move and size carried out; 0, or -1.
LONG applyHeld(WCT* session) {
  // Works out from the two marks what has been held back. With neither mark set nothing is resized
  // and the answer is 0.
  const int what = ((session->frameMarks & MD_FRAME_HELD_MOVE) ? MD_RESIZE_POSITION : 0) |
                   ((session->frameMarks & MD_FRAME_HELD_SIZE) ? MD_RESIZE_SIZE : 0);
  // The marks go before the resize is tried, so a held change that fails is not tried again at the
  // next restore.
  session->frameMarks &= static_cast<BYTE>(~(MD_FRAME_HELD_MOVE | MD_FRAME_HELD_SIZE));
  if (!what) return 0;
  // The members right and bottom hold a width and a height here, not edges. The values were
  // already turned into pixels when they were stored.
  const RECT& h = session->heldFrame;
  const MdFramePlace place{1, static_cast<SHORT>(h.left), static_cast<SHORT>(h.top), static_cast<SHORT>(h.right),
                           static_cast<SHORT>(h.bottom)};
  return MdwResizeFrame(session, &place, what);
}

// The session's own flag or the real state of the window is enough, so a change that has reached
// just one of them is noticed too.
bool maximised(const WCT* session) {
  return (session->stateFlags & MD_WCT_MAXIMISED) || IsZoomed(session->frameWindow);
}
bool minimised(const WCT* session) {
  return (session->stateFlags & MD_WCT_MINIMISED) || IsIconic(session->frameWindow);
}

// Clears both flags before setting the new state, so that they are not set together; a state of 0
// means the normal size.
void markShown(WCT* session, DWORD state) {
  session->stateFlags &= ~(MD_WCT_MAXIMISED | MD_WCT_MINIMISED);
  session->stateFlags |= state;
}

}  // namespace

// Carries out move, size, restore, minimise, maximise, hide and show. What cannot be done while
// the frame is hidden, maximised or minimised is noted in frameMarks and picked up by a later
// restore or show.
bool MdfWindowControl(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  const BYTE sub = subOf(node);
  const BYTE* r = recordOf(node);
  auto fail = [&](int site) { return MdfSetCode(f, 'C', 'X', site), true; };
  // Success is entered first and fail overwrites it, so the plain returns below, and an unknown
  // sub-operation, report success.
  MdfSetCode(f, '0', '0', 0);
  switch (sub) {
    case 1:
    case 2:
    case 3: {  // move, size, both
      if (!r) return fail(608);
      const bool pixels = wordAt(r) & 0x0001;
      // The position is signed, since a frame may lie left of or above the screen's origin; width
      // and height are read as unsigned.
      int x = static_cast<SHORT>(wordAt(r + 2)), y = static_cast<SHORT>(wordAt(r + 4));
      int width = wordAt(r + 6), height = wordAt(r + 8);
      if (!pixels) {
        // Positions in cells count from 1. With cells 8 pixels wide, column 11 becomes 8 * 10 =
        // 80, and a width of 80 cells becomes 640.
        x = session->cellWidth * (x - 1);
        y = session->cellHeight * (y - 1);
        width *= session->cellWidth;
        height *= session->cellHeight + session->lineSpacing;
      }
      // Sub-operation 1 moves, 2 sizes and 3 does both, so each flag is the absence of the other
      // single operation.
      const bool move = sub != 2, size = sub != 1;
      if (maximised(session) || minimised(session)) {
        // Remembered, and carried out at the next restore.
        if (move) {
          session->heldFrame.left = x;
          session->heldFrame.top = y;
          session->frameMarks |= MD_FRAME_HELD_MOVE;
        }
        // Position and size have separate marks, so a held move followed by a held size keeps
        // both. A second one of the same sort replaces the first.
        if (size) {
          session->heldFrame.right = width;
          session->heldFrame.bottom = height;
          session->frameMarks |= MD_FRAME_HELD_SIZE;
        }
        return true;
      }
      const MdFramePlace place{1, static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(width),
                               static_cast<SHORT>(height)};
      if (MdwResizeFrame(session, &place, (move ? MD_RESIZE_POSITION : 0) | (size ? MD_RESIZE_SIZE : 0)) != 0)
        return fail(608);
      // Read back from Windows rather than taken from the record, because the frame's real
      // rectangle may differ from the one asked for.
      GetWindowRect(session->frameWindow, &session->rememberedFrame);
      return true;
    }
    case 0:  // restore
      // A hidden frame stays hidden and the request still counts as done; the held marks are kept.
      if (session->frameMarks & MD_FRAME_HIDDEN) return true;
      if (MdwShowFrameNormal(session) != 0) return fail(611);
      markShown(session, 0);
      session->frameMarks &= static_cast<BYTE>(~(MD_FRAME_HELD_MAXIMISE | MD_FRAME_HELD_MINIMISE));
      // Has to follow the return to normal size, because the held values describe the normal
      // frame.
      if (applyHeld(session) != 0) return fail(612);
      return true;
    case 4:
    case 7: {  // maximise, minimise
      const BYTE held = sub == 4 ? MD_FRAME_HELD_MAXIMISE : MD_FRAME_HELD_MINIMISE;
      // While the frame is hidden the wish is just remembered. Both marks are cleared before one
      // is set, so the latest of maximise and minimise wins.
      if (session->frameMarks & MD_FRAME_HIDDEN) {
        session->frameMarks =
            static_cast<BYTE>((session->frameMarks & ~(MD_FRAME_HELD_MAXIMISE | MD_FRAME_HELD_MINIMISE)) | held);
        return true;
      }
      if (MdwShowFrameMinMax(session, sub == 4 ? 1 : 2) != 0) return fail(609);
      markShown(session, sub == 4 ? MD_WCT_MAXIMISED : MD_WCT_MINIMISED);
      return true;
    }
    case 5:  // hide
      if (MdwHideFrame(session) != 0) return fail(610);
      session->frameMarks |= MD_FRAME_HIDDEN;
      return true;
    case 6: {  // show and activate
      // A minimised frame is opened first; brought to the foreground as it was, it would still be
      // an icon.
      if (minimised(session)) {
        if (MdwShowFrameNormal(session) != 0) return fail(613);
        markShown(session, 0);
      }
      MdwBringToForeground(session);
      // The visible state of the window decides about success here, as the call before it gives no
      // answer that is looked at.
      if (!IsWindowVisible(session->frameWindow)) return fail(614);
      // Saved before the next line clears the mark, since the held maximise below depends on it.
      const bool wasHidden = session->frameMarks & MD_FRAME_HIDDEN;
      // A minimise asked for while hidden is dropped, as this request wants the frame seen.
      session->frameMarks &= static_cast<BYTE>(~(MD_FRAME_HIDDEN | MD_FRAME_HELD_MINIMISE));
      // A held move or size goes before a held maximise, which is not carried out in the same
      // call.
      if (session->frameMarks & (MD_FRAME_HELD_MOVE | MD_FRAME_HELD_SIZE)) {
        if (applyHeld(session) != 0) return fail(615);
      } else if (wasHidden && (session->frameMarks & MD_FRAME_HELD_MAXIMISE)) {
        session->frameMarks &= static_cast<BYTE>(~MD_FRAME_HELD_MAXIMISE);
        if (MdwShowFrameMinMax(session, 1) != 0) return fail(616);
        markShown(session, MD_WCT_MAXIMISED);
      }
      return true;
    }
    default:
      return true;
  }
}

bool MdfSelectWindow(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  MdfSetCode(f, '0', '0', 0);
  // Sub-operation 5 chooses one window: that one is enabled with flag 1 and the others are
  // disabled. With another sub-operation all are enabled with flag 0.
  const bool select = subOf(node) == 5;
  // Partition number 0 stands for the first partition.
  const WORD number = f->partitionNumber ? f->partitionNumber : 1;
  PCT* selected = nullptr;
  eachWindow(session, [&](PCT* w) {
    const bool chosen = select && w->number == number;
    const int reply = controlToWindow(session, w, node, MD_FRAME_OP_SELECT_WINDOW,
                                      chosen || !select ? MD_PARTITION_ENABLE : MD_PARTITION_DISABLE, chosen ? 1 : 0);
    // Without a node or after a failed send the walk ends; windows already reached keep their new
    // state.
    if (reply == -2) return MdfSetCode(f, 'G', '3', select ? 617 : 619), false;
    if (reply == -1) return MdfSetCode(f, 'F', '3', select ? 618 : 620), false;
    if (chosen) selected = w;
    // A window whose change failed ends the pass.
    return !(reply & 0x01);
  });
  // The chosen window goes to the head of the list, so later walks meet it first. With windows 1,
  // 2, 3 and window 3 chosen, the order becomes 3, 1, 2.
  if (selected) {
    MdfListUnlink(&session->ioWindows, &selected->links);
    MdfListPushFront(&session->ioWindows, &selected->links);
  }
  return true;
}

bool MdfGetFrameHandle(WCT* session, MdRequestNode* node) {
  if (BYTE* r = recordOf(node)) {
    // The record takes four bytes. Windows handles have 32 significant bits even in a 64-bit
    // process, so the cut loses nothing.
    const DWORD handle = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(session->frameWindow));
    std::memcpy(r, &handle, sizeof handle);
  }
  return true;
}

// Empties the event queue. Device events hold a pointer to a heap string among their bytes, and
// that string has to be freed before the flush, after which the pointer could no longer be found.
void MdfDropQueuedEvents(WCT* session) {
  MdPool& queue = session->pibPools[0];
  for (MdListLinks* l = queue.busyList.first; l; l = l->next) {
    BYTE* event = reinterpret_cast<MdEventNode*>(l)->event;
    WORD code;
    std::memcpy(&code, event + MD_EV_CODE, sizeof code);
    if (code != MD_EVENT_DEVICE) continue;
    void* text = nullptr;
    std::memcpy(&text, event + MD_EV_STRING, sizeof text);
    if (text) MdwHeapFree(text);
    // The pointer is cleared once its string is freed, so that later code working on the event
    // cannot free it a second time.
    std::memset(event + MD_EV_STRING, 0, sizeof text);
  }
  MdfFlushAllEvents(session, &queue);
}

bool MdfDeviceInputControl(WCT* session, MdRequestNode* node) {
  switch (subOf(node)) {
    case 1:  // BSTR
      session->deviceInputStarted = session->deviceInputWaiting = 1;
      break;
    case 2:  // BSTP
      // Stopping also throws away what is queued, whereas the clear below empties the queue and
      // leaves both flags as they are.
      session->deviceInputStarted = session->deviceInputWaiting = 0;
      MdfDropQueuedEvents(session);
      break;
    case 3:  // BCLR
      MdfDropQueuedEvents(session);
      break;
    default:
      break;
  }
  return true;
}

bool MdfSetPageKeys(WCT* session, MdRequestNode* node) {
  const MpFeedbackArea* f = feedbackOf(node);
  const BYTE* r = recordOf(node);
  // Switched off first, so each early return below leaves the page keys off. The request still
  // finishes without an error code.
  session->pageKeyOn = 0;
  const KeyTable keys = keyTableOf(static_cast<const BYTE*>(session->ownFormDefinition),
                                   static_cast<const MdFormWork*>(session->ownFormWork));
  if (!r || !keys.count || f->partitionNumber > session->ioWindowCount) return true;
  // The record holds two key names of four characters, at bytes 0 and 4. Both must be in the
  // session's own form; one alone is not enough.
  const BYTE* first = keyNamed(keys, reinterpret_cast<const char*>(r));
  const BYTE* second = keyNamed(keys, reinterpret_cast<const char*>(r + 4));
  if (!first || !second) return true;
  session->pageKeyCodes[0] = first[0];
  session->pageKeyCodes[1] = second[0];
  session->pageKeyWindowNumber = f->partitionNumber;
  // Number 0 ties the keys to no particular window, which is stored as a null pointer.
  session->pageKeyWindow = f->partitionNumber ? MdfFindPartition(session, f->partitionNumber) : nullptr;
  // Set last, when codes, number and window are all in place.
  session->pageKeyOn = 1;
  return true;
}

bool MdfSetScrollTarget(WCT* session, MdRequestNode* node) {
  const MpFeedbackArea* f = feedbackOf(node);
  const BYTE* r = recordOf(node);
  // A number above the count of windows is the way to switch the scroll target off; the other
  // values are then left as they were.
  if (f->partitionNumber > session->ioWindowCount) {
    session->scrollTargetOn = 0;
    return true;
  }
  session->scrollTargetOn = 1;
  session->scrollTargetNumber = f->partitionNumber;
  session->scrollTargetValues[0] = r ? wordAt(r) : 0;
  session->scrollTargetValues[1] = r ? wordAt(r + 2) : 0;
  const WORD line = r ? wordAt(r + 4) : 0, page = r ? wordAt(r + 6) : 0;
  // An amount of zero, given or for want of a record, is replaced: 4 for a line step and 1 for a
  // page step.
  session->scrollLineAmount = line ? line : 4;
  session->scrollPageAmount = page ? page : 1;
  session->scrollTargetWindow = f->partitionNumber ? MdfFindPartition(session, f->partitionNumber) : nullptr;
  return true;
}

bool MdfBuzzer(WCT* session, MdRequestNode* node) {
  const BYTE sub = subOf(node);
  // "BZ" sounds only in the active session, "#B" always.
  if (!(sub & 0x10) && !(session->stateFlags & MD_WCT_ACTIVE)) return true;
  struct Tone {
    BYTE tone, length;
  };
  static constexpr Tone kTones[] = {{4, 32}, {4, 64}, {8, 32}, {8, 64}, {16, 32}, {16, 64}};
  // The low four bits choose the tone in pairs. Sub-operation 0x15 gives 5 / 2 = 2, the tone {8,
  // 32}, and its bit 0x10 lets it sound in an inactive session too. Low bits of 12 to 15 give 6 or
  // 7 and stay silent.
  const BYTE index = static_cast<BYTE>((sub & 0x0F) / 2);
  if (index >= std::size(kTones)) return true;
  MdwSound(session, kTones[index].tone, kTones[index].length, 2);
  return true;
}

namespace {

// Searches the occupied nodes of the VDT pool, which hold MdFormEntry records in the place of
// MdPoolEntry; null when the name is not there.
MdFormEntry* formEntryNamed(WCT* session, const char* name) {
  for (MdListLinks* l = session->vdtPool.busyList.first; l; l = l->next) {
    auto* e = reinterpret_cast<MdFormEntry*>(l);
    if (MdfFormNameMatches(&e->name, name)) return e;
  }
  return nullptr;
}

static_assert(sizeof(MdFormEntry) <= sizeof(MdPoolEntry), "form entries live in the VDT pool's nodes");

}  // namespace

// Adds a form entry, or changes kind and value of the one that already has the name, so a name is
// not entered twice. The kind must be 'B' or 'T'; with another kind an existing entry stays
// unchanged.
bool MdfAddFormEntry(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  const char kind = f->formEntryKind;
  const bool valid = kind == 'B' || kind == 'T';
  if (MdFormEntry* e = formEntryNamed(session, f->formName)) {
    if (!valid) return MdfSetCode(f, '2', '6', 700), true;
    e->kind = kind;
    e->value = f->formEntryValue;
    return MdfSetCode(f, '0', '0', 701), true;
  }
  auto* e = reinterpret_cast<MdFormEntry*>(MdfPoolTake(&session->vdtPool));
  if (!e) return MdfSetCode(f, 'D', '6', 704), true;
  if (!valid) {
    // The slot was taken before the kind was judged, so it has to be returned here. The order also
    // means that a full pool is reported ahead of a bad kind.
    MdfPoolGive(&session->vdtPool, &e->links);
    return MdfSetCode(f, '2', '6', 702), true;
  }
  std::memcpy(e->name.inlineName, f->formName, sizeof e->name.inlineName);
  // The name is held inside the entry itself; an address left over from the node's earlier use
  // must not stand beside it.
  e->name.address = nullptr;
  e->kind = kind;
  e->value = f->formEntryValue;
  return MdfSetCode(f, '0', '0', 703), true;
}

bool MdfRemoveFormEntry(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  MdFormEntry* e = formEntryNamed(session, f->formName);
  if (!e) return MdfSetCode(f, 'D', '7', 705), true;
  // Wiped before the node goes back, so the old name does not linger in a node that may be handed
  // out again.
  std::memset(&e->name, 0, sizeof e->name);
  MdfPoolGive(&session->vdtPool, &e->links);
  return MdfSetCode(f, '0', '0', 706), true;
}

bool MdfSetKeyDefinitions(WCT* session, MdRequestNode* node) {
  BYTE* r = recordOf(node);
  // The caller keeps the block alive while it is in use.
  void* block = r && wordAt(r) ? r : nullptr;
  eachWindow(session, [&](PCT* w) {
    w->keyDefinitions = block;
    return true;
  });
  return true;
}

// Loads the menu and passes the request on to the window by post. Once posted, the answer is
// false, which keeps MdfFrameControl from completing a request that the window has still to carry
// out.
bool MdfChangeMenu(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  PCT* window = MdfFindPartition(session, f->partitionNumber ? f->partitionNumber : 1);
  if (!window) return MdfSetCode(f, 'C', 'X', 709), true;
  MdPoolEntry* menu = loadedMenu(session, f->menuName, f->menuResources[0], f->menuResources[1]);
  if (!menu) return MdfSetCode(f, 'F', '5', 707), true;
  MdRequestNode* out = MdfGetNode(session);
  if (!out) return MdfSetCode(f, 'G', '3', 708), true;
  out->kind = MD_NODE_REQUEST;
  out->body.key = node->body.key;
  out->body.key.routing = MD_INTERNAL_POSTED;
  out->body.key.op.subOperation = 6;
  out->body.request = node->body.request;
  // Settled here so that the posted copy carries a definite window, even where the request had
  // left it to the feedback area or the session.
  out->body.request.notifyWindow = notifyOf(session, node);
  out->body.request.boundObject = menu;
  ++menu->useCount;  // held by the request until the window takes it
  // After a successful post the node is the receiver's and must not be touched here. After a
  // failed one nobody will take it, so both the use of the menu and the node are given back.
  if (MdwPostRequest(MD_POST_REQUEST, &window->window, out) != 0) {
    releaseMenu(menu);
    MdfFreeNode(session, out);
    return MdfSetCode(f, 'F', '3', 709), true;
  }
  return false;
}

// The step mark of a "#CDM" posted again after its detach.
constexpr BYTE kAfterDetach = 1;

// Shows a menu in one or two passes. With no menu up, it is attached at once. Otherwise the first
// pass detaches the old menu, marks the node and posts it back to the frame, and the second pass
// attaches the new one.
bool MdfShowMenu(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  if (!hasMenuArea(session)) return MdfSetCode(f, 'F', '8', 710), true;
  // The second pass of a request that detached the earlier menu.
  const bool again = node->body.request.step == kAfterDetach;
  // Takes back the mark that the first pass set for its repost, so that on the second pass the
  // node is treated like that of a request that ends here.
  node->keepNode = 0;
  if (MdPoolEntry* current = session->currentMenu; current && !again) {
    // On failure the old menu keeps its use count and stays the current one, since it is still
    // attached.
    if (MdwDetachMenu(session, 0) != 0) return MdfSetCode(f, 'C', 'X', 711), true;
    releaseMenu(current);
    session->currentMenu = nullptr;
    eachWindow(session, [](PCT* w) {
      w->menuAttached = 0;
      return true;
    });
    // The request finishes after the detach, from the frame's queue.
    node->body.request.step = kAfterDetach;
    node->keepNode = 1;
    // If the post fails the node has not been queued, so the keep mark is withdrawn and the
    // request ends here with an error. The old menu is gone by then.
    if (MdwPostRequest(MD_POST_REQUEST, &session->frameWindow, node) != 0) {
      node->keepNode = 0;
      return MdfSetCode(f, 'F', '3', 712), true;
    }
    // Not finished: the completion waits for the second pass.
    return false;
  }
  MdPoolEntry* menu = loadedMenu(session, f->menuName, f->menuResources[0], f->menuResources[1]);
  if (!menu) return MdfSetCode(f, 'F', '5', 713), true;
  ++menu->useCount;
  session->currentMenu = menu;
  if (MdwAttachMenu(session, session->activeIoWindow, &MdfMenuEntryOf(menu)->record, 0, 1) != 0)
    return MdfSetCode(f, 'C', 'X', 714), true;
  return MdfSetCode(f, '0', '0', 715), true;
}

bool MdfDropMenu(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  if (!hasMenuArea(session)) return MdfSetCode(f, 'F', '8', 716), true;
  MdPoolEntry* current = session->currentMenu;
  // Dropping a menu when none is shown counts as success, with its own number in the feedback
  // area.
  if (!current) return MdfSetCode(f, '0', '0', 718), true;
  if (MdwDetachMenu(session, 0) != 0) return MdfSetCode(f, 'C', 'X', 717), true;
  releaseMenu(current);
  session->currentMenu = nullptr;
  return MdfSetCode(f, '0', '0', 0), true;
}

void MdfDetachControlMenus(WCT* session) {
  bool attached = session->currentMenu != nullptr;
  eachWindow(session, [&](PCT* w) {
    // The window's flag is gathered before the next line clears it. One detach below serves all
    // windows, as the menu belongs to the frame.
    attached = attached || w->menuAttached;
    w->menuAttached = 0;
    return true;
  });
  if (attached && session->frameWindow) MdwDetachMenu(session, 0);
}

// Finds the two lists behind the 6-byte table. Each has a 16-bit length in front. With two table
// entries the first length is at byte 13; if it says 14, that list covers bytes 15 to 28, the
// second length is at 29 and the extended list starts at 31. The pointers lead into the definition
// itself, so marks made through them change the form and last no longer than it does.
MdKeyLists MdfKeyListsOf(const BYTE* definition, const MdFormWork* work) {
  MdFormView view;
  if (!definition || MdfFormViewOf(definition, work, &view) != 0) return {};
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  if (!keys.length) return {};
  auto* data = const_cast<BYTE*>(keys.data);
  auto be16At = [](const BYTE* p) { return DWORD(p[0]) << 8 | p[1]; };
  DWORD at = 1 + DWORD(data[0]) * MD_KEY_ENTRY;
  MdKeyLists lists;
  // From here on a term that ends early gives back what was found so far, so a form without an
  // extended list still yields its variable one.
  if (at + 2 > keys.length) return lists;
  const DWORD variable = be16At(data + at);
  at += 2;
  if (at + variable > keys.length) return lists;
  if (variable) {
    lists.variable = data + at;
    lists.variableLength = variable;
  }
  at += variable;
  if (at + 2 > keys.length) return lists;
  const DWORD extended = be16At(data + at);
  at += 2;
  if (at + extended > keys.length) return lists;
  // A rest shorter than one entry is ignored: 20 bytes give two entries of 8.
  if (extended >= kExtendedEntry) {
    lists.extended = data + at;
    lists.extendedCount = extended / kExtendedEntry;
  }
  return lists;
}

// Collects pointers to the names, variable list first and then the extended one. Each points at
// four characters inside the form without a NUL; repeated names appear repeatedly, and the 6-byte
// table is not included.
std::vector<BYTE*> MdfKeyListNames(const MdKeyLists& lists) {
  std::vector<BYTE*> names;
  for (DWORD at = 0; at + kVariableHead <= lists.variableLength;) {
    BYTE* e = lists.variable + at;
    if (e[0] < kVariableHead || at + e[0] > lists.variableLength) break;
    names.push_back(e + 3);
    at += e[0];
  }
  for (DWORD i = 0; i < lists.extendedCount; ++i) names.push_back(lists.extended + i * kExtendedEntry + 4);
  return names;
}

// Masks or unmasks keys in a form and then in the windows that show it. The session's own form is
// tried first for a key list; there the change ends with its table and no window is told.
bool MdfKeyMask(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  const BYTE operation = node->body.key.op.operation;
  const bool list = operation == 41;  // MASK
  // For the list operation, sub-operation 0 masks and others unmask. Of the two single-key
  // operations, 18 masks and 19 unmasks.
  const bool set = list ? subOf(node) == 0 : operation == 18;
  MdfSetCode(f, '0', '0', 0);
  if (list && ownFormNamed(session, f)) {
    const KeyTable keys = keyTableOf(static_cast<const BYTE*>(session->ownFormDefinition),
                                     static_cast<const MdFormWork*>(session->ownFormWork));
    if (keys.count) {
      markListed(keys, recordOf(node), set);
      return true;
    }
  }
  MEDT* form = nullptr;
  BYTE readNow = 0;
  if (MdfFindOrReadForm(session, f, &form, &readNow) != 0) return true;
  const KeyTable keys = keyTableOf(form->definition, form->work);
  const MdKeyLists lists = MdfKeyListsOf(form->definition, form->work);
  const bool firstKind = form->flags & MD_MEDT_FIRST_KIND;
  bool refused = false;
  if (list) {
    // The 6-byte table's first entry of each name, every entry of the
    // extended table, and the second kind's variable-length list.
    markListed(keys, recordOf(node), set);
    // The first kind of form has no variable-length list to mark, so for it the loop touches the
    // extended entries alone.
    if (const BYTE* record = recordOf(node))
      for (WORD i = 0; i < wordAt(record); ++i) {
        const char* name = reinterpret_cast<const char*>(record + 4 + 4 * i);
        markExtended(lists, name, set);
        if (!firstKind) markVariable(lists, name, false, set);
      }
  } else if (firstKind || !lists.variable) {
    // The refusal is just noted here, because a form read for this request must still be parked
    // before the function returns.
    refused = true;
  } else {
    // "##PF" and "##PN" name one function key of the variable-length list.
    markVariable(lists, f->verb, true, set);
  }
  if (readNow) {
    // A form read for this request is parked in the cache.
    form->useCount = 1;
    // Entered as a form in use with one user, so that the release has something to give up and can
    // put it away in the regular manner.
    MdfListPushFront(&session->formsInUse, &form->links);
    MdfReleaseForm(session, form);
  }
  if (refused) return MdfSetCode(f, 'F', 'A', 720), true;
  // The windows that show the form and are not reading take the change to
  // the keys they show.
  if (form->useCount) {
    eachWindow(session, [&](PCT* w) {
      if (w->form != form || (w->stateFlags & MD_PCT_READ_PENDING)) return true;
      // The window gets the original operation and sub-operation, and through the copied request
      // the same names, so it repeats the change on its own keys.
      const int reply = controlToWindow(session, w, node, operation, subOf(node), 0);
      if (reply == -2) return MdfSetCode(f, 'G', '3', 721), false;
      if (reply == -1) return MdfSetCode(f, 'F', '3', 722), false;
      if (reply == 1) return MdfSetCode(f, 'C', 'X', 723), false;
      return true;
    });
  }
  return true;
}

// ---------------------------------------------------------------------------
// The key enable mask: a trapped-key code names one key (or character) in
// one shift state; its bit is that state's bit at the key's place.
namespace {

// The shift state of a shift weight, and the bit of a shift state.
constexpr BYTE kStateOfWeight[8] = {0, 2, 4, 1, 6, 3, 5, 7};
// The eight bits are all different, so one mask byte per key covers its eight shift states. Weight
// 1 is state 2 and gives bit 0x02; weight 3 is state 1 and gives 0x01.
constexpr BYTE kBitOfState[8] = {0x80, 0x01, 0x02, 0x08, 0x04, 0x10, 0x20, 0x40};

// The key code of a trapped-key number (0 to 78), 0 for a number without
// a key.
constexpr WORD keyCodeOfNumber(int number) {
  // Neighbouring numbers that have neighbouring codes share a run: number 10 lies in the run from
  // 9 and gives 122 + 1 = 123. Numbers 32 to 35 are in no run and give 0.
  struct Run {
    int first, last, code;
  };
  constexpr Run kRuns[] = {{0, 8, 241},   {9, 11, 122},  {12, 20, 193}, {21, 23, 74},  {24, 31, 182}, {36, 41, 88},
                           {42, 42, 105}, {43, 43, 106}, {44, 44, 109}, {45, 45, 125}, {46, 46, 94},  {47, 47, 95},
                           {48, 48, 78},  {49, 49, 79},  {50, 50, 108}, {51, 51, 110}, {52, 52, 107}, {53, 53, 133},
                           {54, 56, 135}, {57, 59, 141}, {60, 62, 138}, {63, 63, 128}, {64, 64, 129}, {65, 65, 144},
                           {66, 70, 176}, {71, 71, 160}, {72, 72, 161}, {73, 73, 164}, {74, 74, 165}, {75, 75, 163},
                           {76, 76, 162}, {77, 77, 232}, {78, 78, 233}};
  for (const Run& r : kRuns)
    if (number >= r.first && number <= r.last) return static_cast<WORD>(r.code + number - r.first);
  return 0;
}

// The character code of a character number (0 the blank).
constexpr WORD charCodeOfNumber(int number) {
  if (number == 0) return 32;
  // Numbers 1 to 94 give codes 33 to 126, and 95 to 157 give 161 to 223; the codes between are
  // left out.
  if (number <= 94) return static_cast<WORD>(number + 32);
  if (number <= 157) return static_cast<WORD>(number + 66);
  return 0;
}

// One entry of the two 36 x 36 tables: a bit, then a byte index (0 bit:
// no key).
struct MaskEntry {
  BYTE bit;
  BYTE index;
};
using MaskTable = std::array<MaskEntry, 36 * 36>;

// Works out, for each two-digit base-36 value, which mask bit it means. The value is split into
// shift weight and number: for keys, 252 is 2 * 108 + 36, so weight 2 gives bit 0x04 and number 36
// gives code 88.
constexpr MaskTable buildTable(bool keys) {
  MaskTable table{};
  for (int value = 0; value < 36 * 36; ++value) {
    const int base = keys ? 108 : 159;
    const int weight = value / base, number = value % base;
    // 36 * 36 values reach past eight weights of either base; those beyond keep a zero bit, as do
    // numbers without a code.
    if (weight > 7) continue;
    const WORD code = keys ? keyCodeOfNumber(number) : charCodeOfNumber(number);
    if (!code) continue;
    table[value] = {kBitOfState[kStateOfWeight[weight]], static_cast<BYTE>(code)};
  }
  return table;
}

constexpr MaskTable kKeyTable = buildTable(true);
constexpr MaskTable kCharTable = buildTable(false);

// Digits count 0 to 9 and capitals 10 to 35; anything else, small letters included, gives -1.
int base36(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Turns a trapped-key code into its place in the key mask. "EF70" looks up 7 * 36 + 0 = 252 in the
// key table and gives byte 88, bit 0x04. "ED" codes use the character table and the bytes from 256
// on: "ED01" gives byte 256 + 33 = 289, bit 0x80. The outputs are written only when the answer is
// true.
bool MdfKeyMaskBit(const char code[4], WORD* byteIndex, BYTE* bit) {
  if (code[0] != 'E' || (code[1] != 'F' && code[1] != 'D')) return false;
  const int high = base36(code[2]), low = base36(code[3]);
  if (high < 0 || low < 0) return false;
  const MaskEntry e = (code[1] == 'F' ? kKeyTable : kCharTable)[high * 36 + low];
  if (!e.bit) return false;
  *byteIndex = static_cast<WORD>((code[1] == 'F' ? 0 : 256) + e.index);
  *bit = e.bit;
  return true;
}

bool MdfEnableKeys(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  // The list replaces the earlier mask instead of adding to it, so a request without a record
  // leaves no key enabled.
  std::memset(session->keyMask, 0, sizeof session->keyMask);
  const BYTE* r = recordOf(node);
  if (!r) return true;
  // The codes run to a group of four blanks (at most one code per bit).
  for (DWORD at = 0; at < 4u * 4096 && std::memcmp(r + at, "    ", 4) != 0; at += 4) {
    char code[4];
    WORD produced = 0;
    // Only a conversion that cannot be opened ends the request. If a single code fails to convert,
    // produced stays 0 and the test below skips that code.
    if (toDisplay(session, r + at, 4, reinterpret_cast<BYTE*>(code), 4, &produced) == Converted::kNotOpened)
      return MdfSetCode(f, 'C', 'X', 725), true;
    WORD index = 0;
    BYTE bit = 0;
    // Combined with OR, because several shift states of one key share a byte.
    if (produced == 4 && MdfKeyMaskBit(code, &index, &bit)) session->keyMask[index] |= bit;
  }
  return true;
}

bool MdfTouchPage(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  // Its failures leave two zero bytes as the return code.
  if (!(session->stateFlags & MD_WCT_ACTIVE)) return MdfSetReturnCode(f->returnCode, 0, 726), true;
  // The page number is two zoned digits, read by the session's sign convention.
  const LONG page = MdfZonedToInt(f->parameter, 2, session->signConvention);
  const LONG changed = MdwTouchChangePage(session, static_cast<int>(page));
  if (changed == -2) return MdfSetReturnCode(f->returnCode, 0, 728), true;
  if (changed != 0) return MdfSetReturnCode(f->returnCode, 0, 727), true;
  MdfSetCode(f, '0', '0', 0);
  return true;
}

// ---------------------------------------------------------------------------
void MdfFrameControl(WCT* session, MdRequestNode* node) {
  // Traced before the operation runs, so the trace shows the record as it was handed over.
  if (const DWORD length = traceLength(node)) MdfTraceRecordData(node->body.request.recordArea, length);
  // Stays true for the form operations that return nothing and for unknown operations, so an
  // asynchronous caller gets its completion for those as well.
  bool finished = true;
  switch (node->body.key.op.operation) {
    case 0:
      finished = MdfSetIdText(session, node);
      break;
    case 1:
      finished = MdfSetTitleText(session, node);
      break;
    case 2:
      finished = MdfWindowControl(session, node);
      break;
    case MD_FRAME_OP_SELECT_WINDOW:
      finished = MdfSelectWindow(session, node);
      break;
    case 4:
      finished = MdfGetFrameHandle(session, node);
      break;
    case 5:
      finished = MdfDeviceInputControl(session, node);
      break;
    case 6:
      MdfPreloadForm(session, node);
      break;
    case 7:
      MdfRegisterForm(session, node);
      break;
    case 8:
      MdfUnregisterForm(session, node);
      break;
    case 9:
      finished = MdfSetPageKeys(session, node);
      break;
    case 10:
      finished = MdfSetScrollTarget(session, node);
      break;
    case 11:
      finished = MdfBuzzer(session, node);
      break;
    case 12:
      finished = MdfAddFormEntry(session, node);
      break;
    case 13:
      finished = MdfRemoveFormEntry(session, node);
      break;
    case 14:
      finished = MdfSetKeyDefinitions(session, node);
      break;
    case 17:
      finished = MdfChangeMenu(session, node);
      break;
    case 18:
    case 19:
    case 41:
      finished = MdfKeyMask(session, node);
      break;
    case 38:
      finished = MdfShowMenu(session, node);
      break;
    case 40:
      finished = MdfDropMenu(session, node);
      break;
    case 42:
      finished = MdfEnableKeys(session, node);
      break;
    case MD_FRAME_OP_TOUCH_PAGE:
      finished = MdfTouchPage(session, node);
      break;
    default:
      break;
  }
  // An operation that answered false has posted the request onwards, and completing it here would
  // announce the end too early. Requests that are not asynchronous get no completion message.
  if (finished && (node->body.key.routing & MD_ROUTE_ASYNC)) {
    HWND notify = notifyOf(session, node);
    MdfCompleteRequest(session, &notify, feedbackOf(node), MD_COMPLETION_WRITE);
  }
}
