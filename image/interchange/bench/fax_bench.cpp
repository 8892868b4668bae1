// Decoding a 1728 × 2200 fax page coded G3 2-D and G4, and the same page
// in PackBits, read from memory by the TIFF reader with the fax and PackBits
// decoders, beside libtiff decoding the same strip (TIFFReadEncodedStrip)
// in this process; and coding the page G3 2-D and G4 with the fax encoder
// beside libtiff coding it (TIFFWriteEncodedStrip). Prints each ratio of
// rates (ours / libtiff's).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "q9tvipid/q9tvipid.h"
#include "bench_pages.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Times the library's import and coding of one bilevel page against libtiff on the same data, then
// prints the ratios. The TIFF files are made once by libtiff and cached, so both decoders get the
// same bytes, while both encoders start from the same raster. A benchmark's argument is an index
// into the codings, and the table of codings, the registered ranges and the printed names have to
// agree on its meaning. Rates pass through the counter "pages_per_second", which main's reporter
// is told to look for.
constexpr int kWidth = 1728, kHeight = 2200, kRowBytes = kWidth / 8;
using Bytes = std::vector<unsigned char>;
// A business form's page of text lines (bench_pages.h).
Bytes page() { return bench_pages::textPage(kWidth, kHeight); }

// The page as a one-strip TIFF file coded with compression (and options).
Bytes tiffFile(int compression, int group3) {
  // Drawn on the first call only; the three codings share one raster.
  static const Bytes bits = page();
  char path[] = "/tmp/fax_bench_XXXXXX";
  // mkstemp creates the file and writes its name over the X's. Only the name is wanted, so the
  // descriptor is closed before libtiff opens the path itself.
  const int fd = mkstemp(path);
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // This tag belongs to libtiff's G3 codec, so it can be set only after the compression has
  // selected that codec.
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3);
  // One strip holds all 2200 rows, which lets BM_LibtiffStrip decode the whole page by reading
  // strip 0.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    // Row y starts at byte y * 216, so row 10 starts at 2160. The cast is needed because libtiff
    // takes a non-const buffer.
    TIFFWriteScanline(tif, const_cast<unsigned char*>(&bits[static_cast<std::size_t>(y) * kRowBytes]), y, 0);
  }
  // Closing writes out the pending strip and the directory, so the file may be read back only
  // after this.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return file;
}

// group3 reaches libtiff only when compression is G3; the other entries hold 0 there.
struct Coding {
  int compression, group3;
};
// The position is the benchmark argument: 0 is G3 2-D, 1 is G4, 2 is PackBits. Reordering the
// entries would put wrong names on the ratios.
constexpr Coding kCodings[] = {
    {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}, {COMPRESSION_CCITTFAX4, 0}, {COMPRESSION_PACKBITS, 0}};

const Bytes& fileOf(int index) {
  // The first call builds all three files, whichever index it asks for. The benchmarks call this
  // ahead of their timed loops, so the building is not measured.
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> made;
    for (const Coding& c : kCodings) made.push_back(tiffFile(c.compression, c.group3));
    return made;
  }();
  return files[static_cast<std::size_t>(index)];
}

void setPages(benchmark::State& state) {
  // kIsRate divides the iteration count by the elapsed time; as an iteration handles one page, the
  // result is pages per second.
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The import into the same boolean image in library memory each time.
void BM_TiffImport(benchmark::State& state) {
  const Bytes& file = fileOf(static_cast<int>(state.range(0)));
  ImgContext context = Ipi004(nullptr);
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  // Made once ahead of the loop, so creating the object is not part of the measured time.
  ImgObject image = Ipi000b(context, nullptr, nullptr, &memory, 1);
  for (auto _ : state) {
    if (Ipi703w(context, file.data(), image, IPI_FILE_TIFF, static_cast<std::int32_t>(file.size()), nullptr, 0) != 0) {
      state.SkipWithError("import failed");
    }
  }
  Ipi001(context);
  setPages(state);
}

// Reads from the file bytes in memory, as the import does.
struct Memory {
  const Bytes* file;
  toff_t at;
};
tmsize_t readMemory(thandle_t h, void* buffer, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  const tmsize_t left = static_cast<tmsize_t>(m->file->size() - m->at);
  // A read near the end is cut short: with 100 bytes in the file and at = 90, a request for 50
  // copies 10, returns 10 and leaves at = 100.
  if (n > left) n = left;
  std::copy_n(m->file->data() + m->at, n, static_cast<unsigned char*>(buffer));
  m->at += static_cast<toff_t>(n);
  return n;
}
// TIFFClientOpen takes a full set of callbacks, so a handle opened for reading still needs a write
// function.
tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekMemory(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(h);
  // Follows lseek: the offset counts from the start, the current position or the end, and the new
  // absolute position is returned.
  m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : m->file->size() + offset;
  return m->at;
}
// Serves both the reading and the writing handle. Their state lives on the benchmark's stack, so
// closing has nothing to release.
int closeNothing(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t h) { return static_cast<Memory*>(h)->file->size(); }

void BM_LibtiffStrip(benchmark::State& state) {
  Memory m{&fileOf(static_cast<int>(state.range(0))), 0};
  // The "m" in the mode turns memory mapping off, so the two null mapping callbacks are not needed
  // and the data comes through readMemory. Opening stands outside the loop, hence the directory is
  // not parsed again for each page.
  TIFF* tif = TIFFClientOpen("page", "rm", &m, readMemory, writeNothing, seekMemory, closeNothing, sizeOfMemory,
                             nullptr, nullptr);
  // 216 * 2200 = 475200 bytes, exactly the decoded strip.
  Bytes rows(static_cast<std::size_t>(kRowBytes) * kHeight);
  for (auto _ : state) {
    // A size of -1 asks for the whole strip, so rows must have room for all of it.
    if (TIFFReadEncodedStrip(tif, 0, rows.data(), -1) < 0) state.SkipWithError("libtiff failed");
    benchmark::DoNotOptimize(rows.data());
  }
  TIFFClose(tif);
  setPages(state);
}

// The page coded into an object in library memory, the same each time.
void BM_FaxEncode(benchmark::State& state) {
  static const Bytes bits = page();
  ImgContext context = Ipi004(nullptr);
  const ImgAttr plain[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", kWidth}, {"yDimension", kHeight},
                           {"dataType", IPI_BOOLEAN}, {"dataPrecision", 1}};
  // The 5 is the number of entries in plain and must change with the array.
  ImgObject image = Ipi000b(context, nullptr, nullptr, plain, 5);
  Ipi609(context, bits.data(), image, nullptr, 0);
  const ImgAttr coded[] = {{"repository", IPI_LIBRARY_MEMORY},
                           {"compression", state.range(0) == 0 ? IPI_COMPRESSION_T4_2D : IPI_COMPRESSION_T6},
                           {"fileFormat", IPI_FILE_TIFF}};
  ImgObject target = Ipi000b(context, nullptr, image, coded, 3);
  for (auto _ : state) {
    if (Ipi700(context, image, target) != 0) state.SkipWithError("coding failed");
  }
  Ipi001(context);
  setPages(state);
}

// A TIFF file growing in memory.
struct Output {
  Bytes bytes;
  toff_t at = 0;
};
tmsize_t readOutput(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t writeOutput(thandle_t h, void* buffer, tmsize_t n) {
  auto* o = static_cast<Output*>(h);
  // Only a write that passes the end enlarges the buffer. With 1000 bytes held, 4 bytes at offset
  // 4 overwrite in place, while 50 bytes at offset 1000 grow it to 1050.
  if (o->at + static_cast<toff_t>(n) > o->bytes.size()) o->bytes.resize(o->at + static_cast<toff_t>(n));
  std::copy_n(static_cast<const unsigned char*>(buffer), n, o->bytes.data() + o->at);
  o->at += static_cast<toff_t>(n);
  return n;
}
toff_t seekOutput(thandle_t h, toff_t offset, int whence) {
  auto* o = static_cast<Output*>(h);
  // Seeking moves the position alone; a later write does the growing.
  o->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? o->at + offset : o->bytes.size() + offset;
  return o->at;
}
toff_t sizeOfOutput(thandle_t h) { return static_cast<Output*>(h)->bytes.size(); }

void BM_LibtiffEncode(benchmark::State& state) {
  static const Bytes bits = page();
  Bytes rows = bits;  // libtiff may code in place
  const bool g4 = state.range(0) != 0;
  for (auto _ : state) {
    // Each iteration starts with an empty file, so the buffer's growth is part of libtiff's
    // measured time.
    Output o;
    TIFF* tif = TIFFClientOpen("page", "w", &o, readOutput, writeOutput, seekOutput, closeNothing, sizeOfOutput,
                               nullptr, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    if (!g4) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    if (TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0) {
      state.SkipWithError("libtiff failed");
    }
    // Closing still writes the directory through o, so it must come before o is read and before o
    // goes out of scope.
    TIFFClose(tif);
    benchmark::DoNotOptimize(o.bytes.data());
  }
  setPages(state);
}

// The range adds the suffixes /0 to /2 to the name, and printRatios rebuilds these names to find
// the results.
BENCHMARK(BM_TiffImport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffStrip)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void printRatios(const RateReporter& r) {
  const char* names[] = {"G3 2-D", "G4", "PackBits"};
  for (int i = 0; i < 3; ++i) {
    // Makes "/0", "/1" and so on from one digit, so it holds for indexes up to 9.
    const std::string arg{'/', static_cast<char>('0' + i)};
    std::printf("%s page / libtiff: %.2f times the rate (goal 0.8), file %zu bytes\n", names[i],
                r.ratio("BM_TiffImport" + arg, "BM_LibtiffStrip" + arg), fileOf(i).size());
  }
  // Only the first two names apply here, as PackBits has no encoding benchmark.
  for (int i = 0; i < 2; ++i) {
    const std::string arg{'/', static_cast<char>('0' + i)};
    std::printf("%s coding / libtiff: %.2f times the rate (goal 0.8)\n", names[i],
                r.ratio("BM_FaxEncode" + arg, "BM_LibtiffEncode" + arg));
  }
}

}  // namespace

// The ratios need both sides of each pair, so they are printed after all the runs. The counter
// name given to the reporter must be the one setPages uses.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("pages_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
