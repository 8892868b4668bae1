#include "font_info.h"

#include <algorithm>

namespace graf2pdf {

LONG widthOf(const MeasuredFont& font, char32_t code) {
  const auto found = std::lower_bound(font.widths.begin(), font.widths.end(), code,
                                      [](const pagedraw::CodeWidth& w, char32_t c) { return w.code < c; });
  return found != font.widths.end() && found->code == code ? found->width : font.commonWidth;
}

char32_t characterOfByte(unsigned byte) {
  if (byte >= 0x20 && byte < 0x7F) return byte;
  if (byte >= 0xA1 && byte <= 0xDF) return 0xFF61 + (byte - 0xA1);
  return 0;
}

namespace {

// A run of exceptions with the positions of its ends in the font's code list.
struct Run {
  WidthRange range;
  size_t firstIndex;
  size_t lastIndex;
};

// Merges runs i and i + 1; the merged run takes the width of the one that
// covers more characters.
void mergeAt(std::vector<Run>& runs, size_t i) {
  Run& a = runs[i];
  const Run& b = runs[i + 1];
  if (b.lastIndex - b.firstIndex > a.lastIndex - a.firstIndex) a.range.width = b.range.width;
  a.range.last = b.range.last;
  a.lastIndex = b.lastIndex;
  runs.erase(runs.begin() + static_cast<long>(i) + 1);
}

// The neighbours with the fewest characters between them, those of one
// width first.
size_t closestPair(const std::vector<Run>& runs) {
  size_t best = 0;
  bool bestSame = false;
  size_t bestGap = SIZE_MAX;
  for (size_t i = 0; i + 1 < runs.size(); ++i) {
    const bool same = runs[i].range.width == runs[i + 1].range.width;
    const size_t gap = runs[i + 1].firstIndex - runs[i].lastIndex;
    if ((same && !bestSame) || (same == bestSame && gap < bestGap)) {
      best = i;
      bestSame = same;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace

std::vector<WidthRange> exceptionRanges(const MeasuredFont& font, size_t limit) {
  std::vector<Run> runs;
  for (size_t i = 0; i < font.widths.size(); ++i) {
    const pagedraw::CodeWidth& w = font.widths[i];
    if (w.width == font.commonWidth) continue;
    if (!runs.empty() && runs.back().lastIndex + 1 == i && runs.back().range.width == w.width) {
      runs.back().range.last = static_cast<LONG>(w.code);
      runs.back().lastIndex = i;
    } else {
      runs.push_back({{static_cast<LONG>(w.code), static_cast<LONG>(w.code), w.width}, i, i});
    }
  }
  while (limit != 0 && runs.size() > limit) mergeAt(runs, closestPair(runs));
  std::vector<WidthRange> ranges;
  ranges.reserve(runs.size());
  for (const Run& r : runs) ranges.push_back(r.range);
  return ranges;
}

}  // namespace graf2pdf
