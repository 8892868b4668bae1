// Fuzz target: the JFIF reader through Ipi703w on a memory block, into an
// image that carries a lookup table (the grey ramp) and into one without.
#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ipi_fuzz::kLargestInput) return 0;
  const std::vector<std::uint8_t> block(data, data + size);
  ImgContext context = ipi_fuzz::quietContext();
  if (!context) return 0;
  ipi_fuzz::importInto(context, block, IPI_FILE_JFIF, true);
  ipi_fuzz::importInto(context, block, IPI_FILE_JFIF, false);
  Ipi001(context);
  return 0;
}
