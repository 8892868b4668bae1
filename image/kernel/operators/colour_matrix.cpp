// Ipi102, colour-space conversion by a fixed 3 x 3 matrix chosen by the
// "colourSpace" of source and destination, and Ipi105, the luminance of an
// RGB image with integer weights chosen by the source's "colourSpace". Both
// treat bands 0, 1 and 2 as the components of one colour (one accessor per
// band).
#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

// Converts three-band pixels through coefficients looked up by colour space, in floating point for
// the full matrices and in 15-bit fixed point for the single luminance band. Both entry points
// open a frame, find their table row, check the data types and hand a worker to imgFrameRunColour,
// which calls it with lines to process. Any refusal is recorded in the frame, so there is one exit
// through imgFrameClose, whose value is returned. The rows live in constant tables, so workers can
// keep pointers to them.
struct ColourMatrix {
  std::int32_t from, to;
  double m[3][3];  // destination component k = m[k][0] s0 + m[k][1] s1 + m[k][2] s2
};

// The pair 219 -> 96 has no matrix and is refused like any pair not here.
constexpr ColourMatrix kMatrices[] = {
    {26, 27, {{1.5, 0, 0}, {0, 1, 0}, {1.5, -3, 2}}},
    {26, 119, {{2.846, 0.507, -0.936}, {-0.639, 1.159, 0.178}, {1.521, -3.041, 2.018}}},
    {26, 121, {{2.432, 0.332, -0.576}, {-1.519, 2.083, -0.057}, {1.44, -2.823, 1.803}}},
    {26, 122, {{4.446, -0.109, -1.088}, {-1.551, 1.872, 0.07}, {1.661, -3.35, 2.102}}},
    {27, 26, {{0.667, 0, 0}, {0, 1, 0}, {-0.5, 1.5, 0.5}}},
    {27, 119, {{2.365, -0.897, -0.468}, {-0.515, 1.426, 0.089}, {0.005, -0.014, 1.009}}},
    {27, 121, {{1.91, -0.532, -0.288}, {-0.985, 2, -0.028}, {0.058, -0.118, 0.898}}},
    {27, 122, {{3.508, -1.741, -0.544}, {-1.069, 1.977, 0.035}, {0.056, -0.197, 1.051}}},
    {95, 219, {{0.299, 0.587, 0.114}, {-0.168, -0.331, 0.5}, {0.5, -0.419, -0.081}}},
    {95, 220, {{0.299, 0.587, 0.114}, {0.596, -0.274, -0.322}, {0.211, -0.523, 0.312}}},
    {95, 221, {{0.299, 0.587, 0.114}, {-0.148, -0.289, 0.437}, {0.615, -0.515, -0.1}}},
    {96, 219, {{0.212, 0.701, 0.087}, {0.371, 1.233, 0.632}, {0.526, 0.446, 0.064}}},
    {96, 220, {{0.212, 0.701, 0.087}, {0.366, -0.127, -0.235}, {0.623, 1.2, 0.505}}},
    {96, 221, {{0.212, 0.701, 0.087}, {0.323, 1.076, 0.551}, {0.647, 0.548, 0.078}}},
    {119, 26, {{0.327, 0.207, 0.133}, {0.177, 0.812, 0.011}, {0.02, 1.071, 0.408}}},
    {119, 27, {{0.49, 0.31, 0.2}, {0.177, 0.812, 0.011}, {0, 0.01, 0.99}}},
    {121, 26, {{0.405, 0.116, 0.133}, {0.299, 0.587, 0.114}, {0.145, 0.827, 0.627}}},
    {121, 27, {{0.607, 0.174, 0.2}, {0.299, 0.587, 0.114}, {0, 0.066, 1.116}}},
    {121, 122, {{1.609, -0.447, -0.104}, {-0.058, 0.977, 0.051}, {-0.025, -0.037, 1.162}}},
    {122, 26, {{0.262, 0.244, 0.128}, {0.212, 0.701, 0.087}, {0.131, 0.925, 0.513}}},
    {122, 27, {{0.393, 0.365, 0.192}, {0.212, 0.701, 0.087}, {0.019, 0.112, 0.958}}},
    {122, 121, {{0.633, 0.293, 0.044}, {0.037, 1.04, -0.042}, {0.015, 0.039, 0.861}}},
    {219, 95, {{1, 0, 1.402}, {1, -0.334, -0.714}, {1, 1.772, 0}}},
    {220, 95, {{1, 0.956, 0.621}, {1, -0.272, -0.647}, {1, -1.106, 1.703}}},
    {220, 96, {{1.013, 1.789, 1.066}, {0.984, -0.383, -0.57}, {1.09, -1.283, 2}}},
    {221, 95, {{1, 0, 1.14}, {1, -0.395, -0.581}, {1, 2.032, 0}}},
    {221, 96, {{1.013, -0.081, 2.084}, {0.984, -0.269, -0.632}, {1.09, 2.377, 0.012}}},
};

// The pair is directional: 26 to 27 and 27 to 26 are separate rows. Null means there is no
// conversion, which includes equal source and destination spaces, as no row maps a space to
// itself.
const ColourMatrix* matrixOf(std::int32_t from, std::int32_t to) {
  for (const ColourMatrix& entry : kMatrices) {
    if (entry.from == from && entry.to == to) return &entry;
  }
  return nullptr;
}

// Luminance weights by colour space (bands 0, 1, 2).
struct LuminanceWeights {
  std::int32_t space;
  // Each row sums to 1 up to rounding, so a grey pixel keeps its value and the luminance of bytes
  // stays within a byte.
  double c[3];
};

constexpr LuminanceWeights kLuminance[] = {
    {118, {0.21261719, 0.71520276, 0.07218005}}, {119, {0.17701522, 0.81232418, 0.0106606}},
    {120, {0.23272304, 0.68867804, 0.07859892}}, {121, {0.29889531, 0.58662247, 0.11448223}},
    {122, {0.21235295, 0.70109788, 0.08654917}},
};

// Source components are 8-bit unsigned or 16-bit signed values; each sum is
// rounded half away from zero and its low 8 or 16 bits are stored (negative
// components in two's complement, no clamping).
template <class In, class Out>
void convertLine(const ImgColourLine& line, const ColourMatrix& matrix) {
  const auto& m = matrix.m;
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    // Pixels that are not admitted are skipped, leaving the destination as it was.
    if (!imgColourAdmits(line, x)) continue;
    // x counts in destination coordinates; subtracting the shift gives the matching source
    // element.
    const std::int64_t i = x - line.shift[0];
    // All three components are read before anything is stored, because every output needs all of
    // them. Storing band 0 therefore cannot disturb the other two sums, even if the bands share
    // memory.
    const double s0 = imgLoad<In>(line.sources[0][0], i);
    const double s1 = imgLoad<In>(line.sources[0][1], i);
    const double s2 = imgLoad<In>(line.sources[0][2], i);
    for (int k = 0; k < 3; ++k) {
      // For 95 to 219 the pixel (255, 0, 0) gives 76.245, -42.84 and 127.5, stored as 76, -43 and
      // 128; in an 8-bit destination -43 becomes 213. Sums above the range wrap too: 1.5 * 255 =
      // 382.5 rounds to 383 and is stored as 127.
      const double sum = m[k][0] * s0 + m[k][1] * s1 + m[k][2] * s2;
      imgStore<Out>(line.destination[k], x, static_cast<Out>(imgRoundHalfAway(sum)));
    }
  }
}

// Returns the attribute and puts the getter's code into *result. Callers must test that code
// first, since the returned number means nothing after an error.
std::int32_t colourSpaceOf(ImgContext context, ImgObject object, int* result) {
  std::intptr_t space = 0;
  // The pair carries the address of space, through which Ipi005 delivers the value, so space has
  // to be as wide as std::intptr_t.
  const ImgAttr pair{"colourSpace", reinterpret_cast<std::intptr_t>(&space)};
  *result = Ipi005(context, object, &pair, 1);
  return static_cast<std::int32_t>(space);
}

}  // namespace

ZUN_EXPORT int Ipi102(ImgContext context, ImgObject source, ImgObject destination) {
  ImgOperatorFrame frame;
  if (imgFrameOpenColour(frame, context, {source}, destination, 3, 3)) {
    // The getter's code goes straight into frame.result, where imgFrameClose finds it.
    const std::int32_t from = colourSpaceOf(context, source, &frame.result);
    // The destination is queried only if the source query succeeded; otherwise its code would
    // overwrite the first error.
    const std::int32_t to = frame.result == 0 ? colourSpaceOf(context, destination, &frame.result) : 0;
    const ColourMatrix* matrix = frame.result == 0 ? matrixOf(from, to) : nullptr;
    const ImgDataType fromType = frame.sources[0]->dataType, toType = frame.destination->dataType;
    // This branch is empty on purpose: it keeps the later ones from replacing the getter's error
    // with a refusal. The missing matrix is tested before the types, so an unknown pair is
    // reported as such even when the types do not fit either.
    if (frame.result != 0) {
      // the getter's error is the result
    } else if (!matrix) {
      imgFrameRefuse(frame, IPI_NON_PERMISSIBLE_OPTION);
    } else if (fromType == IPI_NONNEGATIVE && toType == IPI_NONNEGATIVE) {
      // The types are settled once per call by choosing an instantiation of convertLine, so the
      // pixel loop has no type test.
      imgFrameRunColour(
          frame, [matrix](const ImgColourLine& line) { convertLine<std::uint8_t, std::uint8_t>(line, *matrix); });
    } else if (fromType == IPI_NONNEGATIVE && toType == IPI_SIGNED) {
      imgFrameRunColour(
          frame, [matrix](const ImgColourLine& line) { convertLine<std::uint8_t, std::int16_t>(line, *matrix); });
    } else if (fromType == IPI_SIGNED && toType == IPI_NONNEGATIVE) {
      imgFrameRunColour(
          frame, [matrix](const ImgColourLine& line) { convertLine<std::int16_t, std::uint8_t>(line, *matrix); });
    } else {
      // Signed to signed also ends here, as do all types other than the three combinations above.
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    }
  }
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi105(ImgContext context, ImgObject source, ImgObject destination) {
  ImgOperatorFrame frame;
  if (imgFrameOpenColour(frame, context, {source}, destination, 3, 1)) {
    const auto space = static_cast<std::int32_t>(Ipi005a(context, source, "colourSpace"));
    const LuminanceWeights* weights = nullptr;
    // There is no early exit, but the spaces in the table are distinct, so at most one entry
    // matches. A space without an entry leaves weights null.
    for (const LuminanceWeights& entry : kLuminance) {
      if (entry.space == space) weights = &entry;
    }
    if (!weights) {
      imgFrameRefuse(frame, IPI_NON_PERMISSIBLE_OPTION);
    } else if (frame.sources[0]->dataType != IPI_NONNEGATIVE || frame.destination->dataType != IPI_NONNEGATIVE) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else {
      // 15 fractional bits: c * 32768 truncated toward zero.
      const auto w0 = static_cast<std::int32_t>(weights->c[0] * 32768);
      // For space 118 the three weights become 6967, 23435 and 2365. Truncation makes their sum
      // 32767 instead of 32768, too small a loss to change a grey value after rounding.
      const auto w1 = static_cast<std::int32_t>(weights->c[1] * 32768);
      const auto w2 = static_cast<std::int32_t>(weights->c[2] * 32768);
      imgFrameRunColour(frame, [w0, w1, w2](const ImgColourLine& line) {
        // The shift is taken off the pointers once, so source and destination can share the index
        // x in the loop.
        const std::uint8_t* r = line.sources[0][0] - line.shift[0];
        const std::uint8_t* g = line.sources[0][1] - line.shift[0];
        const std::uint8_t* b = line.sources[0][2] - line.shift[0];
        for (std::int64_t x = line.start; x <= line.end; ++x) {
          if (imgColourAdmits(line, x)) {
            // Adding 16384, half of 32768, rounds to nearest. For space 118 the pixel (200, 100,
            // 50) sums to 3855150, and (3855150 + 16384) >> 15 = 118. The largest sum is near 255
            // * 32768, about 8.4 million, well inside 32 bits.
            line.destination[0][x] = static_cast<std::uint8_t>((w0 * r[x] + w1 * g[x] + w2 * b[x] + 16384) >> 15);
          }
        }
      });
    }
  }
  // Reached on every path, including a failed open, so the frame is closed exactly once.
  return imgFrameClose(frame);
}
