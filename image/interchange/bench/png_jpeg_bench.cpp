// Decoding a 2000 x 1500 RGB picture read from memory: the PNG reader with
// the deflate decoder (plain and interlaced) beside libpng reading the same
// file, and the JFIF reader beside libjpeg decoding the same JPEG file, all
// in this process. Prints each ratio of rates (ours / the library's).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "q9tvipid/q9tvipid.h"
#include "bench_pages.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Compares the library's PNG and JFIF import with libpng and libjpeg, using files that those two
// libraries encode from one generated picture. The files are built on first use, before the timed
// loops, and cached so that both sides read identical bytes. The imports share one routine that
// reuses a single image, while the peers reuse one output buffer but set up their decoder anew in
// each iteration. Throughput is counted in decoded bytes, and main pairs the results by benchmark
// name.
constexpr int kWidth = 2000, kHeight = 1500;
using Bytes = std::vector<unsigned char>;
// A scanned form's picture (bench_pages.h), made once.
const Bytes& picture() {
  static const Bytes rgb = bench_pages::scannedPicture(kWidth, kHeight);
  return rgb;
}

// libpng calls this for each piece of output. The io pointer is the vector handed to
// png_set_write_fn, so the file grows there in order.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

Bytes makePng(bool interlaced) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The full table of rows is given up front because Adam7 goes over the picture in several
  // passes. The pointers borrow from picture(), whose static storage outlives the writing.
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y)
    rows[y] = const_cast<png_bytep>(&picture()[static_cast<std::size_t>(y) * kWidth * 3]);
  png_set_rows(png, info, rows.data());
  // Writes the header, the image and the end in one call, taking the pixels from the rows set just
  // before.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

const Bytes& pngFile(bool interlaced) {
  // Both files are made on the first call, whichever one is asked for.
  static const Bytes plain = makePng(false), adam7 = makePng(true);
  return interlaced ? adam7 : plain;
}

const Bytes& jpegFile() {
  static const Bytes file = [] {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself and replaces it as the output grows;
    // buffer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    // The input colour space must be known before jpeg_set_defaults, which derives the file's
    // colour space from it. The quality comes after, since the defaults would overwrite it.
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(&picture()[static_cast<std::size_t>(c.next_scanline) * kWidth * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress does not free the memory destination's buffer, so it is copied and
    // then released here.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
  }();
  return file;
}

void setPictureBytes(benchmark::State& state) {
  // Counts decoded pixels, not file bytes: 2000 * 1500 * 3 = 9000000 bytes per iteration, so files
  // of different sizes give comparable rates.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

// The import of a memory block into a colour image in library memory, the
// same image each time, as the peers decode into the same buffer.
void importWith(benchmark::State& state, const Bytes& file, ImgFileFormat format) {
  ImgContext context = Ipi004(nullptr);
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject image = Ipi000a(context, nullptr, nullptr, &memory, 1);
  for (auto _ : state) {
    if (Ipi703w(context, file.data(), image, format, static_cast<std::int32_t>(file.size()), nullptr, 0) != 0) {
      state.SkipWithError("import failed");
    }
  }
  Ipi001(context);
  setPictureBytes(state);
}

// Argument 0 reads the plain file and 1 the interlaced one, the same as in BM_LibpngRead.
void BM_PngRead(benchmark::State& state) { importWith(state, pngFile(state.range(0) != 0), IPI_FILE_PNG); }

struct PngSource {
  const Bytes* file;
  std::size_t at;
};

// Hands libpng the next length bytes and moves on; at carries the position from one call to the
// next.
void readBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  std::memcpy(data, s->file->data() + s->at, length);
  s->at += length;
}

void BM_LibpngRead(benchmark::State& state) {
  const Bytes& file = pngFile(state.range(0) != 0);
  Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::vector<png_bytep> rows(kHeight);
  // The row pointers lead into one contiguous buffer of 6000 bytes a row and stay valid for all
  // iterations, as rgb is never resized.
  for (int y = 0; y < kHeight; ++y) rows[y] = &rgb[static_cast<std::size_t>(y) * kWidth * 3];
  for (auto _ : state) {
    // A libpng read structure serves a single file, so it is rebuilt for each iteration and its
    // setup counts in the measured time.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource source{&file, 0};
    png_set_read_fn(png, &source, readBytes);
    png_read_info(png, info);
    // Must come between reading the header and png_read_update_info, which settles the
    // transformations. It lets png_read_image do all the interlace passes itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    // Reads on through the chunks after the image data to the end of the file.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(rgb.data());
  }
  setPictureBytes(state);
}

void BM_JfifRead(benchmark::State& state) { importWith(state, jpegFile(), IPI_FILE_JFIF); }

void BM_LibjpegRead(benchmark::State& state) {
  const Bytes& file = jpegFile();
  Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    // TRUE makes a stream that holds only tables an error, so an image is certain to follow.
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // output_height is set by jpeg_start_decompress, and each read advances output_scanline. All
    // rows must be taken before jpeg_finish_decompress.
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = &rgb[static_cast<std::size_t>(c.output_scanline) * kWidth * 3];
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(rgb.data());
  }
  setPictureBytes(state);
}

// The two arguments give the names ending in /0 and /1 that printRatios looks up.
BENCHMARK(BM_PngRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JfifRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegRead)->Unit(benchmark::kMillisecond);

void printRatios(const RateReporter& r) {
  std::printf("PNG read / libpng, plain: %.2f times the rate (goal 0.8)\n", r.ratio("BM_PngRead/0", "BM_LibpngRead/0"));
  std::printf("PNG read / libpng, interlaced: %.2f times the rate (goal 0.8)\n",
              r.ratio("BM_PngRead/1", "BM_LibpngRead/1"));
  std::printf("JFIF read / libjpeg: %.2f times the rate (goal 1.0)\n", r.ratio("BM_JfifRead", "BM_LibjpegRead"));
  std::printf("files: PNG %zu and %zu bytes (plain, interlaced), JPEG %zu bytes\n", pngFile(false).size(),
              pngFile(true).size(), jpegFile().size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
