// Calls of the read whose handlers land with later parts of the field
// logic; read_stand_ins.cpp gives each the least behaviour until then.
#pragma once

#include "non_key_events.h"
#include "window_layer.h"

// The pressed state of a selection field ends (its display restored).
void MdfEndSelectMode(PCT* io);
// The exchange's status byte turns into the request's return code.
void MdfReportDdeStatus(PCT* io);
// Shows the fields of the scope that carry an error mark, the input
// moving to the first of them.
void MdfShowErrorFields(PCT* io);
// The key events' handler: it consumes its event; 0, or -1 when it
// failed. The other events' handlers are non_key_events.h's.
LONG MdfKeyDispatch(PCT* io, BYTE* event);
