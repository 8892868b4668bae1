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

// The source's precision p (M = 2^p - 1 is its full scale). Elements are
// bytes, so it is taken within 1 ... 8 (levels above 255 cannot be told
// apart).
std::int64_t precisionOf(const ImgAccessor* source) { return std::clamp<std::int32_t>(source->precision, 1, 8); }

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

// Collects the bits of consecutive elements of a line and stores them a
// byte at a time, keeping the bits of the byte outside the run.
class BitRun {
 public:
  BitRun(std::uint8_t* line, std::int64_t position) : line_(line), position_(position) {}
  void put(bool on) {
    bits_ = (bits_ << 1) | (on ? 1u : 0u);
    ++count_;
    if ((position_++ & 7) == 7) flush();
  }
  void flush() {
    if (count_ == 0) return;
    const int last = static_cast<int>((position_ - 1) & 7), first = last - count_ + 1;
    const auto mask = static_cast<std::uint8_t>((0xFFu >> first) & (0xFFu << (7 - last)));
    std::uint8_t& byte = line_[(position_ - 1) >> 3];
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((bits_ << (7 - last)) & mask));
    bits_ = 0;
    count_ = 0;
  }

 private:
  std::uint8_t* line_;
  std::int64_t position_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// ---- ordered dither -----------------------------------------------------------------

constexpr std::int64_t kLineLimitsMost = 1 << 20;

struct OrderedDither {
  const std::uint8_t* thresholds;  // H lines of W
  // Boolean destinations: v F > d 2^p is v > limit, one limit per threshold.
  std::int16_t* limits;
  // The limits of each threshold line repeated along the source's X
  // columns, when that table is small; else null.
  std::int16_t* lineLimits;
  std::int64_t W, H, X, F, p, M;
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
    const std::int16_t* limits = d.limits + (ys % d.H) * d.W;
    if (masked) {
      for (std::int64_t x = line.start; x <= line.end; ++x, column = column + 1 == d.W ? 0 : column + 1) {
        if (imgFrameAdmits(line, x))
          putBit(line.destination, line.destinationBitOffset + x, from[x - shift] > limits[column]);
      }
      return;
    }
    if (d.lineLimits) {  // the limits laid along the whole source line: whole bytes at a time
      const std::int16_t* limit = d.lineLimits + (ys % d.H) * d.X;
      std::int64_t x = line.start, position = line.destinationBitOffset + x;
      BitRun head(line.destination, position);
      for (; x <= line.end && (position & 7) != 0; ++x, ++position) head.put(from[x - shift] > limit[x - shift]);
      head.flush();
      for (; x + 7 <= line.end; x += 8, position += 8) {
        const std::uint8_t* v = from + (x - shift);
        const std::int16_t* l = limit + (x - shift);
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k) byte |= (v[k] > l[k] ? 0x80u : 0u) >> k;
        line.destination[position >> 3] = static_cast<std::uint8_t>(byte);
      }
      BitRun tail(line.destination, position);
      for (; x <= line.end; ++x) tail.put(from[x - shift] > limit[x - shift]);
      tail.flush();
      return;
    }
    // A run of the thresholds' line at a time: no wrap inside it.
    BitRun run(line.destination, line.destinationBitOffset + line.start);
    for (std::int64_t x = line.start; x <= line.end; column = 0) {
      const std::int64_t n = std::min(d.W - column, line.end - x + 1);
      const std::uint8_t* values = from + (x - shift);
      const std::int16_t* limit = limits + column;
      for (std::int64_t k = 0; k < n; ++k) run.put(values[k] > limit[k]);
      x += n;
    }
    run.flush();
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

// One line of diffusion with kernel kKernels[Index] (its weights and divisor
// known to the compiler) into bits or levels.
template <int Index, bool Bits>
void diffuseLine(Diffusion& d, const ImgFrameLine& line, std::int64_t band) {
  constexpr const DiffusionKernel& kernel = kKernels[Index];
  const std::uint8_t* from = line.sources[0];
  const std::int64_t shift = line.shift[0];
  const std::int64_t ys = line.y - d.sourceShiftY;
  // Shares go only to lines that exist in the source.
  const int reach = static_cast<int>(std::min<std::int64_t>(kernel.rows - 1, d.Y - 1 - ys));
  const bool masked = imgFrameMasked(line);
  const std::int64_t S = Bits ? 0 : stepOf(d.steps, d.stepCount, band);
  const std::int64_t half = std::int64_t{1} << d.p;  // 2u > 2^p
  std::int32_t* rows[3] = {d.rows[0] + kPad, d.rows[1] + kPad, d.rows[2] + kPad};
  BitRun run(line.destination, line.destinationBitOffset + line.start);
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (masked && !imgFrameAdmits(line, x)) continue;
    const std::int64_t xs = x - shift;
    const std::int64_t u = from[xs] + rows[0][xs] / kernel.divisor;
    std::int64_t o = 0;
    if constexpr (Bits) {
      const bool on = 2 * u > half;
      o = on ? d.M : 0;
      if (masked) {
        putBit(line.destination, line.destinationBitOffset + x, on);
      } else {
        run.put(on);
      }
    } else {
      o = levelOf(u, S, d.M);
      line.destination[x] = static_cast<std::uint8_t>(o);
    }
    const auto e = static_cast<std::int32_t>(u - o);
    for (int k = 0; k < kernel.tapCount; ++k) {
      const Tap& tap = kernel.taps[k];
      if (tap.line <= reach) rows[tap.line][xs + tap.dx] += tap.weight * e;
    }
  }
  if (Bits && !masked) run.flush();
  // The rows move up; the row of this line comes back cleared as the last.
  std::int32_t* done = d.rows[0];
  for (int r = 0; r + 1 < kernel.rows; ++r) d.rows[r] = d.rows[r + 1];
  std::memset(done, 0, static_cast<std::size_t>(d.rowLength) * sizeof(std::int32_t));
  d.rows[kernel.rows - 1] = done;
}

using DiffuseLine = void (*)(Diffusion&, const ImgFrameLine&, std::int64_t);

DiffuseLine diffuserOf(const DiffusionKernel* kernel, bool bits) {
  static constexpr DiffuseLine kLines[3][2] = {{diffuseLine<0, false>, diffuseLine<0, true>},
                                               {diffuseLine<1, false>, diffuseLine<1, true>},
                                               {diffuseLine<2, false>, diffuseLine<2, true>}};
  return kLines[kernel - kKernels][bits ? 1 : 0];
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
  d.p = precisionOf(frame.sources[0]);
  d.M = (std::int64_t{1} << d.p) - 1;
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
  if (frame.result == 0 && d.bits) {
    d.limits = static_cast<std::int16_t*>(imgAlloc(context, static_cast<std::size_t>(d.W * d.H) * 2));
    if (!d.limits) frame.result = Ipi003b(context);
    for (std::int64_t i = 0; d.limits && i < d.W * d.H; ++i) {
      // v F > T (T = d 2^p, at least 0) holds for v above T / F when F is
      // above 0, and for no v otherwise.
      const std::int64_t T = d.thresholds[i] * (std::int64_t{1} << d.p);
      d.limits[i] = static_cast<std::int16_t>(d.F > 0 ? std::min<std::int64_t>(T / d.F, 255) : 255);
    }
    d.X = frame.sources[0]->xDimension;
    if (d.limits && d.H * d.X <= kLineLimitsMost) {
      d.lineLimits = static_cast<std::int16_t*>(imgAlloc(context, static_cast<std::size_t>(d.H * d.X) * 2));
      if (!d.lineLimits) frame.result = Ipi003b(context);
      for (std::int64_t r = 0; d.lineLimits && r < d.H; ++r) {
        for (std::int64_t x = 0; x < d.X; ++x) d.lineLimits[r * d.X + x] = d.limits[r * d.W + x % d.W];
      }
    }
  }
  if (frame.result == 0) {
    d.sourceShiftY = frame.shift[0][1];
    BandCounter bands(frame);
    imgFrameRun(frame, [&](const ImgFrameLine& line) { ditherLine(d, line, bands.next()); });
  }
  imgFree(context, d.lineLimits);
  imgFree(context, d.limits);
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
  d.p = precisionOf(frame.sources[0]);
  d.M = (std::int64_t{1} << d.p) - 1;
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
    const DiffuseLine diffuse = diffuserOf(kernel, d.bits);
    imgFrameRun(frame, [&](const ImgFrameLine& line) { diffuse(d, line, bands.next()); });
  }
  imgFree(context, block);
  return imgFrameClose(frame);
}
