// Data records written per second through the print API to one output and
// to three distributed outputs, on a back-end that draws nothing: the cost
// of the call frame, the handle table and the record entry.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "q9tvmp10/q9tvmp10.h"

namespace {

MpDeviceHead deviceBlocks[3];
int openCount = 0;

MpBackendTable quietBackend() {
  MpBackendTable t{};
  t.chooseKind = [](MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
    d->printer->modelKind = MP_PRINTER_PDF;
    return 0;
  };
  t.open = [](MpStatusContext*, DITBL*) { return &deviceBlocks[openCount++ % 3]; };
  return t;
}

void writeRecords(benchmark::State& state) {
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
  const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const std::string single = folder + "/mp10_bench_one.env";
  const std::string three = folder + "/mp10_bench_three.env";
  std::ofstream(single, std::ios::binary) << "STREAM      2\r\n";
  std::ofstream(three, std::ios::binary) << "DISTRIBUTE  " << single << "," << single << "," << single << "\r\n";
  static const MpBackendTable table = quietBackend();
  MpSetBackend(MP_BACKEND_FILE, &table);
  MpOpenArea open{};
  MpFeedbackArea f{};
  void* h = DolpOpenEx(&open, &f, (state.range(0) == 1 ? single : three).c_str(), nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.recordName, "GROUP1  ", 8);
    std::memset(f.formName, ' ', 8);
    f.recordLength = 4;
    f.dateRecord = nullptr;
    benchmark::DoNotOptimize(DolpWriteEx(h, &f, "DATA"));
  }
  state.SetItemsProcessed(state.iterations());
  DolpCloseEx(h, &f);
  MpSetBackend(MP_BACKEND_FILE, nullptr);
}
BENCHMARK(writeRecords)->Arg(1)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
