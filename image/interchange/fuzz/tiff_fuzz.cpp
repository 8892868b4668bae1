// Fuzz target: the TIFF reader through Ipi703w on a memory block, into an
// image in library memory that carries a lookup table (coded pages are
// decoded by the coders that exist), and into a composite of two pages.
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
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject table = Ipi000e(context, nullptr, nullptr, &memory, 1);
  const ImgAttr image[] = {{"repository", IPI_LIBRARY_MEMORY}, {"lut", reinterpret_cast<std::intptr_t>(table)}};
  ImgObject picture = Ipi000b(context, nullptr, nullptr, image, 2);
  Ipi703w(context, block.data(), picture, IPI_FILE_TIFF, length, nullptr, 0);
  const ImgAttr two[] = {{"repository", IPI_LIBRARY_MEMORY}, {"entries", 2}};
  ImgObject pages = Ipi000z(context, nullptr, nullptr, two, 2);
  ImgObject first = Ipi000b(context, nullptr, nullptr, &memory, 1),
            second = Ipi000b(context, nullptr, nullptr, &memory, 1);
  Ipi011(context, first, pages, 0);
  Ipi011(context, second, pages, 1);
  Ipi703w(context, block.data(), pages, IPI_FILE_TIFF, length, nullptr, 0);
  Ipi001(context);
  return 0;
}
