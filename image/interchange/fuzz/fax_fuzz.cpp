// Fuzz target: the fax decoder alone on a raw coded stream. The first byte
// picks the compression (80, 81, 82) and the stream's format (0 or 216),
// the next three the page's width (two bytes) and height; the rest is the
// stream, decoded into a boolean image in library memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "q9tvipid/q9tvipid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const std::vector<std::uint8_t> stream(data + 4, data + size);  // an exact block: reads past it are caught
  constexpr ImgCompression kCodes[] = {IPI_COMPRESSION_T4_1D, IPI_COMPRESSION_T4_2D, IPI_COMPRESSION_T6};
  const ImgCompression compression = kCodes[data[0] % 3];
  const ImgFileFormat format = data[0] & 0x80 ? IPI_FILE_PAGE_STREAM : IPI_FILE_RAW;
  const std::int32_t width = 1 + ((data[1] << 8 | data[2]) & 0x0FFF), height = 1 + data[3];
  ImgContext context = Ipi004(nullptr);
  if (!context) return 0;
  Ipi008a(context, "errorReportingState", 0);
  const ImgAttr coded[] = {{"repository", IPI_CALLER_MEMORY},
                           {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(stream.data())},
                           {"xDimension", width},
                           {"yDimension", height},
                           {"dataType", IPI_BOOLEAN},
                           {"dataPrecision", 1},
                           {"fileFormat", format},
                           {"compression", compression},
                           {"size", static_cast<std::intptr_t>(stream.size())}};
  const ImgAttr plain[] = {{"repository", IPI_LIBRARY_MEMORY},
                           {"xDimension", width},
                           {"yDimension", height},
                           {"dataType", IPI_BOOLEAN},
                           {"dataPrecision", 1}};
  ImgObject from = Ipi000b(context, nullptr, nullptr, coded, 9);
  ImgObject to = Ipi000b(context, nullptr, nullptr, plain, 5);
  Ipi701(context, from, to);
  Ipi001(context);
  return 0;
}
