// Ipi125 and Ipi125a reduce an 8-bit image to a boolean image or to an
// 8-bit image of n evenly spaced levels per band: Ipi125 by ordered
// dithering against the thresholds of a "DitherArray", Ipi125a by error
// diffusion with the kernel the context's "errorDiffusion" names. Boolean
// results are packed most significant bit first whatever the destination's
// bit order. Positions are the source's (the destination's shifted by the
// match points). All threshold tests are integer arithmetic in 64 bits, so
// that a large "scaleFactor" cannot overflow them.
#include <algorithm>
#include <cstring>

#include "operators/frame.h"

namespace {

enum Kernel : std::int32_t { kFloydSteinberg = 85, kJarvisJudiceNinke = 112, kStucki = 184 };

int refuse(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}

// The source's full scale M = 2^p - 1. Elements are bytes, so the precision
// is taken within 1 ... 8 (levels above 255 cannot be told apart).
std::int64_t fullScaleOf(const ImgAccessor* source) {
  const int p = std::clamp<std::int32_t>(source->precision, 1, 8);
  return (std::int64_t{1} << p) - 1;
}

// The level steps S = M / (n - 1) of the source's bands (at most 4), from
// the tuple's counts; 18 for a count below 2.
int readSteps(ImgContext context, ImgObject levels, const ImgAccessor* source, std::int64_t M, std::int64_t* steps,
              int* stepCount) {
  const std::int32_t bands = source->bDimension;
  std::int32_t counts[4] = {};
  if (const int result = Ipi000q2(context, levels, counts, bands)) return result;
  *stepCount = std::max<std::int32_t>(bands, 1);
  for (int j = 0; j < *stepCount; ++j) {
    if (counts[j] < 2) return refuse(context, IPI_OUT_OF_RANGE);
    steps[j] = M / (counts[j] - 1);
  }
  return 0;
}

// Counts the frame's lines to tell the destination band of each: the loops
// run b outermost.
struct BandCounter {
  std::int64_t linesPerBand, firstBand, line = 0;
  explicit BandCounter(const ImgOperatorFrame& frame)
      : linesPerBand((frame.end[1] - frame.start[1] + 1) * (frame.end[2] - frame.start[2] + 1) *
                     (frame.end[3] - frame.start[3] + 1)),
        firstBand(frame.start[4]) {}
  std::int64_t next() { return firstBand + line++ / linesPerBand; }
};

// The step of destination band b: a band beyond the counts read takes the
// last count read.
std::int64_t stepOf(const std::int64_t* steps, int stepCount, std::int64_t b) {
  return steps[std::min<std::int64_t>(b, stepCount - 1)];
}

inline void putBit(std::uint8_t* line, std::int64_t position, bool on) {
  const auto mask = static_cast<std::uint8_t>(0x80u >> (position & 7));
  if (on) {
    line[position >> 3] |= mask;
  } else {
    line[position >> 3] &= static_cast<std::uint8_t>(~mask);
  }
}

// ---- ordered dither -----------------------------------------------------------------

struct OrderedDither {
  const std::uint8_t* thresholds;  // H lines of W
  std::int64_t W, H, F, p, M;
  std::int64_t sourceShiftY;
  bool bits;
  std::int64_t steps[4];
  int stepCount;
};

void ditherLine(const OrderedDither& d, const ImgFrameLine& line, std::int64_t band) {
  const std::uint8_t* from = line.sources[0];
  const std::int64_t shift = line.shift[0];
  const std::int64_t ys = line.y - d.sourceShiftY;
  const std::uint8_t* row = d.thresholds + (ys % d.H) * d.W;
  const bool masked = imgFrameMasked(line);
  std::int64_t column = (line.start - shift) % d.W;
  if (d.bits) {
    const std::int64_t scale = std::int64_t{1} << (d.p);
    for (std::int64_t x = line.start; x <= line.end; ++x, column = column + 1 == d.W ? 0 : column + 1) {
      if (masked && !imgFrameAdmits(line, x)) continue;
      const std::int64_t v = from[x - shift];
      putBit(line.destination, line.destinationBitOffset + x, v * d.F > row[column] * scale);
    }
    return;
  }
  const std::int64_t S = stepOf(d.steps, d.stepCount, band);
  for (std::int64_t x = line.start; x <= line.end; ++x, column = column + 1 == d.W ? 0 : column + 1) {
    if (masked && !imgFrameAdmits(line, x)) continue;
    const std::int64_t v = from[x - shift];
    std::int64_t q = S * (v / S);
    if ((v - q) * d.F > row[column] * S) q += S;
    line.destination[x] = static_cast<std::uint8_t>(std::min(q, d.M));
  }
}

// ---- error diffusion --------------------------------------------------------------

struct Tap {
  int line, dx, weight;
};

struct DiffusionKernel {
  int divisor, rows, tapCount;
  Tap taps[12];
};

constexpr DiffusionKernel kKernels[] = {
    {16, 2, 4, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
    {48,
     3,
     12,
     {{0, 1, 7},
      {0, 2, 5},
      {1, -2, 3},
      {1, -1, 5},
      {1, 0, 7},
      {1, 1, 5},
      {1, 2, 3},
      {2, -2, 1},
      {2, -1, 3},
      {2, 0, 5},
      {2, 1, 3},
      {2, 2, 1}}},
    {42,
     3,
     12,
     {{0, 1, 8},
      {0, 2, 4},
      {1, -2, 2},
      {1, -1, 4},
      {1, 0, 8},
      {1, 1, 4},
      {1, 2, 2},
      {2, -2, 1},
      {2, -1, 2},
      {2, 0, 4},
      {2, 1, 2},
      {2, 2, 1}}},
};

const DiffusionKernel* kernelOf(std::int32_t code) {
  switch (code) {
    case kFloydSteinberg:
      return &kKernels[0];
    case kJarvisJudiceNinke:
      return &kKernels[1];
    case kStucki:
      return &kKernels[2];
    default:
      return nullptr;
  }
}

// Two columns of padding on either side of every row take the shares that
// fall beyond the source's columns; they are never read, and each row is
// cleared whole when it comes round again.
constexpr std::int64_t kPad = 2;

struct Diffusion {
  const DiffusionKernel* kernel;
  std::int32_t* rows[3];
  std::int64_t rowLength;  // X + 2 pads
  std::int64_t X, Y, p, M;
  std::int64_t sourceShiftY;
  bool bits;
  std::int64_t steps[4];
  int stepCount;
};

// The output of the diffused value u: the bit or the level, and o, the value
// it stands for.
inline std::int64_t levelOf(std::int64_t u, std::int64_t S, std::int64_t M) {
  if (u > M) return M;
  if (u < 0) return 0;
  const std::int64_t q = S * (u / S), r = u - q;
  return 2 * r > S ? std::min(q + S, M) : q;  // exactly half a step goes down
}

void diffuseLine(Diffusion& d, const ImgFrameLine& line, std::int64_t band) {
  const std::uint8_t* from = line.sources[0];
  const std::int64_t shift = line.shift[0];
  const std::int64_t ys = line.y - d.sourceShiftY;
  // Shares go only to lines that exist in the source.
  const int reach = static_cast<int>(std::min<std::int64_t>(d.kernel->rows - 1, d.Y - 1 - ys));
  const bool masked = imgFrameMasked(line);
  const std::int64_t S = d.bits ? 0 : stepOf(d.steps, d.stepCount, band);
  const std::int64_t half = std::int64_t{1} << d.p;  // 2u > 2^p
  const int divisor = d.kernel->divisor;
  std::int32_t* rows[3] = {d.rows[0] + kPad, d.rows[1] + kPad, d.rows[2] + kPad};
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (masked && !imgFrameAdmits(line, x)) continue;
    const std::int64_t xs = x - shift;
    const std::int64_t u = from[xs] + rows[0][xs] / divisor;
    std::int64_t o = 0;
    if (d.bits) {
      const bool on = 2 * u > half;
      o = on ? d.M : 0;
      putBit(line.destination, line.destinationBitOffset + x, on);
    } else {
      o = levelOf(u, S, d.M);
      line.destination[x] = static_cast<std::uint8_t>(o);
    }
    const auto e = static_cast<std::int32_t>(u - o);
    if (e == 0) continue;
    for (int k = 0; k < d.kernel->tapCount; ++k) {
      const Tap& tap = d.kernel->taps[k];
      if (tap.line > reach) break;  // taps are in line order
      rows[tap.line][xs + tap.dx] += tap.weight * e;
    }
  }
  // The rows move up; the row of this line comes back cleared as the last.
  std::int32_t* done = d.rows[0];
  for (int r = 0; r + 1 < d.kernel->rows; ++r) d.rows[r] = d.rows[r + 1];
  std::memset(done, 0, static_cast<std::size_t>(d.rowLength) * sizeof(std::int32_t));
  d.rows[d.kernel->rows - 1] = done;
}

bool sourceAndDestinationFit(const ImgOperatorFrame& frame) {
  const ImgDataType to = frame.destination->dataType;
  return frame.sources[0]->dataType == IPI_NONNEGATIVE && (to == IPI_BOOLEAN || to == IPI_NONNEGATIVE);
}

}  // namespace

ZUN_EXPORT int Ipi125(ImgContext context, ImgObject source, ImgObject destination, ImgObject ditherArray,
                      ImgObject levels) {
  ImgOperatorFrame frame;
  if (!imgFrameOpen(frame, context, {source}, destination)) return imgFrameClose(frame);
  OrderedDither d{};
  ImgAccessor* table = nullptr;
  const ImgObjectRecord* array = imgCheckObject(context, ditherArray);
  if (!array) {
    frame.result = Ipi003b(context);
  } else if (array->attributes.xDimension < 1 || array->attributes.yDimension < 1) {
    imgFrameRefuse(frame, IPI_OUT_OF_RANGE);  // no threshold to take
  } else {
    d.W = array->attributes.xDimension;
    d.H = array->attributes.yDimension;
    // One window of all H lines: the thresholds are read at once.
    table = imgOpenAccessor(context, ditherArray, "r", static_cast<std::int32_t>(-d.H), nullptr, 0);
    if (!table) frame.result = Ipi003b(context);
  }
  d.p = std::clamp<std::int32_t>(frame.sources[0]->precision, 1, 8);
  d.M = fullScaleOf(frame.sources[0]);
  d.bits = frame.destination->dataType == IPI_BOOLEAN;
  if (frame.result == 0 && frame.destination->dataType == IPI_NONNEGATIVE) {
    frame.result = readSteps(context, levels, frame.sources[0], d.M, d.steps, &d.stepCount);
  }
  if (frame.result == 0) d.F = Ipi005a(context, ditherArray, "scaleFactor");
  if (frame.result == 0) {
    if (table->dataType != IPI_NONNEGATIVE || !sourceAndDestinationFit(frame)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else if (!(d.thresholds = imgLineForRead(context, table->dataView, 0))) {
      frame.result = Ipi003b(context);
    }
  }
  if (frame.result == 0) {
    d.sourceShiftY = frame.shift[0][1];
    BandCounter bands(frame);
    imgFrameRun(frame, [&](const ImgFrameLine& line) { ditherLine(d, line, bands.next()); });
  }
  imgCloseAccessor(context, table);
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi125a(ImgContext context, ImgObject source, ImgObject destination, ImgObject levels) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  const DiffusionKernel* kernel = kernelOf(Ipi007a(context, "errorDiffusion"));
  if (!kernel) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  ImgOperatorFrame frame;
  if (!imgFrameOpen(frame, context, {source}, destination)) return imgFrameClose(frame);
  Diffusion d{};
  d.kernel = kernel;
  d.p = std::clamp<std::int32_t>(frame.sources[0]->precision, 1, 8);
  d.M = fullScaleOf(frame.sources[0]);
  d.bits = frame.destination->dataType == IPI_BOOLEAN;
  if (frame.destination->dataType == IPI_NONNEGATIVE) {
    frame.result = readSteps(context, levels, frame.sources[0], d.M, d.steps, &d.stepCount);
  }
  if (frame.result == 0 && !sourceAndDestinationFit(frame)) imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
  std::int32_t* block = nullptr;
  if (frame.result == 0) {
    d.X = frame.sources[0]->xDimension;
    d.Y = frame.sources[0]->yDimension;
    d.rowLength = d.X + 2 * kPad;
    block = static_cast<std::int32_t*>(
        imgAlloc(context, static_cast<std::size_t>(d.rowLength) * kernel->rows * sizeof(std::int32_t)));
    if (!block) frame.result = Ipi003b(context);
  }
  if (frame.result == 0) {
    for (int r = 0; r < kernel->rows; ++r) d.rows[r] = block + r * d.rowLength;
    d.sourceShiftY = frame.shift[0][1];
    BandCounter bands(frame);
    imgFrameRun(frame, [&](const ImgFrameLine& line) { diffuseLine(d, line, bands.next()); });
  }
  imgFree(context, block);
  return imgFrameClose(frame);
}
