// Control records that the session window carries out itself: texts of
// the status line and the title, the frame's place and show state, the
// active partition, devices, the form cache, page keys and the scroll
// target, sounds, form-name entries, key definitions, menus, key masks,
// the key enable mask and the touch panel's page.
#pragma once

#include <vector>

#include "display_api.h"
#include "form_cache.h"

// Marks of the frame that the window controls keep (WCT frameMarks).
#define MD_FRAME_HIDDEN 0x01
#define MD_FRAME_HELD_MOVE 0x02
#define MD_FRAME_HELD_SIZE 0x04
#define MD_FRAME_HELD_MAXIMISE 0x08
#define MD_FRAME_HELD_MINIMISE 0x10

// The operation codes of the frame's controls.
#define MD_FRAME_OP_SELECT_WINDOW 3
#define MD_FRAME_OP_TOUCH_PAGE 43
// The sub-operations of operation 3 that the frame sends each I/O window:
// disable it, or enable it (and activate it when the request's data flag
// is 1).
#define MD_PARTITION_DISABLE 5
#define MD_PARTITION_ENABLE 6

// The frame's dispatcher of control requests (class 2): the record traced
// by its length, the handler of the operation, and the completion of an
// asynchronous request unless the handler handed the request on.
void MdfFrameControl(WCT* session, MdRequestNode* node);

// The handlers; each returns true when the request is finished here (the
// dispatcher completes an asynchronous one), false when another window
// carries it on and completes it.
bool MdfSetIdText(WCT* session, MdRequestNode* node);
bool MdfSetTitleText(WCT* session, MdRequestNode* node);
bool MdfWindowControl(WCT* session, MdRequestNode* node);
bool MdfSelectWindow(WCT* session, MdRequestNode* node);
bool MdfGetFrameHandle(WCT* session, MdRequestNode* node);
bool MdfDeviceInputControl(WCT* session, MdRequestNode* node);
bool MdfSetPageKeys(WCT* session, MdRequestNode* node);
bool MdfSetScrollTarget(WCT* session, MdRequestNode* node);
bool MdfBuzzer(WCT* session, MdRequestNode* node);
bool MdfAddFormEntry(WCT* session, MdRequestNode* node);
bool MdfRemoveFormEntry(WCT* session, MdRequestNode* node);
bool MdfSetKeyDefinitions(WCT* session, MdRequestNode* node);
bool MdfChangeMenu(WCT* session, MdRequestNode* node);
bool MdfKeyMask(WCT* session, MdRequestNode* node);
bool MdfShowMenu(WCT* session, MdRequestNode* node);
bool MdfDropMenu(WCT* session, MdRequestNode* node);
bool MdfEnableKeys(WCT* session, MdRequestNode* node);
bool MdfTouchPage(WCT* session, MdRequestNode* node);

// The key lists behind a form's key table entries: the variable-length key
// list (entries of a length byte, key code, flags, 4-character name, then
// the key's label; function keys have flag bit 7) and the extended key
// table (8-byte entries: 16-bit key code, flags, a byte not used, name),
// each behind its 16-bit length. Empty for a form without them or whose
// lists overrun the key term.
struct MdKeyLists {
  BYTE* variable = nullptr;
  DWORD variableLength = 0;
  BYTE* extended = nullptr;
  DWORD extendedCount = 0;
};
MdKeyLists MdfKeyListsOf(const BYTE* definition, const MdFormWork* work);
// The 4-character names of every entry of the lists, in the form.
std::vector<BYTE*> MdfKeyListNames(const MdKeyLists& lists);

// A text of the session's record code in the display code (EUC and VUD
// records converted, as the data write converts): 0, -1 when the
// conversion does not open, -2 when the text does not convert.
LONG MdfRecordTextToDisplay(WCT* session, const BYTE* text, WORD length, BYTE* out, WORD room, WORD* produced);

// The bit of the session's 512-byte key mask that a trapped-key code
// ("EF.." a key, "ED.." a character, two base-36 digits) selects: its byte
// index (0-511) and bit, false for a code that names no key.
bool MdfKeyMaskBit(const char code[4], WORD* byteIndex, BYTE* bit);

// A form-name entry of "#EVD" (an entry of the session's VDT pool).
struct MdFormEntry {
  MdListLinks links;
  MdEntryName name;
  char kind;  // 'B' or 'T'
  DWORD value;
};

// Takes the menus that the controls attached off the session window before
// it goes (a window destroys the menu it shows, and the menu pool's entries
// would then be destroyed twice).
void MdfDetachControlMenus(WCT* session);

// Device input of the session's event queue: code MD_EVENT_DEVICE, the
// device kind (1 card, 2 barcode) at MD_EV_INPUT_KIND, the length at
// MD_EV_STRING_LENGTH and the heap block of the text at MD_EV_STRING,
// which the queue's taker owns. Drops the queued events, freeing the
// device texts among them.
void MdfDropQueuedEvents(WCT* session);
