// What the import fuzz targets share: a context that reports nothing, and
// an import of the whole input from memory into a fresh image in library
// memory, with or without a lookup table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "q9tvipid/q9tvipid.h"

namespace ipi_fuzz {

inline constexpr std::size_t kLargestInput = 1u << 20;

inline ImgContext quietContext() {
  ImgContext context = Ipi004(nullptr);
  if (context) Ipi008a(context, "errorReportingState", 0);
  return context;
}

// Imports block (an exact copy of the input: reads past it are caught).
inline void importInto(ImgContext context, const std::vector<std::uint8_t>& block, ImgFileFormat format,
                       bool withTable) {
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject table = withTable ? Ipi000e(context, nullptr, nullptr, &memory, 1) : nullptr;
  const ImgAttr image[] = {memory, {"lut", reinterpret_cast<std::intptr_t>(table)}};
  ImgObject picture = Ipi000b(context, nullptr, nullptr, image, withTable ? 2 : 1);
  Ipi703w(context, block.data(), picture, format, static_cast<std::int32_t>(block.size()), nullptr, 0);
  Ipi002(context, picture);
  if (table) Ipi002(context, table);
}

}  // namespace ipi_fuzz
