// The interchange's own helpers: the readers and writers behind the import
// and export entries, and the little-endian fields of file headers.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kernel.h"

// ---- readers (context, file object, destination, mode) ------------------------------
// Formats 225 (with the 14-byte file header) and 255 (without it).
int imgReadBmp(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode,
               ImgFileFormat fileFormat);

// Format 207: the first directory, or pages into a composite's members.
int imgReadTiff(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 259: the chunks checked, the IDAT contents left deflate-coded (264).
int imgReadPng(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 274: decoded through the JPEG library into one or three planes.
int imgReadJfif(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 246: the palette read, the run-length data measured and left coded (247).
int imgReadPcx(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 275: type 0, rows copied bit for bit into a boolean image.
int imgReadWbmp(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 92: the first image, its colour table, the LZW data left coded (136).
int imgReadGif(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 235: the tables and sampling of a baseline DCT stream, its
// entropy-coded data left coded (114).
int imgReadDctStream(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Formats 215 (27-byte header, a colour) and 250 (32-byte header, the
// height from the line ends): the data left in line code 217.
int imgReadBilevel215(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);
int imgReadBilevel250(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// Format 216: the page-image stream; pages into a composite's members.
int imgReadPageStream(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);

// ---- writers (context, source, destination) ----------------------------------------
// Formats 225, 255 and 271 into the destination's repository.
int imgWriteBmp(ImgContext context, ImgObject source, ImgObject destination, ImgFileFormat fileFormat);
// Format 92: the GIF blocks around LZW data already coded (136).
int imgWriteGif(ImgContext context, ImgObject source, ImgObject destination);
// Format 259: the chunks, the rows deflated into IDAT chunks.
int imgWritePng(ImgContext context, ImgObject source, ImgObject destination);
// Format 274: compressed by the JPEG library.
int imgWriteJpegFile(ImgContext context, ImgObject source, ImgObject destination);
// Format 215: the bilevel raster's header before line-code 217 data already coded.
int imgWriteLineCodeRaster(ImgContext context, ImgObject source, ImgObject destination);
// Format 235: the marker segments of a baseline stream around DCT data already coded (114).
int imgWriteJpegStream(ImgContext context, ImgObject source, ImgObject destination);
// Format 246: the header and palette around run-length data already coded (247).
int imgWritePcx(ImgContext context, ImgObject source, ImgObject destination);
// Format 269: three uncoded channels, rows bottom-up.
int imgWriteSgi(ImgContext context, ImgObject source, ImgObject destination);
// Format 275: type 0, rows top-down.
int imgWriteWbmp(ImgContext context, ImgObject source, ImgObject destination);
// Format 207: one image, or one page per member of composite arrays.
int imgWriteTiff(ImgContext context, ImgObject source, ImgObject destination);
// One image's header, directory at directoryOffset, value areas and data;
// *state the offset where a following directory may start, *nextPointerPlace
// the file offset of this directory's next-directory field.
int imgWriteTiffImage(ImgContext context, ImgObject source, ImgObject destination, std::int64_t directoryOffset,
                      std::int64_t* state, std::int64_t* nextPointerPlace);
// The samples of image into the TIFF file object from dataOffset (separate
// planes: each strip at its stripOffsets entry).
int imgTiffWriteData(ImgContext context, ImgObject image, ImgObject file, std::int64_t dataOffset,
                     const std::int32_t* stripOffsets);

// ---- coders (context, source, destination) -----------------------------------------
// PackBits, compression 156.
int imgPackBitsCompress(ImgContext context, ImgObject source, ImgObject destination);
int imgPackBitsDecompress(ImgContext context, ImgObject source, ImgObject destination);
// Deflate of PNG-filtered rows, compression 264.
int imgDeflateCompress(ImgContext context, ImgObject source, ImgObject destination);
int imgDeflateDecompress(ImgContext context, ImgObject source, ImgObject destination);
// Fax coding, compressions 80, 81, 82 and 90.
int imgFaxCompress(ImgContext context, ImgObject source, ImgObject destination);
int imgFaxDecompress(ImgContext context, ImgObject source, ImgObject destination);
// The library's own baseline DCT, compression 114.
int imgDctCompress(ImgContext context, ImgObject source, ImgObject destination);
int imgDctDecompress(ImgContext context, ImgObject source, ImgObject destination);
// Line code 217 of the bilevel rasters.
int imgCode217Compress(ImgContext context, ImgObject source, ImgObject destination);
int imgCode217Decompress(ImgContext context, ImgObject source, ImgObject destination);
// BMP run lengths, compression 234 (RLE8 and RLE4 by "dataPrecision").
int imgBmpRleCompress(ImgContext context, ImgObject source, ImgObject destination);
int imgBmpRleDecompress(ImgContext context, ImgObject source, ImgObject destination);
// PCX run lengths, compression 247 (bilevel, 4-bit bit planes, 8-bit byte planes).
int imgPcxRleCompress(ImgContext context, ImgObject source, ImgObject destination);
int imgPcxRleDecompress(ImgContext context, ImgObject source, ImgObject destination);

// ---- interlaced rows (context, source, destination) -----------------------------------
// GIF's four passes: display order into file order, and back.
int imgCopySubimageOut(ImgContext context, ImgObject source, ImgObject destination);
int imgCopySubimageIn(ImgContext context, ImgObject source, ImgObject destination);

// ---- header fields ---------------------------------------------------------------------
inline std::uint16_t imgGetLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t imgGetLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t imgGetLeSigned32(const std::uint8_t* p) { return static_cast<std::int32_t>(imgGetLe32(p)); }
inline void imgPutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void imgPutLe32(std::uint8_t* p, std::uint32_t v) {
  imgPutLe16(p, v);
  imgPutLe16(p + 2, v >> 16);
}

// ---- run-length pictures ------------------------------------------------------------
// A BMP run-length picture whose pixels are out of proportion to its coded
// bytes is refused before it is decoded: the data cannot fill them (a run
// pair gives at most 255 pixels, the writer's rows never more than 128 a
// byte), and a declared size alone would cost time and memory without
// bound. A page picture at 600 dpi needs far fewer than 2^26 pixels.
inline constexpr std::int64_t IPI_RLE_MOST_PIXELS = std::int64_t(1) << 26;
inline constexpr std::int64_t IPI_RLE_PIXELS_PER_BYTE = 4096;
inline bool imgRunLengthFits(std::int64_t width, std::int64_t height, std::int64_t dataBytes) {
  if (width <= 0 || height <= 0) return true;
  if (width > IPI_RLE_MOST_PIXELS || height > IPI_RLE_MOST_PIXELS / width) return false;
  return width * height <= std::max<std::int64_t>(dataBytes, 0) * IPI_RLE_PIXELS_PER_BYTE;
}

// ---- rows ----------------------------------------------------------------------------
// One band of n pixels of stride interleaved samples (3 or 4; the band's
// first sample at from) into one plane's line.
void imgTakeBand(const std::uint8_t* from, int stride, std::uint8_t* to, std::int64_t n);

// ---- coders' ranges ------------------------------------------------------------------
// Per axis, the smaller of the two objects' extents: the elements a coder
// moves between a coded and a plain object.
struct ImgRanges {
  std::int64_t x, y, z, t, b;
};
inline ImgRanges imgCommonRanges(const ImgAccessor* a, const ImgAccessor* b) {
  auto less = [](std::int32_t p, std::int32_t q) { return static_cast<std::int64_t>(p < q ? p : q); };
  return {less(a->xDimension, b->xDimension), less(a->yDimension, b->yDimension), less(a->zDimension, b->zDimension),
          less(a->tDimension, b->tDimension), less(a->bDimension, b->bDimension)};
}

// Element steps of a line, a z plane, a t plane and a band of an object
// whose lines hold lineElements elements.
struct ImgSteps {
  std::int64_t line, z, t, b;
};
inline ImgSteps imgStepsOf(const ImgAccessor* a, std::int64_t lineElements) {
  const std::int64_t z = lineElements * a->yDimension;
  const std::int64_t t = z * a->zDimension;
  return {lineElements, z, t, t * a->tDimension};
}

// ---- small object helpers ---------------------------------------------------------------
// An attribute of a live object (0 when the object is not one).
std::intptr_t imgAttributeOf(ImgContext context, ImgObject object, const char* name);
// The byte length of a file object's data: the file's size, or the "size"
// of a block in memory; -1 when unknown.
std::int64_t imgSourceLength(ImgContext context, ImgObject source, const ImgStorage* view);
// The record of object when it is a live object of context, without
// recording anything when it is not.
ImgObjectRecord* imgFindObject(ImgContext context, ImgObject object);
// True when object is of the class index.
bool imgObjectIs(ImgContext context, ImgObject object, ImgClassIndex index);
// A new object of parent's class made as parent's child from attributes.
ImgObject imgMakeChild(ImgContext context, ImgObject parent, const ImgAttr* attributes, int count);
// A block of count pairs: first the given pairs, then the extra ones.
ImgAttr* imgJoinAttributes(ImgContext context, const ImgAttr* attributes, int count, const ImgAttr* extra,
                           int extraCount);
// Records code as the context's last error and returns it.
inline int imgFail(ImgContext context, int code) {
  imgReportError(context, code);
  return code;
}
