// The operator skeleton: see frame.h.
#include "operators/frame.h"

#include <algorithm>

namespace {

// Every accessor, source or destination, is opened with both requests: openFrame aligns the
// objects by their match points and looks for a mask on each.
const ImgAttr kRequests[] = {{"matchPointState", 1}, {"roiState", 1}};

// Index 0 is x, then y, z, t and b; start, end and shift in the frame use the same order.
struct Axes {
  std::int64_t extent[5];
  std::int64_t matchPoint[5];
};

Axes axesOf(const ImgAccessor* a) {
  return {{a->xDimension, a->yDimension, a->zDimension, a->tDimension, a->bDimension},
          {a->xMatchPoint, a->yMatchPoint, a->zMatchPoint, a->tMatchPoint, a->bMatchPoint}};
}

// The element offset of line (y, z, t, b) of an object of these extents.
std::int64_t lineOffset(const Axes& axes, std::int64_t y, std::int64_t z, std::int64_t t, std::int64_t b) {
  // Nested form of x + X * (y + Y * (z + Z * (t + T * b))) with x = 0. For extents 10, 4, 3 in x,
  // y, z, line y = 1, z = 2, t = b = 0 starts at 10 * (1 + 4 * 2) = 90.
  const std::int64_t* e = axes.extent;
  return e[0] * (y + e[1] * (z + e[2] * (t + e[3] * b)));
}

// Lines follow each other without padding, so a 1-bit line can begin inside a byte: element offset
// 90 gives bit 2. With 8-bit elements the result is 0.
int bitOffsetOf(const ImgAccessor* a, std::int64_t offset) {
  return static_cast<int>((offset * a->dataView->elementBits) % 8);
}

// The elements of one band, hence the distance between the same line in band j and band j + 1.
std::int64_t planeOf(const ImgAccessor* a) {
  return static_cast<std::int64_t>(a->xDimension) * a->yDimension * a->zDimension * a->tDimension;
}

// Opens band accessors 0 ... bands - 1 of object in mode; false when one fails.
bool openBands(ImgContext context, ImgObject object, const char* mode, int bands, ImgAccessor** accessors,
               std::int32_t window = 1) {
  // Accessors opened before a failure stay in the array; imgFrameClose releases them, so a frame
  // has to be closed even when opening it failed.
  for (int j = 0; j < bands; ++j) {
    accessors[j] = imgOpenAccessor(context, object, mode, window, kRequests, 2);
    if (!accessors[j]) return false;
  }
  return true;
}

bool openFrame(ImgOperatorFrame& frame, ImgContext context, std::initializer_list<ImgObject> sources,
               ImgObject destination, int sourceBands, int destinationBands, std::int32_t sourceWindow = 1) {
  // The reset drops whatever the frame held, so a frame still open must be closed before it is
  // opened again.
  frame = ImgOperatorFrame{};
  frame.context = context;
  frame.sourceBandCount = sourceBands;
  frame.destinationBandCount = destinationBands;
  bool ok = true;
  for (ImgObject source : sources) {
    if (frame.sourceCount == IPI_FRAME_MAX_SOURCES) break;
    ok = openBands(context, source, "r", sourceBands, frame.sourceBands[frame.sourceCount], sourceWindow);
    frame.sources[frame.sourceCount] = frame.sourceBands[frame.sourceCount][0];
    // Counted before ok is tested, so that a source with only some of its bands open is still
    // reached by imgFrameClose.
    ++frame.sourceCount;
    if (!ok) break;
  }
  if (ok) ok = openBands(context, destination, "w", destinationBands, frame.destinationBands);
  frame.destination = frame.destinationBands[0];
  if (!ok) {
    frame.result = Ipi003b(context);
    return false;
  }
  // The flags look at band 0 accessors only and serve imgFrameRunLines; the colour walk tests the
  // mask of each band itself.
  if (frame.sources[0] && frame.sources[0]->maskView) frame.roiFlags |= IPI_ROI_SOURCE1;
  if (frame.sourceCount > 1 && frame.sources[1]->maskView) frame.roiFlags |= IPI_ROI_SOURCE2;
  if (frame.destination->maskView) frame.roiFlags |= IPI_ROI_DESTINATION;
  const Axes to = axesOf(frame.destination);
  // Colour operators take fixed bands: b is not intersected.
  const int axes = sourceBands > 1 || destinationBands > 1 ? 4 : 5;
  // Cuts the destination's extent down to what all sources cover once the match points coincide.
  // Bounds are inclusive and in destination coordinates. Destination extent 10 with match point 4
  // and source extent 6 with match point 1 give d = 3, start = max(0, 3) = 3 and end = min(9, 5 +
  // 3) = 8.
  for (int axis = 0; axis < axes; ++axis) {
    frame.start[axis] = 0;
    frame.end[axis] = to.extent[axis] - 1;
    for (int k = 0; k < frame.sourceCount; ++k) {
      const Axes from = axesOf(frame.sources[k]);
      const std::int64_t d = to.matchPoint[axis] - from.matchPoint[axis];
      // A source coordinate is the destination coordinate minus this shift; it may be negative.
      frame.shift[k][axis] = d;
      frame.start[axis] = std::max(frame.start[axis], d);
      frame.end[axis] = std::min(frame.end[axis], from.extent[axis] - 1 + d);
    }
  }
  return true;
}

}  // namespace

bool imgFrameOpen(ImgOperatorFrame& frame, ImgContext context, std::initializer_list<ImgObject> sources,
                  ImgObject destination) {
  return openFrame(frame, context, sources, destination, 1, 1);
}

// The window applies to the source alone; the destination keeps the default of 1.
bool imgFrameOpenWindow(ImgOperatorFrame& frame, ImgContext context, ImgObject source, ImgObject destination,
                        std::int32_t sourceWindow) {
  return openFrame(frame, context, {source}, destination, 1, 1, sourceWindow);
}

bool imgFrameOpenColour(ImgOperatorFrame& frame, ImgContext context, std::initializer_list<ImgObject> sources,
                        ImgObject destination, int sourceBands, int destinationBands) {
  // Checked before any accessor is opened, because the counts index the frame's band arrays. The
  // frame is reset here since openFrame, which normally does it, is not reached, and
  // imgFrameRefuse needs the context.
  if (sourceBands < 1 || sourceBands > IPI_FRAME_MAX_BANDS || destinationBands < 1 ||
      destinationBands > IPI_FRAME_MAX_BANDS) {
    frame = ImgOperatorFrame{};
    frame.context = context;
    imgFrameRefuse(frame, IPI_OUT_OF_RANGE);
    return false;
  }
  if (!openFrame(frame, context, sources, destination, sourceBands, destinationBands)) return false;
  // Pins b to a single step so that imgFrameEmpty never rejects a colour frame on that axis,
  // including the one-band case where openFrame did intersect b.
  frame.start[4] = frame.end[4] = 0;
  bool enough = frame.destination->bDimension >= destinationBands;
  // The colour walk addresses band j at j planes past band 0, so each object needs at least as
  // many bands as are asked for.
  for (int k = 0; k < frame.sourceCount; ++k) enough = enough && frame.sources[k]->bDimension >= sourceBands;
  if (!enough) {
    imgFrameRefuse(frame, IPI_OUT_OF_RANGE);
    return false;
  }
  return true;
}

// Records the code only; accessors stay open until imgFrameClose, and the nonzero result makes
// both run functions return at once.
void imgFrameRefuse(ImgOperatorFrame& frame, int code) {
  imgReportError(frame.context, code);
  frame.result = code;
}

// Since the bounds are inclusive, end equal to start is one element. Objects that do not overlap
// are no error: the run functions do nothing and the result stays as it was.
bool imgFrameEmpty(const ImgOperatorFrame& frame) {
  for (int axis = 0; axis < 5; ++axis) {
    if (frame.end[axis] < frame.start[axis]) return true;
  }
  return false;
}

// Calls function once per destination line of the common region, b outermost and y innermost, with
// state handed through. Each line is fetched, processed and committed before the next; the first
// failure ends the walk, and lines already committed stay so.
void imgFrameRunLines(ImgOperatorFrame& frame, ImgFrameLineFunction function, void* state) {
  if (frame.result != 0 || imgFrameEmpty(frame)) return;
  ImgContext context = frame.context;
  ImgAccessor* to = frame.destination;
  const Axes toAxes = axesOf(to);
  ImgFrameLine line{};
  line.sourceCount = frame.sourceCount;
  line.start = frame.start[0];
  line.end = frame.end[0];
  for (int k = 0; k < frame.sourceCount; ++k) line.shift[k] = frame.shift[k][0];
  for (std::int64_t b = frame.start[4]; b <= frame.end[4]; ++b) {
    for (std::int64_t t = frame.start[3]; t <= frame.end[3]; ++t) {
      for (std::int64_t z = frame.start[2]; z <= frame.end[2]; ++z) {
        for (std::int64_t y = frame.start[1]; y <= frame.end[1]; ++y) {
          bool ok = true;
          line.y = y;
          // Kept for the whole step because a source's mask line is read at the same offset as its
          // elements.
          std::int64_t sourceOffsets[IPI_FRAME_MAX_SOURCES] = {};
          for (int k = 0; k < frame.sourceCount && ok; ++k) {
            const std::int64_t* d = frame.shift[k];
            const ImgAccessor* from = frame.sources[k];
            sourceOffsets[k] = lineOffset(axesOf(from), y - d[1], z - d[2], t - d[3], b - d[4]);
            line.sources[k] = imgLineForRead(context, from->dataView, sourceOffsets[k]);
            line.sourceBitOffset[k] = bitOffsetOf(from, sourceOffsets[k]);
            ok = line.sources[k] != nullptr;
          }
          const std::int64_t offset = lineOffset(toAxes, y, z, t, b);
          if (ok) {
            line.destination = imgLineForWrite(context, to->dataView, offset);
            line.destinationBitOffset = bitOffsetOf(to, offset);
            ok = line.destination != nullptr;
          }
          for (int k = 0; k < frame.sourceCount && ok; ++k) {
            // The line record is reused between steps, so the mask pointers are set anew for each
            // line.
            line.sourceMasks[k] = nullptr;
            if (frame.roiFlags & (k == 0 ? IPI_ROI_SOURCE1 : IPI_ROI_SOURCE2)) {
              line.sourceMasks[k] = imgLineForRead(context, frame.sources[k]->maskView, sourceOffsets[k]);
              ok = line.sourceMasks[k] != nullptr;
            }
          }
          line.destinationMask = nullptr;
          if (ok && (frame.roiFlags & IPI_ROI_DESTINATION)) {
            line.destinationMask = imgLineForRead(context, to->maskView, offset);
            ok = line.destinationMask != nullptr;
          }
          if (ok) {
            function(line, state);
            // The commit follows the callback, which has to have finished writing the line by
            // then.
            ok = imgCommitLine(context, to->dataView, offset) != nullptr;
          }
          if (!ok) {
            frame.result = Ipi003b(context);
            return;
          }
        }
      }
    }
  }
}

// Like imgFrameRunLines, but one call receives the same line of all bands at once, so there is no
// loop over b.
void imgFrameRunColourLines(ImgOperatorFrame& frame, ImgColourLineFunction function, void* state) {
  if (frame.result != 0 || imgFrameEmpty(frame)) return;
  ImgContext context = frame.context;
  const Axes toAxes = axesOf(frame.destination);
  const std::int64_t toPlane = planeOf(frame.destination);
  ImgColourLine line{};
  line.sourceCount = frame.sourceCount;
  line.sourceBands = frame.sourceBandCount;
  line.destinationBands = frame.destinationBandCount;
  line.start = frame.start[0];
  line.end = frame.end[0];
  for (int k = 0; k < frame.sourceCount; ++k) line.shift[k] = frame.shift[k][0];
  for (std::int64_t t = frame.start[3]; t <= frame.end[3]; ++t) {
    for (std::int64_t z = frame.start[2]; z <= frame.end[2]; ++z) {
      for (std::int64_t y = frame.start[1]; y <= frame.end[1]; ++y) {
        bool ok = true;
        for (int k = 0; k < frame.sourceCount && ok; ++k) {
          const std::int64_t* d = frame.shift[k];
          // Offset of the line in band 0; adding j * plane reaches band j. With 120 elements per
          // band, a line at 90 lies at 210 in band 1.
          const std::int64_t base = lineOffset(axesOf(frame.sources[k]), y - d[1], z - d[2], t - d[3], 0);
          const std::int64_t plane = planeOf(frame.sources[k]);
          for (int j = 0; j < frame.sourceBandCount && ok; ++j) {
            ImgAccessor* band = frame.sourceBands[k][j];
            line.sources[k][j] = imgLineForRead(context, band->dataView, base + j * plane);
            line.sourceBitOffset[k][j] = bitOffsetOf(band, base + j * plane);
            line.sourceMasks[k][j] =
                band->maskView ? imgLineForRead(context, band->maskView, base + j * plane) : nullptr;
            ok = line.sources[k][j] && (!band->maskView || line.sourceMasks[k][j]);
          }
        }
        const std::int64_t base = lineOffset(toAxes, y, z, t, 0);
        for (int j = 0; j < frame.destinationBandCount && ok; ++j) {
          ImgAccessor* band = frame.destinationBands[j];
          // A read-only frame hands the callback null destination lines and commits nothing, yet
          // destination masks are still read.
          line.destination[j] = frame.readOnly ? nullptr : imgLineForWrite(context, band->dataView, base + j * toPlane);
          line.destinationMasks[j] =
              band->maskView ? imgLineForRead(context, band->maskView, base + j * toPlane) : nullptr;
          ok = (frame.readOnly || line.destination[j]) && (!band->maskView || line.destinationMasks[j]);
        }
        if (ok) function(line, state);
        for (int j = 0; j < frame.destinationBandCount && ok && !frame.readOnly; ++j) {
          ok = imgCommitLine(context, frame.destinationBands[j]->dataView, base + j * toPlane) != nullptr;
        }
        if (!ok) {
          frame.result = Ipi003b(context);
          return;
        }
      }
    }
  }
}

// Closes by the counts openFrame recorded, then clears the frame so no stale accessor pointer
// remains. Context and result are put back, leaving the outcome readable after the close.
int imgFrameClose(ImgOperatorFrame& frame) {
  for (int k = 0; k < frame.sourceCount; ++k) {
    for (int j = 0; j < frame.sourceBandCount; ++j) imgCloseAccessor(frame.context, frame.sourceBands[k][j]);
  }
  for (int j = 0; j < frame.destinationBandCount; ++j) imgCloseAccessor(frame.context, frame.destinationBands[j]);
  const int result = frame.result;
  ImgContext context = frame.context;
  frame = ImgOperatorFrame{};
  frame.context = context;
  frame.result = result;
  return result;
}
