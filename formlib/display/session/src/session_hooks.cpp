// The window layer's hooks after a session's open and at its close: this
// system's window layer does nothing there.
#include "window_calls.h"

void MdwOpenDoneHook(WCT*) {}
void MdwCloseHook(WCT*) {}
