// Metafile pictures (EMF and WMF files): played by the layer onto a
// memory DC of the picture's size, whose pixels the page then shows.
#pragma once

#include <string>

#include "pagedraw/pagedraw.h"

namespace l2pg {

// Whether a file's bytes are an EMF file or a WMF file (with or without
// a placeable header).
bool isMetafile(const std::string& bytes);
// The width over the height of the metafile's own frame (EMF) or bounds
// (placeable WMF); 0 when it gives none.
double metafileAspect(const std::string& bytes);
// The metafile played onto white pixels of width x height at dpi dots an
// inch; false when the layer cannot read or play it.
bool playMetafile(const std::string& bytes, int width, int height, double dpi, pagedraw::Picture* out);

}  // namespace l2pg
