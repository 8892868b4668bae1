// The keyboard input mode of the current field: the mode bits of the
// session's active character-mode byte, the insert mode of right-to-left
// fields, and the input-mode request sent to the keyboard through the
// window layer (or kept pending when the session leaves the input method
// alone) (docs/display-navigation.md).
#pragma once

#include "caret_place.h"

// Input-mode request words (the window layer's field attribute bits).
#define MD_MODE_REQ_FULL 0x0010  // the full-width byte active
#define MD_MODE_REQ_HALF 0x0020  // the half-width byte active
#define MD_MODE_REQ_WIDTH_CLEAR 0x0040
#define MD_MODE_REQ_WIDTH_SET 0x0080
#define MD_MODE_REQ_NONE 0x0400
#define MD_MODE_REQ_NO_CHANGE 0x1000
// The selector's width bit.
#define MD_CM_WIDTH_BIT 0x10
// The mode option word of the window information (MdWindowInfo::
// modeOptions): mode choice (either bit) keeps a half-width mode of 1 or
// 2 and takes the kana width for any other.
#define MD_MODEOPT_CHOICE 0x0005
// Mode memory: the modes of a class 1 field come back in the next field of
// another class.
#define MD_MODEOPT_MEMORY 0x0001
// The input-method rule of class 3 fields (its value in imeRuleValue).
#define MD_MODEOPT_IME_RULE 0x0100
// Editing flags of a field (PCT::editingFlags).
#define MD_EDITING_MODE_8 0x01  // class 2: katakana entry; class 4: held closed, full width
#define MD_EDITING_KANA 0x02    // class 2: the default entry mode or the kana width; class 4: full width
#define MD_EDITING_KEEP_MODE 0x10  // class 3: full width kept, never replace mode
// The request flag that class 2 fields set with entry option bit 0.
#define MD_REQFLAG_ENTRY_OPTION 0x08000000u
// The class rules of the current field's input mode: each sets the
// session's mode bytes and insert mode and the window's input state, and
// leaves its keyboard request in request (0: none); 0.
LONG MdfModeClass1(WCT* session, PCT* io, DWORD* request);
LONG MdfModeClass2(WCT* session, PCT* io, DWORD* request);
LONG MdfModeClass4(WCT* session, PCT* io, DWORD* request);
// Class 3 reads the field's cells: -1 when their work copy cannot be made.
LONG MdfModeClass3(WCT* session, PCT* io, DWORD* request);

// request with the bits of the active mode added.
DWORD MdfModeBits(const WCT* session, DWORD request);
LONG MdfSyncReverseEntry(PCT* window);
LONG MdfApplyInputMode(PCT* window);
LONG MdfMarkModePending(PCT* window);
// Whether the session drives the input method (CTLFEP other than N).
bool MdfControlsInputMethod(const WCT* session);
// The current field's attributes loaded for the input: 0, or -1.
LONG MdfLoadFieldAttributes(PCT* io);
// The current field's input mode set: 1 when the keyboard mode changed,
// 0 when not, -1 on failure.
LONG MdfSetFieldInputMode(PCT* io);
