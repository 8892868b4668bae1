// Conversions per second of a 1728 x 2200 fax page (coded G4, and
// uncompressed) and of a 2000 x 1500 RGB TIFF page into BMP files, beside
// ImageMagick's reading and BMP3 writing of the same files in this process
// (MagickWand). Prints each ratio of rates (ours / ImageMagick's).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wand/MagickWand.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvmcnv/q9tvmcnv.h"

namespace {

// The pages, made once by the fixture tool in a folder of the benchmark's own.
const std::vector<std::string>& pages() {
  static const std::vector<std::string> files = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "q9tvmcnv_bench-XXXXXX").string();
    mkdtemp(folder.data());
    std::string listing;
    if (FILE* pipe = popen((std::string(CNV_PYTHON " " CNV_TOOL " bench '") + folder + "'").c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, pipe)) listing += buffer;
      pclose(pipe);
    }
    std::vector<std::string> paths;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) paths.push_back(line);
    return paths;
  }();
  return files;
}

const char* const kNames[] = {"G4 fax page", "plain fax page", "RGB page"};

void BM_Convert(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  if (pages().size() != 3) return state.SkipWithError("no pages made");
  const std::string& in = pages()[index];
  const std::string out = in + ".ours.bmp";
  for (auto _ : state) {
    std::int32_t detail = 0;
    if (ConvertToBitmapDPI(in.c_str(), out.c_str(), &detail, 200, 200, 0) != 0) {
      return state.SkipWithError("not converted (no fax decoder in the image library yet?)");
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kNames[index]);
}

void BM_ImageMagick(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  if (pages().size() != 3) return state.SkipWithError("no pages made");
  const std::string& in = pages()[index];
  const std::string out = "BMP3:" + in + ".magick.bmp";
  for (auto _ : state) {
    MagickWand* wand = NewMagickWand();
    if (MagickReadImage(wand, in.c_str()) == MagickFalse || MagickWriteImage(wand, out.c_str()) == MagickFalse) {
      DestroyMagickWand(wand);
      return state.SkipWithError("ImageMagick failed");
    }
    DestroyMagickWand(wand);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kNames[index]);
}

BENCHMARK(BM_Convert)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagick)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Keeps each run's rate for the ratios printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {  // single runs, or the median of repetitions
      const auto it = run.counters.find("items_per_second");
      const bool kept = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      if (it != run.counters.end() && kept && !run.error_occurred) rates_[run.run_name.str()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printRatios() const {
    for (int i = 0; i < 3; ++i) {
      const std::string arg = "/" + std::to_string(i);
      const auto a = rates_.find("BM_Convert" + arg), b = rates_.find("BM_ImageMagick" + arg);
      if (a == rates_.end() || b == rates_.end() || b->second == 0) {
        std::printf("%s: no ratio (a side did not run)\n", kNames[i]);
      } else {
        std::printf("%s: converter / ImageMagick %.2f times the rate\n", kNames[i], a->second / b->second);
      }
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  MagickWandGenesis();
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  for (const std::string& page : pages()) std::filesystem::remove_all(std::filesystem::path(page).parent_path());
  MagickWandTerminus();
  return 0;
}
