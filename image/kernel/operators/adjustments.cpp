// Point operators on 8-bit images: Ipi132 blends two images with a weight,
// Ipi135 folds the upper half of the value range onto the lower half,
// Ipi136 turns the hue, changes the saturation and shifts the intensity of a
// three-band colour image, Ipi137 adds a percentage of full scale to each of
// its three bands.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

bool allBytes(const ImgOperatorFrame& frame) {
  for (int k = 0; k < frame.sourceCount; ++k) {
    if (frame.sources[k]->dataType != IPI_NONNEGATIVE) return false;
  }
  return frame.destination->dataType == IPI_NONNEGATIVE;
}

// The colour plane of Ipi136: intensity, the chroma vector (X, Y) and its
// angle and magnitude, for components scaled to 0 ... 1.
const double kSqrt6 = std::sqrt(6.0);
const double kLargestChroma = 2 / kSqrt6;

struct HueAdjustment {
  double saturation;  // k: the change in percent / 100
  double turn;        // radians
  double intensity;   // the change in percent / 100
  double raising;     // 1 - 2k/3
  double lowering;    // 1/(k + 1), 0 for k <= -1
  bool turnHue, raise, lower, shift;
};

HueAdjustment hueAdjustment(std::int32_t degrees, std::int32_t saturationPercent, std::int32_t intensityPercent) {
  HueAdjustment a{};
  a.saturation = saturationPercent / 100.0;
  a.turn = degrees * 0.017453292519943292;
  a.intensity = intensityPercent / 100.0;
  a.raising = 1 - 2 * a.saturation / 3;
  a.lowering = a.saturation > -1 ? 1 / (a.saturation + 1) : 0;
  a.turnHue = degrees != 0;
  a.raise = saturationPercent > 0;
  a.lower = saturationPercent < 0;
  a.shift = intensityPercent != 0;
  return a;
}

void adjustColour(const HueAdjustment& a, std::uint8_t p8, std::uint8_t q8, std::uint8_t r8, std::uint8_t* out) {
  const double p = p8 * (1.0 / 255), q = q8 * (1.0 / 255), r = r8 * (1.0 / 255);
  double intensity = (p + q + r) / 3;
  double X = (2 * r - p - q) / kSqrt6, Y = (p - q) / kSqrt6;
  double hue = std::atan2(Y, X);
  double S = std::sqrt(X * X + Y * Y);
  if (a.shift) intensity += a.intensity;
  if (a.turnHue) hue += a.turn;
  if (a.raise && S != 0 && S != kLargestChroma) {
    S = kLargestChroma * std::pow(S, a.raising);
    if (S > kLargestChroma) S = kLargestChroma;
  }
  if (a.lower) {
    if (S == 0 || a.saturation == -1) {
      S = 0;
    } else {
      S = std::pow(S, a.lowering);
      if (S < 0) S = 0;
    }
  }
  X = S * std::cos(hue);
  Y = S * std::sin(hue);
  out[0] = imgRoundToByte((intensity - X / kSqrt6 + 3 * Y / kSqrt6) * 255);
  out[1] = imgRoundToByte((intensity - X / kSqrt6 - 3 * Y / kSqrt6) * 255);
  out[2] = imgRoundToByte((intensity + 2 * X / kSqrt6) * 255);
}

// A percentage of full scale as an offset: |p| * 2.55 rounded half up, at
// most 255, with the sign of p.
std::int32_t offsetOf(std::int32_t percent) {
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(percent));
  const std::int64_t offset = std::min<std::int64_t>((51 * magnitude + 10) / 20, 255);
  return static_cast<std::int32_t>(percent < 0 ? -offset : offset);
}

// The colour operators check band 0 of each object.
template <class Worker>
int runColour(ImgContext context, ImgObject source, ImgObject destination, Worker worker) {
  ImgOperatorFrame frame;
  if (imgFrameOpenColour(frame, context, {source}, destination, 3, 3)) {
    if (!allBytes(frame)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else {
      imgFrameRunColour(frame, worker);
    }
  }
  return imgFrameClose(frame);
}

}  // namespace

ZUN_EXPORT int Ipi132(ImgContext context, ImgObject first, ImgObject second, ImgObject destination, double weight) {
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {first, second}, destination)) {
    if (!allBytes(frame)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else {
      // Weights in 1/256, each truncated toward zero (clamped to 32 bits);
      // the sums run in 64 bits and keep their low 8 bits.
      const std::int64_t w1 = imgTruncToInt32(256 * weight), w2 = imgTruncToInt32(256 * (1 - weight));
      imgFrameRun(frame, [w1, w2](const ImgFrameLine& line) {
        const std::uint8_t* a = line.sources[0] - line.shift[0];
        const std::uint8_t* b = line.sources[1] - line.shift[1];
        for (std::int64_t x = line.start; x <= line.end; ++x) {
          if (imgFrameAdmits(line, x))
            line.destination[x] = static_cast<std::uint8_t>((a[x] * w1 + b[x] * w2 + 128) >> 8);
        }
      });
    }
  }
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi135(ImgContext context, ImgObject source, ImgObject destination) {
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {source}, destination)) {
    if (!allBytes(frame)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else {
      imgFrameRun(frame, [](const ImgFrameLine& line) {
        const std::uint8_t* s = line.sources[0] - line.shift[0];
        for (std::int64_t x = line.start; x <= line.end; ++x) {
          if (imgFrameAdmits(line, x)) line.destination[x] = static_cast<std::uint8_t>(s[x] < 128 ? s[x] : 255 - s[x]);
        }
      });
    }
  }
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi136(ImgContext context, ImgObject source, ImgObject destination, std::int32_t hueDegrees,
                      std::int32_t saturationPercent, std::int32_t intensityPercent) {
  const HueAdjustment adjustment = hueAdjustment(hueDegrees, saturationPercent, intensityPercent);
  return runColour(context, source, destination, [&adjustment](const ImgColourLine& line) {
    for (std::int64_t x = line.start; x <= line.end; ++x) {
      if (!imgColourAdmits(line, x)) continue;
      const std::int64_t i = x - line.shift[0];
      std::uint8_t out[3];
      adjustColour(adjustment, line.sources[0][0][i], line.sources[0][1][i], line.sources[0][2][i], out);
      for (int k = 0; k < 3; ++k) line.destination[k][x] = out[k];
    }
  });
}

ZUN_EXPORT int Ipi137(ImgContext context, ImgObject source, ImgObject destination, std::int32_t percent0,
                      std::int32_t percent1, std::int32_t percent2) {
  const std::int32_t offsets[3] = {offsetOf(percent0), offsetOf(percent1), offsetOf(percent2)};
  return runColour(context, source, destination, [&offsets](const ImgColourLine& line) {
    for (std::int64_t x = line.start; x <= line.end; ++x) {
      if (!imgColourAdmits(line, x)) continue;
      const std::int64_t i = x - line.shift[0];
      for (int k = 0; k < 3; ++k) line.destination[k][x] = imgClampByte(line.sources[0][k][i] + offsets[k]);
    }
  });
}
