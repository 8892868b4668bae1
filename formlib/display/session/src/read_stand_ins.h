// Calls of the read whose handlers land with later parts of the field
// logic; read_stand_ins.cpp gives each the least behaviour until then.
#pragma once

#include "window_layer.h"

// The pressed state of a selection field ends (its display restored).
void MdfEndSelectMode(PCT* io);
// The exchange's status byte turns into the request's return code.
void MdfReportDdeStatus(PCT* io);
// Shows the fields of the scope that carry an error mark, the input
// moving to the first of them.
void MdfShowErrorFields(PCT* io);
// The handlers of the input events: each consumes its event; 0, or -1
// when a handler failed.
LONG MdfKeyDispatch(PCT* io, BYTE* event);
LONG MdfMenuEvent(PCT* io, BYTE* event);
LONG MdfButtonEvent(PCT* io, BYTE* event);
LONG MdfScrollEvent(PCT* io, BYTE* event);
LONG MdfMouseEvent(PCT* io, BYTE* event);
LONG MdfDeviceEvent(PCT* io, BYTE* event);
LONG MdfTouchEvent(PCT* io, BYTE* event);
