// Ipi700 and Ipi701: the coder of each compression code.
#include <array>

#include "interchange.h"

namespace {

using Coder = int (*)(ImgContext context, ImgObject source, ImgObject destination);

// A row pairs both directions of one coding, so Ipi700 and Ipi701 share one table; the four fax
// codes share one coder pair.
struct CoderRow {
  ImgCompression code;
  Coder encode;
  Coder decode;
};

// One row per coder built; a code without a row is answered with 12.
constexpr std::array<CoderRow, 10> kCoders{{
    {IPI_COMPRESSION_PACKBITS, imgPackBitsCompress, imgPackBitsDecompress},
    {IPI_COMPRESSION_T4_1D, imgFaxCompress, imgFaxDecompress},
    {IPI_COMPRESSION_T4_2D, imgFaxCompress, imgFaxDecompress},
    {IPI_COMPRESSION_T6, imgFaxCompress, imgFaxDecompress},
    {IPI_COMPRESSION_MODIFIED_HUFFMAN, imgFaxCompress, imgFaxDecompress},
    {IPI_COMPRESSION_DEFLATE, imgDeflateCompress, imgDeflateDecompress},
    {IPI_COMPRESSION_BMP_RLE, imgBmpRleCompress, imgBmpRleDecompress},
    {IPI_COMPRESSION_PCX_RLE, imgPcxRleCompress, imgPcxRleDecompress},
    {IPI_COMPRESSION_DCT, imgDctCompress, imgDctDecompress},
    {IPI_COMPRESSION_LINE_CODE, imgCode217Compress, imgCode217Decompress},
}};

// Takes the first row that has the code and a coder for the wanted direction; a row whose coder
// for that direction is null counts as no row, so callers may call through the pointer without
// testing it.
const CoderRow* findCoder(ImgCompression code, bool encoding) {
  for (const CoderRow& row : kCoders) {
    if (row.code == code && (encoding ? row.encode : row.decode)) return &row;
  }
  return nullptr;
}

// The plain side must be plain and the coded side name a coder.
const CoderRow* checkPair(ImgContext context, ImgObject plain, ImgObject coded, bool encoding) {
  const ImgObjectRecord* p = imgCheckObject(context, plain);
  // The coded object is checked only once the plain one has passed, so at most one of the two
  // checks fails per call.
  const ImgObjectRecord* c = p ? imgCheckObject(context, coded) : nullptr;
  if (!c) return nullptr;
  // A source that is already coded and a code without a coder both end as a null row, and so as
  // the same reported error.
  const CoderRow* row =
      p->attributes.compression == IPI_COMPRESSION_NONE ? findCoder(c->attributes.compression, encoding) : nullptr;
  if (!row) imgReportError(context, IPI_NON_PERMISSIBLE_OPTION);
  return row;
}

}  // namespace

ZUN_EXPORT int Ipi700(ImgContext context, ImgObject source, ImgObject destination) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  const CoderRow* row = checkPair(context, source, destination, true);
  return row ? row->encode(context, source, destination) : Ipi003b(context);
}

ZUN_EXPORT int Ipi701(ImgContext context, ImgObject source, ImgObject destination) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  // The destination is the plain side when decoding, so the arguments swap places here, while
  // decode itself still takes source before destination.
  const CoderRow* row = checkPair(context, destination, source, false);
  return row ? row->decode(context, source, destination) : Ipi003b(context);
}
