// Copy, cut, delete and paste in the I/O window: the selected stretch of
// the screen as clipboard text, the selected characters of one input field
// removed, and clipboard text entered into the current field as typing
// enters it (docs/display-selection.md).
#pragma once

#include "window_layer.h"

// The selection's text onto the clipboard (an extended selection only):
// 0, or -1 when memory, a conversion or the clipboard failed.
LONG MdfCopySelection(PCT* io);
// Copy, then delete, when the selection lies in one field; else the error
// sound. 0, or -1.
LONG MdfCutSelection(PCT* io);
// Removes the selected characters of the selected field: 0 (also when
// refused with the error sound), or -1.
LONG MdfDeleteSelection(PCT* io, PCT* window);
// The field in which both ends of an extended selection lie, on one line,
// when it is an input field of kind 1 or 3 that takes input: its element,
// or -1.
long MdfSelectedField(PCT* io);
// The clipboard's text into the current field at the cursor: 0 done or
// nothing to paste, 1 refused (error sound), -1 failure.
LONG MdfPaste(PCT* io);
// The text cut to at most cells bytes of Shift-JIS without splitting a
// double-byte character: the bytes kept.
DWORD MdfCutPasteText(const BYTE* text, DWORD length, DWORD cells);
