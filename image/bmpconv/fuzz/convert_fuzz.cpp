// Fuzz target: a whole conversion of the input file, with the rotation and
// the defaults taken from its last byte; the input file must come out of it
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "q9tvmcnv/q9tvmcnv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static const std::string folder = zun_fuzz::folder("q9tvmcnv_convert");
  const std::string in = folder + "/input", out = folder + "/output.bmp";
  zun_fuzz::replaceFile(in, data, size);
  const std::uint8_t last = size ? data[size - 1] : 0;
  std::int32_t detail = 0;
  ConvertToBitmapDPI(in.c_str(), out.c_str(), &detail, 72 + last, 300 - last, last % 4);
  const std::string after = zun_fuzz::readFile(in);
  if (after.size() != size || (size && after.compare(0, size, reinterpret_cast<const char*>(data), size) != 0)) {
    std::abort();  // the input was changed
  }
  return 0;
}
