// Kernel and mask objects of the neighbourhood operators: their shape rules
// and their taps.
#include "operators/neighbourhood.h"

#include "operators/numeric.h"

// Kernel extents are validated first, and the half widths derived from them then bound the walk
// that collects the taps. The shape is filled only on success, and its limit of 15 by 15 keeps the
// taps within their fixed array.
int imgKernelShape(ImgContext context, ImgObject kernel, ImgKernelShape* shape) {
  std::intptr_t x = 0, y = 0;
  const ImgAttr pairs[] = {{"xDimension", reinterpret_cast<std::intptr_t>(&x)},
                           {"yDimension", reinterpret_cast<std::intptr_t>(&y)}};
  if (const int result = Ipi005(context, kernel, pairs, 2)) return result;
  int code = 0;
  // Parity is tested before size, so 16 gives IPI_NOT_POSITIVE_ODD and 17 gives
  // IPI_EXCEED_IMPLEMENTATION.
  if (x < 1 || x % 2 == 0 || y < 1 || y % 2 == 0) {
    code = IPI_NOT_POSITIVE_ODD;
  } else if (x > IPI_MAX_KERNEL_EXTENT || y > IPI_MAX_KERNEL_EXTENT) {
    code = IPI_EXCEED_IMPLEMENTATION;
  }
  if (code != 0) {
    imgReportError(context, code);
    return code;
  }
  shape->xDimension = static_cast<std::int32_t>(x);
  shape->yDimension = static_cast<std::int32_t>(y);
  // Odd extents halve downward: 5 gives 2, so offsets -2 ... 2 cover all five columns.
  shape->hx = shape->xDimension / 2;
  shape->hy = shape->yDimension / 2;
  return 0;
}

bool imgReadKernelTaps(ImgContext context, ImgAccessor* kernel, const ImgKernelShape& shape, ImgKernelTaps* taps) {
  const std::int64_t kx = shape.xDimension;
  // The offset counts elements: a kernel 5 wide and 3 high has its centre line at 1 * 5 = 5. The
  // other lines are reached from this pointer by lineBytes.
  const std::uint8_t* centre = imgLineForRead(context, kernel->dataView, shape.hy * kx);
  if (!centre) return false;
  const std::int64_t lineBytes = kernel->dataView->lineBytes;
  taps->count = 0;
  for (std::int32_t j = -shape.hy; j <= shape.hy; ++j) {
    const std::uint8_t* line = centre + j * lineBytes;
    for (std::int32_t i = -shape.hx; i <= shape.hx; ++i) {
      const std::int64_t column = i + shape.hx;
      ImgKernelTap tap{i, j, 0, 0};
      switch (kernel->dataType) {
        case IPI_SIGNED:
          tap.weight = imgLoad<std::int16_t>(line, column);
          tap.real = tap.weight;
          break;
        case IPI_REAL:
          tap.real = imgLoad<float>(line, column);
          break;
        default:
          tap.weight = line[column];
          break;
      }
      // Both fields are tested because real kernels leave weight at 0 and byte masks leave real at
      // 0.
      if (tap.weight != 0 || tap.real != 0) taps->taps[taps->count++] = tap;
    }
  }
  return true;
}
