// The start of an input request of an I/O window (read_request.cpp).
#pragma once

#include "window_layer.h"

// Option bit 0 of a read: the scope's fields are not marked for input.
#define MD_READ_NO_FIELD_INPUT 0x00000001u

// Starts the read of the node in the window: 0 while the input runs, else
// the result of the completion posted.
LONG MdfIoReadRequest(PCT* io, MdRequestNode* node);

// Gives back the key blocks that a read made from its caller's key list
// (its key list, user-key list and trapped-key table).
void MdfFreeRequestKeys(PCT* io);
