// Overlay pages per second on the layer's PDF printer: the generator's
// overlay read and drawn with GDI on every page (print method 4) beside the
// same overlay made once as an enhanced metafile and replayed on every page
// (print method 0), so that the gain of the cached metafile shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "winprinter/overlays.h"
#include "wintext_output.h"
#include "zun_bench/rate_reporter.h"

HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

// The generator's overlays in a folder of the process; the decode overlay's
// path, or "" when the generator failed.
const std::string& overlayFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp ? tmp : "/tmp") + "/winoverlays-bench-" + std::to_string(getpid());
    const std::string command = std::string("/usr/bin/python3 ") + MP10_OVERLAY_GENERATOR + " " + folder;
    return std::system(command.c_str()) == 0 ? folder + "/decode.ovl" : std::string();
  }();
  return path;
}

struct Output : WinTextOutput {
  DEVTBL* b = nullptr;
  std::string file;
  bool open(BYTE method) {
    if (!prepare()) return false;
    device.pageWidth = 59527;
    device.pageHeight = 84188;
    b = reinterpret_cast<DEVTBL*>(mpfop_open(&status, &device));
    if (!b) return false;
    output->deviceBlock = &b->head;
    file = "/tmp/winoverlays-bench-" + std::to_string(getpid()) + "-" + std::to_string(method) + ".pdf";
    DOCINFOA info{sizeof(DOCINFOA), "bench", file.c_str(), nullptr, 0};
    if (StartDocA(b->printerDc, &info) <= 0) return false;
    b->drawing = b->printerDc;
    MpDeviceHead& h = b->head;
    std::strncpy(h.overlays[0].name, overlayFile().c_str(), sizeof h.overlays[0].name - 1);
    h.overlays[0].number = 1;
    h.overlaysInUse = 1;
    h.currentOverlay = 1;
    h.overlayActive = 1;
    h.originX = h.originY = 0;
    device.printMethod = method;
    device.overlayState[1] = 0x01;
    return true;
  }
  void startPage() {
    HDC dc = b->printerDc;
    StartPage(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  }
  void close() {
    if (b) {
      EndDoc(b->printerDc);
      mpfcl_close(&status, &device, &b->head);
    }
    if (module) ExMpModClose(module);
    std::remove(file.c_str());
  }
};

// One overlay page by the print method: method 4 reads and draws the
// overlay on every page; method 0 makes the metafile on the first page and
// replays it on the others.
void overlayPages(benchmark::State& state, BYTE method) {
  Output o;
  if (overlayFile().empty() || !o.open(method)) {
    state.SkipWithError("no overlay or no printer");
    o.close();
    return;
  }
  bool first = true;
  for (auto _ : state) {
    o.startPage();
    bool ok = true;
    if (method == 4 || first) {
      ok = mpfvd094_ovlent(&o.status, &o.device, o.b, 0) == 0 && mpfvd032_ovget(&o.status, &o.device, o.b) == 0;
      first = false;
    } else {
      ok = mpfvd033_ovref(&o.status, &o.device, o.b) == 0;
    }
    EndPage(o.b->printerDc);
    if (!ok) {
      state.SkipWithError("the overlay failed");
      break;
    }
  }
  o.close();
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void drawnEveryPage(benchmark::State& state) { overlayPages(state, 4); }
void replayedMetafile(benchmark::State& state) { overlayPages(state, 0); }

BENCHMARK(drawnEveryPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(replayedMetafile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("pages/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ratio = reporter.ratio("replayedMetafile/min_time:2.000", "drawnEveryPage/min_time:2.000");
  if (ratio > 0)
    std::printf("Overlay pages per second, replayed metafile (method 0) over GDI drawing (method 4): ratio %.2f\n",
                ratio);
  return 0;
}
