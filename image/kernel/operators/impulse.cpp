// Ipi561 ... Ipi568 fill an existing array (as a rule an
// "ImpulseResponseArray") with the impulse response of a spatial filter:
// difference masks, derivatives of a Gaussian, a difference of Gaussians, a
// uniform disc, a Gaussian, a Laplacian of Gaussian, pyramid masks and a
// sinc. One pattern over x and y is written into every plane; integer arrays
// carry their divisor in "scaleFactor", real arrays are normalised or left
// as computed. Offsets are taken from the centre cx = (X - 1) / 2,
// cy = (Y - 1) / 2: dx = x - cx, dy = cy - y (dy grows upward).
#include <algorithm>
#include <cmath>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

// pi and 2 pi as the filters have always used them, a little below the
// exact values.
constexpr double kPi = 3.1415926535897922;
constexpr double kTwoPi = 6.2831853071795845;

enum Direction : std::int32_t { kAcross = 101, kDown = 218, kNoDirection = 178 };

int refuse(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}

// A width or band limit the formulas can divide by.
bool usable(double width) { return width > 0; }  // false for not-a-number too

struct Plane {
  std::int64_t X, Y, planes, cx, cy;
  std::int64_t elements() const { return X * Y; }
};

Plane planeOf(const ImgAccessor* a) {
  return {a->xDimension, a->yDimension, static_cast<std::int64_t>(a->zDimension) * a->tDimension * a->bDimension,
          (a->xDimension - 1) / 2, (a->yDimension - 1) / 2};
}

// The pattern of one plane as the single-precision values f(dx, dy), in a
// work-space block (null when memory is short, -1 recorded).
template <class F>
float* computePlane(ImgContext context, const Plane& p, F f) {
  auto* values = static_cast<float*>(
      imgAlloc(context, static_cast<std::size_t>(std::max<std::int64_t>(p.elements(), 1)) * sizeof(float)));
  if (!values) return nullptr;
  for (std::int64_t y = 0; y < p.Y; ++y) {
    const double dy = static_cast<double>(p.cy - y);
    for (std::int64_t x = 0; x < p.X; ++x)
      values[y * p.X + x] = static_cast<float>(f(static_cast<double>(x - p.cx), dy));
  }
  return values;
}

// The sum over the whole object (every plane holds the pattern) of the
// values, or of their magnitudes.
double sumOver(const Plane& p, const float* values, bool magnitudes) {
  double plane = 0;
  for (std::int64_t i = 0; i < p.elements(); ++i) plane += magnitudes ? std::fabs(values[i]) : values[i];
  double total = 0;
  for (std::int64_t k = 0; k < p.planes; ++k) total += plane;
  return total;
}

// Writes element(i) (i the index within the plane) into every line of every
// plane of the object.
template <class Element>
int writePlanes(ImgContext context, ImgAccessor* a, const Plane& p, Element element) {
  std::int64_t offset = 0;
  for (std::int64_t k = 0; k < p.planes; ++k) {
    for (std::int64_t y = 0; y < p.Y; ++y, offset += p.X) {
      std::uint8_t* line = imgLineForWrite(context, a->dataView, offset);
      if (!line) return Ipi003b(context);
      for (std::int64_t x = 0; x < p.X; ++x) element(line, x, y * p.X + x);
      if (!imgCommitLine(context, a->dataView, offset)) return Ipi003b(context);
    }
  }
  return 0;
}

// Real values divided by divisor (left as they are when it is 0: a pattern
// of zeros), stored in single precision.
int writeReals(ImgContext context, ImgAccessor* a, const Plane& p, const float* values, double divisor) {
  return writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
    imgStore<float>(line, x, divisor != 0 ? static_cast<float>(values[i] / divisor) : values[i]);
  });
}

inline std::int16_t toShort(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// Opens the object's writing accessor, runs body(accessor, plane) and
// closes it.
template <class Body>
int withArray(ImgContext context, ImgObject object, Body body) {
  ImgAccessor* a = imgOpenAccessor(context, object, "w", 1, nullptr, 0);
  if (!a) return Ipi003b(context);
  const int result = body(a, planeOf(a));
  imgCloseAccessor(context, a);
  return result;
}

int setScale(ImgContext context, ImgObject object, std::int64_t scale) {
  return Ipi006a(context, object, "scaleFactor", static_cast<std::int32_t>(scale));
}

// A real pattern written to a real array, divided by divide(values) (0: as
// computed).
template <class F, class Divisor>
int realPattern(ImgContext context, ImgAccessor* a, const Plane& p, F f, Divisor divisor) {
  float* values = computePlane(context, p, f);
  if (!values) return Ipi003b(context);
  const int result = writeReals(context, a, p, values, divisor(values));
  imgFree(context, values);
  return result;
}

// The 16-bit forms of Ipi562 and Ipi565: the real pattern computed into a
// temporary real child of the object, then converted element by element;
// "scaleFactor" is the sum the conversion gives. The child is deleted on
// every path.
template <class RealFill, class Convert>
int throughRealChild(ImgContext context, ImgObject object, RealFill fill, Convert convert, bool halfOfMagnitudes) {
  // Of the object's own class, so that it holds as many elements (every
  // plane), in library memory of its own whatever the object's repository.
  const ImgAttr pairs[] = {{"dataType", IPI_REAL}, {"repository", IPI_LIBRARY_MEMORY}};
  const ImgClass objectClass = Ipi097(context, object);
  ImgObject child = objectClass ? Ipi000(context, nullptr, objectClass, object, pairs, 2) : nullptr;
  if (!child) return Ipi003b(context);
  int result = fill(child);
  std::int64_t sum = 0;
  if (result == 0) {
    ImgAccessor* from = imgOpenAccessor(context, child, "r", 1, nullptr, 0);
    ImgAccessor* to = from ? imgOpenAccessor(context, object, "w", 1, nullptr, 0) : nullptr;
    if (!to) {
      result = Ipi003b(context);
    } else {
      const Plane p = planeOf(to);
      std::int64_t offset = 0;
      for (std::int64_t line = 0; line < p.planes * p.Y && result == 0; ++line, offset += p.X) {
        const std::uint8_t* reals = imgLineForRead(context, from->dataView, offset);
        std::uint8_t* shorts = reals ? imgLineForWrite(context, to->dataView, offset) : nullptr;
        if (!shorts) {
          result = Ipi003b(context);
          break;
        }
        for (std::int64_t x = 0; x < p.X; ++x) {
          const std::int16_t v = toShort(convert(imgLoad<float>(reals, x)));
          imgStore<std::int16_t>(shorts, x, v);
          sum += halfOfMagnitudes ? std::abs(v) : v;
        }
        if (!imgCommitLine(context, to->dataView, offset)) result = Ipi003b(context);
      }
    }
    imgCloseAccessor(context, from);
    imgCloseAccessor(context, to);
  }
  if (result == 0) result = setScale(context, object, halfOfMagnitudes ? sum / 2 : sum);
  Ipi002(context, child);
  return result;
}

// The 16-bit or real type of a two-step filter, read first; 0 when it
// cannot be read (its error in *result).
ImgDataType typeOf(ImgContext context, ImgObject object, int* result) {
  std::intptr_t type = 0;
  const ImgAttr pair{"dataType", reinterpret_cast<std::intptr_t>(&type)};
  *result = Ipi005(context, object, &pair, 1);
  return *result == 0 ? static_cast<ImgDataType>(type) : 0;
}

// ---- the patterns ------------------------------------------------------------------

// exp(-0.5 ((dx / sx)^2 + (dy / sy)^2)) as the product of its factors along
// x and y, each taken once per column and once per line (X + Y
// exponentials in place of X Y), in a work-space block.
class GaussianFactors {
 public:
  GaussianFactors(ImgContext context, const Plane& p, double sx, double sy) : context_(context), p_(p) {
    columns_ = static_cast<double*>(imgAlloc(context, static_cast<std::size_t>(p.X + p.Y + 1) * sizeof(double)));
    if (!columns_) return;
    lines_ = columns_ + p.X;
    for (std::int64_t x = 0; x < p.X; ++x) {
      const double u = static_cast<double>(x - p.cx) / sx;
      columns_[x] = std::exp(-0.5 * u * u);
    }
    for (std::int64_t y = 0; y < p.Y; ++y) {
      const double v = static_cast<double>(p.cy - y) / sy;
      lines_[y] = std::exp(-0.5 * v * v);
    }
  }
  ~GaussianFactors() { imgFree(context_, columns_); }
  GaussianFactors(const GaussianFactors&) = delete;
  GaussianFactors& operator=(const GaussianFactors&) = delete;
  bool ready() const { return columns_ != nullptr; }
  double at(double dx, double dy) const {
    return columns_[static_cast<std::int64_t>(dx) + p_.cx] * lines_[p_.cy - static_cast<std::int64_t>(dy)];
  }

 private:
  ImgContext context_;
  Plane p_;
  double* columns_ = nullptr;
  double* lines_ = nullptr;
};

double gaussianDerivative(const GaussianFactors& g, std::int32_t direction, double sx, double sy, double dx,
                          double dy) {
  if (direction == kAcross) return g.at(dx, dy) * -dx / (sx * sx * sx * sy * kTwoPi);
  return g.at(dx, dy) * -dy / (sx * sy * sy * sy * kTwoPi);
}

double gaussian(const GaussianFactors& g, double sx, double sy, double dx, double dy) {
  return g.at(dx, dy) / (kTwoPi * sx * sy);
}

double sinc(double u) { return u == 0 ? 1.0 : std::sin(u) / u; }

// The pyramid value and its sign by direction, at (x, y).
std::int64_t pyramid(std::int32_t code, const Plane& p, std::int64_t x, std::int64_t y) {
  const std::int64_t P = std::min({x + 1, p.X - x, y + 1, p.Y - y});
  if (code == kAcross) return x < p.cx ? P : x == p.cx ? 0 : -P;
  if (code == kDown) return y < p.cy ? -P : y == p.cy ? 0 : P;
  return P;
}

}  // namespace

ZUN_EXPORT int Ipi561(ImgContext context, ImgObject object, std::int32_t direction) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (direction != kAcross && direction != kDown) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  return withArray(context, object, [&](ImgAccessor* a, const Plane& p) {
    if (a->dataType != IPI_SIGNED && a->dataType != IPI_REAL) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    const std::int64_t divisor = direction == kAcross ? p.Y * (p.X - 1) : p.X * (p.Y - 1);
    // +m, 0, -m by the position along the direction (the top half negative downward).
    auto sign = [&](std::int64_t x, std::int64_t y) {
      if (direction == kAcross) return x <= (p.X - 3) / 2 ? 1 : x == (p.X - 1) / 2 ? 0 : -1;
      return y <= (p.Y - 3) / 2 ? -1 : y == (p.Y - 1) / 2 ? 0 : 1;
    };
    if (a->dataType == IPI_SIGNED) {
      if (const int result = setScale(context, object, divisor)) return result;
      return writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
        imgStore<std::int16_t>(line, x, static_cast<std::int16_t>(2 * sign(x, i / p.X)));
      });
    }
    const double m = 2.0 / static_cast<double>(divisor);  // infinite for an extent of 1, whose elements are all 0
    return writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
      const int s = sign(x, i / p.X);
      imgStore<float>(line, x, s == 0 ? 0.0f : static_cast<float>(m * s));
    });
  });
}

ZUN_EXPORT int Ipi562(ImgContext context, ImgObject object, std::int32_t direction, double sx, double sy) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (direction != kAcross && direction != kDown) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  if (!usable(sx) || !usable(sy)) return refuse(context, IPI_OUT_OF_RANGE);
  int result = 0;
  const ImgDataType type = typeOf(context, object, &result);
  if (result != 0) return result;
  // The lobes normalised to +1 and -1: every element divided by half the
  // sum of the magnitudes.
  auto fill = [&](ImgObject array) {
    return withArray(context, array, [&](ImgAccessor* a, const Plane& p) {
      const GaussianFactors g(context, p, sx, sy);
      if (!g.ready()) return Ipi003b(context);
      return realPattern(
          context, a, p, [&](double dx, double dy) { return gaussianDerivative(g, direction, sx, sy, dx, dy); },
          [&](const float* values) { return sumOver(p, values, true) / 2; });
    });
  };
  if (type == IPI_REAL) return fill(object);
  if (type != IPI_SIGNED) return refuse(context, IPI_MISMATCH_DATA_TYPE);
  return throughRealChild(
      context, object, fill, [](float v) { return imgRoundHalfAway(static_cast<double>(v) * 256); }, true);
}

ZUN_EXPORT int Ipi563(ImgContext context, ImgObject object, double x1, double y1, double x2, double y2) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!usable(x1) || !usable(y1) || !usable(x2) || !usable(y2)) return refuse(context, IPI_OUT_OF_RANGE);
  return withArray(context, object, [&](ImgAccessor* a, const Plane& p) {
    if (a->dataType != IPI_REAL) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    const GaussianFactors first(context, p, x1, y1), second(context, p, x2, y2);
    if (!first.ready() || !second.ready()) return Ipi003b(context);
    return realPattern(
        context, a, p,
        [&](double dx, double dy) { return gaussian(second, x2, y2, dx, dy) - gaussian(first, x1, y1, dx, dy); },
        [](const float*) { return 0.0; });
  });
}

ZUN_EXPORT int Ipi564(ImgContext context, ImgObject object) {
  return withArray(context, object, [&](ImgAccessor* a, const Plane& p) {
    const ImgDataType type = a->dataType;
    if (type != IPI_NONNEGATIVE && type != IPI_SIGNED && type != IPI_REAL) {
      return refuse(context, IPI_MISMATCH_DATA_TYPE);
    }
    if (p.X < 3 || p.Y < 3) return refuse(context, IPI_OUT_OF_RANGE);  // the quotients need cx, cy above 0
    const double cx = static_cast<double>(p.cx), cy = static_cast<double>(p.cy);
    auto inside = [&](std::int64_t i) {
      const double dx = static_cast<double>(i % p.X - p.cx) / cx, dy = static_cast<double>(p.cy - i / p.X) / cy;
      return dx * dx + dy * dy <= 1;
    };
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < p.elements(); ++i) count += inside(i) ? 1 : 0;
    count *= p.planes;
    if (type == IPI_REAL) {
      const auto weight = static_cast<float>(1.0 / static_cast<double>(count));
      return writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
        imgStore<float>(line, x, inside(i) ? weight : 0.0f);
      });
    }
    const int written = writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
      if (type == IPI_NONNEGATIVE) {
        line[x] = inside(i) ? 1 : 0;
      } else {
        imgStore<std::int16_t>(line, x, static_cast<std::int16_t>(inside(i) ? 1 : 0));
      }
    });
    return written != 0 ? written : setScale(context, object, count);
  });
}

ZUN_EXPORT int Ipi565(ImgContext context, ImgObject object, double sx, double sy) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!usable(sx) || !usable(sy)) return refuse(context, IPI_OUT_OF_RANGE);
  int result = 0;
  const ImgDataType type = typeOf(context, object, &result);
  if (result != 0) return result;
  // Normalised to a sum of 1 over the whole object.
  auto fill = [&](ImgObject array) {
    return withArray(context, array, [&](ImgAccessor* a, const Plane& p) {
      const GaussianFactors g(context, p, sx, sy);
      if (!g.ready()) return Ipi003b(context);
      return realPattern(
          context, a, p, [&](double dx, double dy) { return gaussian(g, sx, sy, dx, dy); },
          [&](const float* values) { return sumOver(p, values, false); });
    });
  };
  if (type == IPI_REAL) return fill(object);
  if (type != IPI_SIGNED) return refuse(context, IPI_MISMATCH_DATA_TYPE);
  return throughRealChild(
      context, object, fill, [](float v) { return imgTruncToInt64(static_cast<double>(v) * 256 + 0.5); }, false);
}

ZUN_EXPORT int Ipi566(ImgContext context, ImgObject object, double w) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!usable(w)) return refuse(context, IPI_OUT_OF_RANGE);
  return withArray(context, object, [&](ImgAccessor* a, const Plane& p) {
    if (a->dataType != IPI_REAL) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    const double w4pi = w * w * w * w * kPi;
    return realPattern(
        context, a, p,
        [&](double dx, double dy) {
          const double e = (dx * dx + dy * dy) / (2 * w * w);
          return std::exp(-e) * (1 - e) / w4pi;
        },
        [](const float*) { return 0.0; });
  });
}

ZUN_EXPORT int Ipi567(ImgContext context, ImgObject object, std::int32_t code) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (code != kNoDirection && code != kAcross && code != kDown) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  return withArray(context, object, [&](ImgAccessor* a, const Plane& p) {
    if (a->dataType != IPI_SIGNED && a->dataType != IPI_REAL) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    // The divisor: the sum of the elements (178) or half the sum of their
    // magnitudes (101, 218), over every plane.
    const bool half = code != kNoDirection;
    if (a->dataType == IPI_SIGNED) {
      std::int64_t sum = 0;
      const int written = writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
        const std::int16_t v = toShort(pyramid(code, p, x, i / p.X));
        imgStore<std::int16_t>(line, x, v);
        sum += half ? std::abs(v) : v;
      });
      return written != 0 ? written : setScale(context, object, half ? sum / 2 : sum);
    }
    // The real divisor is kept in single precision, rounded at the end of
    // each line.
    float divisor = 0;
    for (std::int64_t k = 0; k < p.planes; ++k) {
      for (std::int64_t y = 0; y < p.Y; ++y) {
        double line = divisor;
        for (std::int64_t x = 0; x < p.X; ++x) {
          const auto v = static_cast<double>(pyramid(code, p, x, y));
          line += half ? std::fabs(v) / 2 : v;
        }
        divisor = static_cast<float>(line);
      }
    }
    return writePlanes(context, a, p, [&](std::uint8_t* line, std::int64_t x, std::int64_t i) {
      const auto v = static_cast<double>(pyramid(code, p, x, i / p.X));
      imgStore<float>(line, x, divisor != 0 ? static_cast<float>(v / divisor) : 0.0f);
    });
  });
}

ZUN_EXPORT int Ipi568(ImgContext context, ImgObject object, double a, double b) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!usable(a) || !usable(b)) return refuse(context, IPI_OUT_OF_RANGE);
  return withArray(context, object, [&](ImgAccessor* array, const Plane& p) {
    if (array->dataType != IPI_REAL) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    return realPattern(
        context, array, p, [&](double dx, double dy) { return a * b * sinc(kPi * a * dx) * sinc(kPi * b * dy); },
        [](const float*) { return 0.0; });
  });
}
