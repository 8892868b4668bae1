// The least behaviour until range selection lands: no event starts a
// selection and no key pastes.
#include "range_selection.h"

LONG MdfSelectionKeyStep(WCT*, PCT*, BYTE*) { return 0; }
LONG MdfRestoreSelectionCaret(PCT*) { return 0; }
LONG MdfDrawSelection(PCT*) { return 0; }
LONG MdfClipboardKey(PCT*, BYTE*) { return 0; }
