// The editing and cursor keys of an input request and the states they
// share with the rest of the input.
#pragma once

#include "window_layer.h"

// Menu states of MdfSetMenuState.
#define MD_MENU_GREY 1
#define MD_MENU_ENABLE 2
// Greys or enables the key groups of the window's form menu: 0, or -1.
LONG MdfSetMenuState(PCT* io, int state);
