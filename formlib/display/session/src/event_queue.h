// The session's event queue: the window procedures' keys, clicks, scrolls
// and device data wait in it for the input step of a read, in nodes of the
// session's first PIB pool; the position queue of mouse tracking uses the
// second. Also the class of a key typed ahead of a read's end and the key
// name resolutions of a request (docs/display-navigation.md).
#pragma once

#include "session_helpers.h"
#include "window_layer.h"

// An event of the queue (80 bytes) and its fields: the window events
// (MdfEventRecordOf) fill them from the layer's event node, and every
// handler of the input loop reads them here.
#define MD_EVENT_SIZE 80
#define MD_EV_CODE 18        // 16 bits: MD_EVENT_*
#define MD_EV_VALUE 24       // 16 bits: the layer's event word (compared by MdfQueueOrReplaceEvent)
#define MD_EV_INPUT_KIND 24  // key events: MD_KEY_*; scroll events: the direction bits; device events: the device
#define MD_EV_COMMAND 24     // menu events: the command; timer events: the timer; button events: the control
#define MD_EV_ACTION 25      // mouse events: MD_MOUSE_DOWN, _UP, _DOUBLE, _MOVE (window layer)
#define MD_EV_CLASS 25       // key events: 1 a key release; scroll events: the unit
#define MD_EV_CONVERTED 25   // string key events: 1 when the text is 16-bit codes (UTF-16), 0 bytes
#define MD_EV_DETAIL 26      // keys: the code's low byte; buttons: their notification bits; mouse: the button
                             // 1, 2 or 4; scroll events: 1 kept in hold mode 1
#define MD_EV_HELD 27        // mouse events and position records: the held-button bits
#define MD_EV_KEY 28         // key events: 16-bit character code or key function; strings: bit 0 the layer's
                             // detail (text decoded from escapes)
#define MD_EV_LINE 28        // mouse events: the form cell under the mouse (16 bits each, 1-based)
#define MD_EV_COLUMN 30
#define MD_EV_STRING 32         // strings and device data: the block's address, owned by the node
#define MD_EV_DATA 32           // (the same field by its device-data name)
#define MD_EV_STRING_LENGTH 40  // strings: the text's bytes; device data: its bytes; thumbs: the position
#define MD_EV_MODIFIERS 44      // 16 bits: its low byte the shift state (1 Alt, 2 Shift, 4 Ctrl) of keys and mice
#define MD_EV_WINDOW 48         // position records: the window index
#define MD_EV_RECT 52           // position records: left, top, right, bottom cells (16 bits each)
#define MD_EV_X 60              // mouse events: the pointer in the window's client pixels (32 bits each)
#define MD_EV_Y 64
#define MD_EV_FIELD 68           // mouse events: the field under the mouse (16 bits, -1 none)
#define MD_EV_FIELD_POSITION 70  // mouse events: the cell's place in that field
#define MD_EV_TIME 72            // the message time (32 bits)
// Event codes.
#define MD_EVENT_KEY 1
#define MD_EVENT_MENU 16
#define MD_EVENT_BUTTON 32
#define MD_EVENT_SCROLL_LINE 48
#define MD_EVENT_SCROLL_PAGE 49
#define MD_EVENT_THUMB 50
#define MD_EVENT_THUMB2 52
#define MD_EVENT_MOUSE 112
#define MD_EVENT_DEVICE 160
#define MD_EVENT_TIMER 176
#define MD_EVENT_TOUCH 224
// The session's press word.
#define MD_PRESS_TEXT 0x0080
#define MD_PRESS_OTHER_FIELD 0x0040
#define MD_PRESS_MOUSE_KEY 0x0020
#define MD_PRESS_FIELD 0x0004
#define MD_PRESS_SKIP_RELEASE 0x0002
#define MD_PRESS_TRACKING 0x0100
#define MD_PRESS_KEEP_TRACKING 0x1000
#define MD_HELD_DRAG 0x08
// The session's input state (WCT inputState): a read holds the queue, which
// keeps its events across the read's end.
#define MD_INPUT_HOLD_EVENTS 0x40
// The I/O block's mouse state.
#define MD_MOUSE_KEY_MODE 0x02
#define MD_MOUSE_CLICK_COMPLETES 0x04
#define MD_MOUSE_DRAG_MODE 0x08
#define MD_MOUSE_SELECTION_PRESSED 0x10

// Input kinds of a key event, as the window layer's keyboard translation
// gives them: a key code, one character, a string of characters.
#define MD_KEY_FUNCTION 0
#define MD_KEY_CHARACTER 1
#define MD_KEY_STRING 2
// The shift state of a key or mouse event.
inline BYTE MdfEventShift(const BYTE* event) { return static_cast<BYTE>(event[MD_EV_MODIFIERS] & 0x07); }

// A node of the queue: the list links and kind byte, then the event.
struct MdEventNode {
  MdListLinks links;
  BYTE kind;
  BYTE reserved[3];
  BYTE event[MD_EVENT_SIZE];
};

// Gives back the heap block an event owns (a key event's string, device
// data) and clears its address; other events own none.
void MdfGiveEventBlock(BYTE* event);
// 0, or -1 when no node is free.
int MdfQueueEvent(MdPool* queue, const BYTE* event);
// The first queued event with its node's head into out (0), or -1 when the
// queue is empty; the node goes back to the free list (a string stays the
// taker's).
int MdfNextEvent(MdPool* queue, MdEventNode* out);
// Overwrites the last queued event when it has the same 16-bit value at
// byte 24, else queues it.
int MdfQueueOrReplaceEvent(MdPool* queue, const BYTE* event);
// Drops the queued events but those the hold mode keeps (1: key and device
// events and the scroll events marked 1; 2: mouse events; other: none).
void MdfFlushEvents(MdPool* queue, int holdMode);
// Drops every queued event; a held mouse button makes its release skipped.
void MdfFlushAllEvents(WCT* session, MdPool* queue);

// The key typed ahead in the session's queue: 0 none (or no key event, or
// a key without a table entry), 1 a character, 2 an attention key, 4 a user
// key of the request (user keys come with the key dispatch: never 4 yet).
int MdfPendingKeyClass(PCT* window);
// 1 when the session's key table gives the key function to the frame
// window, else 0.
int MdfFrameKey(PCT* io, WORD function);
// Makes the I/O window the session's active one: 0, or -1. A window that
// shows its form and reads gets the activation mark and the request that
// attaches its pending form menu.
LONG MdfActivateIoWindow(PCT* io);
// The activation mark of an I/O window (PCT::stateFlags): the window has
// been activated while reading and its form menu is still to come.
#define MD_PCT_ACTIVATION_PENDING 0x0200
// The session's and the request's key table entries of a key function:
// its 6-byte entry (4-character attention key, key function, flag byte) or
// null.
const BYTE* MdfFindKey(PCT* window, BYTE function);
const BYTE* MdfFindRequestKey(PCT* window, BYTE function);
// Each 8-byte entry of the name list (4-character attention key, then 2
// bytes; ended by a zero name or after count entries) takes the key
// function and flag byte of the key table entry with that attention key.
void MdfResolveKeyCodes(BYTE* names, WORD count, const BYTE* keys, WORD keyCount);
// Each 8-byte entry of list takes bytes 4 to 7 of the reference entry of
// the same 4-character name.
void MdfResolveKeyNames(BYTE* list, WORD count, const BYTE* references, WORD referenceCount);
// A mouse event of a window (or block record): 0 the caller's, 1 a block
// window's default or a held button, 2 and 3 queued (3: the caller queues
// it); MdfMouseDown the press part: 0 to 2.
int MdfMousePress(PCT* window, BYTE* event);
int MdfMouseDown(PCT* window, BYTE* event);
// The position record of a mouse event of a window.
void MdfBuildPositionRecord(PCT* window, const BYTE* event, BYTE* out);
