// Storage views: the geometry of an object's data, its place in caller
// memory, a file or library memory, and the finishing of the data at close.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "kernel.h"
#include "w32base/files.h"
#include "w32base/memory.h"
#include "w32base/sync.h"

namespace {

constexpr std::int64_t kMaxDataBits = IPI_MAX_DATA_BYTES * 8;
constexpr std::int64_t kWindowGrain = 128;

bool isClass(const ImgObjectRecord* r, std::initializer_list<ImgClassIndex> classes) {
  for (ImgClassIndex index : classes) {
    if (r->objectClass == imgClass(index)) return true;
  }
  return false;
}

// The product of the factors, false when one is negative or the product
// passes the largest data size.
bool boundedProduct(std::initializer_list<std::int64_t> factors, std::int64_t* product) {
  std::int64_t p = 1;
  for (std::int64_t f : factors) {
    if (f < 0) return false;
    if (f != 0 && p > kMaxDataBits / f) return false;
    p *= f;
  }
  *product = p;
  return true;
}

// The data's size in bits by the object's class. The spectrum classes are
// sized as images, so that they can hold data.
bool dataBits(const ImgObjectRecord* r, std::int64_t e, std::int64_t* bits) {
  const ImgAttributes& a = r->attributes;
  if (isClass(r, {IPI_HISTOGRAM, IPI_TUPLE, IPI_COMPOSITE_ID_ARRAY})) return boundedProduct({a.xDimension, e}, bits);
  if (isClass(r, {IPI_MATRIX, IPI_DITHER_ARRAY, IPI_IMPULSE_RESPONSE_ARRAY, IPI_MASK_ARRAY})) {
    return boundedProduct({a.xDimension, a.yDimension, e}, bits);
  }
  if (isClass(r, {IPI_LOOKUP_TABLE})) return boundedProduct({a.xDimension, a.bDimension, e}, bits);
  return boundedProduct({a.xDimension, a.yDimension, a.zDimension, a.tDimension, a.bDimension, e}, bits);
}

// Element bits, data size, elements per line, line bytes and element bytes;
// false when a size is negative or too large.
bool computeGeometry(ImgContext context, const ImgObjectRecord* r, std::int32_t windowLines, ImgStorage* view) {
  const ImgAttributes& a = r->attributes;
  std::int64_t e = a.dataPrecision;
  if (a.dataType == IPI_NONNEGATIVE && e < 8) e = context->attributes.nonnegativeIntegerPrecision;
  std::int64_t bits = 0, lineBits = 0;
  const std::int64_t rows = windowLines < 0 ? -static_cast<std::int64_t>(windowLines) : 1;
  if (!dataBits(r, e, &bits) || !boundedProduct({a.xDimension, rows, e}, &lineBits)) return false;
  view->elementBits = static_cast<std::int32_t>(e);
  view->dataSize = (bits + 7) / 8;
  view->elementsPerLine = static_cast<std::int64_t>(a.xDimension) * rows;
  // A boolean line may start at any bit of a byte: the most bytes m bits can touch.
  view->lineBytes = lineBits % 8 == 0 ? lineBits / 8 : (lineBits + 14) / 8;
  view->elementBytes = static_cast<std::int32_t>((e + 7) / 8);
  return true;
}

void deleteTemporaryFile(ImgObjectRecord* r, const char* name) {
  DeleteFileA(name);
  r->flags &= ~IPI_FLAG_TMPNAM;
}

// A temporary file in the folder for temporary files, named with "ipi",
// becomes the object's data file.
bool makeTemporaryFile(ImgContext context, ImgObjectRecord* r) {
  char folder[512];
  char name[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder || GetTempFileNameA(folder, "ipi", 0, name) == 0) return false;
  r->flags |= IPI_FLAG_TMPNAM;
  if (imgSetAttribute(context, r, "fileName", reinterpret_cast<std::intptr_t>(name)) != IPI_NO_ERROR) {
    deleteTemporaryFile(r, name);
    return false;
  }
  return true;
}

bool openFile(ImgContext context, ImgStorage* view, ImgObjectRecord* r) {
  const bool reading = view->mode && std::strcmp(view->mode, "r") == 0;
  DWORD access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = CREATE_ALWAYS;
  if (reading) {
    access = GENERIC_READ;
    disposition = OPEN_EXISTING;
  } else {
    // Several writing views of one object (one per band) share the file;
    // one opened while another is open does not truncate it.
    share |= FILE_SHARE_WRITE;
    if (view->existing) {
      access |= GENERIC_READ;
      disposition = OPEN_EXISTING;
    } else if (r->writingViews > 0) {
      disposition = OPEN_ALWAYS;
    }
  }
  HANDLE file =
      CreateFileA(r->attributes.fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    imgReportError(context, IPI_FILE_OPEN_FAILURE);
    return false;
  }
  view->file = file;
  if (!reading) ++r->writingViews;
  return true;
}

bool placeInFile(ImgContext context, ImgStorage* view, ImgObjectRecord* r, std::int64_t windowLines) {
  if (!r->attributes.fileName && !makeTemporaryFile(context, r)) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  std::int64_t windowBytes = 0;
  if (!boundedProduct({windowLines, view->lineBytes}, &windowBytes) || windowBytes > IPI_MAX_DATA_BYTES) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  windowBytes = (windowBytes + kWindowGrain - 1) / kWindowGrain * kWindowGrain;
  view->windowBuffer = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(windowBytes)));
  if (!view->windowBuffer) return false;
  view->centreOffset = windowLines / 2 * view->lineBytes;
  view->centreLine = view->windowBuffer + view->centreOffset;
  view->data = view->windowBuffer + (windowLines - 1) * view->lineBytes;
  view->existing = (r->flags & IPI_FLAG_INITED) ? 1 : 0;
  if (!openFile(context, view, r)) return false;
  view->ioBuffer = static_cast<std::uint8_t*>(imgAlloc(context, IPI_IO_BUFFER_BYTES));
  if (!view->ioBuffer) return false;
  return true;
}

// An object that is not "inited" gets a fresh zero-filled block; an
// "inited" one keeps its data, unless its block is smaller than the data
// (the caller marked it "inited" after changing its layout). A view opened
// while another view of the object is open (one per band of a colour
// operator, or a source that is also the destination) shares its block.
bool placeInLibraryMemory(ImgContext context, ImgStorage* view, ImgObjectRecord* r) {
  ImgAttributes& a = r->attributes;
  if (((r->flags & IPI_FLAG_INITED) || r->memoryViews > 0) && a.workSpace &&
      static_cast<std::int64_t>(GlobalSize(a.workSpaceHandle)) >= view->dataSize) {
    view->data = static_cast<std::uint8_t*>(a.workSpace);
    ++r->memoryViews;
    return true;
  }
  if (a.workSpaceHandle) {
    GlobalUnlock(a.workSpaceHandle);
    GlobalFree(a.workSpaceHandle);
    a.workSpace = nullptr;
    a.workSpaceHandle = nullptr;
  }
  // A block of at least one byte, so that an empty object still has an address.
  const auto bytes = static_cast<SIZE_T>(view->dataSize > 0 ? view->dataSize : 1);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  void* address = block ? GlobalLock(block) : nullptr;
  if (!address) {
    if (block) GlobalFree(block);
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  a.workSpaceHandle = block;
  a.workSpace = address;
  view->data = static_cast<std::uint8_t*>(address);
  ++r->memoryViews;
  return true;
}

void releaseView(ImgContext context, ImgStorage* view) {
  imgFree(context, view->windowBuffer);
  imgFree(context, view->ioBuffer);
  imgHeapFree(view->mode);
  imgHeapFree(view);
}

bool closeFile(ImgContext context, ImgStorage* view) {
  const bool writing = !(view->mode && std::strcmp(view->mode, "r") == 0);
  if (writing) --view->record->writingViews;
  const BOOL closed = CloseHandle(view->file);
  view->file = nullptr;
  if (!closed) imgReportError(context, IPI_SYSTEM_ERROR);
  return closed;
}

// The zero padding of a new file up to the data size: element by element
// to a whole line, then a line at a time. It starts at the end of the
// file, so that lines other views of the object wrote stay.
bool padFile(ImgContext context, ImgStorage* view) {
  LARGE_INTEGER end{};
  if (!GetFileSizeEx(view->file, &end) || !imgSeekStorage(context, view, end.QuadPart)) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  std::uint8_t* zeros = view->data;
  std::memset(zeros, 0, static_cast<std::size_t>(view->lineBytes));
  std::int64_t position = end.QuadPart;
  while (position < view->dataSize && view->lineBytes > 0 && position % view->lineBytes != 0) {
    const std::int64_t step = std::min<std::int64_t>(view->elementBytes, view->dataSize - position);
    if (!imgWriteStorage(context, view, zeros, step)) return false;
    position += step;
  }
  while (position < view->dataSize && view->lineBytes > 0) {
    const std::int64_t step = std::min<std::int64_t>(view->lineBytes, view->dataSize - position);
    if (!imgWriteStorage(context, view, zeros, step)) return false;
    position += step;
  }
  return true;
}

// Writes what the bit writer still holds: a partial byte and the I/O buffer.
bool flushStream(ImgContext context, ImgStorage* view) {
  if (view->bitMask != 0x80 && imgPutStreamByte(context, view, static_cast<std::uint8_t>(view->pendingByte)) != 0) {
    return false;
  }
  view->bitMask = 0x80;
  if (view->ioPosition > 0 && !imgWriteStorage(context, view, view->ioBuffer, view->ioPosition)) return false;
  view->ioPosition = 0;
  return imgSetAttribute(context, view->record, "size", static_cast<std::intptr_t>(view->byteCounter)) == 0;
}

bool finishFile(ImgContext context, ImgStorage* view) {
  const bool written = imgIsWriteView(view);
  bool ok = true;
  if (written && view->byteCounter != 0) {
    ok = flushStream(context, view);  // stream bytes are kept whatever the compression
  } else if (written && view->windowLines != 0 && (view->compression == 0 || view->compression == 114) &&
             !view->existing) {
    ok = padFile(context, view);
  }
  return closeFile(context, view) && ok;
}

bool finishMemory(ImgContext context, ImgStorage* view) {
  if (!imgIsWriteView(view) || view->byteCounter == 0) return true;
  if (view->bitMask != 0x80) {
    if (view->byteCounter >= view->dataSize) {
      imgReportError(context, IPI_INSUFFICIENT_SIZE);
      return false;
    }
    view->data[view->byteCounter++] = static_cast<std::uint8_t>(view->pendingByte);
    view->bitMask = 0x80;
  }
  return imgSetAttribute(context, view->record, "size", static_cast<std::intptr_t>(view->byteCounter)) == 0;
}

}  // namespace

bool imgIsMemoryView(const ImgStorage* view) { return view->repository != IPI_FILE; }

bool imgIsWriteView(const ImgStorage* view) { return view->mode && std::strcmp(view->mode, "w") == 0; }

bool imgSeekStorage(ImgContext context, ImgStorage* view, std::int64_t position) {
  LARGE_INTEGER distance{};
  distance.QuadPart = position;
  if (position < 0 || !SetFilePointerEx(view->file, distance, nullptr, FILE_BEGIN)) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  view->filePosition = position;
  return true;
}

bool imgReadStorage(ImgContext context, ImgStorage* view, void* buffer, std::int64_t count) {
  DWORD got = 0;
  if (count < 0 || count > IPI_MAX_DATA_BYTES ||
      !ReadFile(view->file, buffer, static_cast<DWORD>(count), &got, nullptr) || got != count) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  view->filePosition += count;
  return true;
}

bool imgWriteStorage(ImgContext context, ImgStorage* view, const void* buffer, std::int64_t count) {
  DWORD put = 0;
  if (count < 0 || count > IPI_MAX_DATA_BYTES ||
      !WriteFile(view->file, buffer, static_cast<DWORD>(count), &put, nullptr) || put != count) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return false;
  }
  view->filePosition += count;
  return true;
}

ImgStorage* imgOpenStorage(ImgContext context, ImgObject object, const char* mode, std::int32_t windowLines) {
  ImgObjectRecord* r = imgCheckObject(context, object);
  if (!r) return nullptr;
  ImgStorage geometry{};
  if (!computeGeometry(context, r, windowLines, &geometry)) {  // refused before anything is allocated
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  auto* view = static_cast<ImgStorage*>(imgHeapAlloc(sizeof(ImgStorage)));
  bool modeFailed = false;
  char* modeCopy = view ? imgCopyText(mode, &modeFailed) : nullptr;
  if (!view || modeFailed) {
    imgHeapFree(view);
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  *view = geometry;
  view->mode = modeCopy;
  view->object = object;
  view->record = r;
  view->windowLines = windowLines;
  view->dataType = r->attributes.dataType;
  view->repository = r->attributes.repository;
  view->compression = r->attributes.compression;
  view->bitMask = 0x80;
  view->ioLimit = IPI_IO_BUFFER_BYTES;
  bool placed = false;
  switch (view->repository) {
    case IPI_CALLER_MEMORY:
      view->data = static_cast<std::uint8_t*>(r->attributes.applicationAddressSpace);
      placed = view->data != nullptr;
      if (!placed) imgReportError(context, IPI_NON_PERMISSIBLE_OPTION);
      view->capacity = r->attributes.size != 0 ? r->attributes.size : IPI_MAX_DATA_BYTES;
      break;
    case IPI_FILE:
      placed = placeInFile(context, view, r, windowLines > 0 ? windowLines : 1);
      view->capacity = IPI_MAX_DATA_BYTES;
      break;
    case IPI_LIBRARY_MEMORY:
      placed = placeInLibraryMemory(context, view, r);
      view->capacity = view->dataSize;
      break;
    default:  // no place for data: refused rather than a view without data
      imgReportError(context, IPI_NON_PERMISSIBLE_OPTION);
      break;
  }
  if (!placed) {
    if (view->file) closeFile(context, view);
    releaseView(context, view);
    return nullptr;
  }
  if (view->mode && std::strcmp(view->mode, "r") == 0) view->ioPosition = IPI_IO_BUFFER_BYTES;
  return view;
}

void imgCloseStorage(ImgContext context, ImgStorage* view) {
  if (!view) return;
  bool finished = true;
  if (view->repository == IPI_FILE) {
    finished = view->file && finishFile(context, view);
  } else {
    finished = finishMemory(context, view);
    if (view->repository == IPI_LIBRARY_MEMORY) --view->record->memoryViews;
  }
  if (finished) view->record->flags |= IPI_FLAG_INITED;
  releaseView(context, view);
}
