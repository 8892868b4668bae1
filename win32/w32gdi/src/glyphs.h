// Glyphs of a text run: where each one sits on the run's baseline, the
// vertical forms of "@" faces, and rendering into a raster within its clip.
#pragma once

#include <vector>

#include "fonts.h"

namespace zun::gdi {

// One glyph of a run in the run's own frame: u along the baseline from the
// pen start, v upwards from the baseline, in device pixels. A turned glyph
// (a full-width character of an "@" face) is drawn a quarter turn
// counterclockwise from the run's direction.
struct PlacedGlyph {
  FT_Face face = nullptr;
  FT_UInt index = 0;
  char32_t code = 0;
  double u = 0, v = 0;
  bool turned = false;
};

// A character of a run: its code, whether it is full-width (a double-byte
// character of CP932) and its advance in device pixels.
struct RunChar {
  char32_t code = 0;
  bool fullWidth = false;
  int advance = 0;
};

std::vector<PlacedGlyph> placeGlyphs(const RealFont& font, const std::vector<RunChar>& chars);

// The glyph of a character in vertical writing: the font's vert/vrt2
// substitution, or its horizontal glyph when it has none.
FT_UInt verticalGlyph(FT_Face face, char32_t code);

// The direction of a run (its escapement) as device vectors, y downwards.
struct RunFrame {
  double ox = 0, oy = 0;  // the pen start on the baseline
  double angle = 0;       // radians, counterclockwise on the device
  double dirX() const;
  double dirY() const;
  // The device point of (u, v) of the run's frame.
  void toDevice(double u, double v, double& x, double& y) const;
};

// Draws a glyph of the run in value with R2_COPYPEN. Only the part of the
// glyph inside the painter's bounds is rendered, so memory and work follow
// the visible area however large the font.
void renderGlyph(Painter& p, const RealFont& font, const RunFrame& frame, const PlacedGlyph& g, std::uint32_t value);

// Fills the device pixels whose centres lie in the rectangle [u0, u1] x
// [v0, v1] of the run's frame (turned with the run).
void fillRunRect(Painter& p, const RunFrame& frame, double u0, double v0, double u1, double v1, std::uint32_t value);

}  // namespace zun::gdi
