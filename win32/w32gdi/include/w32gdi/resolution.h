// The resolution a DC reports, for drawing at a printer's resolution into a
// memory DC (tests, previews).
#pragma once

#include "w32gdi/gditypes.h"

// Makes GetDeviceCaps(LOGPIXELSX / LOGPIXELSY) of the DC answer dpiX and
// dpiY (both above 0). An extension of this layer.
W32API BOOL WINAPI ZunGdiSetDeviceResolution(HDC hdc, int dpiX, int dpiY);
