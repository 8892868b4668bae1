// Encoding a 2000 x 1500 colour image (2 x 2 sampling, the T.81 Annex K
// tables: "quarityFactor" 1, what libjpeg's quality 50 uses) from an image
// in library memory into a coded object in library memory: the library's
// own DCT encoder beside libjpeg-turbo compressing the same pixels at the
// same sampling and tables in this process. libjpeg-turbo reads
// JSIMD_FORCENONE once, so its scalar figure comes from a second run of
// this program with the variable set.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "q9tvipid/q9tvipid.h"
#include "scalar_peer.h"
#include "zun_bench/rate_reporter.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1500;
using Bytes = std::vector<unsigned char>;

const Bytes& interleaved() {
  static const Bytes rgb = bench_pages::scannedPicture(kWidth, kHeight);
  return rgb;
}

// The same pixels as three planes, as the library holds them.
Bytes planes() {
  const Bytes& rgb = interleaved();
  const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
  Bytes p(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 3; ++b) p[b * n + i] = rgb[3 * i + b];
  }
  return p;
}

void setPixels(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

std::size_t ourBytes = 0, theirBytes = 0;

void BM_DctEncode(benchmark::State& state) {
  ImgContext context = Ipi004(nullptr);
  const ImgAttr attributes[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", kWidth}, {"yDimension", kHeight}, {"bDimension", 3},
      {"dataType", IPI_NONNEGATIVE},      {"dataPrecision", 8}};
  ImgObject image = Ipi000b(context, nullptr, nullptr, attributes, 6);
  const Bytes data = planes();
  if (!image || Ipi609(context, data.data(), image, nullptr, 0) != 0) state.SkipWithError("no image");
  const ImgAttr coding[] = {{"fileFormat", IPI_FILE_JPEG_STREAM},
                            {"compression", IPI_COMPRESSION_DCT},
                            {"samplingFactor", 240},
                            {"quarityFactor", 1}};
  ImgObject coded = Ipi000(context, nullptr, Ipi097(context, image), image, coding, 4);
  for (auto _ : state) {
    if (Ipi700(context, image, coded) != 0) state.SkipWithError("encoding failed");
  }
  std::intptr_t size = 0;
  const ImgAttr get{"size", reinterpret_cast<std::intptr_t>(&size)};
  Ipi005(context, coded, &get, 1);
  ourBytes = static_cast<std::size_t>(size);
  Ipi001(context);
  setPixels(state);
}

// libjpeg-turbo with its defaults (the integer transform, no optimized
// tables), quality 50, 2 x 2 sampling, into memory.
void BM_LibjpegEncode(benchmark::State& state) {
  const Bytes& rgb = interleaved();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 50, TRUE);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW rows[16];
      const unsigned n = std::min<unsigned>(16, c.image_height - c.next_scanline);
      for (unsigned k = 0; k < n; ++k) {
        rows[k] = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(c.next_scanline + k) * kWidth * 3]);
      }
      jpeg_write_scanlines(&c, rows, n);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    theirBytes = size;
    benchmark::DoNotOptimize(buffer);
  }
  std::free(buffer);
  setPixels(state);
}

BENCHMARK(BM_DctEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegEncode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_scalar::runBesidePeer(argc, argv, "BM_DctEncode", "BM_LibjpegEncode", "DCT encoding", [] {
    std::printf("coded data: ours %zu bytes, libjpeg-turbo's file %zu bytes\n", ourBytes, theirBytes);
  });
  benchmark::Shutdown();
  return result;
}
