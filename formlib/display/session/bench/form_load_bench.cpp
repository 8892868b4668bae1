// Forms per second of loading a generated 500-field display form into the
// form cache (the reader's read, the checks and the display tables) beside
// the reader alone (fcrmain and fcmfree) on the same file, in the same
// process. The last line is the ratio of the cache's rate to the reader's.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "form_cache.h"
#include "window_layer.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Times two ways of loading one generated form file from a temporary folder. Both benchmarks find
// the file through the shared folder name, which main sets before it generates the form and starts
// the runs. Each iteration loads from scratch into fresh structures and frees the result, so the
// rates cover loading and release together.
std::string gFolder;

// 500 fields in 50 lines of 10, every fifth a constant.
std::string description() {
  std::string entries;
  for (int i = 0; i < 500; ++i) {
    // Entry 14 gives row 2, column 33, and is a constant because 14 % 5 is 4. The 400 entries that
    // are not constants take 6 each, which makes the record of 2400.
    const int row = i / 10 + 1, col = (i % 10) * 8 + 1;
    if (!entries.empty()) entries += ",";
    if (i % 5 == 4)
      entries += "{\"row\":" + std::to_string(row) + ",\"col\":" + std::to_string(col) + ",\"text\":\"LABEL\"}";
    else
      entries += "{\"row\":" + std::to_string(row) + ",\"col\":" + std::to_string(col) + ",\"len\":6,\"kind\":" +
                 std::to_string(i % 3 + 1) + ",\"type\":1}";
  }
  return "{\"layout\":2,\"edition\":9,\"columns\":80,\"lines\":50,\"record\":2400,\"entries\":[" + entries + "]}";
}

void cacheLoad(benchmark::State& state) {
  WCT session{};
  // Points into the global string's own buffer, so the folder name must not change while this
  // session is in use.
  session.formDirectory = gFolder.data();
  for (auto _ : state) {
    MEDT form{};
    // The tables are built only after the read has returned 0; either step failing ends the
    // benchmark with an error.
    if (MdfReadForm(&session, "BIG500", &form, nullptr) != 0 || MdfBuildFormTables(&form, &session) != 0) {
      state.SkipWithError("load failed");
      return;
    }
    MdfFreeForm(&form);
  }
  state.counters["forms/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void readerAlone(benchmark::State& state) {
  // The reader is given the full path, where the cache gets the directory and the form name
  // separately.
  const std::string file = gFolder + "/BIG500";
  static const BYTE single[2] = {' ', 0}, pair[3] = {0x81, 0x40, 0};
  for (auto _ : state) {
    MdFormWork work{};
    work.context.loadTables = 1;
    work.context.fixup = 1;
    work.context.failFree = 2;
    // The context points into arrays of the same work object, so that object must stay in place
    // until fcmfree has run.
    work.context.directory = work.directory;
    work.context.blocks = work.blocks;
    FormDefRequest request{};
    request.name = file.c_str();
    request.sub1 = single;
    request.sub2 = pair;
    request.openMode = 1;
    request.target = 4;
    request.targetNum = 2;
    FormDefDiag diag{};
    diag.quiet = 1;
    // Only a negative result counts as failure here, unlike the cache calls, where anything but 0
    // does.
    if (fcrmain(&request, &work.context, &diag, 1) < 0) {
      state.SkipWithError("read failed");
      return;
    }
    fcmfree(&work.context, &diag, 1);
  }
  state.counters["forms/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(cacheLoad);
BENCHMARK(readerAlone);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/md10formbenchXXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZUN_HOME", home, 1);
  gFolder = home;
  std::ofstream(gFolder + "/big.json") << description();
  const std::string command = std::string("python3 ") + MD10_FORM_GENERATOR + " --display " + gFolder + "/big.json " +
                              gFolder + "/BIG500 >/dev/null";
  if (std::system(command.c_str()) != 0) return 1;
  MdwAttach(GetModuleHandleA(nullptr));
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("forms/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A ratio of 0.8 would mean that a cache load takes 1.25 times as long as the reader alone.
  std::printf("500-field form: cache load (reader and tables) / reader alone: ratio %.3f\n",
              reporter.ratio("cacheLoad", "readerAlone"));
  std::filesystem::remove_all(home);
  return 0;
}
