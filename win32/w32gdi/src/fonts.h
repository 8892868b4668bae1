// Fonts of the drawing layer: the face alias table, fontconfig lookup and
// FreeType faces sized for one DC.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "gdi_internal.h"

namespace zun::gdi {

// Where a Windows face name leads: a fontconfig family and what the face
// promises (fixed pitch, vertical writing, its family bits).
struct FaceAlias {
  std::string face;  // UTF-8, without "@"
  std::string family;
  bool fixedPitch = false;
  bool vertical = false;
  BYTE familyBits = FF_DONTCARE;
};
// The alias of a face name in CP932 ("@" faces included).
FaceAlias resolveFace(const std::string& faceCp932);

// A font made ready for drawing at device size.
struct RealFont {
  FT_Face face = nullptr;
  int em = 0;   // pixels an em, vertically
  int emX = 0;  // horizontally (lfWidth scales it)
  int ascent = 0, descent = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  // The escapement in radians, counterclockwise on the device: the run's
  // direction and the turn of its glyphs.
  double angle = 0;
  FaceAlias alias;
  BYTE charSet = SHIFTJIS_CHARSET;
  // The EUDC font linked to the face, if any.
  FT_Face eudc = nullptr;
  // The face that draws a character: the EUDC font for the codes it has of
  // the user-defined area, else the font's own.
  FT_Face faceFor(char32_t c) const;
  // Advance of a character in device pixels.
  int advance(char32_t c) const;
};
// Null (with an error set) when no font file can be found for the face.
bool realizeFont(const DcState& s, RealFont& out);

}  // namespace zun::gdi
