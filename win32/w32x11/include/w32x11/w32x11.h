// The X11 presentation module. The windows library finds its one entry by
// name through the layer's module loading (w32user/presentation.h).
#pragma once

#include "w32user/presentation.h"

// Opens the display that DISPLAY names and starts the thread that owns the
// X connection; FALSE (and nothing started) when no display can be opened.
W32API BOOL ZunPresentationStart(const ZunPresentationEntries* entries, ZunPresentationNotices* notices);
