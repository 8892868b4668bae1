// The fields' own colours given back at the end of an input request, and
// the error emphasis of fields that fail their exit checks
// (docs/display-dde.md).
#pragma once

#include "window_layer.h"

// Which windows need their ruled lines and boxes drawn again after fields
// were recoloured: marks[0] the I/O window itself, marks[1 + n] its n-th
// block window (at most nine).
#define MD_REDRAW_BLOCKS 9
struct MdRedrawList {
  BYTE marks[1 + MD_REDRAW_BLOCKS];
  bool fieldRedrawn;  // a field was drawn again: the areas are redrawn too
};

// Saves a field's own display attributes from its first cell once (input
// fields of kinds 1 and 3 that take input, not selection fields).
void MdfKeepOwnColours(PCT* io, WORD element);
// Gives a field its own attributes back when an emphasis is shown: 1 when
// the field was redrawn, else 0.
int MdfRestoreFieldColours(PCT* io, WORD element, MdRedrawList* list);
// The same for the fields of the request's scope, then the lines and boxes
// of every window the list marks and the areas when a field was redrawn.
void MdfKeepScopeColours(PCT* io);
void MdfRestoreScopeColours(PCT* io);
// Error display modes.
#define MD_ERROR_KEEP 0     // corrected fields keep the error look until the display is redone
#define MD_ERROR_RESTORE 1  // corrected fields get their own attributes back at once
#define MD_ERROR_OFF 2      // no error emphasis
int MdfErrorMode(const PCT* io);
// One field of the error display: its state byte afterwards. colours is
// the error colour pair, marks the attribute pair (bits 7 and 3 of the
// first attribute byte, bit 1 of the second); with setOnly the field is
// given the error look without being drawn.
BYTE MdfShowFieldError(PCT* io, WORD element, MdRedrawList* list, int mode, const MdCellPair& colours,
                       const BYTE marks[2], bool setOnly);
// Shows the fields of the scope that carry an error mark in the error
// emphasis and moves the input to the first of them (completion kind 48):
// the result of the next-field step, -1 on failure.
LONG MdfShowErrorFields(PCT* io);
// The current field's converted value shown after a single-field item
// request: 0, 1 when the field has nothing to show, -1 on failure.
LONG MdfShowConvertedField(PCT* io);
// A field's record value (its attribute part and data) into its cells by
// the item's output class, through the field output's conversions: 0, 1
// (an item class without output), -1 failure.
LONG MdfConvertFieldForOutput(PCT* io, MpFeedbackArea* feedback, const BYTE* attributes, const BYTE* data,
                              WORD element);
