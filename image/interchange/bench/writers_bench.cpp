// Writing a 2000 x 1500 RGB picture to a file: the PNG writer beside libpng
// at the same level and filter choice (zlib's default level, all five
// filters, strategy Z_FILTERED), and the JFIF writer beside libjpeg at the
// same quality and sampling, all in this process. Prints each ratio of
// rates (ours / the library's).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "q9tvipid/q9tvipid.h"
#include "bench_pages.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Measures writing one RGB picture to disk as PNG and JFIF, by the library and by libpng and
// libjpeg with matching settings. The library is given the pixels as separate planes, the peers as
// interleaved rows of the same picture, and both forms are prepared before timing. Each benchmark
// rewrites one file of its own in every iteration and removes it afterwards. Rates count picture
// bytes, so the size of the written file does not affect them.
constexpr int kWidth = 2000, kHeight = 1500, kQuality = 75;
using Bytes = std::vector<unsigned char>;
// A scanned form's picture (bench_pages.h), made once.
const Bytes& picture() {
  static const Bytes rgb = bench_pages::scannedPicture(kWidth, kHeight);
  return rgb;
}

// The same picture as three planes, the library's layout.
const Bytes& planes() {
  static const Bytes out = [] {
    const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
    Bytes p(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
      // Plane c begins at c * n, with n = 3000000. Green (c = 1) of pixel 5 thus moves from
      // picture byte 16 to plane byte 3000005.
      for (int c = 0; c < 3; ++c) p[c * n + i] = picture()[3 * i + c];
    }
    return p;
  }();
  return out;
}

std::string outputPath(const char* name) {
  const char* folder = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. The process id at the end keeps runs at the same
  // time from writing to one file.
  return std::string(folder && *folder ? folder : "/tmp") + "/" + name + "-" + std::to_string(getpid());
}

void setPictureBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void exportWith(benchmark::State& state, ImgFileFormat format, const char* name) {
  ImgContext context = Ipi004(nullptr);
  const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", kWidth}, {"yDimension", kHeight},
                                {"bDimension", 3}};
  ImgObject image = Ipi000a(context, nullptr, nullptr, attributes, 4);
  Ipi609(context, planes().data(), image, nullptr, 0);
  const std::string path = outputPath(name);
  const ImgAttr options[] = {{"samplingFactor", 240}, {"quarityFactor", kQuality}};
  for (auto _ : state) {
    // Both options are passed for JFIF only; for PNG the count is 0, so the array does not apply.
    if (Ipi702x(context, image, path.c_str(), format, options, format == IPI_FILE_JFIF ? 2 : 0) != 0) {
      state.SkipWithError("export failed");
    }
  }
  Ipi001(context);
  std::remove(path.c_str());
  setPictureBytes(state);
}

void BM_PngWrite(benchmark::State& state) { exportWith(state, IPI_FILE_PNG, "ipi-bench.png"); }
void BM_JfifWrite(benchmark::State& state) { exportWith(state, IPI_FILE_JFIF, "ipi-bench.jpg"); }

void BM_LibpngWrite(benchmark::State& state) {
  const std::string path = outputPath("libpng-bench.png");
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[y] = const_cast<png_bytep>(&picture()[static_cast<std::size_t>(y) * kWidth * 3]);
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // The filter, level and strategy have to be set before png_write_png starts the compression.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_set_compression_strategy(png, Z_FILTERED);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing is inside the loop, so flushing stdio's buffer to the file counts in the time. The
    // same holds for the JPEG side.
    std::fclose(file);
  }
  std::remove(path.c_str());
  setPictureBytes(state);
}

void BM_LibjpegWrite(benchmark::State& state) {
  const std::string path = outputPath("libjpeg-bench.jpg");
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    // The destination manager writes to a file the caller owns: it has to stay open until
    // jpeg_finish_compress has put out the last bytes.
    jpeg_stdio_dest(&c, file);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    // Set after jpeg_set_defaults, which resets the factors. With 2 x 2 for luma and the default 1
    // x 1 for chroma, four pixels share one sample of each chroma component.
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(&picture()[static_cast<std::size_t>(c.next_scanline) * kWidth * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(file);
  }
  std::remove(path.c_str());
  setPictureBytes(state);
}

// No arguments are registered, so the results go by the bare names used in main.
BENCHMARK(BM_PngWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JfifWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegWrite)->Unit(benchmark::kMillisecond);

}  // namespace

// Each ratio needs both of its benchmarks, so printing waits for all runs; a filter that leaves
// one out leaves its pair incomplete.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("PNG write / libpng: %.2f times the rate (goal 0.8)\n", reporter.ratio("BM_PngWrite", "BM_LibpngWrite"));
  std::printf("JFIF write / libjpeg: %.2f times the rate (goal 1.0)\n",
              reporter.ratio("BM_JfifWrite", "BM_LibjpegWrite"));
  benchmark::Shutdown();
  return 0;
}
