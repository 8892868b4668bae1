// Calls of the session windows' procedures whose Parts of this layer land
// later, with the least behaviour until then: no card is read, no pop-up menu is shown (the menu is never on
// the right button), the paste item is left as it is, and no touch panel
// library is loaded to follow the shift state.
#include "window_layer.h"

void MdwSetPasteItem(PCT*) {}
LONG MdwPollCardReader(WCT*) { return 0; }
LONG MdwTrackPopupMenu(WCT*, PCT*, HWND, WORD, POINT) { return 0; }
int MdwPopupMenuMode(const WCT*) { return 0; }
LONG MdwTouchChangeShift(WCT*) { return 0; }
