// Fuzz target: detection and the BMP reader on a memory block, the
// picture imported as a BMP file and as a bitmap without its file header,
// into an image in library memory that carries a lookup table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "q9tvipid/q9tvipid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<std::uint8_t> block(data, data + size);  // an exact block: reads past it are caught
  ImgContext context = Ipi004(nullptr);
  if (!context) return 0;
  Ipi008a(context, "errorReportingState", 0);
  const auto length = static_cast<std::int32_t>(size);
  Ipi705w(context, block.data(), length);
  for (ImgFileFormat format : {IPI_FILE_BMP, IPI_FILE_DIB}) {
    const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
    ImgObject table = Ipi000e(context, nullptr, nullptr, &memory, 1);
    const ImgAttr image[] = {{"repository", IPI_LIBRARY_MEMORY}, {"lut", reinterpret_cast<std::intptr_t>(table)}};
    ImgObject picture = Ipi000b(context, nullptr, nullptr, image, 2);
    Ipi703w(context, block.data(), picture, format, length, nullptr, 0);
    Ipi002(context, picture);
    Ipi002(context, table);
  }
  Ipi001(context);
  return 0;
}
