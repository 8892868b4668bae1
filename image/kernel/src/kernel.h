// The image kernel's own records and helpers, shared by the library's
// sources (and by the tests, which reach the helpers directly).
#pragma once

#include <cstddef>
#include <cstdint>

#include "q9tvipid/q9tvipid.h"

// ---- file-format groups -----------------------------------------------------------
// One layout per group; the object's "fileFormat" says which member of
// ImgFormatInfo is in use. Owned entries point to copies that the group owns.

struct ImgGifInfo {  // 92
  std::int32_t interlacedImage;
  std::int32_t left;
  std::int32_t top;
  std::int32_t screenDepth;
  std::int32_t screenWidth;
  std::int32_t version;
  std::int32_t transparency;
  std::int32_t transparencyPaletteIndex;
  std::int32_t codeSize;
};

struct ImgTiffInfo {  // 207
  std::int32_t photometricInterpretation;
  std::int32_t resolutionUnit;
  std::int32_t rowsPerStrip;
  std::int32_t* stripByteCounts;  // stripsPerImage values
  std::int32_t stripsPerImage;    // sizes both strip arrays; both exist while it is above 0
  std::uint32_t* xResolution;     // numerator, denominator
  std::uint32_t* yResolution;
  std::int32_t orientation;
  std::int32_t planarConfiguration;
  std::int32_t pageNumber;
  std::int32_t newSubfileType;
  std::int32_t* stripOffsets;  // stripsPerImage values
};

struct ImgPageStreamInfo {  // 216
  std::int32_t resolutionUnit;
  std::int32_t xResolution;
  std::int32_t yResolution;
  std::int32_t xVDC1stCorner;
  std::int32_t yVDC1stCorner;
  std::int32_t xVDC2ndCorner;
  std::int32_t yVDC2ndCorner;
};

struct ImgBmpInfo {  // 225
  std::int32_t resolutionUnit;
  std::int32_t xResolution;
  std::int32_t yResolution;
};

inline constexpr std::size_t IPI_JPEG_BITS_BYTES = 16;
inline constexpr std::size_t IPI_JPEG_DC_HUFFVAL_BYTES = 16;
inline constexpr std::size_t IPI_JPEG_AC_HUFFVAL_BYTES = 256;
inline constexpr std::size_t IPI_JPEG_QUANTIZATION_BYTES = 64;

struct ImgJpegInfo {  // 235 and 274
  std::uint8_t* chrominanceACBITS;
  std::uint8_t* chrominanceACHUFFVAL;
  std::uint8_t* chrominanceDCBITS;
  std::uint8_t* chrominanceDCHUFFVAL;
  std::uint8_t* chrominanceQuantizationTable;
  std::uint8_t* luminanceACBITS;
  std::uint8_t* luminanceACHUFFVAL;
  std::uint8_t* luminanceDCBITS;
  std::uint8_t* luminanceDCHUFFVAL;
  std::uint8_t* luminanceQuantizationTable;
  std::int32_t restartInterval;
  std::int32_t progressive;
};

struct ImgPcxInfo {  // 246
  std::int32_t horizontalResolution;
  std::int32_t verticalResolution;
  std::int32_t versionNumber;
  std::int32_t bytePerLine;
};

inline constexpr std::size_t IPI_PNG_PALETTE_BYTES = 256;

struct ImgPngInfo {  // 259
  std::int32_t interlacedImage;
  std::int32_t colourType;
  std::int32_t transparency;
  std::int32_t transparencyGray;
  std::int32_t transparencyRed;
  std::int32_t transparencyGreen;
  std::int32_t transparencyBlue;
  std::int32_t transparencyEntry;          // palette alpha bytes taken, at most 256
  std::uint8_t* transparencyPaletteIndex;  // 256 alpha bytes
  char* copyright;
  std::int32_t compressionDataSize;
};

union ImgFormatInfo {
  ImgGifInfo gif;
  ImgTiffInfo tiff;
  ImgPageStreamInfo pageStream;
  ImgBmpInfo bmp;
  ImgJpegInfo jpeg;
  ImgPcxInfo pcx;
  ImgPngInfo png;
};

// File formats that carry a group.
enum : std::int32_t {
  IPI_FORMAT_GIF = 92,
  IPI_FORMAT_TIFF = 207,
  IPI_FORMAT_PAGE_STREAM = 216,
  IPI_FORMAT_BMP = 225,
  IPI_FORMAT_JPEG_STREAM = 235,
  IPI_FORMAT_PCX = 246,
  IPI_FORMAT_PNG = 259,
  IPI_FORMAT_JFIF = 274,
};

// ---- objects ------------------------------------------------------------------------
inline constexpr std::uint32_t IPI_FLAG_INITED = 1u;
inline constexpr std::uint32_t IPI_FLAG_TMPNAM = 2u;

struct ImgObjectRecord {
  ImgObjectRecord* next;        // the following record of the same chain
  ImgObjectRecord* firstChild;  // the first record of the chain of children
  std::int32_t alive;           // 1 live, 0 a dead record kept for reuse
  std::uint32_t flags;          // IPI_FLAG_INITED, IPI_FLAG_TMPNAM
  char* name;
  ImgClass objectClass;
  ImgObjectRecord* parent;
  ImgAttributes attributes;
  ImgFormatInfo* formatInfo;
  std::uint32_t id;           // the handle's number; 0 while the record is dead
  std::int32_t writingViews;  // open file views with write access
  std::int32_t memoryViews;   // open views of its library memory, which share one block
};

inline ImgObject imgHandleOf(const ImgObjectRecord* record) {
  return record ? reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(record->id)) : nullptr;
}

// ---- the process heap -------------------------------------------------------------
// Records, blocks and copies come from the layer's process heap, zero-filled.
void* imgHeapAlloc(std::size_t bytes);
void imgHeapFree(void* block);
// An owned copy of text; null when text is null or empty, or memory is short
// (*failed tells the two apart).
char* imgCopyText(const char* text, bool* failed);

// ---- contexts and errors ----------------------------------------------------------
int imgCheckContext(ImgContext context);
int imgReportError(ImgContext context, int code);
// Appends the line of code to fileName; a null fileName (no log file named)
// is the process's standard error stream.
void imgWriteErrorLine(ImgContext context, int code, const char* fileName);
// The fixed text of codes 0 to 26, or null.
const char* imgErrorText(int code);
void imgSetContextDefaults(ImgContextAttributes* attributes);

// ---- object ids -------------------------------------------------------------------
// Ids come from one process-wide counter: never 0, not reused before the
// 32-bit counter wraps.
std::uint32_t imgNextObjectId();
bool imgRegisterObject(ImgContext context, ImgObjectRecord* record);  // false: memory
void imgUnregisterObject(ImgContext context, std::uint32_t id);
ImgObjectRecord* imgLookupObject(ImgContext context, std::uint32_t id);
void imgFreeIdTable(ImgContext context);

// ---- objects and classes ----------------------------------------------------------
// The 15 class records, in the order of the wrappers Ipi000a ... Ipi000n, Ipi000z.
inline constexpr int IPI_CLASS_COUNT = 15;
extern const ImgClassRecord imgClasses[IPI_CLASS_COUNT];
enum ImgClassIndex : int {
  IPI_COLOUR_IMAGE,
  IPI_GENERIC_IMAGE,
  IPI_MONOCHROME_IMAGE,
  IPI_HISTOGRAM,
  IPI_LOOKUP_TABLE,
  IPI_MATRIX,
  IPI_DITHER_ARRAY,
  IPI_IMPULSE_RESPONSE_ARRAY,
  IPI_MASK_ARRAY,
  IPI_ROI,
  IPI_POWER_SPECTRUM_ARRAY,
  IPI_TRANSFER_FUNCTION_ARRAY,
  IPI_WINDOW_FUNCTION_ARRAY,
  IPI_TUPLE,
  IPI_COMPOSITE_ID_ARRAY,
};
inline ImgClass imgClass(ImgClassIndex index) { return &imgClasses[index]; }
bool imgIsClass(ImgClass objectClass);

// The live record of the context behind object, else null (9 recorded;
// nothing recorded when the context itself is invalid).
ImgObjectRecord* imgCheckObject(ImgContext context, ImgObject object);
void imgFreeObjectTree(ImgContext context, ImgObjectRecord* record);
void imgReleaseData(ImgContext context, ImgObjectRecord* object);

// ---- attributes ---------------------------------------------------------------------
// One pass of an attribute array over an object. A pass repeated after a
// "fileFormat" change applies no "fileFormat" pair, and one repeated after a
// "stripsPerImage" change applies no "stripsPerImage" pair either, so that
// an array with two different values of either name ends.
struct ImgApplyPass {
  bool repeated;         // no "fileFormat" pair
  bool skipStripsCount;  // no "stripsPerImage" pair
};
int imgApplyAttributes(ImgContext context, ImgObjectRecord* object, const ImgAttr* attributes, int count,
                       ImgApplyPass pass);
int imgSetAttribute(ImgContext context, ImgObjectRecord* object, const char* name, std::intptr_t value);

// ---- file-format groups -------------------------------------------------------------
// Replaces the object's group by a fresh one of fileFormat with its defaults
// and stores fileFormat; false (nothing recorded) when memory is short, with
// the object left without a format.
bool imgAllocateFormatInfo(ImgContext context, ImgObjectRecord* object, std::int32_t fileFormat);
void imgFreeFormatInfo(ImgContext context, ImgObjectRecord* object);
// A group entry named name: true when the object's group has one (and *value
// receives it).
bool imgGetFormatEntry(const ImgObjectRecord* object, const char* name, std::intptr_t* value);
// Sets a group entry: 0, or the code of a repeated pass that had to stop.
// Names the group does not hold are ignored.
int imgSetFormatEntry(ImgContext context, ImgObjectRecord* object, const char* name, std::intptr_t value,
                      const ImgAttr* attributes, int count, ImgApplyPass pass);
// Reproduces the parent's group on a new child, as copies.
void imgInheritFormatInfo(ImgContext context, ImgObjectRecord* child, const ImgObjectRecord* parent);

// ---- storage views ------------------------------------------------------------------
// The view through which the library reaches an object's data. Sizes and
// offsets are 64-bit; a data size above IPI_MAX_DATA_BYTES is refused.
inline constexpr std::int64_t IPI_MAX_DATA_BYTES = 2147483647;
inline constexpr std::int32_t IPI_IO_BUFFER_BYTES = 512;

struct ImgStorage {
  std::uint8_t* data;          // the current line buffer (file) or the start of the data (memory)
  std::uint8_t* windowBuffer;  // file repository: the window lines, from imgAlloc
  std::uint8_t* centreLine;
  std::int32_t compression;
  std::int32_t elementBits;
  ImgDataType dataType;
  std::int32_t existing;  // the object was "inited" at open
  ImgObject object;
  ImgObjectRecord* record;  // the object's record, valid while the view is open
  std::int64_t lineBytes;
  std::int64_t elementsPerLine;
  std::int32_t windowLines;  // as given at open
  std::int64_t filePosition;
  std::int64_t centreOffset;
  ImgRepository repository;
  std::uint8_t lastByteWritten;
  std::int64_t dataSize;
  std::int32_t elementBytes;
  std::int64_t capacity;
  char* mode;  // "r", "w" or null
  std::uint32_t bitMask;
  std::uint32_t pendingByte;
  std::int64_t byteCounter;
  HANDLE file;  // null while no file is open
  std::uint8_t* ioBuffer;
  std::int32_t ioPosition;
  std::int32_t ioLimit;  // bytes the I/O buffer holds for the bit reader
  bool ioAtEnd;          // a refill delivered less than a whole buffer: the file ends there
};

ImgStorage* imgOpenStorage(ImgContext context, ImgObject object, const char* mode, std::int32_t windowLines);
void imgCloseStorage(ImgContext context, ImgStorage* view);
// The byte offset of element offset in the view's data.
inline std::int64_t imgByteOffset(const ImgStorage* view, std::int64_t offset) {
  return offset * view->elementBits / 8;
}
bool imgIsMemoryView(const ImgStorage* view);
bool imgIsWriteView(const ImgStorage* view);
// Moves the view's file to position (recording -1 on failure).
bool imgSeekStorage(ImgContext context, ImgStorage* view, std::int64_t position);
// Reads or writes exactly count bytes at the file position (recording -1 on
// failure or a short read) and moves the position on.
bool imgReadStorage(ImgContext context, ImgStorage* view, void* buffer, std::int64_t count);
bool imgWriteStorage(ImgContext context, ImgStorage* view, const void* buffer, std::int64_t count);

// ---- line accessors -------------------------------------------------------------------
struct ImgAccessor {
  std::int32_t bitOrder;
  std::int32_t byteOrder;
  std::int32_t precision;
  ImgDataType dataType;
  const std::uint8_t* clearMasks;  // 8 byte masks by bit position; null for an unknown bit order
  const std::uint8_t* setMasks;
  ImgObject object;
  std::int32_t matchPointState;
  ImgStorage* dataView;
  ImgObject maskObject;
  ImgStorage* maskView;
  std::int32_t roiState;
  std::int32_t xDimension, yDimension, zDimension, tDimension, bDimension;
  std::int32_t xMatchPoint, yMatchPoint, zMatchPoint, tMatchPoint, bMatchPoint;
};

ImgAccessor* imgOpenAccessor(ImgContext context, ImgObject object, const char* mode, std::int32_t windowLines,
                             const ImgAttr* requests, int count);
void imgCloseAccessor(ImgContext context, ImgAccessor* accessor);
std::uint8_t* imgLineForRead(ImgContext context, ImgStorage* view, std::int64_t offset);
std::uint8_t* imgLineForWrite(ImgContext context, ImgStorage* view, std::int64_t offset);
std::uint8_t* imgCommitLine(ImgContext context, ImgStorage* view, std::int64_t offset);
std::uint8_t* imgWindowLine(ImgContext context, ImgStorage* view, std::int64_t offset);

// ---- byte and bit streams ----------------------------------------------------------------
std::int64_t imgReadBytes(ImgContext context, ImgStorage* view, std::int64_t offset, void* buffer, std::int64_t count);
std::int64_t imgWriteBytes(ImgContext context, ImgStorage* view, std::int64_t offset, const void* buffer,
                           std::int64_t count);
int imgReadBits(ImgContext context, ImgStorage* view, std::uint32_t* result, int n);
int imgReadBitsStart(ImgContext context, ImgStorage* view, std::uint32_t* result, int n);
int imgReadBit(ImgContext context, ImgStorage* view, std::uint32_t* result);
int imgWriteBits(ImgContext context, ImgStorage* view, std::uint32_t value, int n);
int imgFlushBits(ImgContext context, ImgStorage* view, std::uint32_t value, int n);
// Puts a finished byte into the view's stream (the close puts the last one).
int imgPutStreamByte(ImgContext context, ImgStorage* view, std::uint8_t byte);

// ---- work-space memory --------------------------------------------------------------
void* imgAlloc(ImgContext context, std::size_t size);
void imgFree(ImgContext context, void* payload);
// Frees every block still registered (the context is closing).
void imgFreeWorkSpace(ImgContext context);
