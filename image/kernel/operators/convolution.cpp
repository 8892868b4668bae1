// The convolution filters: Ipi107 writes the filtered 8-bit image, Ipi200 a
// weighted sum of the image and its filtered image, Ipi203 the magnitude of
// the pair filtered by two kernels. Kernels of odd extents up to 15 hold
// 16-bit weights with a divisor ("scaleFactor") or real weights; they are
// laid over the image unmirrored. Borders follow "boundaryCondition".
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "operators/neighbourhood.h"
#include "operators/numeric.h"

namespace {

enum MagnitudeMode : std::int32_t { kAbsoluteSum = 137, kEuclidean = 182 };

struct Kernel {
  ImgObject object = nullptr;
  ImgAccessor* accessor = nullptr;
  ImgKernelTaps taps;
};

// One call's set-up: the shape of the first kernel, its divisor, the
// border treatment, and the work lines.
struct Filter {
  ImgContext context = nullptr;
  ImgKernelShape shape;
  bool integer = true;
  std::int64_t divisor = 1, half = 0;
  std::int32_t boundary = IPI_BORDER_ZERO;
  Kernel kernels[2];
  int kernelCount = 1;
  // Work lines of the destination's width: 32-bit sums (integer kernels;
  // 225 weights of at most 32768 times 255 stay below 2^31), real sums, and
  // the filtered values of each kernel.
  std::int32_t* integerSums = nullptr;
  double* realSums = nullptr;
  std::int64_t* filtered[2] = {};
};

// F from an integer sum: rounded by half the divisor, away from zero, and
// divided truncating. The quotient of two integers below 2^53 is exact in
// double precision up to its truncation.
inline std::int64_t divided(const Filter& f, std::int64_t s) {
  if (f.divisor == 1) return s;
  const std::int64_t n = s >= 0 ? s + f.half : s - f.half;
  return static_cast<std::int64_t>(static_cast<double>(n) / static_cast<double>(f.divisor));
}

inline std::int64_t rounded(double s) { return imgTruncToInt64(s >= 0 ? s + 0.5 : s - 0.5); }

// F at a border position: reflected or zero-extended sums, or 0.
std::int64_t borderValue(const Filter& f, const ImgKernelTaps& taps, const ImgWindowRows& w, std::int64_t xs,
                         std::int64_t W) {
  if (f.boundary != IPI_BORDER_REFLECT && f.boundary != IPI_BORDER_ZERO) return 0;
  std::int64_t s = 0;
  double r = 0;
  for (int k = 0; k < taps.count; ++k) {
    const ImgKernelTap& tap = taps.taps[k];
    const std::uint8_t* row = w.rows[tap.j + f.shape.hy];
    std::int64_t c = xs + tap.i;
    if (f.boundary == IPI_BORDER_REFLECT) {
      c = imgReflect(c, W);
    } else if (!row || c < 0 || c >= W) {
      continue;
    }
    if (f.integer) {
      s += static_cast<std::int64_t>(tap.weight) * row[c];
    } else {
      r += tap.real * row[c];
    }
  }
  return f.integer ? divided(f, s) : rounded(r);
}

// The interior of a line, destination x from a to b, source x = x - dx:
// every tap lies inside the plane. Sums run tap by tap over the whole
// range, so that the inner loops have no index arithmetic.
void interiorValues(Filter& f, const ImgKernelTaps& taps, const ImgWindowRows& w, std::int64_t dx, std::int64_t a,
                    std::int64_t b, std::int64_t* out) {
  const std::int32_t hy = f.shape.hy;
  if (f.integer) {
    std::int32_t* sums = f.integerSums;
    for (std::int64_t x = a; x <= b; ++x) sums[x] = 0;
    for (int k = 0; k < taps.count; ++k) {
      const ImgKernelTap& tap = taps.taps[k];
      const std::uint8_t* p = w.rows[tap.j + hy] + tap.i - dx;
      const std::int32_t weight = tap.weight;
      if (weight == 1) {
        for (std::int64_t x = a; x <= b; ++x) sums[x] += p[x];
      } else if (weight == -1) {
        for (std::int64_t x = a; x <= b; ++x) sums[x] -= p[x];
      } else {
        for (std::int64_t x = a; x <= b; ++x) sums[x] += weight * p[x];
      }
    }
    if (f.divisor == 1) {
      for (std::int64_t x = a; x <= b; ++x) out[x] = sums[x];
    } else {
      for (std::int64_t x = a; x <= b; ++x) out[x] = divided(f, sums[x]);
    }
    return;
  }
  double* sums = f.realSums;
  for (std::int64_t x = a; x <= b; ++x) sums[x] = 0;
  for (int k = 0; k < taps.count; ++k) {
    const ImgKernelTap& tap = taps.taps[k];
    const std::uint8_t* p = w.rows[tap.j + hy] + tap.i - dx;
    const double weight = tap.real;
    for (std::int64_t x = a; x <= b; ++x) sums[x] += weight * p[x];
  }
  for (std::int64_t x = a; x <= b; ++x) out[x] = rounded(sums[x]);
}

// F of kernel k for every destination x of the line.
void filterLine(Filter& f, int k, const ImgFrameLine& line, const ImgWindowRows& w, std::int64_t W) {
  const ImgKernelTaps& taps = f.kernels[k].taps;
  std::int64_t* out = f.filtered[k];
  const std::int64_t dx = line.shift[0];
  std::int64_t a = line.start, b = line.end;  // the interior part
  if (w.interior) {
    a = std::max(a, f.shape.hx + dx);
    b = std::min(b, W - 1 - f.shape.hx + dx);
  } else {
    a = b + 1;
  }
  if (a <= b) interiorValues(f, taps, w, dx, a, b, out);
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (x < a || x > b) out[x] = borderValue(f, taps, w, x - dx, W);
  }
}

// |P| + |Q| or trunc(sqrt(P^2 + Q^2)), clamped to 0 ... 255: either term
// above 255 settles 255 before anything can overflow.
inline std::uint8_t magnitude(std::int64_t P, std::int64_t Q, std::int32_t mode) {
  if (P > 255 || P < -255 || Q > 255 || Q < -255) return 255;
  const std::int64_t p = std::abs(P), q = std::abs(Q);
  if (mode == kAbsoluteSum) return imgClampByte(p + q);
  return imgClampByte(static_cast<std::int64_t>(std::sqrt(static_cast<double>(p * p + q * q))));
}

// The checks made before any accessor is opened: the first kernel's shape,
// a second kernel of the same extents, a divisor that is not 0.
int checkKernels(Filter& f, ImgObject first, ImgObject second) {
  if (const int result = imgKernelShape(f.context, first, &f.shape)) return result;
  if (second) {
    const std::intptr_t x = Ipi005a(f.context, second, "xDimension"), y = Ipi005a(f.context, second, "yDimension");
    if (!imgCheckObject(f.context, second)) return Ipi003b(f.context);
    if (x != f.shape.xDimension || y != f.shape.yDimension) {
      imgReportError(f.context, IPI_OUT_OF_RANGE);
      return IPI_OUT_OF_RANGE;
    }
  }
  std::intptr_t scale = 0, type = 0;
  const ImgAttr pairs[] = {{"scaleFactor", reinterpret_cast<std::intptr_t>(&scale)},
                           {"dataType", reinterpret_cast<std::intptr_t>(&type)}};
  if (const int result = Ipi005(f.context, first, pairs, 2)) return result;
  f.integer = type != IPI_REAL;
  f.divisor = static_cast<std::int32_t>(scale);
  f.half = f.divisor >> 1;
  if (type == IPI_SIGNED && f.divisor == 0) {
    imgReportError(f.context, IPI_DIVISION_BY_ZERO);
    return IPI_DIVISION_BY_ZERO;
  }
  return 0;
}

// Opens the frame (the source with a window of the kernel's lines) and the
// kernels, reads the border treatment and the taps, and checks the types.
bool openFilter(Filter& f, ImgOperatorFrame& frame, ImgObject source, ImgObject destination) {
  if (!imgFrameOpenWindow(frame, f.context, source, destination, f.shape.yDimension)) return false;
  for (int k = 0; k < f.kernelCount; ++k) {
    Kernel& kernel = f.kernels[k];
    kernel.accessor = imgOpenAccessor(f.context, kernel.object, "r", f.shape.yDimension, nullptr, 0);
    if (!kernel.accessor) {
      frame.result = Ipi003b(f.context);
      return false;
    }
    if (k == 0) f.boundary = Ipi007a(f.context, "boundaryCondition");
  }
  const ImgDataType kernelType = f.kernels[0].accessor->dataType;
  bool typesOk = frame.sources[0]->dataType == IPI_NONNEGATIVE && frame.destination->dataType == IPI_NONNEGATIVE &&
                 (kernelType == IPI_SIGNED || kernelType == IPI_REAL);
  for (int k = 1; k < f.kernelCount; ++k) typesOk = typesOk && f.kernels[k].accessor->dataType == kernelType;
  if (!typesOk) {
    imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    return false;
  }
  f.integer = kernelType == IPI_SIGNED;
  for (int k = 0; k < f.kernelCount; ++k) {
    if (!imgReadKernelTaps(f.context, f.kernels[k].accessor, f.shape, &f.kernels[k].taps)) {
      frame.result = Ipi003b(f.context);
      return false;
    }
  }
  const std::int64_t width = std::max<std::int64_t>(frame.destination->xDimension, 1);
  auto* block = static_cast<std::uint8_t*>(imgAlloc(f.context, static_cast<std::size_t>(width) * 8 * 4));
  if (!block) {
    frame.result = Ipi003b(f.context);
    return false;
  }
  f.integerSums = reinterpret_cast<std::int32_t*>(block);
  f.realSums = reinterpret_cast<double*>(block + width * 8);
  f.filtered[0] = reinterpret_cast<std::int64_t*>(block + width * 16);
  f.filtered[1] = reinterpret_cast<std::int64_t*>(block + width * 24);
  return true;
}

int closeFilter(Filter& f, ImgOperatorFrame& frame) {
  imgFree(f.context, f.integerSums);
  for (int k = 0; k < f.kernelCount; ++k) imgCloseAccessor(f.context, f.kernels[k].accessor);
  return imgFrameClose(frame);
}

// Runs the loops; store(line, rows, x, source x) writes one destination element.
template <class Store>
void runFilter(Filter& f, ImgOperatorFrame& frame, Store store) {
  const ImgAccessor* from = frame.sources[0];
  const std::int64_t W = from->xDimension, H = from->yDimension;
  const std::int64_t dy = frame.shift[0][1];
  imgFrameRun(frame, [&](const ImgFrameLine& line) {
    ImgWindowRows w;
    imgWindowRows(line.sources[0], from->dataView->lineBytes, line.y - dy, H, f.shape.hy, f.boundary, &w);
    for (int k = 0; k < f.kernelCount; ++k) filterLine(f, k, line, w, W);
    for (std::int64_t x = line.start; x <= line.end; ++x) {
      if (imgFrameAdmits(line, x)) line.destination[x] = store(w, x, x - line.shift[0]);
    }
  });
}

}  // namespace

ZUN_EXPORT int Ipi107(ImgContext context, ImgObject source, ImgObject destination, ImgObject kernel) {
  Filter f;
  f.context = context;
  f.kernels[0].object = kernel;
  if (const int result = checkKernels(f, kernel, nullptr)) return result;
  ImgOperatorFrame frame;
  if (openFilter(f, frame, source, destination)) {
    const std::int64_t* F = f.filtered[0];
    runFilter(f, frame, [F](const ImgWindowRows&, std::int64_t x, std::int64_t) { return imgClampByte(F[x]); });
  }
  return closeFilter(f, frame);
}

ZUN_EXPORT int Ipi200(ImgContext context, ImgObject source, ImgObject destination, ImgObject kernel, double u, double v,
                      double w) {
  Filter f;
  f.context = context;
  f.kernels[0].object = kernel;
  if (const int result = checkKernels(f, kernel, nullptr)) return result;
  ImgOperatorFrame frame;
  if (openFilter(f, frame, source, destination)) {
    const std::int64_t* F = f.filtered[0];
    const std::int32_t hy = f.shape.hy;
    runFilter(f, frame, [=](const ImgWindowRows& rows, std::int64_t x, std::int64_t xs) {
      const double S = rows.rows[hy][xs];
      return imgClampByte(imgTruncToInt64((S * u + static_cast<double>(F[x]) * v) + w));
    });
  }
  return closeFilter(f, frame);
}

ZUN_EXPORT int Ipi203(ImgContext context, ImgObject source, ImgObject destination, ImgObject first, ImgObject second,
                      std::int32_t mode) {
  if (mode != kAbsoluteSum && mode != kEuclidean) {
    imgReportError(context, IPI_OUT_OF_RANGE);
    return IPI_OUT_OF_RANGE;
  }
  Filter f;
  f.context = context;
  f.kernelCount = 2;
  f.kernels[0].object = first;
  f.kernels[1].object = second;
  if (const int result = checkKernels(f, first, second)) return result;
  ImgOperatorFrame frame;
  if (openFilter(f, frame, source, destination)) {
    const std::int64_t *P = f.filtered[0], *Q = f.filtered[1];
    runFilter(f, frame,
              [=](const ImgWindowRows&, std::int64_t x, std::int64_t) { return magnitude(P[x], Q[x], mode); });
  }
  return closeFilter(f, frame);
}
