// Ipi126 counts the values of an 8-bit image into a histogram; the tone
// curves build a table of 256 entries and apply it with Ipi120: Ipi129
// reshapes the image's histogram after one of five shapes, Ipi133 applies a
// power law with a linear toe (or its inverse), Ipi134 an S curve through a
// knee point. Each curve works through a temporary object of the context,
// deleted on every path.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

constexpr int kEntries = 256;

enum Shape : std::int32_t { kUniform = 211, kLogarithmic = 125, kCubeRoot = 43, kExponential = 78, kRayleigh = 244 };
enum PowerMode : std::int32_t { kForward = 242, kInverse = 243 };

const ImgAttr kRoiOnly[] = {{"roiState", 1}};

int refuse(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}

// The low 8 bits of a real truncated toward zero (clamped to the 64-bit
// range; not-a-number gives 0).
inline std::uint8_t lowByte(double v) { return static_cast<std::uint8_t>(imgTruncToInt64(v)); }

// Counts the admitted values of every line of the source.
bool countValues(ImgContext context, ImgAccessor* from, std::int64_t width, std::uint32_t* counts) {
  const std::int64_t X = from->xDimension;
  const std::int64_t lines =
      static_cast<std::int64_t>(from->yDimension) * from->zDimension * from->tDimension * from->bDimension;
  for (std::int64_t line = 0, offset = 0; line < lines; ++line, offset += X) {
    const std::uint8_t* values = imgLineForRead(context, from->dataView, offset);
    const std::uint8_t* mask = values && from->maskView ? imgLineForRead(context, from->maskView, offset) : nullptr;
    if (!values || (from->maskView && !mask)) return false;
    for (std::int64_t x = 0; x < X; ++x) {
      if (!mask || mask[x]) ++counts[values[x] / width];
    }
  }
  return true;
}

// Applies the 256 entries from source to destination through a temporary
// lookup table made with attributes.
int applyTable(ImgContext context, ImgObject source, ImgObject destination, const std::uint8_t* entries,
               const ImgAttr* attributes, int count) {
  ImgObject table = Ipi000e(context, nullptr, nullptr, attributes, count);
  if (!table) return Ipi003b(context);
  int result = Ipi609(context, entries, table, nullptr, 0);
  if (result == 0) result = Ipi120(context, source, destination, table);
  Ipi002(context, table);
  return result;
}

bool bothBytes(ImgContext context, ImgObject source, ImgObject destination, int* result) {
  std::intptr_t from = 0, to = 0;
  const ImgAttr a{"dataType", reinterpret_cast<std::intptr_t>(&from)},
      b{"dataType", reinterpret_cast<std::intptr_t>(&to)};
  *result = Ipi005(context, source, &a, 1);
  if (*result == 0) *result = Ipi005(context, destination, &b, 1);
  if (*result != 0) return false;
  if (from != IPI_NONNEGATIVE || to != IPI_NONNEGATIVE) {
    *result = refuse(context, IPI_MISMATCH_DATA_TYPE);
    return false;
  }
  return true;
}

double realOf(const ImgTypedValue& v) { return v.dataType == IPI_REAL ? v.value.real : v.value.integer; }

// The table of a histogram shape from the cumulative fractions; shapes 78
// and 244 have no value from the largest value present upward and take the
// last entry computed there.
int shapeTable(ImgContext context, std::int32_t shape, const double* P, double lo, double hi, double alpha,
               std::uint8_t* table) {
  if (shape != kUniform && shape != kLogarithmic && shape != kCubeRoot && shape != kExponential && shape != kRayleigh) {
    return refuse(context, IPI_OUT_OF_RANGE);
  }
  if (shape == kLogarithmic && !(lo > 0)) return refuse(context, IPI_OUT_OF_RANGE);
  std::uint8_t last = 0;
  for (int i = 0; i < kEntries; ++i) {
    double v = 0;
    const double rest = 1 - P[i];
    switch (shape) {
      case kUniform:
        v = lo + (hi - lo) * P[i] + 0.5;
        break;
      case kLogarithmic:
        v = lo * std::pow(hi / lo, P[i]) + 0.5;
        break;
      case kCubeRoot: {
        const double a = std::cbrt(lo), b = std::cbrt(hi);
        v = std::pow(a + (b - a) * P[i], 3) + 0.5;
        break;
      }
      case kExponential:
        if (!(rest != 0) || std::isnan(rest)) {
          table[i] = last;
          continue;
        }
        v = lo - std::log(rest) / alpha;
        break;
      default:  // kRayleigh
        if (!(rest != 0) || std::isnan(rest)) {
          table[i] = last;
          continue;
        }
        v = lo + std::sqrt(2 * alpha * alpha * std::log(1 / rest));
        break;
    }
    table[i] = last = lowByte(v);
  }
  return 0;
}

}  // namespace

ZUN_EXPORT int Ipi126(ImgContext context, ImgObject source, ImgObject histogram) {
  ImgAccessor* from = imgOpenAccessor(context, source, "r", 1, kRoiOnly, 1);
  ImgAccessor* bins = from ? imgOpenAccessor(context, histogram, "w", 1, nullptr, 0) : nullptr;
  int result = 0;
  if (!bins) {
    result = Ipi003b(context);
  } else if (bins->xDimension <= 1) {
    result = refuse(context, IPI_OUT_OF_RANGE);
  } else if (bins->dataType != IPI_INTEGER32 || from->dataType != IPI_NONNEGATIVE) {
    result = refuse(context, IPI_MISMATCH_DATA_TYPE);
  } else {
    // Bins of at least one value; the top values fall into the last bin.
    const std::int64_t n = bins->xDimension;
    const std::int64_t width = std::max<std::int64_t>(255 / (n - 1), 1);
    std::uint32_t counts[kEntries] = {};
    std::uint8_t* line = imgLineForWrite(context, bins->dataView, 0);
    if (!line || !countValues(context, from, width, counts)) {
      result = Ipi003b(context);
    } else {
      std::memset(line, 0, static_cast<std::size_t>(n) * 4);
      for (int index = 0; index < kEntries; ++index) {
        const std::int64_t bin = std::min<std::int64_t>(index, n - 1);
        std::uint32_t total = 0;
        std::memcpy(&total, line + bin * 4, 4);
        total += counts[index];
        std::memcpy(line + bin * 4, &total, 4);
      }
      if (!imgCommitLine(context, bins->dataView, 0)) result = Ipi003b(context);
    }
  }
  imgCloseAccessor(context, from);
  imgCloseAccessor(context, bins);
  return result;
}

ZUN_EXPORT int Ipi129(ImgContext context, ImgObject source, ImgObject destination, std::int32_t shape,
                      ImgTypedValue minimum, ImgTypedValue maximum, double alpha) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  ImgObject histogram = Ipi000d(context, nullptr, nullptr, nullptr, 0);
  if (!histogram) return Ipi003b(context);
  std::uint32_t counts[kEntries] = {};
  int result = Ipi126(context, source, histogram);
  if (result == 0) result = Ipi605(context, histogram, counts, nullptr, 0);
  Ipi002(context, histogram);
  if (result != 0) return result;
  double total = 0;
  for (std::uint32_t c : counts) total += c;
  double P[kEntries];
  double running = 0;
  for (int i = 0; i < kEntries; ++i) {
    running += counts[i];
    P[i] = running / total;  // not a number when nothing is admitted
  }
  std::uint8_t table[kEntries];
  result = shapeTable(context, shape, P, realOf(minimum), realOf(maximum), alpha, table);
  if (result != 0) return result;
  return applyTable(context, source, destination, table, nullptr, 0);
}

ZUN_EXPORT int Ipi133(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode, double a,
                      double g, double d, double s, double t) {
  int result = 0;
  if (!bothBytes(context, source, destination, &result)) return result;
  if (mode != kForward && mode != kInverse) return refuse(context, IPI_NON_PERMISSIBLE_OPTION);
  std::uint8_t table[kEntries];
  for (int i = 0; i < kEntries; ++i) {
    const double x = i * (1.0 / 255);
    double y = 0;
    if (mode == kForward) {
      y = x < t ? s * x : a * std::pow(x, g) + d;
    } else {
      y = x < s * t ? x / s : std::pow((x - d) / a, 1 / g);
    }
    table[i] = imgRoundToByte(255 * y);
  }
  return applyTable(context, source, destination, table, nullptr, 0);
}

ZUN_EXPORT int Ipi134(ImgContext context, ImgObject source, ImgObject destination, double k, double m) {
  int result = 0;
  if (!bothBytes(context, source, destination, &result)) return result;
  const double P = 0.5 - 0.2 * k, Q = 0.5 + 0.2 * k, G = m + 1;
  const double H1 = G * P / Q, H2 = G * (1 - P) / (1 - Q);
  const double W1 = Q * std::pow(P, -H1), W2 = -(1 - Q) * std::pow(1 - P, -H2);
  std::uint8_t table[kEntries] = {};
  const double last = kEntries - 1;
  for (int j = 0; j < kEntries; ++j) {
    const double h = j / last;
    if (h == 1) {
      table[0] = table[1];
      table[kEntries - 1] = table[kEntries - 2];
    } else if (h > 0 && h < P) {
      table[j] = lowByte(last * W1 * std::pow(h, H1));
    } else if (h >= P) {
      table[j] = lowByte(last * (1 + W2 * std::pow(1 - h, H2)));
    }
  }
  const ImgAttr attributes[] = {{"dataType", IPI_NONNEGATIVE}, {"entries", kEntries}};
  return applyTable(context, source, destination, table, attributes, 2);
}
