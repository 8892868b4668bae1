// Decoding a 2000 x 1500 colour stream (2 x 2 sampling, quality 75,
// baseline, the standard tables: what cjpeg -sample 2x2 writes) read from
// memory: the DCT stream reader with the library's own decoder beside
// libjpeg-turbo decoding the same file in this process. libjpeg-turbo
// reads JSIMD_FORCENONE once, so its scalar figure comes from a second run
// of this program with the variable set.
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
// A scanned form's picture (bench_pages.h).
Bytes picture() { return bench_pages::scannedPicture(kWidth, kHeight); }

const Bytes& streamFile() {
  static const Bytes file = [] {
    const Bytes rgb = picture();
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(c.next_scanline) * kWidth * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
  }();
  return file;
}

void setPixels(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

// The import of the stream into a colour image in library memory, the same
// image each time, as the peer decodes into the same buffer.
void BM_DctRead(benchmark::State& state) {
  const Bytes& file = streamFile();
  ImgContext context = Ipi004(nullptr);
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject image = Ipi000a(context, nullptr, nullptr, &memory, 1);
  for (auto _ : state) {
    if (Ipi703w(context, file.data(), image, IPI_FILE_JPEG_STREAM, static_cast<std::int32_t>(file.size()), nullptr,
                0) != 0) {
      state.SkipWithError("import failed");
    }
  }
  Ipi001(context);
  setPixels(state);
}

// libjpeg-turbo with its defaults (the integer transform, fancy upsampling).
void BM_LibjpegRead(benchmark::State& state) {
  const Bytes& file = streamFile();
  Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      JSAMPROW rows[16];
      for (int k = 0; k < 16; ++k) {
        rows[k] = &rgb[static_cast<std::size_t>(std::min<unsigned>(c.output_scanline + k, kHeight - 1)) * kWidth * 3];
      }
      jpeg_read_scanlines(&c, rows, 16);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(rgb.data());
  }
  setPixels(state);
}

BENCHMARK(BM_DctRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_scalar::runBesidePeer(argc, argv, "BM_DctRead", "BM_LibjpegRead", "DCT stream read",
                                                 [] { std::printf("stream: %zu bytes\n", streamFile().size()); });
  benchmark::Shutdown();
  return result;
}
