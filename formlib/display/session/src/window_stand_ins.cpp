// The least behaviour of window-layer calls whose code has not landed yet.
// The window layer's own versions replace them.
#include "window_stand_ins.h"

#include <cstring>

#include "window_layer.h"

// ---------------------------------------------------------------------------
// Session open and close until the device, DDE and alternative-engine
// Parts of the layer land: no card reader driver, touch panel library or
// alternative engine is found; the hook calls change nothing.
LONG MdwLoadCardReader(WCT*) { return -1; }
void MdwFreeCardReader(WCT*) {}
LONG MdwCloseCardReader(WCT*) { return 0; }
LONG MdwLoadTouchPanel() { return -1; }
void MdwEndTouchPanel(WCT*) {}
void MdwFreeTouchPanel() {}
void MdwOpenDoneHook(WCT*) {}
void MdwCloseHook(WCT*) {}
LONG MdwDdeConnect(WCT*, const char*, const char*, const char*) { return -1; }
bool MdwIsAltSession(const WCT*) { return false; }

WCT* MdwAltOpen(DoldOpenArea*, MpFeedbackArea* feedback, const char*, const MdWindowInfo*) {
  // The alternative engine's library is not there.
  feedback->returnCode[0] = 'G';
  feedback->returnCode[1] = 'O';
  return reinterpret_cast<WCT*>(-1);
}
