// The least behaviour until the current field's attributes land: the
// field keeps the attributes of the read's set-up and the keyboard its
// mode; no key goes to the frame and activation changes nothing.
#include "event_queue.h"
#include "input_modes.h"

LONG MdfLoadFieldAttributes(PCT*) { return 0; }
LONG MdfSetFieldInputMode(PCT*) { return 0; }
int MdfFrameKey(PCT*, WORD) { return 0; }
LONG MdfActivateIoWindow(PCT*) { return 0; }
