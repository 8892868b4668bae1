// Ipi103, RGB to and from the printing spaces CMY and CMYK, and Ipi104, RGB
// to and from the intensity-hue-chroma space. The "colourSpace" attributes
// of source and destination choose one of six workers; each treats the
// bands of an object as the components of one colour.
#include <algorithm>
#include <cmath>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

enum ColourSpace : std::int32_t {
  kRgb = 214,
  kCmy = 32,
  kCmyk = 33,
  kIntensityHue = 103,
};

// 255 - s in each band; RGB to CMY and back alike.
void complementLine(const ImgColourLine& line) {
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    for (int k = 0; k < 3; ++k) {
      line.destination[k][x] = static_cast<std::uint8_t>(~line.sources[0][k][x - line.shift[0]]);
    }
  }
}

// The black band takes the share f of the grey component; every band keeps
// its low 8 bits.
void toCmykLine(const ImgColourLine& line, double fraction) {
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    const std::int64_t i = x - line.shift[0];
    const int r = line.sources[0][0][i], g = line.sources[0][1][i], b = line.sources[0][2][i];
    const int m = std::max(r, std::max(g, b));
    const auto black = static_cast<std::uint8_t>(imgTruncToInt64((255 - m) * fraction + 0.5));
    line.destination[0][x] = static_cast<std::uint8_t>(255 - r - black);
    line.destination[1][x] = static_cast<std::uint8_t>(255 - g - black);
    line.destination[2][x] = static_cast<std::uint8_t>(255 - b - black);
    line.destination[3][x] = black;
  }
}

void fromCmykLine(const ImgColourLine& line) {
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    const std::int64_t i = x - line.shift[0];
    const int black = line.sources[0][3][i];
    for (int k = 0; k < 3; ++k) {
      const int v = 255 - line.sources[0][k][i] - black;
      line.destination[k][x] = static_cast<std::uint8_t>(v < 0 ? 0 : v);
    }
  }
}

const double kSqrt6 = std::sqrt(6.0);

// RGB (8-bit unsigned or 16-bit signed) to intensity, hue and chroma as
// 32-bit floats.
template <class In>
void toHueLine(const ImgColourLine& line) {
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    const std::int64_t i = x - line.shift[0];
    const double r = imgLoad<In>(line.sources[0][0], i) * 0.00392156862745098;
    const double g = imgLoad<In>(line.sources[0][1], i) * 0.00392156862745098;
    const double b = imgLoad<In>(line.sources[0][2], i) * 0.00392156862745098;
    const double intensity = (r + g + b) * 0.3333333333333333;
    const double c1 = (2 * b - r - g) / kSqrt6;
    const double c2 = (r - g) / kSqrt6;
    imgStore<float>(line.destination[0], x, static_cast<float>(intensity));
    imgStore<float>(line.destination[1], x, static_cast<float>(std::atan2(c2, c1)));
    imgStore<float>(line.destination[2], x, static_cast<float>(std::sqrt(c1 * c1 + c2 * c2)));
  }
}

// 8-bit results are clamped and rounded half up; 16-bit ones clamped and
// rounded half away from zero.
inline void storeComponent(std::uint8_t* line, std::int64_t x, double v, std::uint8_t) { line[x] = imgRoundToByte(v); }

inline void storeComponent(std::uint8_t* line, std::int64_t x, double v, std::int16_t) {
  std::int16_t s = 0;
  if (v > 32767) {
    s = 32767;
  } else if (v < -32768) {
    s = -32768;
  } else {
    s = static_cast<std::int16_t>(imgRoundHalfAway(v));
  }
  imgStore<std::int16_t>(line, x, s);
}

template <class Out>
void fromHueLine(const ImgColourLine& line) {
  const double k6 = kSqrt6 / 6, k2 = kSqrt6 / 2, k3 = kSqrt6 / 3;
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgColourAdmits(line, x)) continue;
    const std::int64_t i = x - line.shift[0];
    const double intensity = imgLoad<float>(line.sources[0][0], i);
    const double hue = imgLoad<float>(line.sources[0][1], i);
    const double chroma = imgLoad<float>(line.sources[0][2], i);
    const double c1 = chroma * std::cos(hue), c2 = chroma * std::sin(hue);
    storeComponent(line.destination[0], x, (intensity - c1 * k6 + c2 * k2) * 255, Out{});
    storeComponent(line.destination[1], x, (intensity - c1 * k6 - c2 * k2) * 255, Out{});
    storeComponent(line.destination[2], x, (intensity + c1 * k3) * 255, Out{});
  }
}

bool spaceOf(ImgContext context, ImgObject object, std::int32_t* space, int* result) {
  std::intptr_t value = 0;
  const ImgAttr pair{"colourSpace", reinterpret_cast<std::intptr_t>(&value)};
  *result = Ipi005(context, object, &pair, 1);
  *space = static_cast<std::int32_t>(value);
  return *result == 0;
}

// One of the byte workers of Ipi103 over bands bands in, bands out.
template <class Worker>
int runBytes(ImgContext context, ImgObject source, ImgObject destination, int bandsIn, int bandsOut, Worker worker) {
  ImgOperatorFrame frame;
  if (imgFrameOpenColour(frame, context, {source}, destination, bandsIn, bandsOut)) {
    if (frame.sources[0]->dataType != IPI_NONNEGATIVE || frame.destination->dataType != IPI_NONNEGATIVE) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else {
      imgFrameRunColour(frame, worker);
    }
  }
  return imgFrameClose(frame);
}

int refuse(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}

}  // namespace

ZUN_EXPORT int Ipi103(ImgContext context, ImgObject source, ImgObject destination, double fraction) {
  std::int32_t from = 0, to = 0;
  int result = 0;
  if (!spaceOf(context, source, &from, &result) || !spaceOf(context, destination, &to, &result)) return result;
  if ((from == kRgb && to == kCmy) || (from == kCmy && to == kRgb)) {
    return runBytes(context, source, destination, 3, 3, complementLine);
  }
  if (from == kRgb && to == kCmyk) {
    return runBytes(context, source, destination, 3, 4,
                    [fraction](const ImgColourLine& line) { toCmykLine(line, fraction); });
  }
  if (from == kCmyk && to == kRgb) return runBytes(context, source, destination, 4, 3, fromCmykLine);
  return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
}

ZUN_EXPORT int Ipi104(ImgContext context, ImgObject source, ImgObject destination) {
  // An object outside the context answers with its own error, not as an unknown pair.
  std::int32_t from = 0, to = 0;
  int result = 0;
  if (!spaceOf(context, source, &from, &result) || !spaceOf(context, destination, &to, &result)) return result;
  const bool forward = from == kRgb && to == kIntensityHue, backward = from == kIntensityHue && to == kRgb;
  if (!forward && !backward) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  ImgOperatorFrame frame;
  if (imgFrameOpenColour(frame, context, {source}, destination, 3, 3)) {
    const ImgDataType in = frame.sources[0]->dataType, out = frame.destination->dataType;
    if (forward && in == IPI_NONNEGATIVE && out == IPI_REAL) {
      imgFrameRunColour(frame, toHueLine<std::uint8_t>);
    } else if (forward && in == IPI_SIGNED && out == IPI_REAL) {
      imgFrameRunColour(frame, toHueLine<std::int16_t>);
    } else if (backward && in == IPI_REAL && out == IPI_NONNEGATIVE) {
      imgFrameRunColour(frame, fromHueLine<std::uint8_t>);
    } else if (backward && in == IPI_REAL && out == IPI_SIGNED) {
      imgFrameRunColour(frame, fromHueLine<std::int16_t>);
    } else {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    }
  }
  return imgFrameClose(frame);
}
