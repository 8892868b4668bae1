// The input method's calls that the session windows use, with the least
// behaviour until the rest of the input-method code lands: no input-method
// library is bound, and the maker's input method takes no fonts or modes.
#include "window_layer.h"

LONG MdwQirSetMode(HWND, int, BYTE) { return 0; }
LONG MdwQirSetSessionFonts(WCT*, HWND) { return 0; }
int MdwLoadImeEntries() { return 0; }
void MdwFreeImeLibraries() {}
