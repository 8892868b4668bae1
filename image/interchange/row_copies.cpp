// The interlaced row copies of GIF files: four passes (rows 0, 8, 16, ...;
// 4, 12, ...; 2, 6, ...; 1, 3, ...). Out turns display order into file
// order, in turns it back. Boolean rows move bit by bit in each side's bit
// order; 8-bit rows move whole.
#include <algorithm>
#include <cstring>

#include "interchange.h"

namespace {

// Both tables are indexed by the same pass number: pass 1 starts at row 4 and moves on by 8, pass
// 3 starts at row 1 and moves on by 2.
constexpr std::int64_t kFirstRow[4] = {0, 4, 2, 1};
constexpr std::int64_t kRowStep[4] = {8, 8, 4, 2};

// The next row of the interlace sequence of an image of height rows.
struct InterlaceCounter {
  // Rows run from 0 to height - 1; a row at or above height after step() means that the sequence
  // has ended.
  std::int64_t height;
  std::int64_t row = 0;
  int pass = 0;
  void step() {
    // A low image can leave a pass without rows, so passes are skipped in a loop. With height 3,
    // row 0 steps to 8, then becomes 4 and then 2, which fits. Height 5 gives 0, 4, 2, 1, 3 and
    // then 5, where pass 3 has no successor and the row stays out of range.
    row += kRowStep[pass];
    while (row >= height && pass < 3) row = kFirstRow[++pass];
  }
};

// Per axis, the destination indices both windows cover, and the shift from
// a destination index to the source's.
struct Span {
  std::int64_t first, last, shift;
};

// The match points are laid on each other. A source of 10 with match point 2 and a destination of
// 6 with match point 5 give a shift of 3 and the span 3 to 5, which is 0 to 2 in the source.
// Without overlap, first comes out above last.
Span spanOf(std::int32_t sourceExtent, std::int32_t sourceMatch, std::int32_t destinationExtent,
            std::int32_t destinationMatch) {
  // Widened before subtracting, since the difference of two 32-bit match points may not fit 32
  // bits.
  const std::int64_t difference = static_cast<std::int64_t>(destinationMatch) - sourceMatch;
  return {std::max<std::int64_t>(0, difference),
          std::min<std::int64_t>(destinationExtent - 1, sourceExtent - 1 + difference), difference};
}

// One state serves a whole copy: the spans and steps stay as copySubimage sets them, while
// copyPlanes renews the two plane offsets before each mover call.
struct RowCopyState {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  Span x, y, z, t, b;
  ImgSteps sourceSteps, destinationSteps;
  std::int64_t sourcePlane, destinationPlane;  // element offsets of the current plane
};

// Source row from to destination row to, over the overlap's x range.
int moveRow(RowCopyState* c, std::int64_t from, std::int64_t to, bool bits) {
  // Subtracting the shift turns the destination's first x into the source's. Offsets count
  // elements, so for boolean data they count bits.
  const std::int64_t sourceOffset = c->sourcePlane + from * c->sourceSteps.line + (c->x.first - c->x.shift);
  const std::int64_t destinationOffset = c->destinationPlane + to * c->destinationSteps.line + c->x.first;
  const std::uint8_t* in = imgLineForRead(c->context, c->source->dataView, sourceOffset);
  if (!in) return Ipi003b(c->context);
  std::uint8_t* out = imgLineForWrite(c->context, c->destination->dataView, destinationOffset);
  if (!out) return Ipi003b(c->context);
  const std::int64_t n = c->x.last - c->x.first + 1;
  if (bits) {
    // The two rows may start at different bits of their first bytes, so each side keeps its own
    // bit position and whole bytes cannot simply be copied.
    const std::int64_t inStart = sourceOffset % 8, outStart = destinationOffset % 8;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t s = inStart + i, d = outStart + i;
      // The bit is cleared first because the OR below can only set it; neighbouring bits outside
      // the overlap keep their values.
      out[d / 8] &= c->destination->clearMasks[d % 8];
      if (in[s / 8] & c->source->setMasks[s % 8]) out[d / 8] |= c->destination->setMasks[d % 8];
    }
  } else {
    // One element is one byte here, which copySubimage has checked on both sides, so n is also the
    // byte count.
    std::memcpy(out, in, static_cast<std::size_t>(n));
  }
  // The commit names the same offset that the line was fetched with.
  return imgCommitLine(c->context, c->destination->dataView, destinationOffset) ? IPI_NO_ERROR : Ipi003b(c->context);
}

// Export: destination row k takes the k-th row of the source's interlace
// sequence. Import: source row k goes to the k-th row of the sequence.
int interlacePlane(RowCopyState* c, bool out, bool bits) {
  // The sequence is built from the source's height in both directions.
  InterlaceCounter counter{c->source->yDimension};
  for (std::int64_t k = c->y.first; k <= c->y.last && counter.row < counter.height; ++k, counter.step()) {
    const std::int64_t from = out ? counter.row : k - c->y.shift;
    const std::int64_t to = out ? k : counter.row + c->y.shift;
    // Only an import can be skipped here, as an export's k already lies within the destination.
    // The loop still steps the counter, so later rows keep their places in the sequence.
    if (to < 0 || to >= c->destination->yDimension) continue;
    if (int code = moveRow(c, from, to, bits)) return code;
  }
  return IPI_NO_ERROR;
}

// These four fix the two flags so that copyPlanes can take any of them through one pointer type.
int imgInterlaceBitsOut(RowCopyState* c) { return interlacePlane(c, true, true); }
int imgInterlaceBytesOut(RowCopyState* c) { return interlacePlane(c, true, false); }
int imgInterlaceBitsIn(RowCopyState* c) { return interlacePlane(c, false, true); }
int imgInterlaceBytesIn(RowCopyState* c) { return interlacePlane(c, false, false); }

// An empty span in b, t or z means no mover call and a result of 0; the first failing row ends the
// copy.
int copyPlanes(RowCopyState* c, int (*mover)(RowCopyState*)) {
  for (std::int64_t b = c->b.first; b <= c->b.last; ++b) {
    for (std::int64_t t = c->t.first; t <= c->t.last; ++t) {
      for (std::int64_t z = c->z.first; z <= c->z.last; ++z) {
        c->destinationPlane = b * c->destinationSteps.b + t * c->destinationSteps.t + z * c->destinationSteps.z;
        c->sourcePlane = (b - c->b.shift) * c->sourceSteps.b + (t - c->t.shift) * c->sourceSteps.t +
                         (z - c->z.shift) * c->sourceSteps.z;
        if (int code = mover(c)) return code;
      }
    }
  }
  return IPI_NO_ERROR;
}

int copySubimage(ImgContext context, ImgObject source, ImgObject destination, bool out) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  int code = IPI_NO_ERROR;
  if (!writer) {
    code = Ipi003b(context);
  } else {
    const ImgAccessor* s = reader;
    const ImgAccessor* d = writer;
    // The fields are filled by position, so this list must follow the declaration order of
    // RowCopyState.
    RowCopyState c{context,
                   reader,
                   writer,
                   spanOf(s->xDimension, s->xMatchPoint, d->xDimension, d->xMatchPoint),
                   spanOf(s->yDimension, s->yMatchPoint, d->yDimension, d->yMatchPoint),
                   spanOf(s->zDimension, s->zMatchPoint, d->zDimension, d->zMatchPoint),
                   spanOf(s->tDimension, s->tMatchPoint, d->tDimension, d->tMatchPoint),
                   spanOf(s->bDimension, s->bMatchPoint, d->bDimension, d->bMatchPoint),
                   imgStepsOf(s, s->xDimension),
                   imgStepsOf(d, d->xDimension),
                   0,
                   0};
    const bool bits = s->dataType == IPI_BOOLEAN && d->dataType == IPI_BOOLEAN;
    const bool bytes = s->dataType == IPI_NONNEGATIVE && d->dataType == IPI_NONNEGATIVE &&
                       s->dataView->elementBits == 8 && d->dataView->elementBits == 8;
    // Mixed types are refused, not converted. An empty x range must not reach moveRow, where a
    // negative n would become a huge memcpy size; it copies nothing and returns 0.
    if (!bits && !bytes) {
      code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
    } else if (c.x.first <= c.x.last) {
      code = copyPlanes(&c, out ? (bits ? imgInterlaceBitsOut : imgInterlaceBytesOut)
                                : (bits ? imgInterlaceBitsIn : imgInterlaceBytesIn));
    }
  }
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}

}  // namespace

// With 8 rows on both sides and equal match points, destination rows 0 to 7 receive source rows 0,
// 4, 2, 6, 1, 3, 5, 7.
int imgCopySubimageOut(ImgContext context, ImgObject source, ImgObject destination) {
  return copySubimage(context, source, destination, true);
}

// The reverse mapping: with 8 rows and equal match points, source row 1 lands on destination row 4
// and source row 4 on row 1.
int imgCopySubimageIn(ImgContext context, ImgObject source, ImgObject destination) {
  return copySubimage(context, source, destination, false);
}
