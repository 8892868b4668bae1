// Calls of the read whose handlers land with later parts of the field
// logic; read_stand_ins.cpp gives each the least behaviour until then.
#pragma once

#include "dde_exchange.h"
#include "field_colours.h"
#include "non_key_events.h"
#include "window_layer.h"

// The pressed state of a selection field ends (its display restored).
void MdfEndSelectMode(PCT* io);
// The key events' handler: it consumes its event; 0, or -1 when it
// failed. The other events' handlers are non_key_events.h's.
LONG MdfKeyDispatch(PCT* io, BYTE* event);
