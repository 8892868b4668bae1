// What the neighbourhood operators (the convolution filters and the
// order-statistic filter) share: the shape rules of kernel and mask objects,
// the taps read from them, the border treatments of "boundaryCondition" and
// the source lines around the current one.
#pragma once

#include <cstdint>

#include "operators/frame.h"

inline constexpr std::int32_t IPI_MAX_KERNEL_EXTENT = 15;
inline constexpr int IPI_MAX_KERNEL_TAPS = IPI_MAX_KERNEL_EXTENT * IPI_MAX_KERNEL_EXTENT;

// "boundaryCondition": reflection and zero extension; any other value gives
// 0 at every border position.
inline constexpr std::int32_t IPI_BORDER_REFLECT = 165;
inline constexpr std::int32_t IPI_BORDER_ZERO = 231;

struct ImgKernelShape {
  std::int32_t xDimension = 0, yDimension = 0;
  std::int32_t hx = 0, hy = 0;  // half widths
};

// One nonzero weight (or selected mask element) at column offset i and line
// offset j from the centre.
struct ImgKernelTap {
  std::int32_t i, j;
  std::int32_t weight;  // 16-bit kernels
  double real;          // real kernels
};

struct ImgKernelTaps {
  ImgKernelTap taps[IPI_MAX_KERNEL_TAPS];
  int count = 0;
};

// The extents of a kernel or mask object: 16 for an even x, then y extent,
// 3 for either above 15 (recorded); an error of the getter is returned.
int imgKernelShape(ImgContext context, ImgObject kernel, ImgKernelShape* shape);

// Reads the first plane of a kernel opened with a window of its lines: the
// taps of its nonzero elements (16-bit, real or byte elements), in storage
// order. False (the context's error recorded) when a line cannot be read.
bool imgReadKernelTaps(ImgContext context, ImgAccessor* kernel, const ImgKernelShape& shape, ImgKernelTaps* taps);

// An index reflected into 0 ... n - 1 (the edge element repeated), again
// and again for planes narrower than the half width.
inline std::int64_t imgReflect(std::int64_t c, std::int64_t n) {
  while (c < 0 || c >= n) c = c < 0 ? -c - 1 : 2 * n - c - 1;
  return c;
}

// The source lines around source line ys of a plane of H lines, for line
// offsets -hy ... hy (entry j + hy): the line itself under reflection, null
// outside the plane under zero extension (and for any other treatment).
struct ImgWindowRows {
  const std::uint8_t* rows[2 * IPI_MAX_KERNEL_EXTENT + 1];
  bool interior;  // every line lies inside the plane
};

inline void imgWindowRows(const std::uint8_t* line, std::int64_t lineBytes, std::int64_t ys, std::int64_t H,
                          std::int32_t hy, std::int32_t boundary, ImgWindowRows* window) {
  window->interior = ys >= hy && ys < H - hy;
  for (std::int32_t j = -hy; j <= hy; ++j) {
    std::int64_t r = ys + j;
    if (r < 0 || r >= H) {
      if (boundary != IPI_BORDER_REFLECT) {
        window->rows[j + hy] = nullptr;
        continue;
      }
      r = imgReflect(r, H);
    }
    window->rows[j + hy] = line + (r - ys) * lineBytes;
  }
}
