// Generators that fill an existing object by a rule: Ipi500 test bars,
// Ipi501 a constant, Ipi502 a linear ramp, Ipi503 a uniform impulse
// response, Ipi506 a filled ellipse or ellipsoid, Ipi507 a filled box,
// Ipi508 a Gaussian spot, Ipi509 the marks of the colours outside a box.
// Every line of every plane and band is fetched for writing and committed;
// the generators marked so write only where the object's region-of-interest
// mask admits. Match points play no part.
#include <algorithm>
#include <cmath>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

const ImgAttr kRoiOnly[] = {{"roiState", 1}};

enum Ramp : std::int32_t { kRising = 117, kFalling = 168, kDownward = 208, kUpward = 19 };

double realOf(const ImgTypedValue& v) { return v.dataType == IPI_REAL ? v.value.real : v.value.integer; }

// The low 8 bits of a real truncated toward zero (clamped to the 64-bit
// range first; not-a-number gives 0).
inline std::uint8_t lowByte(double v) { return static_cast<std::uint8_t>(imgTruncToInt64(v)); }

int refuse(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}

// Walks every line of the object; fill(line, mask, y) writes one (mask null
// when none is active). The accessor is the caller's, opened with or
// without the mask request.
template <class Fill>
int fillLines(ImgContext context, ImgAccessor* a, Fill fill) {
  const std::int64_t X = a->xDimension, Y = a->yDimension;
  const std::int64_t planes = static_cast<std::int64_t>(a->zDimension) * a->tDimension * a->bDimension;
  std::int64_t offset = 0;
  for (std::int64_t plane = 0; plane < planes; ++plane) {
    for (std::int64_t y = 0; y < Y; ++y, offset += X) {
      std::uint8_t* line = imgLineForWrite(context, a->dataView, offset);
      const std::uint8_t* mask = line && a->maskView ? imgLineForRead(context, a->maskView, offset) : nullptr;
      if (!line || (a->maskView && !mask)) return Ipi003b(context);
      fill(line, mask, static_cast<int>((offset * a->dataView->elementBits) % 8), y);
      if (!imgCommitLine(context, a->dataView, offset)) return Ipi003b(context);
    }
  }
  return 0;
}

// Opens the writing accessor, runs body(accessor) and closes it.
template <class Body>
int withAccessor(ImgContext context, ImgObject object, bool masked, Body body) {
  ImgAccessor* a = imgOpenAccessor(context, object, "w", 1, masked ? kRoiOnly : nullptr, masked ? 1 : 0);
  if (!a) return Ipi003b(context);
  const int result = body(a);
  imgCloseAccessor(context, a);
  return result;
}

// The axes a dimension code names (x, y, z, t, b in that order), 0 for an
// unknown code.
int axesOf(std::int32_t code) {
  switch (code) {
    case 154:
      return 1;
    case 210:
      return 2;
    case 206:
      return 3;
    case 87:
      return 4;
    case 84:
      return 5;
    default:
      return 0;
  }
}

int readTuple(ImgContext context, ImgObject tuple, std::int64_t* values) {
  std::int32_t v[5] = {};
  if (const int result = Ipi000q(context, tuple, &v[0], &v[1], &v[2], &v[3], &v[4])) return result;
  for (int k = 0; k < 5; ++k) values[k] = v[k];
  return 0;
}

// Sets (boolean 1, 8-bit 255) every element for which inside(index) holds,
// index the element's x, y, z, t, b; the others keep their values.
template <class Inside>
int setShape(ImgContext context, ImgAccessor* a, Inside inside) {
  const std::int64_t E[5] = {a->xDimension, a->yDimension, a->zDimension, a->tDimension, a->bDimension};
  const bool bits = a->dataType == IPI_BOOLEAN;
  std::int64_t offset = 0;
  for (std::int64_t b = 0; b < E[4]; ++b) {
    for (std::int64_t t = 0; t < E[3]; ++t) {
      for (std::int64_t z = 0; z < E[2]; ++z) {
        for (std::int64_t y = 0; y < E[1]; ++y, offset += E[0]) {
          std::uint8_t* line = imgLineForWrite(context, a->dataView, offset);
          if (!line) return Ipi003b(context);
          const std::int64_t bit = (offset * a->dataView->elementBits) % 8;
          for (std::int64_t x = 0; x < E[0]; ++x) {
            const std::int64_t index[5] = {x, y, z, t, b};
            if (!inside(index)) continue;
            if (bits) {
              line[(bit + x) >> 3] |= a->setMasks[(bit + x) & 7];
            } else {
              line[x] = 255;
            }
          }
          if (!imgCommitLine(context, a->dataView, offset)) return Ipi003b(context);
        }
      }
    }
  }
  return 0;
}

}  // namespace

ZUN_EXPORT int Ipi500(ImgContext context, ImgObject object, ImgTypedValue amplitude) {
  const ImgClass objectClass = Ipi097(context, object);
  const bool grey = objectClass == imgClass(IPI_MONOCHROME_IMAGE), colour = objectClass == imgClass(IPI_COLOUR_IMAGE);
  if (!grey && !colour) return refuse(context, IPI_MISMATCH_CLASS);
  return withAccessor(context, object, true, [&](ImgAccessor* a) {
    if (a->dataType != IPI_NONNEGATIVE) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    const double A = realOf(amplitude);
    // Eight bars: bar k covers the columns B_k <= x < B_(k+1).
    const std::int64_t X = a->xDimension;
    std::int64_t edges[9] = {0};
    for (int k = 1; k < 8; ++k) edges[k] = imgTruncToInt64(static_cast<double>(X) * (k / 8.0) + 0.5);
    edges[4] = imgTruncToInt64((static_cast<double>(X) + 1) * 0.5);
    edges[8] = X;
    static const double kSevenths[] = {0.14285714285714285, 0.2857142857142857, 0.42857142857142855,
                                       0.5714285714285714,  0.7142857142857142, 0.8571428571428571};
    std::uint8_t greys[8] = {0};
    for (int k = 1; k <= 6; ++k) greys[k] = lowByte(A * kSevenths[k - 1] + 0.5);
    greys[7] = lowByte(A + 0.5);
    const std::uint8_t V = lowByte(A + 0.5);
    static const bool kColourBars[3][8] = {{false, true, true, false, false, false, true, true},
                                           {false, false, true, true, true, false, false, true},
                                           {false, false, false, false, true, true, true, true}};
    const std::int64_t linesPerBand = static_cast<std::int64_t>(a->yDimension) * a->zDimension * a->tDimension;
    std::int64_t line = 0;
    return fillLines(context, a, [&](std::uint8_t* values, const std::uint8_t* mask, int, std::int64_t) {
      const std::int64_t band = linesPerBand > 0 ? line++ / linesPerBand : 0;
      if (colour && band > 2) return;  // bands from 3 on keep their values
      for (int k = 0; k < 8; ++k) {
        const std::uint8_t value = grey ? greys[k] : (kColourBars[band][k] ? V : 0);
        for (std::int64_t x = edges[k]; x < edges[k + 1]; ++x) {
          if (!mask || mask[x]) values[x] = value;
        }
      }
    });
  });
}

ZUN_EXPORT int Ipi506(ImgContext context, ImgObject object, std::int32_t code, ImgObject centre, ImgObject size) {
  return withAccessor(context, object, false, [&](ImgAccessor* a) {
    const int axes = axesOf(code);
    if (axes < 2) return 0;  // an unknown code writes nothing, whatever the data type
    if (a->dataType != IPI_BOOLEAN && a->dataType != IPI_NONNEGATIVE) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    std::int64_t C[5], N[5];
    if (const int result = readTuple(context, centre, C)) return result;
    if (const int result = readTuple(context, size, N)) return result;
    return setShape(context, a, [&](const std::int64_t* index) {
      double sum = 0;
      for (int k = 0; k < axes; ++k) {
        const double d = static_cast<double>(index[k] - C[k]), n = static_cast<double>(N[k]);
        sum += 4 * d * d / (n * n);
      }
      return sum <= 1;  // a size of 0 gives no element (the sums are infinite or not a number)
    });
  });
}

ZUN_EXPORT int Ipi507(ImgContext context, ImgObject object, std::int32_t code, ImgObject origin, ImgObject size) {
  return withAccessor(context, object, false, [&](ImgAccessor* a) {
    if (a->dataType != IPI_BOOLEAN && a->dataType != IPI_NONNEGATIVE) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    std::int64_t O[5], N[5];
    if (const int result = readTuple(context, origin, O)) return result;
    if (const int result = readTuple(context, size, N)) return result;
    const int axes = axesOf(code);  // an unknown code fills the whole object
    return setShape(context, a, [&](const std::int64_t* index) {
      for (int k = 0; k < axes; ++k) {
        if (index[k] < O[k] || index[k] > O[k] + N[k] - 1) return false;
      }
      return true;
    });
  });
}

ZUN_EXPORT int Ipi501(ImgContext context, ImgObject object, ImgTypedValue value) {
  return withAccessor(context, object, true, [&](ImgAccessor* a) {
    const std::uint8_t byte =
        value.dataType == IPI_REAL ? lowByte(value.value.real) : static_cast<std::uint8_t>(value.value.integer);
    const std::int64_t X = a->xDimension;
    if (a->dataType == IPI_NONNEGATIVE) {
      return fillLines(context, a, [&](std::uint8_t* line, const std::uint8_t* mask, int, std::int64_t) {
        for (std::int64_t x = 0; x < X; ++x) {
          if (!mask || mask[x]) line[x] = byte;
        }
      });
    }
    if (a->dataType != IPI_BOOLEAN) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    // Bits through the object's own bit order; 256 clears (its low 8 bits are 0).
    const bool on = byte != 0;
    return fillLines(context, a, [&](std::uint8_t* line, const std::uint8_t* mask, int bit, std::int64_t) {
      for (std::int64_t x = 0; x < X; ++x) {
        if (mask && !mask[x]) continue;
        const std::int64_t p = bit + x;
        line[p >> 3] = on ? static_cast<std::uint8_t>(line[p >> 3] | a->setMasks[p & 7])
                          : static_cast<std::uint8_t>(line[p >> 3] & a->clearMasks[p & 7]);
      }
    });
  });
}

ZUN_EXPORT int Ipi502(ImgContext context, ImgObject object, std::int32_t direction, ImgTypedValue amplitude) {
  return withAccessor(context, object, true, [&](ImgAccessor* a) {
    if (a->dataType != IPI_NONNEGATIVE) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    if (direction != kRising && direction != kFalling && direction != kDownward && direction != kUpward) return 0;
    const double A = realOf(amplitude);
    const std::int64_t X = a->xDimension, Y = a->yDimension;
    const bool across = direction == kRising || direction == kFalling;
    // The quotient in extended precision, then the multiplication; an
    // extent of 1 divides 0 by 0, which gives 0.
    auto value = [&](std::int64_t i) {
      const std::int64_t n = across ? X : Y;
      const bool rising = direction == kRising || direction == kDownward;
      const long double q = static_cast<long double>(rising ? i : n - 1 - i) / static_cast<long double>(n - 1);
      return lowByte(static_cast<double>(A * q + 0.5L));
    };
    return fillLines(context, a, [&](std::uint8_t* line, const std::uint8_t* mask, int, std::int64_t y) {
      const std::uint8_t lineValue = across ? 0 : value(y);
      for (std::int64_t x = 0; x < X; ++x) {
        if (!mask || mask[x]) line[x] = across ? value(x) : lineValue;
      }
    });
  });
}

ZUN_EXPORT int Ipi503(ImgContext context, ImgObject object) {
  return withAccessor(context, object, false, [&](ImgAccessor* a) {
    const std::int64_t X = a->xDimension, area = static_cast<std::int64_t>(a->xDimension) * a->yDimension;
    if (a->dataType == IPI_NONNEGATIVE || a->dataType == IPI_SIGNED) {
      if (const int result = Ipi006a(context, object, "scaleFactor", static_cast<std::intptr_t>(area))) return result;
      const bool bytes = a->dataType == IPI_NONNEGATIVE;
      return fillLines(context, a, [&](std::uint8_t* line, const std::uint8_t*, int, std::int64_t) {
        for (std::int64_t x = 0; x < X; ++x) {
          if (bytes) {
            line[x] = 1;
          } else {
            imgStore<std::int16_t>(line, x, 1);
          }
        }
      });
    }
    if (a->dataType != IPI_REAL) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    const auto weight = static_cast<float>(1.0 / static_cast<double>(area));
    return fillLines(context, a, [&](std::uint8_t* line, const std::uint8_t*, int, std::int64_t) {
      for (std::int64_t x = 0; x < X; ++x) imgStore<float>(line, x, weight);
    });
  });
}

ZUN_EXPORT int Ipi508(ImgContext context, ImgObject object, std::int32_t cx, std::int32_t cy, double wx, double wy,
                      ImgTypedValue amplitude) {
  if (!(wx > 0) || !(wy > 0)) return refuse(context, IPI_OUT_OF_RANGE);
  return withAccessor(context, object, true, [&](ImgAccessor* a) {
    if (a->dataType != IPI_NONNEGATIVE) return refuse(context, IPI_MISMATCH_DATA_TYPE);
    const double A = realOf(amplitude);
    const std::int64_t X = a->xDimension;
    return fillLines(context, a, [&](std::uint8_t* line, const std::uint8_t* mask, int, std::int64_t y) {
      const double dy = (static_cast<double>(y) - cy) / wy;
      for (std::int64_t x = 0; x < X; ++x) {
        if (mask && !mask[x]) continue;
        const double dx = (static_cast<double>(x) - cx) / wx;
        line[x] = lowByte(A * std::exp(-0.5 * (dx * dx + dy * dy)) + 0.5);
      }
    });
  });
}

namespace {

// The three band accessors of an object, each opened in mode without
// requests; false when one cannot be had.
bool openThreeBands(ImgContext context, ImgObject object, const char* mode, ImgAccessor** bands) {
  for (int k = 0; k < 3; ++k) {
    if (!(bands[k] = imgOpenAccessor(context, object, mode, 1, nullptr, 0))) return false;
  }
  return true;
}

std::int64_t planeOf(const ImgAccessor* a) {
  return static_cast<std::int64_t>(a->xDimension) * a->yDimension * a->zDimension * a->tDimension;
}

// Marks, in all three destination bands, every element whose colour lies
// outside the box lo ... hi in any band.
int markOutside(ImgContext context, ImgAccessor* const* from, ImgAccessor* const* to, const std::int32_t* lo,
                const std::int32_t* hi) {
  const ImgAccessor *s = from[0], *d = to[0];
  const std::int64_t X = std::min(s->xDimension, d->xDimension), Y = std::min(s->yDimension, d->yDimension),
                     Z = std::min(s->zDimension, d->zDimension), T = std::min(s->tDimension, d->tDimension);
  const std::int64_t sourcePlane = planeOf(s), destinationPlane = planeOf(d);
  const bool bits = d->dataType == IPI_BOOLEAN;
  // A value is outside when it is below its lower or above its upper bound.
  bool outside[3][256];
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < 256; ++v) outside[k][v] = v < lo[k] || v > hi[k];
  }
  for (std::int64_t t = 0; t < T; ++t) {
    for (std::int64_t z = 0; z < Z; ++z) {
      for (std::int64_t y = 0; y < Y; ++y) {
        const std::int64_t sourceLine = ((t * s->zDimension + z) * s->yDimension + y) * s->xDimension;
        const std::int64_t destinationLine = ((t * d->zDimension + z) * d->yDimension + y) * d->xDimension;
        const std::uint8_t* values[3];
        std::uint8_t* marks[3];
        for (int k = 0; k < 3; ++k) {
          values[k] = imgLineForRead(context, from[k]->dataView, k * sourcePlane + sourceLine);
          if (!values[k]) return Ipi003b(context);
        }
        for (int k = 0; k < 3; ++k) {
          marks[k] = imgLineForWrite(context, to[k]->dataView, k * destinationPlane + destinationLine);
          if (!marks[k]) return Ipi003b(context);
        }
        for (std::int64_t x = 0; x < X; ++x) {
          if (!outside[0][values[0][x]] && !outside[1][values[1][x]] && !outside[2][values[2][x]]) continue;
          for (int k = 0; k < 3; ++k) {
            if (bits) {
              const std::int64_t p = (k * destinationPlane + destinationLine) % 8 + x;
              marks[k][p >> 3] |= d->setMasks[p & 7];
            } else {
              marks[k][x] = 255;
            }
          }
        }
        for (int k = 0; k < 3; ++k) {
          if (!imgCommitLine(context, to[k]->dataView, k * destinationPlane + destinationLine)) {
            return Ipi003b(context);
          }
        }
      }
    }
  }
  return 0;
}

}  // namespace

ZUN_EXPORT int Ipi509(ImgContext context, ImgObject source, ImgObject destination, ImgObject /*unused*/,
                      ImgObject lower, ImgObject upper) {
  ImgAccessor* from[3] = {};
  ImgAccessor* to[3] = {};
  int result = 0;
  std::int32_t lo[4] = {}, hi[4] = {};
  if (!openThreeBands(context, source, "r", from) || !openThreeBands(context, destination, "w", to)) {
    result = Ipi003b(context);
  }
  if (result == 0) result = Ipi000q2(context, lower, lo, 3);
  if (result == 0) result = Ipi000q2(context, upper, hi, 3);
  if (result == 0) {
    // Three 8-bit bands of colour: a "ColourImage" or a "GenericImage" of
    // more than two bands.
    const ImgClass sourceClass = Ipi097(context, source);
    const bool colour = sourceClass == imgClass(IPI_COLOUR_IMAGE) || sourceClass == imgClass(IPI_GENERIC_IMAGE);
    if (!colour || from[0]->bDimension < 3 || from[0]->dataType != IPI_NONNEGATIVE ||
        (to[0]->dataType != IPI_BOOLEAN && to[0]->dataType != IPI_NONNEGATIVE)) {
      result = refuse(context, IPI_MISMATCH_DATA_TYPE);
    } else if (to[0]->bDimension < 3) {
      result = refuse(context, IPI_OUT_OF_RANGE);  // the marks go into three bands
    }
  }
  if (result == 0) result = markOutside(context, from, to, lo, hi);
  for (int k = 0; k < 3; ++k) {
    imgCloseAccessor(context, from[k]);
    imgCloseAccessor(context, to[k]);
  }
  return result;
}
