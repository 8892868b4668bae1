// The pages of a PNG printer: each page's picture goes to its own file,
// "<output>-<page>.png" (the output's ".png" ending dropped first), with its
// resolution in a pHYs chunk so that image tools see the printer's dots an
// inch.
#include <strings.h>
#include <zlib.h>

#include <cmath>
#include <vector>

#include "printer_page.h"

namespace zun::gdi {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<unsigned char>*>(closure)->insert(static_cast<std::vector<unsigned char>*>(closure)->end(),
                                                            data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// A pHYs chunk: pixels a metre on both axes.
std::vector<unsigned char> physChunk(int dpiX, int dpiY) {
  std::vector<unsigned char> chunk;
  putBigEndian(chunk, 9);
  const size_t typeAt = chunk.size();
  for (char c : {'p', 'H', 'Y', 's'}) chunk.push_back(static_cast<unsigned char>(c));
  putBigEndian(chunk, static_cast<std::uint32_t>(std::lround(dpiX / 0.0254)));
  putBigEndian(chunk, static_cast<std::uint32_t>(std::lround(dpiY / 0.0254)));
  chunk.push_back(1);  // the unit is the metre
  const uLong crc = crc32(0, chunk.data() + typeAt, static_cast<uInt>(chunk.size() - typeAt));
  putBigEndian(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

std::string pagePath(const std::string& output, int page) {
  std::string stem = output;
  if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".png") == 0) stem.resize(stem.size() - 4);
  return stem + "-" + std::to_string(page) + ".png";
}

}  // namespace

// The page's picture, written under a name of its own and then renamed, so
// that a page file is whole whenever it is found.
bool PrinterDevice::writePngPage() {
  cairo_surface_flush(surface_);
  std::vector<unsigned char> png;
  if (cairo_surface_write_to_png_stream(surface_, appendBytes, &png) != CAIRO_STATUS_SUCCESS) return false;
  constexpr size_t kAfterHeader = 8 + 25;  // the signature and the IHDR chunk
  if (png.size() < kAfterHeader) return false;
  const std::vector<unsigned char> phys = physChunk(geometry_.dpiX, geometry_.dpiY);
  png.insert(png.begin() + kAfterHeader, phys.begin(), phys.end());
  const std::string path = pagePath(outputPath_, pages_ + 1);
  const std::string partial = path + ".part-" + std::to_string(GetCurrentProcessId());
  if (!writeWholeFile(partial, png)) return false;
  if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(partial.c_str());
    return false;
  }
  pageFiles_.push_back(path);
  return true;
}

}  // namespace zun::gdi
