// Fuzz target: the converter's three header probes on one input, as a JPEG
// file (the APP0 and APP1 walk), as an Exif body (the first directory) and
// as a PNG file (the pHYs walk).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "probes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = zun_fuzz::folder("q9tvmcnv_probes") + "/input";
  zun_fuzz::replaceFile(path, data, size);
  std::int32_t x = 200, y = 200;
  cnvJpegResolution(path.c_str(), &x, &y);
  cnvPngResolution(path.c_str(), &x, &y);
  // An exact copy of the input behind "Exif" and its two zero bytes: reads past it are caught.
  std::vector<std::uint8_t> body{'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), data, data + size);
  cnvExifResolution(body.data(), body.size(), &x, &y);
  return 0;
}
