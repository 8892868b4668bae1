// Calls of the read whose handlers land with later parts of the field
// logic; read_stand_ins.cpp gives each the least behaviour until then.
#pragma once

#include "dde_exchange.h"
#include "field_colours.h"
#include "window_layer.h"

// The pressed state of a selection field ends (its display restored).
void MdfEndSelectMode(PCT* io);
// The handlers of the input events: each consumes its event; 0, or -1
// when a handler failed.
LONG MdfKeyDispatch(PCT* io, BYTE* event);
LONG MdfMenuEvent(PCT* io, BYTE* event);
LONG MdfButtonEvent(PCT* io, BYTE* event);
LONG MdfScrollEvent(PCT* io, BYTE* event);
LONG MdfMouseEvent(PCT* io, BYTE* event);
LONG MdfDeviceEvent(PCT* io, BYTE* event);
LONG MdfTouchEvent(PCT* io, BYTE* event);
