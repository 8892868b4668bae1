// Page overlays: an overlay file drawn on the open page through the shared
// overlay walk, recorded once per stream as a form that each page placing
// it shows (the file carries its drawing once).
#pragma once

#include <string>

#include "stream.h"

namespace l2pg {

// The overlay file (system code, Windows or Linux path) recorded as a form
// of the stream's document, once a stream: 0, or QK_ERROR_OVERLAY for a
// file that is missing or no overlay, QK_ERROR_NO_MEMORY when recording
// failed. Called before the page begins, so that a refused overlay leaves
// no page open.
LONG prepareOverlay(Stream* s, const std::string& path);
// Places a prepared overlay at the top left corner of the open page, under
// what the page draws after it: 0 or QK_ERROR_NO_MEMORY.
LONG placeOverlay(Stream* s, const std::string& path);

}  // namespace l2pg
