// Fuzz target: the JFIF reader through Ipi703w on a memory block, into an
// image that carries a lookup table (the grey ramp) and into one without.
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
  Ipi703w(context, block.data(), Ipi000b(context, nullptr, nullptr, image, 2), IPI_FILE_JFIF, length, nullptr, 0);
  Ipi703w(context, block.data(), Ipi000b(context, nullptr, nullptr, &memory, 1), IPI_FILE_JFIF, length, nullptr, 0);
  Ipi001(context);
  return 0;
}
