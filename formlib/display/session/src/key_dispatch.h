// The key dispatch of an I/O window's input: a queued key event turned
// into a key function (the window information's key table, the request's
// user and trapped keys, the fixed functions), the key tables that turn a
// key function into an attention key, and the handlers of the keys that
// end or reshape the input without editing a single field
// (docs/display-keys.md).
#pragma once

#include "event_queue.h"
#include "field_checks.h"
#include "field_refresh.h"
#include "navigation.h"
#include "read_completion.h"

// Completion kinds of the keys beside those of read_completion.h.
#define MD_END_AUTO 4         // a field filled to its end ends the input
#define MD_END_FIELD_EXIT 5   // field exit or field minus on the last field
#define MD_END_SELECT 9       // a selection key
#define MD_END_NEXT_FIELD 16  // the input goes on in another field (stop flag only)

// Request flags of the input keys (PCT requestFlags) beside those of
// caret_place.h, field_checks.h and the input step.
#define MD_REQFLAG_FIELD_CHANGED 0x00000002  // the current field changed: redraw it
#define MD_REQFLAG_FIELD_FULL 0x00000040     // the last entry filled the field
#define MD_REQFLAG_REFUSE_INPUT 0x00000080   // a full stay-at-end field takes nothing more
// The cursor may stand outside fields: the input loop's free-cursor bit.
#define MD_REQFLAG_FREE_CURSOR MD_REQUEST_FREE_CURSOR
#define MD_REQFLAG_PRESSED_SHOWN 0x00000400  // a pressed selection field is shown selected
#define MD_REQFLAG_NOT_BLANK 0x00010000      // the current field holds data

// Key functions the handlers name.
#define MD_KF_HELP 168
#define MD_KF_NEXT_FIELD 225  // the navigation of a field left by an entry
#define MD_KF_CONFIRM 125

// A key table entry of the session (WCT sessionKeys) and of a form (its
// key term): key function, flag byte, attention key.
#define MD_KEYFLAG_CONFIRM 0x01
#define MD_KEYFLAG_CLEAR_FIELDS 0x20
#define MD_KEYFLAG_DISABLED 0x40
#define MD_KEYFLAG_RETURNS_FIELDS 0x80

// The lookup of a key function: its flag byte, its key function and its
// attention key, laid out like an entry of a request's key list (the
// attention key first, then the function and the flag byte).
struct MdKeyLookup {
  char key[4];
  BYTE function;
  BYTE flags;
  BYTE reserved[2];
};
static_assert(sizeof(MdKeyLookup) == 8);

// A request's key list and exclusive key list (PCT requestKeys,
// exclusiveKeys): a 16-bit count, then MdKeyLookup entries. Its user-key
// list (userKeys): a 16-bit count, then 4-byte entries whose first byte is
// the key code and second the shift state. Its trapped-key table
// (trappedKeys): MD_TRAP_TABLE_SIZE bytes, one per key code, then one per
// character code; each bit traps the key in one shift state.
#define MD_TRAP_TABLE_SIZE 512

// 0 found, -1 not found or disabled; table: a count byte and 6-byte entries.
int MdfFindKeyEntry(const BYTE* table, BYTE function, MdKeyLookup* result);
// The same over the entries whose bit is set in the field's bitmap (one
// byte per eight entries, the first entry in bit 7).
int MdfFindKeyEntryMasked(const BYTE* table, const BYTE* bitmap, BYTE function, MdKeyLookup* result);
// A 16-bit count and 8-byte entries: 0 / -1.
int MdfFindKeyInList(const BYTE* list, BYTE function, MdKeyLookup* result);
// The lookups of an attention key and of the clear and confirm keys.
int MdfLookUpKey(PCT* io, BYTE function, MdKeyLookup* result);
int MdfLookUpRequestKey(PCT* io, BYTE function, MdKeyLookup* result);
// 1 when the request's user-key list holds (code, shift): code "EF" and
// the entry's two bytes; else 0.
int MdfFindUserKey(PCT* io, WORD code, BYTE shift, BOOL character, char result[4]);
// 1 when the trapped-key table traps the key (or, with character, the
// character) in the shift state: code "EF"/"ED" and two base-36 digits.
int MdfTrappedKey(PCT* io, WORD code, BYTE shift, BOOL character, char result[4]);

// The codes of user and trapped keys as a read's caller names them in its
// key list. 1 when code is a user key ("EF", the key code, a shift state
// 0-7): entry gets the user-key list's 4-byte entry; else 0.
int MdfUserKeyEntryOf(const char code[4], BYTE entry[4]);
// 1 when code is a trapped key's ("EF" for a key, "ED" for a character,
// two base-36 digits): its shift state's bit is set in the trapped-key
// table of MD_TRAP_TABLE_SIZE bytes; else 0.
int MdfTrapKeyCode(BYTE* table, const char code[4]);

// Widens the bytes of buffer before its 16-bit zero into one 16-bit code
// per byte, in place from the end, within room bytes: the codes made (what
// does not fit is dropped at a whole character).
WORD MdfWidenBytes(BYTE* buffer, size_t room);

// Consumes a key event of the queue: 0, -1 when a handler failed, -2 a help
// URL could not be opened ("GN"), -3 no memory for it ("21").
LONG MdfKeyDispatch(PCT* io, BYTE* event);
// Dispatches one key function (shift state for the tab key).
LONG MdfDispatchKeyFunction(PCT* io, WORD function, BYTE shift);

// Handlers of the keys that end or reshape the input: 0 done, -1 failure,
// or the error sound's result when refused.
LONG MdfInsertKey(PCT* io);
LONG MdfDeleteKey(PCT* io);
LONG MdfBackspaceKey(PCT* io);
LONG MdfFieldExitKey(PCT* io);
LONG MdfSelectOrAttentionKey(PCT* io);
LONG MdfSpaceOnSelection(PCT* io);
LONG MdfClearKey(PCT* io);
LONG MdfAttentionKey(PCT* io, BYTE function);

// Helpers the key handlers share.
// The error sound of a refused key, and its result.
LONG MdfRefuseKey(PCT* io);
// Ends the input: the completion kind, the attention key, both end flags
// (stopOnly: the stop flag alone).
void MdfEndInputWith(PCT* io, BYTE kind, const char key[4], bool stopOnly = false);
// The current field's cells, or null.
MdDisplayCell* MdfCurrentCells(PCT* io);
// The current field's element, or -1.
long MdfCurrentElementOf(const PCT* io);
// The input class (1-4) of the current field and whether its kind takes
// the editing keys (character kinds 0x10 and 0x30).
BYTE MdfInputClass(const PCT* io);
bool MdfEditableField(const PCT* io);
// The input leaves for another field when the scope has more (kind 16),
// else nothing: true when it did.
bool MdfAdvanceToNextField(PCT* io);
// The selection group of the current field, or null.
const MdSelectionEntry* MdfCurrentSelection(PCT* io);
// Whether the current field's state still marks it first-input-clears.
bool MdfFirstInputClears(PCT* io);
