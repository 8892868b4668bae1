// Line accessors: what a loop over an object's data needs, its data view and
// its region-of-interest mask view, and the line calls by element offset.
#include <cstring>
#include <initializer_list>

#include "kernel.h"

namespace {

constexpr std::uint8_t kSetMsbFirst[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr std::uint8_t kClearMsbFirst[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
constexpr std::uint8_t kSetLsbFirst[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
constexpr std::uint8_t kClearLsbFirst[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};

// The bytes that hold a line's elements: for boolean data the bytes its bits
// touch, wherever in its first byte it starts; else a whole line buffer.
std::int64_t lineSpan(const ImgStorage* view, std::int64_t offset) {
  if (view->dataType != IPI_BOOLEAN) return view->lineBytes;
  const std::int64_t endBits = (offset + view->elementsPerLine) * view->elementBits;
  return (endBits + 7) / 8 - imgByteOffset(view, offset);
}

// A line of a memory view, checked against the data: extents that the data
// size does not count (the y extent of a histogram, say) cannot lead a loop
// past the end of the block.
std::uint8_t* memoryLine(ImgContext context, ImgStorage* view, std::int64_t offset) {
  const std::int64_t b = imgByteOffset(view, offset);
  if (offset < 0 || b + lineSpan(view, offset) > view->dataSize) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  return view->data + b;
}

bool moveTo(ImgContext context, ImgStorage* view, std::int64_t position) {
  return view->filePosition == position || imgSeekStorage(context, view, position);
}

std::uint8_t* readLineAt(ImgContext context, ImgStorage* view, std::int64_t offset) {
  if (!moveTo(context, view, imgByteOffset(view, offset))) return nullptr;
  return imgReadStorage(context, view, view->data, lineSpan(view, offset)) ? view->data : nullptr;
}

void shiftWindow(ImgStorage* view) {
  const std::int64_t lines = view->windowLines;
  if (lines > 1) {
    std::memmove(view->windowBuffer, view->windowBuffer + view->lineBytes,
                 static_cast<std::size_t>((lines - 1) * view->lineBytes));
  }
}

bool readIntoLastLine(ImgContext context, ImgStorage* view) {
  shiftWindow(view);
  return imgReadStorage(context, view, view->data, view->lineBytes);
}

// True when a mask of size bytes holds a byte for every element of an
// object of these extents (the product saturates instead of overflowing).
bool maskCovers(std::int64_t size, const ImgAttributes& a) {
  std::int64_t elements = 1;
  for (std::int64_t extent : {a.xDimension, a.yDimension, a.zDimension, a.tDimension, a.bDimension}) {
    if (extent <= 0) return true;  // no elements (a negative extent is refused by the data view)
    if (elements > size / extent) return false;
    elements *= extent;
  }
  return elements <= size;
}

// Takes the accessor's match points and mask view as its requests ask.
bool applyRequests(ImgContext context, ImgAccessor* accessor, const ImgObjectRecord* r, const ImgAttr* requests,
                   int count) {
  const ImgAttributes& a = r->attributes;
  for (int i = 0; i < count; ++i) {
    if (!requests[i].name || requests[i].value == 0) continue;
    if (std::strcmp(requests[i].name, "matchPointState") == 0) {
      accessor->matchPointState = context->attributes.matchPointState;
      if (accessor->matchPointState) {
        accessor->xMatchPoint = a.xMatchPoint;
        accessor->yMatchPoint = a.yMatchPoint;
        accessor->zMatchPoint = a.zMatchPoint;
        accessor->tMatchPoint = a.tMatchPoint;
        accessor->bMatchPoint = a.bMatchPoint;
      }
    } else if (std::strcmp(requests[i].name, "roiState") == 0 && !accessor->maskView) {
      accessor->roiState = a.roi ? context->attributes.roiState : 0;
      if (!accessor->roiState) continue;
      accessor->maskObject = reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(a.roi));
      accessor->maskView = imgOpenStorage(context, accessor->maskObject, "r", 1);
      if (!accessor->maskView) return false;
      // One mask byte per element of the masked object.
      if (!maskCovers(accessor->maskView->dataSize, a)) {
        imgReportError(context, IPI_INSUFFICIENT_SIZE);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

ImgAccessor* imgOpenAccessor(ImgContext context, ImgObject object, const char* mode, std::int32_t windowLines,
                             const ImgAttr* requests, int count) {
  const ImgObjectRecord* r = imgCheckObject(context, object);
  if (!r) return nullptr;
  auto* accessor = static_cast<ImgAccessor*>(imgHeapAlloc(sizeof(ImgAccessor)));
  if (!accessor) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  const ImgAttributes& a = r->attributes;
  accessor->object = object;
  accessor->bitOrder = a.bitOrder;
  accessor->byteOrder = a.byteOrder;
  accessor->precision = a.dataPrecision;
  accessor->dataType = a.dataType;
  accessor->xDimension = a.xDimension;
  accessor->yDimension = a.yDimension;
  accessor->zDimension = a.zDimension;
  accessor->tDimension = a.tDimension;
  accessor->bDimension = a.bDimension;
  if (a.bitOrder == IPI_MSB_FIRST) {
    accessor->setMasks = kSetMsbFirst;
    accessor->clearMasks = kClearMsbFirst;
  } else if (a.bitOrder == IPI_LSB_FIRST) {
    accessor->setMasks = kSetLsbFirst;
    accessor->clearMasks = kClearLsbFirst;
  } else if (a.dataType == IPI_BOOLEAN) {  // boolean data cannot be addressed without a bit order
    imgReportError(context, IPI_NON_PERMISSIBLE_OPTION);
    imgHeapFree(accessor);
    return nullptr;
  }
  if (!applyRequests(context, accessor, r, requests, count) ||
      !(accessor->dataView = imgOpenStorage(context, object, mode, windowLines))) {
    imgCloseAccessor(context, accessor);
    return nullptr;
  }
  return accessor;
}

void imgCloseAccessor(ImgContext context, ImgAccessor* accessor) {
  if (!accessor) return;
  imgCloseStorage(context, accessor->dataView);
  imgCloseStorage(context, accessor->maskView);
  imgHeapFree(accessor);
}

std::uint8_t* imgLineForRead(ImgContext context, ImgStorage* view, std::int64_t offset) {
  if (view->windowLines > 1) return imgWindowLine(context, view, offset);
  if (imgIsMemoryView(view)) return memoryLine(context, view, offset);
  return readLineAt(context, view, offset);
}

std::uint8_t* imgLineForWrite(ImgContext context, ImgStorage* view, std::int64_t offset) {
  if (imgIsMemoryView(view)) return memoryLine(context, view, offset);
  if (view->existing) return readLineAt(context, view, offset);  // the caller changes only what it writes
  std::memset(view->data, 0, static_cast<std::size_t>(view->lineBytes));
  // A boolean line that starts inside a byte keeps the end of the previous line in that byte.
  if (view->dataType == IPI_BOOLEAN && (offset * view->elementBits) % 8 != 0) view->data[0] = view->lastByteWritten;
  return view->data;
}

std::uint8_t* imgCommitLine(ImgContext context, ImgStorage* view, std::int64_t offset) {
  if (imgIsMemoryView(view)) return memoryLine(context, view, offset);
  const std::int64_t span = lineSpan(view, offset);
  if (!moveTo(context, view, imgByteOffset(view, offset)) || !imgWriteStorage(context, view, view->data, span)) {
    return nullptr;
  }
  if (view->dataType == IPI_BOOLEAN && span > 0) view->lastByteWritten = view->data[span - 1];
  return view->data;
}

std::uint8_t* imgWindowLine(ImgContext context, ImgStorage* view, std::int64_t offset) {
  const std::int64_t b = imgByteOffset(view, offset);
  if (imgIsMemoryView(view)) return view->data + b;
  const std::int64_t h = view->centreOffset;
  if (b + h >= view->dataSize) {  // the window's bottom line lies past the data
    shiftWindow(view);
    std::memset(view->data, 0, static_cast<std::size_t>(view->lineBytes));
    return view->centreLine;
  }
  if (view->filePosition != b + h) {  // out of sequence: fill the window from above
    const std::int64_t start = b - h > 0 ? b - h : 0;
    if (!imgSeekStorage(context, view, start)) return nullptr;
    for (std::int64_t line = start / view->lineBytes; line < (b + h) / view->lineBytes; ++line) {
      if (!readIntoLastLine(context, view)) return nullptr;
    }
  }
  return readIntoLastLine(context, view) ? view->centreLine : nullptr;
}
