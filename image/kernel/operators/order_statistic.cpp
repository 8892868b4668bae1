// The order-statistic filter: Ipi202 replaces each element of an 8-bit
// image by the n-th smallest of the source elements that a mask object
// selects around it; Ipi201 is the median form, n taken from the mask's
// "scaleFactor". Masks of up to 25 elements sort a list, larger ones count
// a histogram of 256 one-byte bins. Borders follow "boundaryCondition".
#include <algorithm>
#include <cstring>

#include "operators/neighbourhood.h"

namespace {

constexpr std::int64_t kListArea = 25;

struct Selection {
  ImgKernelShape shape;
  ImgKernelTaps taps;  // the selected mask elements
  std::int32_t boundary = IPI_BORDER_ZERO;
  std::int64_t n = 1;  // counted from 1
  bool histogram = false;
  std::uint8_t buffer[256];  // the list, or the histogram's counts
};

// The n-th smallest of the m values gathered in the list (insertion sort:
// a value moves left past every larger one).
inline std::uint8_t nthOfList(std::uint8_t* list, int m, std::int64_t n) {
  for (int k = 1; k < m; ++k) {
    const std::uint8_t v = list[k];
    int i = k;
    for (; i > 0 && list[i - 1] > v; --i) list[i] = list[i - 1];
    list[i] = v;
  }
  return list[n - 1];
}

// The first bin at which the running count reaches n.
inline std::uint8_t nthOfHistogram(const std::uint8_t* counts, std::int64_t n) {
  std::int64_t total = 0;
  for (int v = 0; v < 256; ++v) {
    total += counts[v];
    if (total >= n) return static_cast<std::uint8_t>(v);
  }
  return 255;
}

// The statistic at source position (xs, ys) of a W-wide plane; value(k)
// gives the k-th selected element.
template <class Value>
inline std::uint8_t statistic(Selection& s, Value value) {
  const int m = s.taps.count;
  if (!s.histogram) {
    for (int k = 0; k < m; ++k) s.buffer[k] = value(k);
    return nthOfList(s.buffer, m, s.n);
  }
  std::memset(s.buffer, 0, sizeof s.buffer);
  for (int k = 0; k < m; ++k) ++s.buffer[value(k)];
  return nthOfHistogram(s.buffer, s.n);
}

std::uint8_t borderStatistic(Selection& s, const ImgWindowRows& w, std::int64_t xs, std::int64_t W) {
  if (s.boundary != IPI_BORDER_REFLECT && s.boundary != IPI_BORDER_ZERO) return 0;
  const bool reflect = s.boundary == IPI_BORDER_REFLECT;
  return statistic(s, [&](int k) -> std::uint8_t {
    const ImgKernelTap& tap = s.taps.taps[k];
    const std::uint8_t* row = w.rows[tap.j + s.shape.hy];
    std::int64_t c = xs + tap.i;
    if (reflect) return row[imgReflect(c, W)];
    return row && c >= 0 && c < W ? row[c] : 0;  // outside the plane counts as 0
  });
}

void filterLine(Selection& s, const ImgFrameLine& line, const ImgWindowRows& w, std::int64_t W) {
  const std::int64_t dx = line.shift[0];
  std::int64_t a = line.start, b = line.end;
  if (w.interior) {
    a = std::max(a, s.shape.hx + dx);
    b = std::min(b, W - 1 - s.shape.hx + dx);
  } else {
    a = b + 1;
  }
  const std::uint8_t* taps[IPI_MAX_KERNEL_TAPS];
  for (int k = 0; k < s.taps.count && a <= b; ++k) {
    taps[k] = w.rows[s.taps.taps[k].j + s.shape.hy] + s.taps.taps[k].i - dx;
  }
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    if (x >= a && x <= b) {
      line.destination[x] = statistic(s, [&](int k) { return taps[k][x]; });
    } else {
      line.destination[x] = borderStatistic(s, w, x - dx, W);
    }
  }
}

}  // namespace

ZUN_EXPORT int Ipi202(ImgContext context, ImgObject source, ImgObject destination, ImgObject mask, std::int32_t n) {
  Selection s;
  if (const int result = imgKernelShape(context, mask, &s.shape)) return result;
  ImgOperatorFrame frame;
  ImgAccessor* selector = nullptr;
  if (imgFrameOpenWindow(frame, context, source, destination, s.shape.yDimension)) {
    selector = imgOpenAccessor(context, mask, "r", s.shape.yDimension, nullptr, 0);
    std::intptr_t scale = 0;  // read as the mask's own, not used further
    const ImgAttr pair{"scaleFactor", reinterpret_cast<std::intptr_t>(&scale)};
    if (!selector) {
      frame.result = Ipi003b(context);
    } else if (const int result = Ipi005(context, mask, &pair, 1)) {
      frame.result = result;
    } else if (frame.sources[0]->dataType != IPI_NONNEGATIVE || frame.destination->dataType != IPI_NONNEGATIVE ||
               selector->dataType != IPI_NONNEGATIVE) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else if (!imgReadKernelTaps(context, selector, s.shape, &s.taps)) {
      frame.result = Ipi003b(context);
    } else if (n < 1 || n > s.taps.count) {
      imgFrameRefuse(frame, IPI_OUT_OF_RANGE);
    } else {
      s.boundary = Ipi007a(context, "boundaryCondition");
      s.n = n;
      s.histogram = static_cast<std::int64_t>(s.shape.xDimension) * s.shape.yDimension > kListArea;
      const ImgAccessor* from = frame.sources[0];
      const std::int64_t W = from->xDimension, H = from->yDimension, dy = frame.shift[0][1];
      imgFrameRun(frame, [&](const ImgFrameLine& line) {
        ImgWindowRows w;
        imgWindowRows(line.sources[0], from->dataView->lineBytes, line.y - dy, H, s.shape.hy, s.boundary, &w);
        filterLine(s, line, w, W);
      });
    }
  }
  imgCloseAccessor(context, selector);
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi201(ImgContext context, ImgObject source, ImgObject destination, ImgObject mask) {
  std::intptr_t scale = 0;
  const ImgAttr pair{"scaleFactor", reinterpret_cast<std::intptr_t>(&scale)};
  if (const int result = Ipi005(context, mask, &pair, 1)) return result;
  const std::int64_t s = static_cast<std::int32_t>(scale);
  return Ipi202(context, source, destination, mask, static_cast<std::int32_t>((s + 1) / 2));
}
