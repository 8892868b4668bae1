// The raster core's row-at-a-time paths, which a test turns off to compare
// them with the pixel-at-a-time rules they stand for.
#pragma once

#include "w32gdi/gditypes.h"

// Turns the row paths of fills and block transfers on (the default) or off
// for the whole process. An extension of this layer.
W32API void WINAPI ZunGdiUseRowPaths(BOOL on);
