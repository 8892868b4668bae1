// Ipi108: quarter turns, the half turn and the mirrors. Three workers share
// one set-up: the line-order group (1, 117, 208) reads one source line per
// destination line; the quarter-turn (2, 3) and diagonal (213, 132) groups
// read a whole source plane at once, so that any source column can be
// walked. A table computed once per call gives, for every destination
// column, the source column (line-order group) or source line (the others).
#include <algorithm>

#include "operators/frame.h"

namespace {

// Each type fixes which source pixel a destination pixel (x, y) takes. With no match-point shift,
// 1 reads column W-1-x of line H-1-y, 117 column W-1-x of line y, and 208 column x of line H-1-y.
// The turning types swap the axes: 2 reads column y of line H-1-x, 3 column W-1-y of line x, 213
// column y of line x, and 132 column W-1-y of line H-1-x.
enum TurnType : std::int32_t {
  kHalfTurn = 1,
  kMirrorColumns = 117,
  kMirrorLines = 208,
  kQuarterClockwise = 2,
  kQuarterCounter = 3,
  kMainDiagonal = 213,
  kOtherDiagonal = 132,
};

// The literal 2 in both imgOpenAccessor calls is the length of this array, so a new entry means
// changing those calls as well.
const ImgAttr kRequests[] = {{"matchPointState", 1}, {"roiState", 1}};

// State of one call, handed by reference through the set-up and the loops. The pointers start null
// because runTurn passes them to the free and close calls even when open stopped half way.
struct Turn {
  ImgContext context = nullptr;
  std::int32_t type = 0;
  ImgAccessor* from = nullptr;
  ImgAccessor* to = nullptr;
  ImgStorage* fromMaskPlane = nullptr;  // the source mask, a plane at a time (turning groups)
  std::int32_t* table = nullptr;
  std::int64_t W = 0, H = 0;                // source extents
  // Added to a destination index to reach the source index before any mirroring. A match point of
  // 5 in the source and 2 in the destination gives dx 3, so destination column 0 lines up with
  // source column 3.
  std::int64_t dx = 0, dy = 0;              // source match point minus destination match point
  std::int64_t start[5] = {}, end[5] = {};  // destination ranges of z, t, b (indices 2 to 4)
  // The sign is the reverse of dx and dy: the loops subtract it from a destination plane index to
  // get the source plane index.
  std::int64_t shift[5] = {};               // destination index minus source index
  int result = 0;
};

std::int64_t extent(const ImgAccessor* a, int axis) {
  const std::int32_t e[5] = {a->xDimension, a->yDimension, a->zDimension, a->tDimension, a->bDimension};
  return e[axis];
}

// Returned as 64 bits so that the difference of two match points cannot overflow.
std::int64_t matchPoint(const ImgAccessor* a, int axis) {
  const std::int32_t m[5] = {a->xMatchPoint, a->yMatchPoint, a->zMatchPoint, a->tMatchPoint, a->bMatchPoint};
  return m[axis];
}

// Element offset of line y of plane (z, t, b).
std::int64_t lineOffset(const ImgAccessor* a, std::int64_t y, std::int64_t z, std::int64_t t, std::int64_t b) {
  return static_cast<std::int64_t>(a->xDimension) *
         (y + a->yDimension * (z + static_cast<std::int64_t>(a->zDimension) * (t + a->tDimension * b)));
}

// Decides three things that must agree: the read window in open, the loop in runPlanes, and the
// meaning of the table, which holds source columns for this group and source lines for the others.
bool linesGroup(std::int32_t type) { return type == kHalfTurn || type == kMirrorColumns || type == kMirrorLines; }

// Must hold before runTurn is entered: fillTable's default branch and turnPlane's column choice
// would otherwise treat an unknown type as one of the turning types.
bool knownType(std::int32_t type) {
  return linesGroup(type) || type == kQuarterClockwise || type == kQuarterCounter || type == kMainDiagonal ||
         type == kOtherDiagonal;
}

// Opens source, destination and, if needed, the mask plane, then derives the ranges. On failure it
// returns false and leaves whatever is already open in turn; runTurn closes it and fetches the
// error code.
bool open(Turn& turn, ImgObject source, ImgObject destination) {
  const ImgObjectRecord* record = imgCheckObject(turn.context, source);
  if (!record) return false;
  const std::int32_t lines = record->attributes.yDimension;
  // A turning group asks for the negated line count, so 18 lines give a window of -18, the whole
  // plane. An empty source falls back to 1, since its count would not give a negative window.
  const std::int32_t window = linesGroup(turn.type) || lines < 1 ? 1 : -lines;
  turn.from = imgOpenAccessor(turn.context, source, "r", window, kRequests, 2);
  if (!turn.from) return false;
  turn.to = imgOpenAccessor(turn.context, destination, "w", 1, kRequests, 2);
  if (!turn.to) return false;
  // turnPlane indexes the mask across all lines of a plane, so the mask needs a storage with the
  // same plane window as the pixels. The line-order group reads the accessor's own maskView
  // instead.
  if (window < 0 && turn.from->maskView) {
    turn.fromMaskPlane = imgOpenStorage(turn.context, turn.from->maskObject, "r", window);
    if (!turn.fromMaskPlane) return false;
  }
  turn.W = turn.from->xDimension;
  turn.H = turn.from->yDimension;
  turn.dx = matchPoint(turn.from, 0) - matchPoint(turn.to, 0);
  turn.dy = matchPoint(turn.from, 1) - matchPoint(turn.to, 1);
  for (int axis = 2; axis < 5; ++axis) {
    const std::int64_t d = matchPoint(turn.to, axis) - matchPoint(turn.from, axis);
    turn.shift[axis] = d;
    // Keeps the destination planes whose source plane z - d also exists. With 4 source planes, 5
    // destination planes and d = 2 the range is 2 to 4, reading source planes 0 to 2. Without
    // overlap the end lies below the start and the loops do nothing.
    turn.start[axis] = std::max<std::int64_t>(0, d);
    turn.end[axis] = std::min(extent(turn.to, axis) - 1, extent(turn.from, axis) - 1 + d);
  }
  return true;
}

// Needs W, H, dx and the destination accessor from open. The result depends on x alone, so one
// table serves all lines and planes of the call.
void fillTable(Turn& turn) {
  const std::int64_t columns = turn.to->xDimension;
  for (std::int64_t x = 0; x < columns; ++x) {
    std::int64_t v = 0;
    switch (turn.type) {
      case kHalfTurn:
      case kMirrorColumns:
        // The match-point shift is applied first and the mirror second, that is W - 1 - (x + dx).
        // With W = 10 and dx = 0, column 0 reads 9, while column 12 gives -3, which is stored as
        // -1 and skipped.
        v = turn.W - 1 - x - turn.dx;
        break;
      case kMirrorLines:
      case kQuarterCounter:
      case kMainDiagonal:
        v = x + turn.dx;
        break;
      default:  // kQuarterClockwise, kOtherDiagonal
        v = turn.H - 1 - x - turn.dx;
        break;
    }
    // Any value outside the source is skipped by the loops; keep it outside
    // after narrowing too.
    turn.table[x] = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -1, INT32_MAX));
  }
}

// Pixel moves: 8-bit elements are bytes, boolean ones bits in each object's
// own bit order, counted from the byte that holds the line's (or plane's)
// first element.
struct ByteCopy {
  // The unused Turn parameter keeps the signature equal to BitCopy's, so the loops can be written
  // once as templates.
  static void move(const Turn&, const std::uint8_t* from, std::int64_t i, std::uint8_t* to, std::int64_t j) {
    to[j] = from[i];
  }
};

struct BitCopy {
  static void move(const Turn& turn, const std::uint8_t* from, std::int64_t i, std::uint8_t* to, std::int64_t j) {
    // Source and destination each use the mask table of their own accessor, so the two bit orders
    // may differ. Element 11 is entry 3 of byte 1.
    const bool on = (from[i >> 3] & turn.from->setMasks[i & 7]) != 0;
    std::uint8_t& byte = to[j >> 3];
    // Changes one bit and keeps the other seven, which may belong to elements the region of
    // interest excludes or to a neighbouring line.
    byte = on ? static_cast<std::uint8_t>(byte | turn.to->setMasks[j & 7])
              : static_cast<std::uint8_t>(byte & turn.to->clearMasks[j & 7]);
  }
};

int bitBase(const ImgAccessor* a, std::int64_t offset) {
  return a->dataType == IPI_BOOLEAN ? static_cast<int>(offset % 8) : 0;
}

// Stores the context's error code as the call's result and returns false in every case, so that a
// loop can leave with a single return statement.
bool failed(Turn& turn) {
  turn.result = Ipi003b(turn.context);
  return false;
}

// ROI admission: the source mask byte at the source pixel, the destination
// mask byte at the destination pixel, each when there is one.
inline bool admits(const std::uint8_t* fromMask, std::int64_t i, const std::uint8_t* toMask, std::int64_t x) {
  return (!fromMask || fromMask[i]) && (!toMask || toMask[x]);
}

template <class Copy>
bool turnLinesPlane(Turn& turn, std::int64_t z, std::int64_t t, std::int64_t b) {
  const std::int64_t sz = z - turn.shift[2], st = t - turn.shift[3], sb = b - turn.shift[4];
  for (std::int64_t y = 0; y < turn.to->yDimension; ++y) {
    const std::int64_t yy = y + turn.dy;
    const std::int64_t line = turn.type == kMirrorColumns ? yy : turn.H - 1 - yy;
    if (line < 0 || line >= turn.H) continue;  // neither fetched nor committed
    const std::int64_t fromOffset = lineOffset(turn.from, line, sz, st, sb);
    const std::int64_t toOffset = lineOffset(turn.to, y, z, t, b);
    const std::uint8_t* from = imgLineForRead(turn.context, turn.from->dataView, fromOffset);
    // The destination line is requested only once the source line has arrived, so the one null
    // test below covers both failures.
    std::uint8_t* to = from ? imgLineForWrite(turn.context, turn.to->dataView, toOffset) : nullptr;
    if (!to) return failed(turn);
    const std::uint8_t* fromMask = nullptr;
    const std::uint8_t* toMask = nullptr;
    if (turn.from->maskView && !(fromMask = imgLineForRead(turn.context, turn.from->maskView, fromOffset))) {
      return failed(turn);
    }
    if (turn.to->maskView && !(toMask = imgLineForRead(turn.context, turn.to->maskView, toOffset))) {
      return failed(turn);
    }
    const int fromBit = bitBase(turn.from, fromOffset), toBit = bitBase(turn.to, toOffset);
    for (std::int64_t x = 0; x < turn.to->xDimension; ++x) {
      const std::int64_t column = turn.table[x];
      // The range test must come before admits, because column also indexes the source mask.
      if (column < 0 || column >= turn.W || !admits(fromMask, column, toMask, x)) continue;
      Copy::move(turn, from, fromBit + column, to, toBit + x);
    }
    if (!imgCommitLine(turn.context, turn.to->dataView, toOffset)) return failed(turn);
  }
  return true;
}

// Fetches the source plane once and then fills the destination line by line. A destination line
// corresponds to one source column, fixed by y, and the table supplies the source line for each x.
template <class Copy>
bool turnPlane(Turn& turn, std::int64_t z, std::int64_t t, std::int64_t b) {
  const std::int64_t fromOffset = lineOffset(turn.from, 0, z - turn.shift[2], t - turn.shift[3], b - turn.shift[4]);
  const std::uint8_t* plane = imgLineForRead(turn.context, turn.from->dataView, fromOffset);
  if (!plane) return failed(turn);
  const std::uint8_t* fromMask = nullptr;
  if (turn.fromMaskPlane && !(fromMask = imgLineForRead(turn.context, turn.fromMaskPlane, fromOffset))) {
    return failed(turn);
  }
  const int fromBit = bitBase(turn.from, fromOffset);
  // These two types send source column 0 to the first aligned destination line; types 3 and 132
  // start from the last column.
  const bool leftColumn = turn.type == kQuarterClockwise || turn.type == kMainDiagonal;
  for (std::int64_t y = 0; y < turn.to->yDimension; ++y) {
    const std::int64_t toOffset = lineOffset(turn.to, y, z, t, b);
    std::uint8_t* to = imgLineForWrite(turn.context, turn.to->dataView, toOffset);
    if (!to) return failed(turn);
    const std::uint8_t* toMask = nullptr;
    if (turn.to->maskView && !(toMask = imgLineForRead(turn.context, turn.to->maskView, toOffset))) {
      return failed(turn);
    }
    const std::int64_t yy = y + turn.dy;
    const std::int64_t column = leftColumn ? yy : turn.W - 1 - yy;
    // A line without a source column keeps its elements but is still fetched and committed, unlike
    // in turnLinesPlane.
    if (column >= 0 && column < turn.W) {
      const int toBit = bitBase(turn.to, toOffset);
      for (std::int64_t x = 0; x < turn.to->xDimension; ++x) {
        const std::int64_t line = turn.table[x];
        if (line < 0 || line >= turn.H) continue;
        const std::int64_t i = line * turn.W + column;
        if (admits(fromMask, i, toMask, x)) Copy::move(turn, plane, fromBit + i, to, toBit + x);
      }
    }
    if (!imgCommitLine(turn.context, turn.to->dataView, toOffset)) return failed(turn);
  }
  return true;
}

// Stops at the first plane that fails; the error is already in turn.result by then, and planes
// finished earlier are not undone.
template <class Copy>
void runPlanes(Turn& turn) {
  for (std::int64_t b = turn.start[4]; b <= turn.end[4]; ++b) {
    for (std::int64_t t = turn.start[3]; t <= turn.end[3]; ++t) {
      for (std::int64_t z = turn.start[2]; z <= turn.end[2]; ++z) {
        const bool ok = linesGroup(turn.type) ? turnLinesPlane<Copy>(turn, z, t, b) : turnPlane<Copy>(turn, z, t, b);
        if (!ok) return;
      }
    }
  }
}

// The three workers share one body; the group decides the window and the loop.
int runTurn(ImgContext context, ImgObject source, ImgObject destination, std::int32_t type) {
  Turn turn;
  turn.context = context;
  turn.type = type;
  // The table is sized from the destination accessor, so open has to succeed first. At least one
  // entry is requested, so a zero-width destination does not ask for zero bytes.
  if (!open(turn, source, destination)) {
    turn.result = Ipi003b(context);
  } else if (!(turn.table = static_cast<std::int32_t*>(
                   imgAlloc(context, sizeof(std::int32_t) * std::max<std::size_t>(1, turn.to->xDimension))))) {
    turn.result = Ipi003b(context);
  } else {
    fillTable(turn);
    const ImgDataType from = turn.from->dataType, to = turn.to->dataType;
    // Both objects must have the same one of the two supported types. The test comes before any
    // line is fetched, so a mismatch writes nothing.
    if (from == IPI_BOOLEAN && to == IPI_BOOLEAN) {
      runPlanes<BitCopy>(turn);
    } else if (from == IPI_NONNEGATIVE && to == IPI_NONNEGATIVE) {
      runPlanes<ByteCopy>(turn);
    } else {
      imgReportError(context, IPI_MISMATCH_DATA_TYPE);
      turn.result = IPI_MISMATCH_DATA_TYPE;
    }
  }
  // Reached on success and on failure alike. The mask plane is closed before the accessor whose
  // maskObject it was opened on.
  imgFree(context, turn.table);
  imgCloseStorage(context, turn.fromMaskPlane);
  imgCloseAccessor(context, turn.from);
  imgCloseAccessor(context, turn.to);
  return turn.result;
}

int imgTurnLines(ImgContext context, ImgObject source, ImgObject destination, std::int32_t type) {
  return runTurn(context, source, destination, type);
}
int imgTurnQuarter(ImgContext context, ImgObject source, ImgObject destination, std::int32_t type) {
  return runTurn(context, source, destination, type);
}
int imgTurnDiagonal(ImgContext context, ImgObject source, ImgObject destination, std::int32_t type) {
  return runTurn(context, source, destination, type);
}

}  // namespace

// The context is checked first, then the type; the object handles are looked at only later, in
// open. An unknown type is therefore reported even when the objects are invalid too.
ZUN_EXPORT int Ipi108(ImgContext context, ImgObject source, ImgObject destination, std::int32_t type) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  if (!knownType(type)) return IPI_NON_PERMISSIBLE_OPTION;  // nothing done, nothing recorded
  if (linesGroup(type)) return imgTurnLines(context, source, destination, type);
  if (type == kQuarterClockwise || type == kQuarterCounter) return imgTurnQuarter(context, source, destination, type);
  return imgTurnDiagonal(context, source, destination, type);
}
