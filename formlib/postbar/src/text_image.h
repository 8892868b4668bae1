// The text line of the postal barcode as a monochrome bit image.
#pragma once

#include <string_view>

#include "bartext/bartext.h"
#include "customer_code.h"

namespace pbar {

// Renders the text with the built-in 45 x 61 font, one glyph per cell, turned
// clockwise by the angle (0, 90, 270) and inverted so that ink is 0. False
// when the glyphs would have no dots or a character has no glyph.
bool renderText(std::string_view text, const TextGeometry& geometry, int angle, bartext::BitImage& out);

}  // namespace pbar
