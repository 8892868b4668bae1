// The image library's interchange: the codes of file formats and
// compressions, and the entries that detect, import, export, code and
// decode image files. Included by q9tvipid/q9tvipid.h, which is the
// library's one public header.
#pragma once

#include <cstdint>

extern "C" {

// ---- file formats ("fileFormat") ----------------------------------------------------
// Which entry serves which format:
//   code  format                               Ipi703 reads  Ipi702 writes      group
//   0     raw samples, no header               copy          copy               -
//   92    GIF                                  coded (136)   coded data only    GIF
//   207   TIFF                                 yes           yes                TIFF
//   215   bilevel raster, 27-byte header       yes           compression 217    -
//   216   block-structured page stream         yes           no (18)            page stream
//   225   BMP file                             yes           yes                BMP
//   235   JPEG stream of the library's coder   yes           yes                JPEG
//   241   (no file format)                     no (18)       no (18)            -
//   246   PCX                                  yes           yes                PCX
//   250   bilevel raster, 32-byte header       yes           no (18)            -
//   255   BMP without its file header          yes           yes                -
//   259   PNG                                  yes           yes                PNG
//   269   SGI image                            no (18)       yes                -
//   271   BMP header and palette, no pixels    no            Ipi702z only       -
//   274   JPEG File Interchange Format         yes           yes                JPEG
//   275   WBMP type 0                          yes           yes                -
// A format whose reader or writer has not been built yet answers 18 as any
// other value does.
typedef std::int32_t ImgFileFormat;
enum : ImgFileFormat {
  IPI_FILE_RAW = 0,
  IPI_FILE_GIF = 92,
  IPI_FILE_TIFF = 207,
  IPI_FILE_LINE_RASTER = 215,
  IPI_FILE_PAGE_STREAM = 216,
  IPI_FILE_BMP = 225,
  IPI_FILE_JPEG_STREAM = 235,
  IPI_FILE_PREPARED_576X720 = 241,
  IPI_FILE_PCX = 246,
  IPI_FILE_LINE_RASTER32 = 250,
  IPI_FILE_DIB = 255,
  IPI_FILE_PNG = 259,
  IPI_FILE_SGI = 269,
  IPI_FILE_DIB_HEADER = 271,
  IPI_FILE_JFIF = 274,
  IPI_FILE_WBMP = 275,
};

// ---- compressions ("compression", alias "compressionMethod") ----------------------
// An object whose compression is not 0 holds a coded byte stream from byte 0
// of its data, "size" bytes long; only Ipi701 and the file writers take it.
//   code  coding                                    coded by Ipi700 / decoded by Ipi701
//   80    T.4 one-dimensional (bilevel)             fax coder
//   81    T.4 two-dimensional (bilevel)             fax coder
//   82    T.6 (bilevel)                             fax coder
//   90    modified Huffman run lengths (bilevel)    fax coder
//   114   baseline DCT of the library's own coder   DCT coder
//   136   LZW                                       none: 12 both ways
//   156   PackBits                                  PackBits coder
//   217   line code of format 215                   line coder
//   234   BMP run lengths (RLE8, RLE4)              BMP run-length coder
//   247   PCX run lengths                           PCX run-length coder
//   264   deflate of PNG-filtered rows              deflate coder
// A code whose coder has not been built yet answers 12 as 136 does.
typedef std::int32_t ImgCompression;
enum : ImgCompression {
  IPI_COMPRESSION_NONE = 0,
  IPI_COMPRESSION_T4_1D = 80,
  IPI_COMPRESSION_T4_2D = 81,
  IPI_COMPRESSION_T6 = 82,
  IPI_COMPRESSION_MODIFIED_HUFFMAN = 90,
  IPI_COMPRESSION_DCT = 114,
  IPI_COMPRESSION_LZW = 136,
  IPI_COMPRESSION_PACKBITS = 156,
  IPI_COMPRESSION_LINE_CODE = 217,
  IPI_COMPRESSION_BMP_RLE = 234,
  IPI_COMPRESSION_PCX_RLE = 247,
  IPI_COMPRESSION_DEFLATE = 264,
};

// ---- import modes -----------------------------------------------------------------
enum : std::int32_t {
  IPI_IMPORT_ALL = 0,
  IPI_IMPORT_DATA = 171,
  IPI_IMPORT_HEADER = 172,
};

// ---- coding -------------------------------------------------------------------------
// Codes the plain source into destination in the destination's compression.
ZUN_EXPORT int Ipi700(ImgContext context, ImgObject source, ImgObject destination);
// Decodes the coded source (its compression and size) into the plain destination.
ZUN_EXPORT int Ipi701(ImgContext context, ImgObject source, ImgObject destination);

// ---- export ---------------------------------------------------------------------------
// Writes object as it stands (plain or coded) in fileFormat.
ZUN_EXPORT int Ipi702(ImgContext context, ImgObject object, const char* fileName, ImgFileFormat fileFormat,
                      const ImgAttr* attributes, int count);
// Codes plain data as the format wants (or as attributes name), then Ipi702.
ZUN_EXPORT int Ipi702x(ImgContext context, ImgObject object, const char* fileName, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count);
// Writes a BMP (225), a device-independent bitmap (255) or its header and
// palette (271) into caller memory at address; a "size" pair bounds it.
ZUN_EXPORT int Ipi702z(ImgContext context, ImgObject object, void* address, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count);

// ---- import ---------------------------------------------------------------------------
// Reads the header (172), the data (171) or both (0) of a file, or of a file
// in caller memory named by "applicationAddressSpace" and "size" pairs,
// leaving coded data coded.
ZUN_EXPORT int Ipi703(ImgContext context, const char* fileName, ImgObject object, ImgFileFormat fileFormat,
                      std::int32_t mode, const ImgAttr* attributes, int count);
// Imports and decodes a file held in caller memory.
ZUN_EXPORT int Ipi703w(ImgContext context, const void* address, ImgObject object, ImgFileFormat fileFormat,
                       std::int32_t size, const ImgAttr* attributes, int count);
// Imports and decodes a file by name.
ZUN_EXPORT int Ipi703x(ImgContext context, const char* fileName, ImgObject object, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count);
// Imports a BMP (225) or device-independent bitmap (255) from caller memory
// ("size" pair) and decodes run-length data.
ZUN_EXPORT int Ipi703z(ImgContext context, const void* address, ImgObject object, ImgFileFormat fileFormat,
                       const ImgAttr* attributes, int count);

// ---- page count -----------------------------------------------------------------------
// The pages of a TIFF file (207) or a page-image stream (216), by name or as
// size bytes at address; 0 on any failure (the code in the last error).
ZUN_EXPORT std::int32_t Ipi704(ImgContext context, const char* fileName, ImgFileFormat fileFormat);
ZUN_EXPORT std::int32_t Ipi704w(ImgContext context, const void* address, ImgFileFormat fileFormat,
                                std::int32_t size);

// ---- detection ------------------------------------------------------------------------
// The format of a file (by name) or of size bytes at address; 0 when unknown.
ZUN_EXPORT ImgFileFormat Ipi705(ImgContext context, const char* fileName);
ZUN_EXPORT ImgFileFormat Ipi705w(ImgContext context, const void* address, std::int32_t size);
}
