// N fields a second turned from the run's UTF-8 holding into UCS-2 for the
// print engine (PvNFieldToUcs2), beside glibc's iconv converting the same
// fields from UTF-8 to UTF-16LE in the same process. Prints the ratio.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "unicode_records.h"
#include "zun_bench/rate_reporter.h"

namespace {

constexpr size_t kFieldLength = 40;
constexpr int kFields = 10000;

// Fields of kanji, kana and letters, each blank-padded to its length.
std::vector<std::string> fields() {
  static const char* const words[] = {"消しゴム", "請求明細書", "ノート", "鉛筆削り", "付箋", "Ｂ５用紙", "ABC文具"};
  std::vector<std::string> out;
  for (int i = 0; i < kFields; ++i) {
    std::string f = std::string(words[i % 7]) + words[(i / 7) % 7];
    f.resize(kFieldLength, ' ');
    out.push_back(f);
  }
  return out;
}

void BM_NFieldToUcs2(benchmark::State& state) {
  const std::vector<std::string> in = fields();
  std::string out(kFieldLength, '\0');
  for (auto _ : state) {
    for (const std::string& f : in) PvNFieldToUcs2(f.data(), out.data(), kFieldLength, false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFields);
}

void BM_IconvUtf16(benchmark::State& state) {
  const std::vector<std::string> in = fields();
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  if (cd == iconv_t(-1)) return state.SkipWithError("iconv_open failed");
  std::string out(kFieldLength * 2, '\0');
  for (auto _ : state) {
    for (const std::string& f : in) {
      char* source = const_cast<char*>(f.data());
      size_t left = f.size(), room = out.size();
      char* target = out.data();
      iconv(cd, &source, &left, &target, &room);
    }
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetItemsProcessed(state.iterations() * kFields);
}

}  // namespace

BENCHMARK(BM_NFieldToUcs2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf16)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ratio = reporter.ratio("BM_NFieldToUcs2", "BM_IconvUtf16");
  if (ratio > 0) std::printf("N fields per second over iconv's: ratio %.2f\n", ratio);
  return 0;
}
