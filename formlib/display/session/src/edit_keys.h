// The editing and cursor keys of an input request and the states they
// share with the rest of the input.
#pragma once

#include "window_layer.h"

// Menu states of MdfSetMenuState.
#define MD_MENU_GREY 1
#define MD_MENU_ENABLE 2
// Greys or enables the key groups of the window's form menu: 0, or -1.
LONG MdfSetMenuState(PCT* io, int state);

// Handlers of the key functions that act in the current field (edit_keys.cpp
// and cursor_keys.cpp): 0 done, -1 failure, or the error sound's result
// when refused. The cursor keys take their key function for the tables of
// a key that leaves the field.
LONG MdfCursorLeft(PCT* io, BYTE function);
LONG MdfCursorRight(PCT* io, BYTE function);
LONG MdfHomeKey(PCT* io, BYTE function);
LONG MdfTabKey(PCT* io, BYTE function);
LONG MdfBackTabKey(PCT* io, BYTE function);
LONG MdfNewLineKey(PCT* io, BYTE function);
LONG MdfCursorUp(PCT* io, BYTE function);
LONG MdfCursorDown(PCT* io, BYTE function);
LONG MdfFieldEndKey(PCT* io, BYTE function);
LONG MdfConfirmKey(PCT* io);
LONG MdfEraseToEnd(PCT* io);
LONG MdfEraseField(PCT* io);
LONG MdfFieldMinus(PCT* io);
LONG MdfClearInput(PCT* io);
LONG MdfSelectKey(PCT* io);
// The field's editing flags (PCT inputFlags) that a full field obeys.
#define MD_EDIT_STAY_AT_END 0x0060  // both bits: the cursor stays, further input refused
#define MD_EDIT_AUTO_END 0x0050     // both bits: the input ends
// Characters at the cursor: one code per byte of a character; type 1 a
// character of the keyboard, 2 a string of the input method.
LONG MdfCharacterKey(PCT* io, const WORD* characters, WORD count, int type);

// The input suspended (select mode ended, the keyboard's own input-method
// state back, buttons disabled, the form menu's key groups greyed,
// blinking stopped, the focus back on the active window): 0, or -1.
LONG MdfEndInputState(PCT* io);
// The input resumed: the current block and field made visible, the input
// mode set, the focus, and the window's input step posted
// (MD_RESTART_KEEP_VIEW: leave the scroll position): 0, or -1.
LONG MdfRestartInput(PCT* io, int flags);
#define MD_RESTART_KEEP_VIEW 0x01

// The block window whose visible area holds the form cell (1-based), the
// last block when none does; null without blocks.
PCT* MdfFindBlockAt(PCT* io, WORD column, WORD line);
