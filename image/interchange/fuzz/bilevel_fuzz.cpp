// Fuzz target: the product family's rasters. The first byte picks what the
// rest goes to: 0 the format-215 reader and 1 the format-250 reader (Ipi703w
// with decoding), 2 and 3 the page count of TIFF and of format 216
// (Ipi704w), 4 the line-code-217 decoder on a raw stream whose page is
// 1 + byte 1 pixels wide and 1 + byte 2 lines high, 5 the page-image
// stream reader (Ipi703w with decoding).
#include <iterator>

#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > ipi_fuzz::kLargestInput) return 0;
  const std::vector<std::uint8_t> block(data + 3, data + size);  // an exact block: reads past it are caught
  ImgContext context = ipi_fuzz::quietContext();
  if (!context) return 0;
  const auto n = static_cast<std::int32_t>(block.size());
  switch (data[0] % 6) {
    case 0:
      ipi_fuzz::importInto(context, block, IPI_FILE_LINE_RASTER, true);
      break;
    case 1:
      ipi_fuzz::importInto(context, block, IPI_FILE_LINE_RASTER32, false);
      break;
    case 2:
      Ipi704w(context, block.data(), IPI_FILE_TIFF, n);
      break;
    case 3:
      Ipi704w(context, block.data(), IPI_FILE_PAGE_STREAM, n);
      break;
    case 5:
      ipi_fuzz::importInto(context, block, IPI_FILE_PAGE_STREAM, false);
      break;
    case 4: {
      const std::int32_t width = 1 + data[1], height = 1 + data[2];
      const ImgAttr coded[] = {{"repository", IPI_CALLER_MEMORY},
                               {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(block.data())},
                               {"xDimension", width},
                               {"yDimension", height},
                               {"dataType", IPI_BOOLEAN},
                               {"dataPrecision", 1},
                               {"compression", IPI_COMPRESSION_LINE_CODE},
                               {"size", n}};
      const ImgAttr plain[] = {{"repository", IPI_LIBRARY_MEMORY},
                               {"xDimension", width},
                               {"yDimension", height},
                               {"dataType", IPI_BOOLEAN},
                               {"dataPrecision", 1}};
      ImgObject from = Ipi000b(context, nullptr, nullptr, coded, static_cast<int>(std::size(coded)));
      ImgObject to = Ipi000b(context, nullptr, nullptr, plain, static_cast<int>(std::size(plain)));
      Ipi701(context, from, to);
    }
  }
  Ipi001(context);
  return 0;
}
