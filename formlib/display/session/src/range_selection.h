// Range selection in the I/O window and the clipboard keys that act on it.
#pragma once

#include "window_layer.h"

// The range-selection step of an input event: 0 not taken, 1 taken, -1
// failure.
LONG MdfSelectionKeyStep(WCT* session, PCT* io, BYTE* event);
// The caret and the inversion of a selection put back after the events
// of a burst: 0, or -1.
LONG MdfRestoreSelectionCaret(PCT* io);
LONG MdfDrawSelection(PCT* io);
// The paste keys and command: 0 not a paste event, 1 handled, -1 failure.
LONG MdfClipboardKey(PCT* io, BYTE* event);
