// The least behaviour until the editing keys land: the form menu keeps
// its state.
#include "edit_keys.h"

LONG MdfSetMenuState(PCT*, int) { return 0; }
