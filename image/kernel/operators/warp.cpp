// Ipi115, the polynomial warp: each destination element takes the source
// element at the position (X, Y) that two polynomials of up to 16 terms in
// the destination's column x and line y give, nearest (191) or bilinear
// (192) by the context's "interpolation". Ipi111 rotates by any angle about
// a point through the affine warp. The x and y axes are not intersected:
// every destination element is computed. Boolean elements are taken most
// significant bit first whatever the objects' "bitOrder".
#include <algorithm>
#include <cmath>

#include "operators/frame.h"

namespace {

// The two values of the context's "interpolation" that Ipi115 accepts; it refuses others before
// anything is opened.
enum Sampling : std::int32_t { kNearest = 191, kBilinear = 192 };

const ImgAttr kRequests[] = {{"matchPointState", 1}, {"roiState", 1}};

// The number of terms evaluated: the highest nonzero coefficient decides.
int termsOf(const double* A, const double* B) {
  // Zero stands for no nonzero coefficient beyond k = 2, the affine case; the first three are not
  // examined because they are evaluated in every class.
  int highest = 0;
  for (int k = 3; k < 16; ++k) {
    // A not-a-number coefficient compares unequal to zero and so counts as present. A nonzero A[4]
    // alone gives 6 terms, and a nonzero B[6] raises both polynomials to 10.
    if (A[k] != 0.0 || B[k] != 0.0) highest = k;
  }
  // 3, 6 and 10 terms are the complete polynomials of degree 1, 2 and 3; the 16-term class adds
  // the remaining products of powers up to x cubed and y cubed.
  if (highest == 0) return 3;
  if (highest <= 5) return 6;
  if (highest <= 9) return 10;
  return 16;
}

// The parts of a polynomial that hold x alone (k = 1, 3, 6), y alone
// (k = 0, 2, 5, 9) and both, as far as the order class reaches.
template <int Terms>
inline double pureX(const double* c, double x) {
  // Has no constant term: c[0] belongs to pureY, so the sum of the three parts counts it once.
  double v = c[1] * x;
  if (Terms >= 6) v += c[3] * (x * x);
  if (Terms >= 10) v += c[6] * (x * x * x);
  return v;
}

template <int Terms>
inline double pureY(const double* c, double y) {
  // Evaluated once per destination line, while pureX is evaluated once per column and mixed once
  // per element.
  double v = c[0] + c[2] * y;
  if (Terms >= 6) v += c[5] * (y * y);
  if (Terms >= 10) v += c[9] * (y * y * y);
  return v;
}

template <int Terms>
inline double mixed(const double* c, double x, double y) {
  // The affine class has no mixed terms, so its positions cost only additions per element.
  if (Terms < 6) return 0;
  double v = c[4] * (x * y);
  if (Terms >= 10) {
    v += c[7] * (x * x * y);
    v += c[8] * (x * y * y);
  }
  // Mind the order of the last terms: 13 is x squared times y cubed and 14 is x cubed times y
  // squared. Regrouping the products or sums can change the last bit of a position, and with it
  // the element that truncation selects.
  if (Terms >= 16) {
    v += c[10] * (x * x * x * y);
    v += c[11] * (x * x * y * y);
    v += c[12] * (x * y * y * y);
    v += c[13] * (x * x * y * y * y);
    v += c[14] * (x * x * x * y * y);
    v += c[15] * (x * x * x * y * y * y);
  }
  return v;
}

// State of one call. A and B stay the caller's and must each hold 16 values, since termsOf reads
// up to index 15. The other pointers start null so that warp can release them after a partial
// set-up.
struct Warp {
  ImgContext context = nullptr;
  const double* A = nullptr;
  const double* B = nullptr;
  ImgAccessor* from = nullptr;
  ImgAccessor* to = nullptr;
  ImgStorage* fromMaskPlane = nullptr;                     // the source mask, a plane at a time
  double* columns = nullptr;                               // pure-x terms of A, then of B, per destination column
  std::int64_t start[5] = {}, end[5] = {}, shift[5] = {};  // z, t, b (indices 2 to 4)
  int result = 0;
};

std::int64_t lineOffset(const ImgAccessor* a, std::int64_t y, std::int64_t z, std::int64_t t, std::int64_t b) {
  return static_cast<std::int64_t>(a->xDimension) *
         (y + a->yDimension * (z + static_cast<std::int64_t>(a->zDimension) * (t + a->tDimension * b)));
}

// Bit 0 is the top bit of a byte: p = 10 tests 0x20 in byte 1.
inline bool bitAt(const std::uint8_t* data, std::int64_t p) { return (data[p >> 3] & (0x80 >> (p & 7))) != 0; }

// Rewrites the whole byte but changes one bit, so skipped elements beside it keep their values.
inline void putBit(std::uint8_t* data, std::int64_t p, bool on) {
  const auto mask = static_cast<std::uint8_t>(0x80 >> (p & 7));
  data[p >> 3] = on ? static_cast<std::uint8_t>(data[p >> 3] | mask) : static_cast<std::uint8_t>(data[p >> 3] & ~mask);
}

// One source plane as the samplers read it.
struct Plane {
  // Points at the byte that holds the plane's first element. The memory comes from imgLineForRead
  // and is not released here.
  const std::uint8_t* data;
  std::int64_t bit;  // boolean: the bit of element 0
  std::int64_t W, H;
  template <bool Boolean>
  int at(std::int64_t i, std::int64_t j) const {
    // Lines are packed without padding, so a boolean plane is one run of bits: with W = 10 and bit
    // = 0, element (3, 1) is bit 13. Neither branch checks i and j; callers keep them inside the
    // plane.
    if (Boolean) return bitAt(data, bit + j * W + i) ? 1 : 0;
    return data[j * W + i];
  }
};

// Bilinear sampling at (X, Y) with i, j inside the plane; weights in 1/256.
template <bool Boolean>
int bilinear(const Plane& p, double X, double Y, std::int64_t i, std::int64_t j) {
  // Positions between -1 and 0 were truncated to index 0; a fraction of 0 makes them take the edge
  // element instead of extrapolating.
  const double fx = X > 0 ? X - i : 0, fy = Y > 0 ? Y - j : 0;
  // X = 2.25 gives weights 192 and 64. Each weight is truncated separately, so a pair can add up
  // to 255: a fraction of 0.1 gives 230 and 25.
  const auto wx0 = static_cast<std::int32_t>((1 - fx) * 256), wx1 = static_cast<std::int32_t>(fx * 256);
  const auto wy0 = static_cast<std::int32_t>((1 - fy) * 256), wy1 = static_cast<std::int32_t>(fy * 256);
  // In the last column or line the neighbour is the element itself, so nothing past the plane is
  // read.
  const std::int64_t i1 = i == p.W - 1 ? i : i + 1, j1 = j == p.H - 1 ? j : j + 1;
  const int s00 = p.at<Boolean>(i, j), s10 = p.at<Boolean>(i1, j);
  const int s01 = p.at<Boolean>(i, j1), s11 = p.at<Boolean>(i1, j1);
  // The weights carry 16 fractional bits, and 32768 rounds to nearest. For 10 and 21 with fx 0.5
  // and fy 0 the sum is 1015808, and adding 32768 gives exactly 16. The largest sum, 255 * 65536,
  // fits in an int.
  if (!Boolean) return ((s11 * wx1 + s01 * wx0) * wy1 + (s10 * wx1 + s00 * wx0) * wy0 + 32768) >> 16;
  // The weights of the set neighbours against half of the whole.
  const std::int32_t weight = s00 * wx0 * wy0 + s01 * wx0 * wy1 + s10 * wx1 * wy0 + s11 * wx1 * wy1;
  // A tie sets the bit: one set neighbour of two at fx 0.5 and fy 0 weighs 128 * 256 = 32768.
  return weight > 32767 ? 1 : 0;
}

template <int Terms, bool Bilinear, bool Boolean>
bool warpPlane(Warp& w, std::int64_t z, std::int64_t t, std::int64_t b) {
  const std::int64_t fromOffset = lineOffset(w.from, 0, z - w.shift[2], t - w.shift[3], b - w.shift[4]);
  const std::uint8_t* data = imgLineForRead(w.context, w.from->dataView, fromOffset);
  const std::uint8_t* fromMask = nullptr;
  // The mask is fetched only after the pixels arrived, at the same plane offset, so j * W + i
  // addresses both.
  if (!data || (w.fromMaskPlane && !(fromMask = imgLineForRead(w.context, w.fromMaskPlane, fromOffset)))) {
    w.result = Ipi003b(w.context);
    return false;
  }
  const Plane plane{data, Boolean ? fromOffset % 8 : 0, w.from->xDimension, w.from->yDimension};
  const std::int64_t X0 = w.to->xDimension;
  const double* columnsA = w.columns;
  const double* columnsB = w.columns + X0;
  for (std::int64_t y = 0; y < w.to->yDimension; ++y) {
    const std::int64_t toOffset = lineOffset(w.to, y, z, t, b);
    std::uint8_t* line = imgLineForWrite(w.context, w.to->dataView, toOffset);
    const std::uint8_t* toMask = nullptr;
    if (!line || (w.to->maskView && !(toMask = imgLineForRead(w.context, w.to->maskView, toOffset)))) {
      w.result = Ipi003b(w.context);
      return false;
    }
    const int toBit = Boolean ? static_cast<int>(toOffset % 8) : 0;
    const double yy = static_cast<double>(y);
    // The y-only part, including the constant, is fixed for the line; adding the column table and
    // the mixed terms completes the position.
    const double rowA = pureY<Terms>(w.A, yy), rowB = pureY<Terms>(w.B, yy);
    for (std::int64_t x = 0; x < X0; ++x) {
      const double xx = static_cast<double>(x);
      const double X = columnsA[x] + rowA + mixed<Terms>(w.A, xx, yy);
      const double Y = columnsB[x] + rowB + mixed<Terms>(w.B, xx, yy);
      // Tested in floating point, so that far-off positions are never converted.
      if (!(X > -1 && X < plane.W && Y > -1 && Y < plane.H)) continue;
      // The cast truncates toward zero, so -0.5 becomes 0; that is why positions down to, but not
      // including, -1 are accepted. Not-a-number positions fail the comparisons above and leave
      // the element unchanged.
      const auto i = static_cast<std::int64_t>(X), j = static_cast<std::int64_t>(Y);
      // The source mask is tested at the truncated position only, for both samplings; the further
      // neighbours of a bilinear sample do not take part in the decision.
      if ((fromMask && !fromMask[j * plane.W + i]) || (toMask && !toMask[x])) continue;
      const int value = Bilinear ? bilinear<Boolean>(plane, X, Y, i, j) : plane.at<Boolean>(i, j);
      if (Boolean) {
        putBit(line, toBit + x, value != 0);
      } else {
        line[x] = static_cast<std::uint8_t>(value);
      }
    }
    // Lines are committed even when no element of them found a source; such a line goes back with
    // the values it was fetched with.
    if (!imgCommitLine(w.context, w.to->dataView, toOffset)) {
      w.result = Ipi003b(w.context);
      return false;
    }
  }
  return true;
}

// Fills the column table before the first plane, with the same Terms that warpPlane uses; a
// different value would lose or double terms. The table depends on x alone and serves all planes.
template <int Terms, bool Bilinear, bool Boolean>
void warpPlanes(Warp& w) {
  const std::int64_t X0 = w.to->xDimension;
  for (std::int64_t x = 0; x < X0; ++x) {
    w.columns[x] = pureX<Terms>(w.A, static_cast<double>(x));
    w.columns[X0 + x] = pureX<Terms>(w.B, static_cast<double>(x));
  }
  for (std::int64_t b = w.start[4]; b <= w.end[4]; ++b) {
    for (std::int64_t t = w.start[3]; t <= w.end[3]; ++t) {
      for (std::int64_t z = w.start[2]; z <= w.end[2]; ++z) {
        if (!warpPlane<Terms, Bilinear, Boolean>(w, z, t, b)) return;
      }
    }
  }
}

// One worker per order class and sampling.
template <bool Bilinear, bool Boolean>
void runClass(Warp& w, int terms) {
  // Turns the run-time class into a template argument, so that the tests on Terms inside the
  // element loop are constants.
  switch (terms) {
    case 3:
      warpPlanes<3, Bilinear, Boolean>(w);
      break;
    case 6:
      warpPlanes<6, Bilinear, Boolean>(w);
      break;
    case 10:
      warpPlanes<10, Bilinear, Boolean>(w);
      break;
    default:
      warpPlanes<16, Bilinear, Boolean>(w);
      break;
  }
}

// Leaves anything already opened in w when it returns false; warp does the closing. The column
// table comes last because its size needs the destination accessor.
bool open(Warp& w, ImgObject source, ImgObject destination) {
  const ImgObjectRecord* record = imgCheckObject(w.context, source);
  if (!record) return false;
  const std::int32_t lines = record->attributes.yDimension;
  const std::int32_t window = lines < 1 ? 1 : -lines;  // the whole plane in one read
  w.from = imgOpenAccessor(w.context, source, "r", window, kRequests, 2);
  if (!w.from) return false;
  w.to = imgOpenAccessor(w.context, destination, "w", 1, kRequests, 2);
  if (!w.to) return false;
  // The samplers may reach any line of the plane, so the mask is opened again with the plane
  // window the pixels use.
  if (w.from->maskView) {
    w.fromMaskPlane = imgOpenStorage(w.context, w.from->maskObject, "r", window);
    if (!w.fromMaskPlane) return false;
  }
  const std::int32_t fromExtent[5] = {0, 0, w.from->zDimension, w.from->tDimension, w.from->bDimension};
  const std::int32_t toExtent[5] = {0, 0, w.to->zDimension, w.to->tDimension, w.to->bDimension};
  const std::int32_t fromPoint[5] = {0, 0, w.from->zMatchPoint, w.from->tMatchPoint, w.from->bMatchPoint};
  const std::int32_t toPoint[5] = {0, 0, w.to->zMatchPoint, w.to->tMatchPoint, w.to->bMatchPoint};
  for (int axis = 2; axis < 5; ++axis) {
    const std::int64_t d = static_cast<std::int64_t>(toPoint[axis]) - fromPoint[axis];
    w.shift[axis] = d;
    // Destination plane z reads source plane z - d. With d = -1, 4 source and 4 destination
    // planes, the range is 0 to 2 and the source planes are 1 to 3.
    w.start[axis] = std::max<std::int64_t>(0, d);
    w.end[axis] = std::min<std::int64_t>(toExtent[axis] - 1, fromExtent[axis] - 1 + d);
  }
  w.columns = static_cast<double*>(
      imgAlloc(w.context, sizeof(double) * 2 * std::max<std::size_t>(1, static_cast<std::size_t>(w.to->xDimension))));
  return w.columns != nullptr;
}

int warp(ImgContext context, ImgObject source, ImgObject destination, const double* A, const double* B, bool bilinear) {
  Warp w;
  w.context = context;
  w.A = A;
  w.B = B;
  if (!open(w, source, destination)) {
    w.result = Ipi003b(context);
  } else {
    const ImgDataType from = w.from->dataType, to = w.to->dataType;
    // One class serves both polynomials, chosen before the loops.
    const int terms = termsOf(A, B);
    if (from == IPI_BOOLEAN && to == IPI_BOOLEAN) {
      bilinear ? runClass<true, true>(w, terms) : runClass<false, true>(w, terms);
    } else if (from == IPI_NONNEGATIVE && to == IPI_NONNEGATIVE) {
      bilinear ? runClass<true, false>(w, terms) : runClass<false, false>(w, terms);
    } else {
      imgReportError(context, IPI_MISMATCH_DATA_TYPE);
      w.result = IPI_MISMATCH_DATA_TYPE;
    }
  }
  // Runs after success and failure alike, and closes the mask plane before the accessor that
  // supplied its maskObject.
  imgFree(context, w.columns);
  imgCloseStorage(context, w.fromMaskPlane);
  imgCloseAccessor(context, w.from);
  imgCloseAccessor(context, w.to);
  return w.result;
}

}  // namespace

ZUN_EXPORT int Ipi115(ImgContext context, ImgObject source, ImgObject destination, const double* A, const double* B) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  const std::int32_t sampling = Ipi007a(context, "interpolation");
  // Null coefficient arrays are refused here because termsOf reads them without a test. The
  // refusal is recorded in the context as well as returned.
  if ((sampling != kNearest && sampling != kBilinear) || !A || !B) {
    imgReportError(context, IPI_NON_PERMISSIBLE_OPTION);
    return IPI_NON_PERMISSIBLE_OPTION;
  }
  return warp(context, source, destination, A, B, sampling == kBilinear);
}

// Builds the affine map from destination back to source, X = cx + c(x - cx) - s(y - cy) and Y = cy
// + s(x - cx) + c(y - cy), so the centre maps to itself. For centre (3, 2) and a quarter turn this
// is X = 5 - y and Y = x - 1: the element at (4, 2) appears at (3, 1).
ZUN_EXPORT int Ipi111(ImgContext context, ImgObject source, ImgObject destination, std::int32_t cx, std::int32_t cy,
                      double angle) {
  double A[16] = {}, B[16] = {};
  const double c = std::cos(angle), s = std::sin(angle);
  A[0] = cx - cx * c + cy * s;
  A[1] = c;
  A[2] = -s;
  B[0] = cy - cx * s - cy * c;
  B[1] = s;
  B[2] = c;
  // Sampling mode, context check and error reporting are those of Ipi115. Coefficients from index
  // 3 on stay zero, so the 3-term class runs.
  return Ipi115(context, source, destination, A, B);
}
