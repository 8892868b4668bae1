// The public header of the Windows stand-in layer's drawing library:
// device contexts, GDI objects, raster rules, bitmaps, fonts and text.
#pragma once

#include "w32base/w32base.h"
#include "w32gdi/bitmap.h"
#include "w32gdi/draw.h"
#include "w32gdi/fontsys.h"
#include "w32gdi/gditypes.h"
#include "w32gdi/metafile.h"
#include "w32gdi/objects.h"
#include "w32gdi/printer.h"
#include "w32gdi/text.h"
