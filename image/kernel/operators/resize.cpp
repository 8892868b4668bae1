// The resize operator: Ipi112 maps a region of the source onto a region of
// the destination along all five axes, by the context's "interpolation":
// nearest neighbour (191), area average (272), bilinear (192), cubic
// B-spline (194) and cubic convolution (195). Ipi109 and Ipi110 are its
// shorter forms. Match points play no part; the region tuples place the
// data. Boolean elements are taken most significant bit first whatever the
// objects' "bitOrder"; the weighted methods threshold them.
#include "operators/resize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

// The values are compared directly with what the context returns for "interpolation", so they
// cannot be renumbered.
enum Interpolation : std::int32_t {
  kNearest = 191,
  kBilinear = 192,
  kBSpline = 194,
  kCubic = 195,
  kAreaAverage = 272,
};

constexpr std::int32_t kKeepThinGaps = 71;  // "morphologicalOperation": decide on the clear taps
const char* const kExtentNames[5] = {"xDimension", "yDimension", "zDimension", "tDimension", "bDimension"};
// Passed to each accessor that openResize opens, on the source and on the destination.
const ImgAttr kRoiOnly[] = {{"roiState", 1}};

// The regions and what follows from them, per axis x, y, z, t, b.
struct Mapping {
  // ratio is source size over destination size, so above 1 the image shrinks. first and last are
  // inclusive and are set by openResize; first > last means an empty range.
  std::int64_t sourceOrigin[5], sourceSize[5], destinationOrigin[5], destinationSize[5];
  std::int64_t S[5], D[5];  // the objects' extents
  long double ratio[5];
  std::int64_t first[5], last[5];  // the destination range
};

// Nearest mapping of destination index d along axis k.
inline std::int64_t nearestOf(const Mapping& m, int k, std::int64_t d) {
  // Maps the centre of the destination element. With origins 0 and ratio 2, d = 3 gives 7; with
  // ratio 0.5 it gives 1.75, hence 1. Truncation goes towards zero, so a position of -0.75 still
  // lands on element 0 and only -1 or less counts as outside.
  const long double s = m.sourceOrigin[k] + m.ratio[k] * (d + 0.5L - m.destinationOrigin[k]);
  return imgTruncToInt64(static_cast<double>(std::trunc(s)));
}

// Fractional position of destination index d along axis k: the source
// element i and the fraction f (0 for positions at or below 0).
inline void positionOf(const Mapping& m, int k, std::int64_t d, std::int64_t* i, double* f) {
  // The last 0.5 turns a centre position into an element index: with origins 0 and ratio 0.5, d =
  // 3 gives 1.25, so i = 1 and f = 0.25, while d = 0 gives -0.25, so i = 0 and f = 0.
  const long double s = m.sourceOrigin[k] + (d + 0.5L - m.destinationOrigin[k]) * m.ratio[k] - 0.5L;
  *i = imgTruncToInt64(static_cast<double>(std::trunc(s)));
  *f = s > 0 ? static_cast<double>(s - *i) : 0;
}

// Offset in elements of a line's x = 0. With extents 10, 4, 3 the line y = 2, z = 1 starts at 10 *
// (2 + 4 * 1) = 60. The b extent does not enter, so callers check b themselves.
std::int64_t lineOffset(const std::int64_t* extents, std::int64_t y, std::int64_t z, std::int64_t t, std::int64_t b) {
  return extents[0] * (y + extents[1] * (z + extents[2] * (t + extents[3] * b)));
}

// Bit 0 is 0x80; p = 10 is mask 0x20 of byte 1.
inline bool bitAt(const std::uint8_t* line, std::int64_t p) { return (line[p >> 3] & (0x80 >> (p & 7))) != 0; }

// Changes one bit and keeps the other seven, which may belong to masked elements or to elements
// outside the region.
inline void putBit(std::uint8_t* line, std::int64_t p, bool on) {
  const auto mask = static_cast<std::uint8_t>(0x80 >> (p & 7));
  line[p >> 3] = on ? static_cast<std::uint8_t>(line[p >> 3] | mask) : static_cast<std::uint8_t>(line[p >> 3] & ~mask);
}

// ---- weights, in 1/256 ------------------------------------------------------------

}  // namespace

// The weights are truncated, not rounded, so their sum can fall short of 256: f = 0.25 gives 192
// and 64, but f = 0.3 gives 179 and 76, together 255.
void imgBilinearWeights(double f, std::int32_t w[4]) {
  w[0] = static_cast<std::int32_t>((1 - f) * 256);
  w[1] = static_cast<std::int32_t>(f * 256);
  w[2] = w[3] = 0;
}

// The taps lie at distances 1 + f, f, 1 - f and 2 - f from the position. Even f = 0 mixes in the
// neighbours: the weights are then 42, 170, 42 and 0, so this method smooths an image that keeps
// its size.
void imgBSplineWeights(double f, std::int32_t w[4]) {
  const double sixth = 0.16666666666666666, twoThirds = 0.6666666666666666;
  const double a0 = 2 - std::fabs(f + 1), a1 = std::fabs(f), a2 = std::fabs(f - 1), a3 = 2 - std::fabs(f - 2);
  w[0] = static_cast<std::int32_t>(256 * (a0 * a0 * a0 * sixth));
  w[1] = static_cast<std::int32_t>(256 * (a1 * a1 * a1 / 2 + twoThirds - a1 * a1));
  w[2] = static_cast<std::int32_t>(256 * (a2 * a2 * a2 / 2 + twoThirds - a2 * a2));
  w[3] = static_cast<std::int32_t>(256 * (a3 * a3 * a3 * sixth));
}

// The cubic convolution kernel of Keys with parameter -0.5.
void imgCubicWeights(double f, std::int32_t w[4]) {
  // outer serves distances from 1 to 2 and can be negative, inner serves distances from 0 to 1. At
  // f = 0.5 the four weights are -16, 144, 144, -16; at f = 0 they are 0, 256, 0, 0, which
  // reproduces the source element.
  auto outer = [](double a) { return static_cast<std::int32_t>(256 * (-0.5 * a * a * a + 2.5 * a * a - 4 * a + 2)); };
  auto inner = [](double a) { return static_cast<std::int32_t>(256 * (1.5 * a * a * a - 2.5 * a * a + 1)); };
  w[0] = outer(std::fabs(f + 1));
  w[1] = inner(std::fabs(f));
  w[2] = inner(std::fabs(f - 1));
  w[3] = outer(std::fabs(f - 2));
}

namespace {

// Taps per axis, and so also the number of row accessors. Any method but bilinear yields 4, so ask
// only for the weighted ones.
int tapsOf(std::int32_t method) { return method == kBilinear ? 2 : 4; }

void weightsOf(std::int32_t method, double f, std::int32_t w[4]) {
  if (method == kBilinear) {
    imgBilinearWeights(f, w);
  } else if (method == kBSpline) {
    imgBSplineWeights(f, w);
  } else {
    imgCubicWeights(f, w);
  }
}

// The source elements of the taps around i, edges replicated.
void tapIndices(std::int32_t method, std::int64_t i, std::int64_t S, std::int64_t out[4]) {
  // Expects i within 0 ... S - 1, as only the neighbours are limited here. With S = 10 and four
  // taps, i = 9 gives 8, 9, 9, 9 and i = 0 gives 0, 0, 1, 2.
  if (method == kBilinear) {
    out[0] = i;
    out[1] = std::min(i + 1, S - 1);
    return;
  }
  out[0] = std::max<std::int64_t>(i - 1, 0);
  out[1] = i;
  out[2] = std::min(i + 1, S - 1);
  out[3] = std::min(i + 2, S - 1);
}

}  // namespace

// Returns the threshold on the scale of a product of two weights, where 65536 is full coverage.
// Without a morphological operation it is half of that, 32768; with one, shrinking lowers it along
// each axis by the chosen ramp.
double imgBilevelThreshold(std::int32_t interpolation, std::int32_t morphological, std::int32_t ramp, long double rx,
                           long double ry) {
  // e is the ramp's full width and h its half: 3 and 1 for bilinear, 7 and 3 for the two four-tap
  // methods.
  const double e = interpolation == kBilinear ? 3 : 7, h = (e - 1) / 2;
  double f = 0.5;
  if (morphological != 0) {
    const double pi = 4 * std::atan2(1.0, 1.0);
    auto factor = [&](long double ratio) {
      const double r = static_cast<double>(ratio);
      // Enlarging leaves the threshold alone. From ratio 1 the factor falls from 1 and reaches 0
      // at ratio 1 + h. With ramp 211, bilinear, rx = 1.5 and ry = 1, the factors are 0.5 and 1,
      // so f = 0.25 and the result is 16384.
      if (r < 1) return 1.0;
      const double o = r - 1;
      if (o > h) return 0.0;
      switch (ramp) {
        case 42:
          return std::pow(1 - o / h, 3);
        case 181:
          return std::pow(1 - o / h, 2);
        case 211:
          return 1 - o / h;
        default:
          // Also runs from 1 to 0: at o = 0 the terms add up to 0.34 + 0.5 + 0.16 = 1, at o = h
          // the cosines are -1 and 1 and the terms cancel.
          return 0.34 + 0.5 * std::cos(2 * pi * o / (e - 1)) + 0.16 * std::cos(4 * pi * o / (e - 1));
      }
    };
    f = 0.5 * factor(rx) * factor(ry);
    if (!(f > 0)) f = DBL_MIN;
  }
  const double t = f * 65536;
  // At least 1, because runWeighted truncates the value to an integer and tests weight >= T: a
  // threshold of 0 would set elements that have no set tap at all.
  return t < 1 ? 1 : t;
}

namespace {

// ---- the common frame ----------------------------------------------------------------

struct Resize {
  // The state of one call. method, rowCount and the regions in m must be filled in before
  // openResize; the null pointers let closeResize run after a partial opening.
  ImgContext context = nullptr;
  std::int32_t method = kNearest;
  Mapping m;
  ImgAccessor* rows[4] = {};  // one reading accessor per tap row (each holds its own line)
  int rowCount = 1;
  ImgAccessor* to = nullptr;
  bool boolean = false;
  // 0 until something fails. forEachLine tests it in each of its loops, so a callback stops the
  // walk by setting it.
  int result = 0;
};

// On failure result holds the code and the accessors opened so far stay in r for closeResize.
bool openResize(Resize& r, ImgObject source, ImgObject destination) {
  for (int k = 0; k < r.rowCount; ++k) {
    r.rows[k] = imgOpenAccessor(r.context, source, "r", 1, kRoiOnly, 1);
    if (!r.rows[k]) break;
  }
  // The loop above breaks at the first failure, so the last row being open proves that all are.
  // Otherwise r.to stays null and one test covers both cases.
  if (r.rows[r.rowCount - 1]) r.to = imgOpenAccessor(r.context, destination, "w", 1, kRoiOnly, 1);
  if (!r.to) {
    r.result = Ipi003b(r.context);
    return false;
  }
  const ImgDataType from = r.rows[0]->dataType, to = r.to->dataType;
  const bool bytes = from == IPI_NONNEGATIVE && to == IPI_NONNEGATIVE;
  // Boolean data has no area average; that combination is refused as a type mismatch.
  const bool bits = from == IPI_BOOLEAN && to == IPI_BOOLEAN && r.method != kAreaAverage;
  if (!bytes && !bits) {
    imgReportError(r.context, IPI_MISMATCH_DATA_TYPE);
    r.result = IPI_MISMATCH_DATA_TYPE;
    return false;
  }
  r.boolean = bits;
  for (int k = 0; k < 5; ++k) {
    // Cuts the region to the destination's extent: with D = 100, origin 90 and size 20 leave 90
    // ... 99, origin -5 and size 20 leave 0 ... 14. The ratio still comes from the uncut sizes, so
    // cutting does not move or rescale the picture.
    r.m.first[k] = std::max<std::int64_t>(r.m.destinationOrigin[k], 0);
    r.m.last[k] = std::min(r.m.D[k] - 1, r.m.destinationOrigin[k] + r.m.destinationSize[k] - 1);
  }
  return true;
}

void closeResize(Resize& r) {
  // Taken by reference so that each pointer can be cleared after closing; a second call would then
  // pass only nulls.
  for (ImgAccessor*& row : r.rows) {
    imgCloseAccessor(r.context, row);
    row = nullptr;
  }
  imgCloseAccessor(r.context, r.to);
  r.to = nullptr;
}

// One destination line of the loops: its offset, and the source lines of
// its z, t, b.
struct LinePlace {
  // Element offset of the line's x = 0, not of the region's first column.
  std::int64_t destination;
  std::int64_t sourcePlane[3];  // z, t, b
};

// Walks b, t, z (nearest-mapped, skipped outside the source) and the
// destination lines y; line(y, z, t, b of the source) handles each.
template <class Line>
void forEachLine(Resize& r, Line line) {
  // Interpolation acts in x and y only; z, t and b take the nearest source index under every
  // method. The callback maps y itself, since the methods need different things from it.
  // Destination planes that map outside the source are left as they are.
  const Mapping& m = r.m;
  for (std::int64_t b = m.first[4]; b <= m.last[4] && r.result == 0; ++b) {
    const std::int64_t sb = nearestOf(m, 4, b);
    if (sb < 0 || sb > m.S[4] - 1) continue;
    for (std::int64_t t = m.first[3]; t <= m.last[3] && r.result == 0; ++t) {
      const std::int64_t st = nearestOf(m, 3, t);
      if (st < 0 || st > m.S[3] - 1) continue;
      for (std::int64_t z = m.first[2]; z <= m.last[2] && r.result == 0; ++z) {
        const std::int64_t sz = nearestOf(m, 2, z);
        if (sz < 0 || sz > m.S[2] - 1) continue;
        for (std::int64_t y = m.first[1]; y <= m.last[1] && r.result == 0; ++y) {
          line(LinePlace{lineOffset(m.D, y, z, t, b), {sz, st, sb}}, y);
        }
      }
    }
  }
}

// Fetches the destination line and its mask, hands them to fill, commits.
template <class Fill>
bool writeLine(Resize& r, std::int64_t offset, Fill fill) {
  std::uint8_t* line = imgLineForWrite(r.context, r.to->dataView, offset);
  // The mask line is taken at the same offset as the data and is indexed by x, one byte per
  // element.
  const std::uint8_t* mask = line && r.to->maskView ? imgLineForRead(r.context, r.to->maskView, offset) : nullptr;
  if (!line || (r.to->maskView && !mask)) {
    r.result = Ipi003b(r.context);
    return false;
  }
  fill(line, mask, static_cast<int>((offset * r.to->dataView->elementBits) % 8));
  if (!imgCommitLine(r.context, r.to->dataView, offset)) {
    r.result = Ipi003b(r.context);
    return false;
  }
  return true;
}

// A source line through row accessor k.
bool readSource(Resize& r, int k, std::int64_t offset, const std::uint8_t** line) {
  *line = imgLineForRead(r.context, r.rows[k]->dataView, offset);
  // The error goes into r.result, so callers only need to return. A line belongs to its accessor,
  // so lines needed together must use different k.
  if (!*line) r.result = Ipi003b(r.context);
  return *line != nullptr;
}

// The source mask line at offset; null when the source has no active mask.
bool readSourceMask(Resize& r, std::int64_t offset, const std::uint8_t** mask) {
  *mask = nullptr;
  // Having no mask counts as success with a null mask, and callers test the pointer before they
  // index it.
  if (!r.rows[0]->maskView) return true;
  *mask = imgLineForRead(r.context, r.rows[0]->maskView, offset);
  if (!*mask) r.result = Ipi003b(r.context);
  return *mask != nullptr;
}

// The x range trimmed to the destination indexes whose source index lies
// inside the source (the mapping grows with x).
template <class SourceIndex>
void trim(std::int64_t* first, std::int64_t* last, std::int64_t S, SourceIndex index) {
  while (*first <= *last && index(*first) < 0) ++*first;
  while (*last >= *first && index(*last) > S - 1) --*last;
}

// ---- nearest neighbour -------------------------------------------------------------------

void runNearest(Resize& r) {
  Mapping& m = r.m;
  // At least 1, so that an empty destination does not ask for a block of zero bytes. The table is
  // indexed by the destination's own x, hence its size is the extent and not the region's width.
  const std::int64_t width = std::max<std::int64_t>(m.D[0], 1);
  auto* columns = static_cast<std::int32_t*>(imgAlloc(r.context, static_cast<std::size_t>(width) * 4));
  if (!columns) {
    r.result = Ipi003b(r.context);
    return;
  }
  for (std::int64_t x = m.first[0]; x <= m.last[0]; ++x) {
    // Clamped before narrowing so that a far position cannot wrap into the source: -1 still reads
    // as left of it, and INT32_MAX lies beyond any S - 1, as extents are 32-bit.
    columns[x] = static_cast<std::int32_t>(std::clamp<std::int64_t>(nearestOf(m, 0, x), -1, INT32_MAX));
  }
  std::int64_t first = m.first[0], last = m.last[0];
  // Trimming the ends is enough because the ratio is never negative. Afterwards each column from
  // first to last lies within 0 ... S - 1 and the inner loop needs no bounds test.
  trim(&first, &last, m.S[0], [&](std::int64_t x) { return columns[x]; });
  forEachLine(r, [&](const LinePlace& place, std::int64_t y) {
    const std::int64_t sy = nearestOf(m, 1, y);
    if (first > last || sy < 0 || sy > m.S[1] - 1) return;
    const std::int64_t from = lineOffset(m.S, sy, place.sourcePlane[0], place.sourcePlane[1], place.sourcePlane[2]);
    const std::uint8_t *source = nullptr, *sourceMask = nullptr;
    if (!readSource(r, 0, from, &source) || !readSourceMask(r, from, &sourceMask)) return;
    // The bit of the source line's element 0 within its first byte, to which the column is added.
    const std::int64_t sourceBit = (from * r.rows[0]->dataView->elementBits) % 8;
    writeLine(r, place.destination, [&](std::uint8_t* line, const std::uint8_t* mask, int bit) {
      for (std::int64_t x = first; x <= last; ++x) {
        const std::int32_t c = columns[x];
        // Source mask by source column, destination mask by destination column; a zero in either
        // leaves the destination element unchanged.
        if ((sourceMask && !sourceMask[c]) || (mask && !mask[x])) continue;
        if (r.boolean) {
          putBit(line, bit + x, bitAt(source, sourceBit + c));
        } else {
          line[x] = source[c];
        }
      }
    });
  });
  // Also reached after a failed line, since forEachLine merely ends early.
  imgFree(r.context, columns);
}

// ---- area average -------------------------------------------------------------------------

void runAreaAverage(Resize& r) {
  Mapping& m = r.m;
  const std::int64_t width = std::max<std::int64_t>(m.D[0], 1), height = std::max<std::int64_t>(m.D[1], 1);
  // Holds width + 1 and height + 1 edges plus width sums, 2 * width + height + 2 doubles of 8
  // bytes in all. Change the size together with the three pointers below.
  auto* block = static_cast<double*>(imgAlloc(r.context, static_cast<std::size_t>(2 * width + height + 2) * 8));
  if (!block) {
    r.result = Ipi003b(r.context);
    return;
  }
  double* edgeX = block;                      // D_x + 1 edges
  double* edgeY = block + width + 1;          // D_y + 1 edges
  double* sums = block + width + height + 2;  // D_x accumulators
  // Runs one past the last element, because element x covers the source from edgeX[x] to edgeX[x +
  // 1]. With ratio 2.5 and origins 0 the edges are 0, 2.5, 5, 7.5, 10.
  for (std::int64_t x = m.first[0]; x <= m.last[0] + 1; ++x) {
    edgeX[x] = static_cast<double>(m.sourceOrigin[0] + (x - m.destinationOrigin[0]) * m.ratio[0]);
  }
  for (std::int64_t y = m.first[1]; y <= m.last[1] + 1; ++y) {
    edgeY[y] = static_cast<double>(m.sourceOrigin[1] + (y - m.destinationOrigin[1]) * m.ratio[1]);
  }
  // The ranges trimmed on the edges of their first and last elements.
  std::int64_t first = m.first[0], last = m.last[0];
  while (first <= last && edgeX[first] < 0) ++first;
  while (last >= first && edgeX[last] > m.S[0] - 1) --last;
  while (m.first[1] <= m.last[1] && edgeY[m.first[1]] < 0) ++m.first[1];
  while (m.last[1] >= m.first[1] && edgeY[m.last[1]] > m.S[1] - 1) --m.last[1];
  // Source area under one destination element, by which the weighted sums are divided: ratios 2.5
  // and 2 give 5.
  const double area = static_cast<double>(m.ratio[1] * m.ratio[0]);
  // An element's far edge may equal the extent, so its index is one too large. Limiting it to the
  // last column or row keeps the read inside the data.
  const std::int64_t lastColumn = m.S[0] - 1, lastRow = m.S[1] - 1;
  forEachLine(r, [&](const LinePlace& place, std::int64_t y) {
    if (first > last) return;
    // The sums gather several source rows for one destination line, so they restart for each line.
    for (std::int64_t x = first; x <= last; ++x) sums[x] = 0;
    // Adds one source row to every column's sum, scaled by weight, the part of that row's height
    // the destination line covers. Only one row is needed at a time, so a single accessor is
    // enough.
    auto addRow = [&](std::int64_t row, double weight) {
      const std::int64_t from =
          lineOffset(m.S, std::min(row, lastRow), place.sourcePlane[0], place.sourcePlane[1], place.sourcePlane[2]);
      const std::uint8_t* R = nullptr;
      if (!readSource(r, 0, from, &R)) return false;
      for (std::int64_t x = first; x <= last; ++x) {
        const double a = edgeX[x], b = edgeX[x + 1];
        const std::int64_t j0 = static_cast<std::int64_t>(a), j1 = static_cast<std::int64_t>(b);
        auto at = [&](std::int64_t j) { return static_cast<double>(R[std::min(j, lastColumn)]); };
        // Both edges fall in one source element, as often when enlarging: its share is just the
        // distance between them.
        if (j0 == j1) {
          sums[x] += weight * at(j0) * (b - a);
        } else {
          // Partial first element, whole ones between, partial last. From 7.5 to 10 this takes 0.5
          // of element 7, all of 8 and 9, and 0 of index 10, which at() reads as the last column
          // when S = 10.
          double s = at(j0) * (j0 + 1 - a);
          for (std::int64_t j = j0 + 1; j < j1; ++j) s += at(j);
          s += at(j1) * (b - j1);
          sums[x] += weight * s;
        }
      }
      return true;
    };
    const double e0 = edgeY[y], e1 = edgeY[y + 1];
    const std::int64_t y0 = static_cast<std::int64_t>(e0), y1 = static_cast<std::int64_t>(e1);
    bool ok = true;
    // The same split vertically: edges 2.5 and 5 give row 2 the weight 0.5, rows 3 and 4 the
    // weight 1 and row 5 the weight 0.
    if (y0 == y1) {
      ok = addRow(y0, e1 - e0);
    } else {
      ok = addRow(y0, y0 + 1 - e0);
      for (std::int64_t row = y0 + 1; ok && row < y1; ++row) ok = addRow(row, 1);
      if (ok) ok = addRow(y1, e1 - y1);
    }
    // A failed read leaves the sums incomplete, so the destination line is not touched.
    if (!ok) return;
    // The mask is ignored because Ipi112 sends masked images to runNearest instead.
    writeLine(r, place.destination, [&](std::uint8_t* line, const std::uint8_t*, int) {
      for (std::int64_t x = first; x <= last; ++x) {
        const double q = sums[x] / area;
        // The mean is truncated, not rounded, and capped before the conversion to a byte.
        line[x] = q >= 256 ? 255 : static_cast<std::uint8_t>(imgTruncToInt64(q));
      }
    });
  });
  imgFree(r.context, block);
}

// ---- the weighted methods --------------------------------------------------------------------

struct Column {
  // i is the mapped position, left unclamped for trimming and for the source mask; taps are the
  // element indexes actually read, kept inside the source.
  std::int64_t i;
  std::int64_t taps[4];
  std::int32_t weights[4];
};

void runWeighted(Resize& r, double threshold, std::int32_t morphological) {
  Mapping& m = r.m;
  // Taps per axis, so n * n elements make one result. Rows 0 ... n - 1 must be open, which holds
  // because Ipi112 takes rowCount from the same function.
  const int n = tapsOf(r.method);
  const std::int64_t width = std::max<std::int64_t>(m.D[0], 1);
  auto* columns = static_cast<Column*>(imgAlloc(r.context, static_cast<std::size_t>(width) * sizeof(Column)));
  if (!columns) {
    r.result = Ipi003b(r.context);
    return;
  }
  for (std::int64_t x = m.first[0]; x <= m.last[0]; ++x) {
    double f = 0;
    positionOf(m, 0, x, &columns[x].i, &f);
    weightsOf(r.method, f, columns[x].weights);
    // The table is filled before the range is trimmed, so i may still lie outside the source here.
    // Only the copy for tapIndices is clamped; the stored i must stay as it is for trim to drop
    // the column.
    tapIndices(r.method, std::clamp<std::int64_t>(columns[x].i, 0, m.S[0] - 1), m.S[0], columns[x].taps);
  }
  std::int64_t first = m.first[0], last = m.last[0];
  trim(&first, &last, m.S[0], [&](std::int64_t x) { return columns[x].i; });
  // Weights are integers, so the threshold is compared as one too. It is used for boolean data
  // only.
  const auto T = static_cast<std::int64_t>(threshold);
  const bool onClear = morphological == kKeepThinGaps;
  forEachLine(r, [&](const LinePlace& place, std::int64_t y) {
    std::int64_t iy = 0;
    double fy = 0;
    positionOf(m, 1, y, &iy, &fy);
    // The position must lie inside the source in y as well; otherwise the destination line stays
    // as it was.
    if (first > last || iy < 0 || iy > m.S[1] - 1) return;
    std::int32_t wy[4];
    std::int64_t rows[4];
    weightsOf(r.method, fy, wy);
    tapIndices(r.method, iy, m.S[1], rows);
    const std::uint8_t* lines[4] = {};
    std::int64_t bits[4] = {};
    for (int k = 0; k < n; ++k) {
      const std::int64_t from =
          lineOffset(m.S, rows[k], place.sourcePlane[0], place.sourcePlane[1], place.sourcePlane[2]);
      // Tap row k goes through accessor k, since all n lines are read together below. This holds
      // at the edges too, where several taps name the same row.
      if (!readSource(r, k, from, &lines[k])) return;
      // Boolean lines need not start on a byte boundary, so each tap row has its own first bit.
      bits[k] = (from * r.rows[k]->dataView->elementBits) % 8;
    }
    // The source mask admits by the mapped position (i, iy).
    const std::uint8_t* sourceMask = nullptr;
    if (!readSourceMask(r, lineOffset(m.S, iy, place.sourcePlane[0], place.sourcePlane[1], place.sourcePlane[2]),
                        &sourceMask)) {
      return;
    }
    writeLine(r, place.destination, [&](std::uint8_t* line, const std::uint8_t* mask, int bit) {
      for (std::int64_t x = first; x <= last; ++x) {
        const Column& c = columns[x];
        if ((sourceMask && !sourceMask[c.i]) || (mask && !mask[x])) continue;
        if (!r.boolean) {
          // Half of 65536, so that the shift by 16 rounds to nearest. Bilinear at f = 0.5 on both
          // axes weighs each tap 16384: taps 10, 20, 30, 41 average 25.25 and give 25.
          std::int64_t sum = 32768;
          for (int k = 0; k < n; ++k) {
            std::int64_t row = 0;
            for (int j = 0; j < n; ++j) row += static_cast<std::int64_t>(c.weights[j]) * lines[k][c.taps[j]];
            sum += row * wy[k];
          }
          // The negative cubic weights can carry the sum below 0 or above 255 next to sharp edges,
          // hence the clamp.
          line[x] = imgClampByte(sum >> 16);
          continue;
        }
        // The weight of the set taps (or, keeping thin gaps, of the clear ones) against T.
        std::int64_t weight = 0;
        // The comparison with onClear picks the taps to count: the set ones normally, the clear
        // ones when onClear is true.
        for (int j = 0; j < n; ++j) {
          for (int k = 0; k < n; ++k) {
            if (bitAt(lines[k], bits[k] + c.taps[j]) != onClear)
              weight += static_cast<std::int64_t>(c.weights[j]) * wy[k];
          }
        }
        // A weight equal to T sets the element in both modes. With T = 32768 and the taps half set
        // and half clear by weight, either test gives a set bit; only a clear weight above T
        // clears it.
        putBit(line, bit + x, onClear ? !(weight > T) : weight >= T);
      }
    });
  });
  imgFree(r.context, columns);
}

// Reads a region tuple (five entries) into values; a null tuple leaves them.
int readTuple(ImgContext context, ImgObject tuple, std::int64_t* values) {
  if (!tuple) return 0;
  // Read into locals first, so that values is unchanged when the call fails.
  std::int32_t v[5] = {};
  if (const int result = Ipi000q(context, tuple, &v[0], &v[1], &v[2], &v[3], &v[4])) return result;
  for (int k = 0; k < 5; ++k) values[k] = v[k];
  return 0;
}

int readRegion(ImgContext context, ImgObject object, ImgObject origin, ImgObject size, std::int64_t* origins,
               std::int64_t* sizes, std::int64_t* extents) {
  // Zeros are the defaults for absent tuples: origin 0, and size 0, which is replaced by the full
  // extent below.
  for (int k = 0; k < 5; ++k) origins[k] = sizes[k] = 0;
  if (const int result = readTuple(context, origin, origins)) return result;
  if (const int result = readTuple(context, size, sizes)) return result;
  // Must come before the extents are read from the object.
  if (!imgCheckObject(context, object)) return Ipi003b(context);
  for (int k = 0; k < 5; ++k) {
    extents[k] = static_cast<std::int32_t>(Ipi005a(context, object, kExtentNames[k]));
    // Applies per axis, so a tuple may give 0 for the axes it does not restrict. Negative sizes
    // pass through and are refused in Ipi112.
    if (sizes[k] == 0) sizes[k] = extents[k];
  }
  return 0;
}

}  // namespace

ZUN_EXPORT int Ipi112(ImgContext context, ImgObject source, ImgObject destination, ImgObject sourceOrigin,
                      ImgObject sourceSize, ImgObject destinationOrigin, ImgObject destinationSize) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  Resize r;
  r.context = context;
  Mapping& m = r.m;
  if (const int result = readRegion(context, source, sourceOrigin, sourceSize, m.sourceOrigin, m.sourceSize, m.S)) {
    return result;
  }
  if (const int result = readRegion(context, destination, destinationOrigin, destinationSize, m.destinationOrigin,
                                    m.destinationSize, m.D)) {
    return result;
  }
  for (int k = 0; k < 5; ++k) {
    // Refused before any ratio is formed, because trimming relies on a source index that does not
    // fall as x grows.
    if (m.sourceSize[k] < 0 || m.destinationSize[k] < 0) {  // no reversed regions
      imgReportError(context, IPI_OUT_OF_RANGE);
      return IPI_OUT_OF_RANGE;
    }
    // A destination size is still 0 here only if the extent is 0 too; the ratio is then 0 instead
    // of a division by zero.
    m.ratio[k] = m.destinationSize[k] ? static_cast<long double>(m.sourceSize[k]) / m.destinationSize[k] : 0;
  }
  r.method = Ipi007a(context, "interpolation");
  if (r.method != kNearest && r.method != kBilinear && r.method != kBSpline && r.method != kCubic &&
      r.method != kAreaAverage) {
    imgReportError(context, IPI_NON_PERMISSIBLE_OPTION);
    return IPI_NON_PERMISSIBLE_OPTION;
  }
  const bool weighted = r.method == kBilinear || r.method == kBSpline || r.method == kCubic;
  // Set before openResize, which opens exactly this many source accessors.
  r.rowCount = weighted ? tapsOf(r.method) : 1;
  if (openResize(r, source, destination)) {
    // The area sums take no account of masks, so an area average with a mask on either side is
    // done as nearest neighbour.
    if (r.method == kNearest || (r.method == kAreaAverage && (r.rows[0]->maskView || r.to->maskView))) {
      runNearest(r);
    } else if (r.method == kAreaAverage) {
      runAreaAverage(r);
    } else {
      std::int32_t morphological = 0;
      const ImgAttr read{"morphologicalOperation", reinterpret_cast<std::intptr_t>(&morphological)};
      r.result = Ipi007(context, &read, 1);
      if (r.result == 0) {
        // Only the x and y ratios count, as these are the axes that the weighted methods
        // interpolate.
        const double threshold =
            imgBilevelThreshold(r.method, morphological, Ipi007a(context, "thresholdRamp"), m.ratio[0], m.ratio[1]);
        runWeighted(r, threshold, morphological);
      }
    }
  }
  // Needed after a failed openResize as well, which leaves what it opened in r.
  closeResize(r);
  return r.result;
}

ZUN_EXPORT int Ipi109(ImgContext context, ImgObject source, ImgObject destination, ImgObject sourceOrigin,
                      ImgObject sourceSize) {
  // The null tuples stand for the whole destination: readRegion gives them origin 0 and full size.
  return Ipi112(context, source, destination, sourceOrigin, sourceSize, nullptr, nullptr);
}

ZUN_EXPORT int Ipi110(ImgContext context, ImgObject source, ImgObject destination) {
  // Maps the whole source onto the whole destination, with each axis scaled by its own ratio.
  return Ipi112(context, source, destination, nullptr, nullptr, nullptr, nullptr);
}
