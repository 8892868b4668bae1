// The frame side of a session: the dispatcher of the session window's
// requests and events, reads and writes handed to their I/O window with
// the form bound, and the dispatcher of the I/O windows.
#pragma once

#include <cstddef>

#include "display_api.h"
#include "block_layout.h"
#include "form_cache.h"

// Session state bits that sizing records (bit 0 maximised, bit 1 minimised).
#define MD_WCT_MAXIMISED 0x0001
#define MD_WCT_MINIMISED 0x0002
#define MD_WCT_IME_HELD 0x4000  // the first I/O window's input method was held at the last deactivation

// Notice options of the session (window-information switches).
#define MD_OPT_INACTIVE_POST 0x00080000
#define MD_OPT_ACTIVE_POST 0x00100000
#define MD_OPT_SIZE_POST 0x00400000
#define MD_OPT_MOUSE_EVENTS 0x08000000
#define MD_OPT_FUNCTION_KEYS 0x10000000
#define MD_OPT_CLOSE_POST 0x40000000

// Internal requests to I/O windows: the second key byte.
#define MD_INTERNAL_SENT 18
#define MD_INTERNAL_POSTED 34

void MdfFrameDispatch(WORD code, MdRequestNode* node, WCT* session);
void MdfIoDispatch(WORD code, MdRequestNode* node, WCT* session, PCT* window);
// "#SPR": the result entry that the search key (feedback 88) or the default
// entry finds in the window's form, copied to the caller's buffer.
void MdfSearchTable(PCT* window, MdRequestNode* node);

// Window events of the session window.
void MdfFrameKeyEvent(WCT* session, MdRequestNode* node);
void MdfFrameMenu(WCT* session, MdRequestNode* node);
void MdfFrameScroll(WCT* session, MdRequestNode* node);
void MdfFrameSize(WCT* session, MdRequestNode* node);
void MdfFrameResize(WCT* session, MdRequestNode* node);
void MdfFrameSizeNotice(WCT* session, MdRequestNode* node);
void MdfFrameClose(WCT* session, MdRequestNode* node);
void MdfFrameActivate(WCT* session, MdRequestNode* node);
void MdfFrameDeactivate(WCT* session, MdRequestNode* node);
void MdfFrameDevice(WCT* session, MdRequestNode* node);
// The visible width and height (cells) of a window rectangle (column, row,
// width, height in cells, 1-based) inside a client area of columns x
// lines; 0 and 0 when none of it is visible.
void MdfClipRect(const MdCellRect* rect, int columns, int lines, WORD* width, WORD* height);

// Function-key reads and the frame side's cancel of one read (the API's
// cancel sends it when no pending request node matched).
void MdfQueueKeyRead(WCT* session, MdRequestNode* node);
void MdfCompleteKeyRead(WCT* session, MdRequestNode* node, const BYTE* keyEntry);
void MdfCancelFrameRead(WCT* session, MdRequestNode* node);
// The asynchronous cancel of every pending read (message 0x502).
void MdfCancelAll(WCT* session, MdRequestNode* node);
LONG MdfFreeKeyReads(WCT* session);

// Mouse-event reads: the read, its internal notice (class 3, operation 7)
// and the cancel of a waiting one by its caller word.
#define MD_NOTICE_MOUSE_DONE 7
void MdfMouseRead(WCT* session, MdRequestNode* node);
void MdfMouseEventDone(WCT* session, MdRequestNode* node);
bool MdfCancelMouseRead(WCT* session, DWORD callerWord);

// The record that a mouse-event read writes into the caller's record area.
struct MdMouseEventRecord {
  WORD kind;  // 1 to 4: the lowest button bit of the event
  WORD window;
  WORD column, row;
  WORD left, top, right, bottom;  // the window's area in cells
  LONG x, y;                      // pixels
  WORD flags;
  WORD modifiers;
  WORD cellWidth, linePitch;
  BYTE modified;  // 1 when modifier bits 0 to 2 are set
  BYTE positionClass;
  BYTE padding[2];
  DWORD last;
};
static_assert(sizeof(MdMouseEventRecord) == 40);
static_assert(offsetof(MdMouseEventRecord, left) == 8);
static_assert(offsetof(MdMouseEventRecord, x) == 16);
static_assert(offsetof(MdMouseEventRecord, flags) == 24);
static_assert(offsetof(MdMouseEventRecord, cellWidth) == 28);
static_assert(offsetof(MdMouseEventRecord, modified) == 32);
static_assert(offsetof(MdMouseEventRecord, last) == 36);

// A mouse event that an I/O window queued for the session's mouse-event
// read (on the session's mouseEvents list, from the private heap).
struct MdMouseEventNode {
  MdListLinks links;
  MdMouseEventRecord record;
};
// Frees the mouse events still queued for the read.
void MdfDropMouseEvents(WCT* session);

// Reads and writes of one I/O window.
void MdfFrameDataRequest(WCT* session, MdRequestNode* node);
// The output mode letter of a read or write of a form of family 1 (first
// layout kind) or 2; or the error value 1, 2 or 3.
int MdfSelectOutputMode(const MpFeedbackArea* feedback, const MdRequestKey& key, int family);
// The position class of a mouse event against an area of width x height
// pixels: 0 inside, 1 to 8 the eight places around it.
int MdfMouseArea(int width, int height, int x, int y);
