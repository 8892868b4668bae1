// MB/s of EUC record text to Shift-JIS (MdwEucToSjis) and of EUC record
// text into display cells (MdwEucToCells), beside the C library's iconv
// converting the same text from EUC-JP to CP932 in the same process. The
// text is generated: level-1 kanji, kana and letters in field-sized
// pieces. The program runs on a fresh home of its own; the last line is
// the ratio of the engine's figure to iconv's.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "window_layer.h"

namespace {

constexpr size_t kPieces = 16384;
constexpr size_t kPieceBytes = 256;  // one field's record text

// Record texts of valid EUC-JP characters that CP932 has.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> all = [] {
    std::mt19937 random(20261219);
    std::vector<std::string> out;
    for (size_t p = 0; p < kPieces; ++p) {
      std::string s;
      while (s.size() + 2 <= kPieceBytes) {
        const unsigned kind = random() % 8;
        if (kind < 5) {
          s += static_cast<char>(0xB0 + random() % 0x1F);  // rows 16 to 46
          s += static_cast<char>(0xA1 + random() % 94);
        } else if (kind < 7) {
          s += '\xA4';
          s += static_cast<char>(0xA1 + random() % 83);  // hiragana
        } else {
          s += static_cast<char>('A' + random() % 26);
        }
      }
      out.push_back(s);
    }
    return out;
  }();
  return all;
}

size_t totalBytes() {
  size_t n = 0;
  for (const std::string& p : pieces()) n += p.size();
  return n;
}

struct Engine {
  WCT session{};
  Engine() {
    MdwAttach(GetModuleHandleA(nullptr));
    MdwLoadIconv();
    session.conversion = MdwOpenConversion(MD_CODE_EUC, MD_CODE_SJIS, &session);
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

void engineEucToSjis() {
  WCT& s = engine().session;
  BYTE out[2 * kPieceBytes];
  for (const std::string& p : pieces()) {
    MdConversionBlock block{reinterpret_cast<const BYTE*>(p.data()),
                            out,
                            static_cast<WORD>(p.size()),
                            sizeof(out),
                            0,
                            0,
                            {0x81, 0xA0},
                            '?',
                            0,
                            0};
    MdwEucToSjis(&s, &block);
    benchmark::DoNotOptimize(block.resultLength);
  }
}

void engineEucToCells() {
  MdDisplayCell cells[kPieceBytes];
  const BYTE substitute[2] = {0x81, 0xA0};
  for (const std::string& p : pieces()) {
    const int n = MdwEucToCells(engine().session.conversion, reinterpret_cast<const BYTE*>(p.data()),
                                static_cast<WORD>(p.size()), cells, kPieceBytes, 0, substitute);
    benchmark::DoNotOptimize(n);
  }
}

void glibcEucToSjis() {
  static iconv_t cd = iconv_open("CP932", "EUC-JP");
  char out[2 * kPieceBytes];
  for (const std::string& p : pieces()) {
    char* in = const_cast<char*>(p.data());
    size_t inLeft = p.size();
    char* o = out;
    size_t outLeft = sizeof(out);
    iconv(cd, &in, &inLeft, &o, &outLeft);
    benchmark::DoNotOptimize(outLeft);
  }
}

void run(benchmark::State& state, void (*pass)()) {
  for (auto _ : state) pass();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalBytes()));
}

BENCHMARK_CAPTURE(run, EngineEucToSjis, engineEucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, EngineEucToCells, engineEucToCells)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, GlibcIconvEucToCp932, glibcEucToSjis)->Unit(benchmark::kMillisecond);

// MB/s of one pass, the best of a few.
double megabytesPerSecond(void (*pass)()) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::max(best, totalBytes() / 1e6 / took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/md10benchXXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZUN_HOME", home, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double glibc = megabytesPerSecond(glibcEucToSjis);
  std::printf("EUC to Shift-JIS: engine %.1f MB/s, glibc iconv %.1f MB/s, ratio %.3f\n",
              megabytesPerSecond(engineEucToSjis), glibc, megabytesPerSecond(engineEucToSjis) / glibc);
  std::printf("EUC to cells: engine %.1f MB/s, glibc iconv (to CP932) %.1f MB/s, ratio %.3f\n",
              megabytesPerSecond(engineEucToCells), glibc, megabytesPerSecond(engineEucToCells) / glibc);
  std::filesystem::remove_all(home);
  return 0;
}
