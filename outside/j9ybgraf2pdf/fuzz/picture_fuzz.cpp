// Reads outside bytes as an image file (BMP by the own reader, JPEG by its
// frame header, PNG through cairo); an accepted picture must have pixels
// for every cell, or the JPEG file, and the transparent colours must mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pagedraw/pagedraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pagedraw::Picture picture;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!pagedraw::loadPicture(bytes, &picture)) return 0;
  if (picture.width <= 0 || picture.height <= 0) std::abort();
  if (picture.jpeg.empty() && picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) std::abort();
  const unsigned char low[3] = {0, 0, 0}, high[3] = {255, 255, 255};
  pagedraw::maskColours(&picture, low, high);
  return 0;
}
