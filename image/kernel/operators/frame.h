// The skeleton every image operator is built on: accessors on its sources
// and its destination, placement by match points, the common range of the
// objects per axis, the line loops (b, t, z, y) with the region-of-interest
// masks, and the closing of everything on every path.
//
//   ImgOperatorFrame frame;
//   if (imgFrameOpen(frame, context, {source}, destination) && pairSupported)
//     imgFrameRun(frame, [&](const ImgFrameLine& line) { ... });
//   else if (frame.result == 0) imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
//   return imgFrameClose(frame);
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kernel.h"

inline constexpr int IPI_FRAME_MAX_SOURCES = 2;
inline constexpr int IPI_FRAME_MAX_BANDS = 4;
// Region-of-interest flags: an active mask on the first source, the second
// source, the destination.
inline constexpr int IPI_ROI_SOURCE1 = 1;
inline constexpr int IPI_ROI_SOURCE2 = 2;
inline constexpr int IPI_ROI_DESTINATION = 4;

struct ImgOperatorFrame {
  ImgContext context = nullptr;
  ImgAccessor* sources[IPI_FRAME_MAX_SOURCES] = {};
  int sourceCount = 0;
  ImgAccessor* destination = nullptr;
  // Colour operators: one accessor per band (band 0 is sources[k] and
  // destination), the bands taken as the components of one colour.
  ImgAccessor* sourceBands[IPI_FRAME_MAX_SOURCES][IPI_FRAME_MAX_BANDS] = {};
  ImgAccessor* destinationBands[IPI_FRAME_MAX_BANDS] = {};
  int sourceBandCount = 1;
  int destinationBandCount = 1;
  int roiFlags = 0;
  // A colour run that only reads (a counting pass): the destination's masks
  // are read, its lines neither fetched nor committed.
  bool readOnly = false;
  // Per axis x, y, z, t, b: the destination range and the shift of each
  // source (destination index i reads source index i - shift).
  std::int64_t start[5] = {};
  std::int64_t end[5] = {};
  std::int64_t shift[IPI_FRAME_MAX_SOURCES][5] = {};
  int result = 0;
};

// One destination line as the loops hand it to the operator. Element x of
// the destination (start <= x <= end) is computed from element x - shift[k]
// of source k; boolean elements lie at bit (bitOffset + index) of the line.
struct ImgFrameLine {
  const std::uint8_t* sources[IPI_FRAME_MAX_SOURCES];
  int sourceBitOffset[IPI_FRAME_MAX_SOURCES];
  std::int64_t shift[IPI_FRAME_MAX_SOURCES];
  std::uint8_t* destination;
  int destinationBitOffset;
  const std::uint8_t* sourceMasks[IPI_FRAME_MAX_SOURCES];  // null when not active
  const std::uint8_t* destinationMask;
  std::int64_t start, end;
  std::int64_t y;  // the destination line (source k's is y minus its y shift)
  int sourceCount;
};

// True when every active mask admits destination element x.
inline bool imgFrameAdmits(const ImgFrameLine& line, std::int64_t x) {
  for (int k = 0; k < line.sourceCount; ++k) {
    if (line.sourceMasks[k] && !line.sourceMasks[k][x - line.shift[k]]) return false;
  }
  return !line.destinationMask || line.destinationMask[x];
}

inline bool imgFrameMasked(const ImgFrameLine& line) {
  return line.destinationMask || line.sourceMasks[0] || (line.sourceCount > 1 && line.sourceMasks[1]);
}

// Opens the accessors and computes the ranges; false (frame.result set) when
// an accessor cannot be had.
bool imgFrameOpen(ImgOperatorFrame& frame, ImgContext context, std::initializer_list<ImgObject> sources,
                  ImgObject destination);
// The frame of one source read through a window of lines (the neighbourhood
// operators): the pointer of a source line reaches the lines around it.
bool imgFrameOpenWindow(ImgOperatorFrame& frame, ImgContext context, ImgObject source, ImgObject destination,
                        std::int32_t sourceWindow);
// The colour variant: sourceBands bands of each source and destinationBands
// of the destination (1 to 4), one accessor per band; x, y, z and t are
// intersected, b is not. An object with fewer bands than taken gives 18
// before anything is written.
bool imgFrameOpenColour(ImgOperatorFrame& frame, ImgContext context, std::initializer_list<ImgObject> sources,
                        ImgObject destination, int sourceBands, int destinationBands);

// One colour line: the lines of every band. Element x of band j of the
// destination is computed from element x - shift[k] of the bands of source k.
struct ImgColourLine {
  const std::uint8_t* sources[IPI_FRAME_MAX_SOURCES][IPI_FRAME_MAX_BANDS];
  // Boolean sources: element x - shift[k] lies at bit (sourceBitOffset + x - shift[k]).
  int sourceBitOffset[IPI_FRAME_MAX_SOURCES][IPI_FRAME_MAX_BANDS];
  std::int64_t shift[IPI_FRAME_MAX_SOURCES];
  std::uint8_t* destination[IPI_FRAME_MAX_BANDS];
  // Null when not active; an element is admitted when every active mask
  // byte of every band it uses is nonzero.
  const std::uint8_t* sourceMasks[IPI_FRAME_MAX_SOURCES][IPI_FRAME_MAX_BANDS];
  const std::uint8_t* destinationMasks[IPI_FRAME_MAX_BANDS];
  std::int64_t start, end;
  int sourceCount, sourceBands, destinationBands;
};

inline bool imgColourAdmits(const ImgColourLine& line, std::int64_t x) {
  for (int k = 0; k < line.sourceCount; ++k) {
    for (int j = 0; j < line.sourceBands; ++j) {
      if (line.sourceMasks[k][j] && !line.sourceMasks[k][j][x - line.shift[k]]) return false;
    }
  }
  for (int j = 0; j < line.destinationBands; ++j) {
    if (line.destinationMasks[j] && !line.destinationMasks[j][x]) return false;
  }
  return true;
}

using ImgColourLineFunction = void (*)(const ImgColourLine& line, void* state);
void imgFrameRunColourLines(ImgOperatorFrame& frame, ImgColourLineFunction function, void* state);

template <class Function>
void imgFrameRunColour(ImgOperatorFrame& frame, Function function) {
  imgFrameRunColourLines(
      frame, [](const ImgColourLine& line, void* state) { (*static_cast<Function*>(state))(line); }, &function);
}

// Records code as the operator's result (a refused pair of data types, an
// unknown parameter).
void imgFrameRefuse(ImgOperatorFrame& frame, int code);
// True when the ranges leave no element to process.
bool imgFrameEmpty(const ImgOperatorFrame& frame);

using ImgFrameLineFunction = void (*)(const ImgFrameLine& line, void* state);
// The loops over the common range; each destination line is read, handed to
// the operator and committed.
void imgFrameRunLines(ImgOperatorFrame& frame, ImgFrameLineFunction function, void* state);

template <class Function>
void imgFrameRun(ImgOperatorFrame& frame, Function function) {
  imgFrameRunLines(
      frame, [](const ImgFrameLine& line, void* state) { (*static_cast<Function*>(state))(line); }, &function);
}

// Closes every accessor in the order of opening; returns the result.
int imgFrameClose(ImgOperatorFrame& frame);
