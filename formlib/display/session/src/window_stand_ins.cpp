// The least behaviour of window-layer calls whose code has not landed yet.
// The window layer's own versions replace them.
#include "window_stand_ins.h"

#include <cstring>

#include "window_layer.h"

// ---------------------------------------------------------------------------
// Session open and close: the hook calls change nothing.
void MdwOpenDoneHook(WCT*) {}
void MdwCloseHook(WCT*) {}
