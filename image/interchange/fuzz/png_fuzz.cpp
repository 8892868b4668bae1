// Fuzz target: the PNG reader and the deflate decoder through Ipi703w on a
// memory block, into an image that carries a lookup table, once plainly and
// once with the progressive preview of the first passes.
#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ipi_fuzz::kLargestInput) return 0;
  const std::vector<std::uint8_t> block(data, data + size);
  ImgContext context = ipi_fuzz::quietContext();
  if (!context) return 0;
  for (int progressive = 0; progressive < 2; ++progressive) {
    Ipi008a(context, "progressive", progressive);
    Ipi008a(context, "interlacePass", 3);
    ipi_fuzz::importInto(context, block, IPI_FILE_PNG, true);
  }
  Ipi001(context);
  return 0;
}
