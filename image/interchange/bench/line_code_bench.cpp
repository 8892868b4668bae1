// Line code 217 on a 1728 x 2200 page of text lines: encoding and decoding
// (pages a second), beside the library's own G4 decoding of the same page
// (no outside coder of line code 217 exists). Prints the ratio of the
// decoding rates (code 217 / G4).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "q9tvipid/q9tvipid.h"
#include "bench_pages.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Measures the library decoding and encoding a text page in line code 217, and decoding the same
// page from G4 as a yardstick. Both coded forms are made on first use and kept: the library
// produces the line code, and libtiff produces the G4 strip. The two decoding benchmarks run
// through one shared loop that differs only in the input bytes and the compression, which makes
// their rates comparable. An iteration counts as one item, so items per second are pages per
// second.
constexpr int kWidth = 1728, kHeight = 2200, kRowBytes = kWidth / 8;
using Bytes = std::vector<unsigned char>;
// A business form's page of text lines (bench_pages.h), made once.
const Bytes& page() {
  static const Bytes bits = bench_pages::textPage(kWidth, kHeight);
  return bits;
}

// Gives each object the same page geometry and bit order, so that only the repository and the
// compression vary between callers. The count passed at the end has to match the array.
ImgObject bilevel(ImgContext context, ImgRepository repository, ImgCompression compression) {
  const ImgAttr a[] = {{"repository", repository},  {"xDimension", kWidth}, {"yDimension", kHeight},
                       {"dataType", IPI_BOOLEAN},   {"dataPrecision", 1},   {"bitOrder", IPI_MSB_FIRST},
                       {"compression", compression}};
  return Ipi000b(context, nullptr, nullptr, a, 7);
}

// The page coded with line code 217 by the library, once, into library
// memory with room for four times the plain page.
const Bytes& codedPage() {
  static const Bytes coded = [] {
    ImgContext context = Ipi004(nullptr);
    ImgObject image = bilevel(context, IPI_LIBRARY_MEMORY, IPI_COMPRESSION_NONE);
    Ipi609(context, page().data(), image, nullptr, 0);
    ImgObject out = bilevel(context, IPI_LIBRARY_MEMORY, IPI_COMPRESSION_LINE_CODE);
    // Raises the height to 8800 rows, since coded data may need more room than the plain page: 4 *
    // 216 * 2200 = 1900800 bytes, the size of the buffer below.
    Ipi006a(context, out, "yDimension", 4 * kHeight);
    Bytes bytes(static_cast<std::size_t>(4) * kRowBytes * kHeight);
    if (Ipi700(context, image, out) == 0 && Ipi605(context, out, bytes.data(), nullptr, 0) == 0) {
      // The "size" attribute is read after coding, when it tells how many bytes the coded page
      // takes, and the buffer is cut to that length.
      bytes.resize(static_cast<std::size_t>(Ipi005a(context, out, "size")));
    }
    Ipi001(context);
    return bytes;
  }();
  return coded;
}

// The page's G4 strip, made by libtiff.
const Bytes& g4Strip() {
  static const Bytes strip = [] {
    char path[] = "/tmp/line_code_bench_XXXXXX";
    // Creates the file to reserve its name; the descriptor is not used, as libtiff opens the path
    // itself.
    close(mkstemp(path));
    TIFF* tif = TIFFOpen(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With the page in a single strip, strip 0 read back below is the complete G4 data.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      TIFFWriteScanline(tif, const_cast<unsigned char*>(&page()[static_cast<std::size_t>(y) * kRowBytes]), y, 0);
    }
    // The strip and directory reach the file on closing, so the reopening for reading has to
    // follow it.
    TIFFClose(tif);
    tif = TIFFOpen(path, "r");
    // The raw size is the compressed byte count. TIFFReadRawStrip copies those bytes without
    // decoding them, which leaves bare G4 data with no TIFF structure around it.
    Bytes raw(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(tif);
    std::remove(path);
    return raw;
  }();
  return strip;
}

// Decodes coded into one plain image again and again. The source object is given the address of
// the caller's bytes, so coded must stay alive throughout; both callers pass a static vector.
void decodeWith(benchmark::State& state, const Bytes& coded, ImgCompression compression) {
  ImgContext context = Ipi004(nullptr);
  const ImgAttr a[] = {{"repository", IPI_CALLER_MEMORY},
                       {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(coded.data())},
                       {"xDimension", kWidth},
                       {"yDimension", kHeight},
                       {"dataType", IPI_BOOLEAN},
                       {"dataPrecision", 1},
                       {"compression", compression},
                       {"size", static_cast<std::intptr_t>(coded.size())}};
  ImgObject source = Ipi000b(context, nullptr, nullptr, a, 8);
  ImgObject image = bilevel(context, IPI_LIBRARY_MEMORY, IPI_COMPRESSION_NONE);
  for (auto _ : state) {
    if (Ipi701(context, source, image) != 0) state.SkipWithError("decoding failed");
  }
  Ipi001(context);
  // One item per iteration yields the "items_per_second" that main's reporter is asked for.
  state.SetItemsProcessed(state.iterations());
}

// The argument is evaluated before decodeWith starts, so making the coded page on first use stays
// out of the timed loop.
void BM_Code217Decode(benchmark::State& state) { decodeWith(state, codedPage(), IPI_COMPRESSION_LINE_CODE); }
void BM_G4Decode(benchmark::State& state) { decodeWith(state, g4Strip(), IPI_COMPRESSION_T6); }

void BM_Code217Encode(benchmark::State& state) {
  ImgContext context = Ipi004(nullptr);
  ImgObject image = bilevel(context, IPI_LIBRARY_MEMORY, IPI_COMPRESSION_NONE);
  Ipi609(context, page().data(), image, nullptr, 0);
  // Here the coded page goes to the file repository, unlike codedPage, which codes into library
  // memory and enlarges yDimension.
  ImgObject out = bilevel(context, IPI_FILE, IPI_COMPRESSION_LINE_CODE);
  for (auto _ : state) {
    if (Ipi700(context, image, out) != 0) state.SkipWithError("encoding failed");
  }
  Ipi001(context);
  state.SetItemsProcessed(state.iterations());
}

// Registered without arguments, so the names have no suffix and main looks them up exactly as
// written.
BENCHMARK(BM_Code217Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code217Encode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("code 217 decoding / G4 decoding: %.2f times the rate (pages a second)\n",
              reporter.ratio("BM_Code217Decode", "BM_G4Decode"));
  // For scale, the uncoded page takes 475200 bytes.
  std::printf("coded page: code 217 %zu bytes, G4 %zu bytes\n", codedPage().size(), g4Strip().size());
  benchmark::Shutdown();
  return 0;
}
