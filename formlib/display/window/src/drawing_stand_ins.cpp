// The field drawing routines, with the least behaviour until their Parts
// of this layer land: nothing is drawn.
#include "window_layer.h"

LONG MdwPaintFieldText(WCT*, PCT*, WORD, const void*) { return 0; }
LONG MdwPaintFieldFrames(PCT*) { return 0; }
LONG MdwPaintFieldFrame(PCT*, WORD) { return 0; }
LONG MdwPaintBlinkingFields(WCT*, PCT*) { return 0; }
// The fields of a cell range are redrawn by the field drawing Part; the
// window's pictures are drawn before them.
LONG MdwRepaintCells(HWND, PCT* screen, void*, const RECT*) { return MdwDrawWindowPictures(screen); }
