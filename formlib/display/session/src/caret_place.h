// The caret of the current field: where it stands (a requested position,
// the input start position, the field's entry by content or its first or
// last cell), its display through the window layer's caret, the layout of
// double-byte characters at the line ends of multi-line fields, the
// acceptance of a typed character by the field's input mode and the
// input-mode keys (docs/display-navigation.md).
#pragma once

#include "navigation.h"

// Input mode flags of the current field (PCT inputModeFlags); the minus
// sign and the re-edit are the field's numeric settings (cell_operations.h).
#define MD_IM_NUMERIC 0x01      // digits only (with the point and minus sign the field allows)
#define MD_IM_SINGLE 0x02       // single-byte input
#define MD_IM_NO_KANA 0x04      // single-byte input refuses half-width katakana
#define MD_IM_DOUBLE 0x08       // double-byte input
#define MD_IM_DOUBLE_ZERO 0x10  // the "00" and "000" keys are allowed

// Request flags of the input (PCT requestFlags) beside the replace flag
// of the field store.
#define MD_REQUEST_STOP 0x00000001          // the input leaves the current field
#define MD_REQUEST_CURSOR_MOVED 0x00000010  // the cursor moved within the field

// The current field is entered from the right.
inline bool MdfRightToLeft(const PCT* window) { return window->numericSettings & MD_FIELD_RIGHT_TO_LEFT; }

// Caret kinds.
#define MD_CARET_TEXT 5
#define MD_CARET_FOCUS_MARK 6
#define MD_CARET_BUTTON 7

// Read options of the request used here.
#define MD_READ_FILL_ENTRY 0x00010000
#define MD_READ_NO_ALIGN 0x00080000
#define MD_READ_GROUP_START 0x04000000

void MdfPlaceCaret(PCT* window);
void MdfDefaultCaretPlace(PCT* window);
void MdfEntryPosition(PCT* window);
int MdfAlignCaretCell(PCT* window);
LONG MdfShowFieldCaret(PCT* window, BYTE kind, int mode);
LONG MdfHideFieldCaret(PCT* window, BYTE kind, int mode);
LONG MdfChangeCaretForm(PCT* window, BYTE form);
// The caret position to the windows linked with this one (mode 1 its
// caret, 2 the position given, 3 the stored positions again), one
// internal request each; 0, or -1 (no node, a send failed, or a linked
// window refused it in modes 2 and 3).
LONG MdfSyncLinkedWindows(PCT* window, int mode, WORD column, WORD line);
// 0, or -1 when the line ends pushed characters out of the field.
int MdfRelayoutField(PCT* window);
WORD MdfCountContinuation(const MdDisplayCell* cells, WORD index, WORD count, int backward);
// Kinds of MdfAcceptChar.
#define MD_ACCEPT_SINGLE 1
#define MD_ACCEPT_DOUBLE 2  // a double-byte character or the "00" key
#define MD_ACCEPT_TRIPLE 3  // the "000" key
// 0 accepted (characters[0] may become upper case), -1 refused.
int MdfAcceptChar(PCT* window, BYTE* characters, int kind);
int MdfAcceptChars(PCT* window, BYTE* characters, WORD count);
// The session's character-mode bytes (WCT characterModes): the half-width
// and full-width modes (1, 2, 4, 8), the selector (bit 0: the full-width
// byte is the one selected), the kana width (1 or 2) and whether the last
// mode came from a mode key.
#define MD_CM_HALF_WIDTH 0
#define MD_CM_FULL_WIDTH 1
#define MD_CM_SELECTOR 2
#define MD_CM_KANA_WIDTH 3
#define MD_CM_FROM_KEY 4
void MdfInputModeKey(PCT* window, BYTE function);
