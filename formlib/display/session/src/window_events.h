// The window events of an I/O window: what cannot wait (activation by a
// click, focus and caret, size changes, keyboard-mode keys, keys of the
// frame) is done at once, the rest goes into the session's event queue for
// the input loop of the read, which is woken when it waits.
#pragma once

#include "event_queue.h"
#include "window_layer.h"

// The session's input state (WCT inputState).
#define MD_INPUT_RUNNING 0x08     // a read takes events
#define MD_INPUT_WAITING 0x10     // the next event must wake the input loop
#define MD_INPUT_KEEP_FOCUS 0x20  // the session keeps the keyboard focus on its active I/O window

// I/O-window states (PCT stateFlags) beside the read and write marks: the
// window keeps its origin when it is resized, the frame hides it.
#define MD_PCT_KEEP_ORIGIN 0x1000
#define MD_PCT_HIDDEN_BY_FRAME 0x2000
// The I/O block's mouse state: the left button went down in this window.
#define MD_MOUSE_CLICK_MARK 0x20

// Session options of the notices of the I/O windows.
#define MD_OPT_FOCUS_POST 0x00040000      // kind 9 when another window takes the input over
#define MD_OPT_VIEW_SIZE_POST 0x00400000  // kind 6 when a resize cannot show the form from its origin
// The second flag word: scroll bars work without a read.
#define MD_FLAGS2_SCROLL_WITHOUT_INPUT 0x8000

// The queued record of a window event of the layer (code: its request code).
void MdfEventRecordOf(WORD code, const MdRequestNode* node, BYTE* record);
// Whether the window information assigns a range-selection key.
bool MdfSelectionKeysOn(const WCT* session);
// Wakes the input loop of the window when the session waits for input:
// posted, or sent (synchronous) and the node given back; 0, -1 no node or
// the post failed.
LONG MdfWakeInput(PCT* window, int synchronous);

// The handlers of the window events (the dispatcher ignores their results).
void MdfKeyEvent(PCT* window, MdRequestNode* event);
void MdfCommandEvent(PCT* window, WORD code, MdRequestNode* event);
void MdfMouseEventIn(PCT* window, MdRequestNode* event);
void MdfSizeEvent(PCT* window, MdRequestNode* event);
void MdfFocusEvent(PCT* window, MdRequestNode* event);
// 1 when the record completes a left click that started in this window;
// fills the record's cell and field fields.
int MdfMouseCell(PCT* window, BYTE* record);
// click 1: a completed click of the mouse handler, 0: a button click of
// the command handler. 1 when the click activated the window, 0 not, -1
// failure.
int MdfClickActivate(PCT* window, BYTE* record, int click);
// This window takes the input over from the session's active one: 0, -1.
LONG MdfDeactivateWindow(PCT* io);
// The window events' entry of the I/O dispatcher.
void MdfWindowEvent(WORD code, MdRequestNode* node, PCT* window);
