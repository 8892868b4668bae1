// Fuzz target: the PCX, WBMP and GIF readers through Ipi703w on a memory block
// (with and without a lookup table), and the PCX run-length decoder on the
// input as a raw stream. For the decoder the first four bytes give the
// shape: the kind (bit 2: bottom-up; 0 bilevel, 1 sixteen colours in bit
// planes, 2 one byte plane, 3 three byte planes), the width, the height and
// "bytePerLine"; the rest is the coded stream.
#include "fuzz_import.h"

namespace {

void decodeRaw(ImgContext context, const std::vector<std::uint8_t>& block) {
  if (block.size() < 4) return;
  const int kind = block[0] & 3;
  const bool bottomUp = (block[0] & 4) != 0;
  const std::int32_t width = block[1] % 64 + 1, height = block[2] % 16 + 1, bytePerLine = block[3];
  const std::int32_t bands = kind == 3 ? 3 : 1;
  const ImgDataType type = kind == 0 ? IPI_BOOLEAN : IPI_NONNEGATIVE;
  const std::int32_t precision = kind == 0 ? 1 : kind == 1 ? 4 : 8;
  const ImgAttr coded[] = {{"repository", IPI_CALLER_MEMORY},
                           {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(block.data() + 4)},
                           {"size", static_cast<std::intptr_t>(block.size() - 4)},
                           {"xDimension", width},
                           {"yDimension", height},
                           {"bDimension", bands},
                           {"dataType", type},
                           {"dataPrecision", precision},
                           {"fileFormat", IPI_FILE_PCX},
                           {"compression", IPI_COMPRESSION_PCX_RLE},
                           {"bytePerLine", bytePerLine}};
  // The bottom-up colour rows go into one band of blue, green, red triples.
  const bool triples = bottomUp && kind == 3;
  const ImgAttr plain[] = {{"repository", IPI_LIBRARY_MEMORY},
                           {"xDimension", triples ? 3 * width : width},
                           {"yDimension", height},
                           {"bDimension", triples ? 1 : bands},
                           {"dataType", type},
                           {"dataPrecision", precision},
                           {"pixelInterpretation", bottomUp ? 225 : 0}};
  ImgObject from = Ipi000b(context, nullptr, nullptr, coded, 11);
  ImgObject to = Ipi000b(context, nullptr, nullptr, plain, 7);
  if (from && to) Ipi701(context, from, to);
  if (to) Ipi002(context, to);
  if (from) Ipi002(context, from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ipi_fuzz::kLargestInput) return 0;
  const std::vector<std::uint8_t> block(data, data + size);
  ImgContext context = ipi_fuzz::quietContext();
  if (!context) return 0;
  for (ImgFileFormat format : {IPI_FILE_PCX, IPI_FILE_WBMP, IPI_FILE_GIF}) {
    ipi_fuzz::importInto(context, block, format, true);
    ipi_fuzz::importInto(context, block, format, false);
  }
  decodeRaw(context, block);
  Ipi001(context);
  return 0;
}
