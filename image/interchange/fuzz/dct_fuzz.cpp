// Fuzz target: the DCT stream reader and the DCT decoder. Eight bytes of
// set-up, then the data. An even first byte imports the data as a format-235
// stream through Ipi703w; an odd one decodes it as raw entropy-coded data
// with Ipi701, with the built-in tables (bit 1 set) or tables drawn from
// bytes 1 to 3; byte 4 and 5 give the width and height, byte 6 the layout
// (grey, 238, 239, 273, 240), byte 7 the restart interval.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "codecs/dct.h"
#include "fuzz_import.h"

namespace {

struct Tables {
  std::uint8_t quantization[2][64];
  std::uint8_t bits[4][16];
  std::uint8_t values[4][256];
};

// Counts that add up to at most the slot, and any symbols.
void drawTables(std::uint32_t seed, Tables* t) {
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (auto& q : t->quantization) {
    for (std::uint8_t& v : q) v = next();
  }
  for (int k = 0; k < 4; ++k) {
    int room = k < 2 ? 16 : 256;
    for (std::uint8_t& b : t->bits[k]) {
      b = static_cast<std::uint8_t>(next() % 8 == 0 ? 0 : next() % (room / 4 + 2));
      if (b > room) b = static_cast<std::uint8_t>(room);
      room -= b;
    }
    for (std::uint8_t& v : t->values[k]) v = next();
  }
}

void builtInTables(std::uint32_t seed, Tables* t) {
  const ImgJpegHuffmanSpec* specs[4] = {&imgJpegLuminanceDc, &imgJpegChrominanceDc, &imgJpegLuminanceAc,
                                        &imgJpegChrominanceAc};
  for (int k = 0; k < 4; ++k) {
    std::copy(specs[k]->bits, specs[k]->bits + 16, t->bits[k]);
    std::copy(specs[k]->values, specs[k]->values + (k < 2 ? 16 : 256), t->values[k]);
  }
  for (int k = 0; k < 64; ++k) {
    t->quantization[0][k] = static_cast<std::uint8_t>(1 + (seed >> (k % 24)) % 60);
    t->quantization[1][k] = static_cast<std::uint8_t>(1 + (seed >> (k % 20)) % 90);
  }
}

void decodeRaw(ImgContext context, const std::uint8_t* setUp, const std::vector<std::uint8_t>& data) {
  Tables t{};
  const std::uint32_t seed = setUp[1] | setUp[2] << 8 | setUp[3] << 16;
  if (setUp[0] & 2) {
    builtInTables(seed, &t);
  } else {
    drawTables(seed, &t);
  }
  constexpr std::int32_t kLayouts[] = {0, IPI_SAMPLING_1X1, IPI_SAMPLING_2X1, IPI_SAMPLING_1X2, IPI_SAMPLING_2X2};
  const std::int32_t layout = kLayouts[setUp[6] % 5];
  const std::int32_t width = 1 + setUp[4], height = 1 + setUp[5], bands = layout == 0 ? 1 : 3;
  auto at = [](const void* p) { return reinterpret_cast<std::intptr_t>(p); };
  const ImgAttr coded[] = {{"repository", IPI_CALLER_MEMORY},
                           {"applicationAddressSpace", at(data.data())},
                           {"xDimension", width},
                           {"yDimension", height},
                           {"bDimension", bands},
                           {"dataType", IPI_NONNEGATIVE},
                           {"dataPrecision", 8},
                           {"fileFormat", IPI_FILE_JPEG_STREAM},
                           {"compression", IPI_COMPRESSION_DCT},
                           {"size", static_cast<std::intptr_t>(data.size())},
                           {"samplingFactor", layout},
                           {"restartInterval", setUp[7] % 4},
                           {"luminanceQuantizationTable", at(t.quantization[0])},
                           {"chrominanceQuantizationTable", at(t.quantization[1])},
                           {"luminanceDCBITS", at(t.bits[0])},
                           {"chrominanceDCBITS", at(t.bits[1])},
                           {"luminanceACBITS", at(t.bits[2])},
                           {"chrominanceACBITS", at(t.bits[3])},
                           {"luminanceDCHUFFVAL", at(t.values[0])},
                           {"chrominanceDCHUFFVAL", at(t.values[1])},
                           {"luminanceACHUFFVAL", at(t.values[2])},
                           {"chrominanceACHUFFVAL", at(t.values[3])}};
  const ImgAttr plain[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", width}, {"yDimension", height}, {"bDimension", bands},
      {"dataType", IPI_NONNEGATIVE},      {"dataPrecision", 8}};
  ImgObject from = Ipi000b(context, nullptr, nullptr, coded, static_cast<int>(std::size(coded)));
  ImgObject to = Ipi000b(context, nullptr, nullptr, plain, static_cast<int>(std::size(plain)));
  Ipi701(context, from, to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || size > ipi_fuzz::kLargestInput) return 0;
  const std::vector<std::uint8_t> block(data + 8, data + size);  // an exact block: reads past it are caught
  ImgContext context = ipi_fuzz::quietContext();
  if (!context) return 0;
  if (data[0] & 1) {
    decodeRaw(context, data, block);
  } else {
    ipi_fuzz::importInto(context, block, IPI_FILE_JPEG_STREAM, false);
  }
  Ipi001(context);
  return 0;
}
