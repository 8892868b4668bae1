// Ipi101: the smallest and largest element of an image, over the whole image
// or per band, per (band, t) volume, per plane or per line. The pairs go to
// two result arrays as consecutive elements in the source's element format.
// The source is walked whole (no placement), only its mask is honoured, and
// the results reach the destinations by one final commit of their first line.
#include <cfloat>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

enum ExtremaMode : std::int32_t {
  kWholeImage = 84,
  kPerBand = 87,
  kPerVolume = 206,
  kPerPlane = 210,
  kPerLine = 154,
};

bool knownMode(std::int32_t mode) {
  return mode == kWholeImage || mode == kPerBand || mode == kPerVolume || mode == kPerPlane || mode == kPerLine;
}

// Element formats and the starting values of a pair.
struct Bytes {
  using Value = std::uint8_t;
  static constexpr Value kMinimumStart = 255, kMaximumStart = 0;
};
struct Signed16 {
  using Value = std::int16_t;
  static constexpr Value kMinimumStart = 32767, kMaximumStart = -32768;
};
struct Reals {
  using Value = float;
  static constexpr Value kMinimumStart = FLT_MAX, kMaximumStart = -FLT_MAX;
};

struct Extrema {
  ImgContext context = nullptr;
  ImgAccessor* minimum = nullptr;
  ImgAccessor* maximum = nullptr;
  ImgAccessor* source = nullptr;
  std::uint8_t* minimumLine = nullptr;
  std::uint8_t* maximumLine = nullptr;
  int result = 0;
};

// The number of pairs a mode writes for a source of these extents.
std::int64_t pairCount(std::int32_t mode, const ImgAccessor* a) {
  const std::int64_t B = a->bDimension, T = a->tDimension, Z = a->zDimension, Y = a->yDimension;
  switch (mode) {
    case kWholeImage:
      return 1;
    case kPerBand:
      return B;
    case kPerVolume:
      return B * T;
    case kPerPlane:
      return B * T * Z;
    default:
      return B * T * Z * Y;
  }
}

template <class Format>
class Pair {
 public:
  using Value = typename Format::Value;
  void start() {
    minimum_ = Format::kMinimumStart;
    maximum_ = Format::kMaximumStart;
  }
  void take(Value v) {
    if (v < minimum_) minimum_ = v;
    if (v > maximum_) maximum_ = v;
  }
  void store(Extrema& e, std::int64_t index) const {
    imgStore<Value>(e.minimumLine, index, minimum_);
    imgStore<Value>(e.maximumLine, index, maximum_);
  }

 private:
  Value minimum_ = Format::kMinimumStart;
  Value maximum_ = Format::kMaximumStart;
};

// One pass over the source, outermost axis first; a group's pair starts at
// the first line of the group and is stored after each of its lines.
template <class Format>
void walk(Extrema& e, std::int32_t mode) {
  using Value = typename Format::Value;
  const ImgAccessor* a = e.source;
  const std::int64_t X = a->xDimension, Y = a->yDimension, Z = a->zDimension, T = a->tDimension, B = a->bDimension;
  Pair<Format> pair;
  std::int64_t index = 0;
  auto begin = [&](std::int64_t group) {
    index = group;
    pair.start();
    pair.store(e, group);
  };
  if (mode == kWholeImage) begin(0);
  std::int64_t offset = 0;
  for (std::int64_t b = 0; b < B; ++b) {
    if (mode == kPerBand) begin(b);
    for (std::int64_t t = 0; t < T; ++t) {
      if (mode == kPerVolume) begin(b * T + t);
      for (std::int64_t z = 0; z < Z; ++z) {
        if (mode == kPerPlane) begin((b * T + t) * Z + z);
        for (std::int64_t y = 0; y < Y; ++y, offset += X) {
          if (mode == kPerLine) begin(((b * T + t) * Z + z) * Y + y);
          const std::uint8_t* line = imgLineForRead(e.context, a->dataView, offset);
          const std::uint8_t* mask = line && a->maskView ? imgLineForRead(e.context, a->maskView, offset) : nullptr;
          if (!line || (a->maskView && !mask)) {
            e.result = Ipi003b(e.context);
            return;
          }
          for (std::int64_t x = 0; x < X; ++x) {
            if (!mask || mask[x]) pair.take(imgLoad<Value>(line, x));
          }
          pair.store(e, index);
        }
      }
    }
  }
}

bool open(Extrema& e, ImgObject source, ImgObject minimum, ImgObject maximum) {
  static const ImgAttr kRoiOnly[] = {{"roiState", 1}};
  e.minimum = imgOpenAccessor(e.context, minimum, "w", 1, nullptr, 0);
  if (e.minimum) e.maximum = imgOpenAccessor(e.context, maximum, "w", 1, nullptr, 0);
  if (e.maximum) e.source = imgOpenAccessor(e.context, source, "r", 1, kRoiOnly, 1);
  if (!e.source) e.result = Ipi003b(e.context);
  return e.source != nullptr;
}

// The destinations must hold the source's elements, every pair within their
// first line (the one line committed).
bool destinationsFit(Extrema& e, std::int32_t mode) {
  const ImgDataType type = e.source->dataType;
  if (e.minimum->dataType != type || e.maximum->dataType != type) {
    imgReportError(e.context, IPI_MISMATCH_DATA_TYPE);
    e.result = IPI_MISMATCH_DATA_TYPE;
    return false;
  }
  const std::int64_t pairs = pairCount(mode, e.source);
  if (e.minimum->xDimension < pairs || e.maximum->xDimension < pairs) {
    imgReportError(e.context, IPI_OUT_OF_RANGE);
    e.result = IPI_OUT_OF_RANGE;
    return false;
  }
  return true;
}

void run(Extrema& e, std::int32_t mode) {
  e.minimumLine = imgLineForWrite(e.context, e.minimum->dataView, 0);
  e.maximumLine = e.minimumLine ? imgLineForWrite(e.context, e.maximum->dataView, 0) : nullptr;
  if (!e.maximumLine) {
    e.result = Ipi003b(e.context);
    return;
  }
  switch (e.source->dataType) {
    case IPI_NONNEGATIVE:
      walk<Bytes>(e, mode);
      break;
    case IPI_SIGNED:
      walk<Signed16>(e, mode);
      break;
    default:
      walk<Reals>(e, mode);
      break;
  }
  if (e.result != 0) return;
  if (!imgCommitLine(e.context, e.minimum->dataView, 0) || !imgCommitLine(e.context, e.maximum->dataView, 0)) {
    e.result = Ipi003b(e.context);
  }
}

}  // namespace

ZUN_EXPORT int Ipi101(ImgContext context, ImgObject source, ImgObject minimum, ImgObject maximum, std::int32_t mode) {
  if (!knownMode(mode)) return IPI_NO_ERROR;
  const ImgObjectRecord* record = imgCheckObject(context, source);
  if (!record) return Ipi003b(context);
  const ImgDataType type = record->attributes.dataType;
  if (type != IPI_NONNEGATIVE && type != IPI_SIGNED && type != IPI_REAL) {
    imgReportError(context, IPI_MISMATCH_DATA_TYPE);
    return IPI_MISMATCH_DATA_TYPE;
  }
  Extrema e;
  e.context = context;
  if (open(e, source, minimum, maximum) && destinationsFit(e, mode)) run(e, mode);
  imgCloseAccessor(context, e.minimum);
  imgCloseAccessor(context, e.maximum);
  imgCloseAccessor(context, e.source);
  return e.result;
}
