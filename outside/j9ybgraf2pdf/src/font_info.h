// Font metrics as the library reports them: per-code widths of
// single-byte and numbered fonts, and width ranges of two-byte fonts.
#pragma once

#include <vector>

#include "pagedraw/pagedraw.h"
#include "w32base/types.h"

namespace graf2pdf {

struct WidthRange {
  LONG first;
  LONG last;
  LONG width;
};

struct MeasuredFont {
  pagedraw::FontMetrics metrics;
  std::vector<pagedraw::CodeWidth> widths;  // code order
  LONG commonWidth = 0;                     // the most frequent width
};

// The width of one character, or the common width when the font has none.
LONG widthOf(const MeasuredFont& font, char32_t code);
// The character of a byte of a single-byte font (ASCII and half-width
// katakana), 0 for none.
char32_t characterOfByte(unsigned byte);
// The characters whose width is not the common width, as ranges; at most
// limit ranges (0: no limit), neighbours merged where there are more.
std::vector<WidthRange> exceptionRanges(const MeasuredFont& font, size_t limit);

}  // namespace graf2pdf
