// Calls of the session windows' procedures whose Parts of this layer land
// later, with the least behaviour until then: no card is read, and no touch
// panel library is loaded to follow the shift state.
#include "window_layer.h"

LONG MdwPollCardReader(WCT*) { return 0; }
LONG MdwTouchChangeShift(WCT*) { return 0; }
