// The drawing entries' figures on the open page.
#pragma once

#include "stream.h"

namespace l2pg {

LONG setLineKind(Stream* s, LONG kind, const WORD* dashes);
// A polyline (stroked) or a polygon (filled, its outline by the switch).
LONG drawPolyline(Stream* s, LONG count, const LONG* xy, bool filled);
// An arc (stroked) or a sector (filled).
LONG drawArc(Stream* s, const QkArcBlock& arc, bool sector);
// The media block's picture (BMP, JPEG or PNG) in its box.
LONG drawMedia(Stream* s, const QkMediaBlock& media);

}  // namespace l2pg
