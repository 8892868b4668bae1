// Pages through the Windows printer back-end's page control and page set on
// the layer's PDF printer, empty and with one marker each, beside the same
// pages made with the layer's printer DC calls alone: pages per second of
// each, and the back-end's own cost per page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "winprinter/winprinter.h"

// Times documents of 100 pages made through the back-end's page control and page set against the
// same pages made with bare printer DC calls. Both benchmarks print to a temporary printer that
// main registers before the runs and removes afterwards, and both run with empty pages and with
// marked ones. Opening and closing the document is inside the measured time on either side.
// CostReporter gathers the rates as runs are reported and turns each pair into a ratio and a cost
// per page at the end.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

constexpr int kPages = 100;
constexpr const char* kPrinter = "WP Page Bench";
// The last part of the key is the printer's name, so it must stay equal to kPrinter, by which the
// printer is opened.
constexpr const char* kPrinterKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\WP Page Bench";

std::string folder() {
  static const std::string f = "/tmp/wp-page-bench-" + std::to_string(getpid()) + "/";
  static const bool made = [] { return std::system(("mkdir -p " + f).c_str()) == 0; }();
  (void)made;
  return f;
}

// A PDF printer of the layer's store that writes into the bench's folder.
void addPrinter() {
  // Must run before the benchmarks, which open the printer by name.
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPrinterKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const std::string out = folder();
  // Registry string sizes are in bytes and include the terminating zero: four characters and the
  // zero make 5.
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>("PDF:"), 5);
  RegSetValueExA(key, "Output Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(out.c_str()), DWORD(out.size() + 1));
  RegCloseKey(key);
}

// Draws with the font selected by the caller; the coordinates are logical units of the context's
// current mapping.
void marker(HDC dc, int x, int y, int page) {
  const std::string text = "PAGE" + std::to_string(page);
  TextOutA(dc, x, y, text.c_str(), int(text.size()));
}

HFONT markerFont() {
  LOGFONTA font{};
  // A negative height asks for the character height without internal leading. With 1440 units to
  // the inch, 240 is 12 points.
  font.lfHeight = -240;
  std::strcpy(font.lfFaceName, "IPAGothic");
  return CreateFontIndirectA(&font);
}

// The module and the handle index are taken once outside the timing, while the device records are
// built afresh in each iteration, so a document starts with cleared counters and status.
void throughBackend(benchmark::State& state) {
  const bool marked = state.range(0) != 0;
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  const int index = mpccm_HandleTake();
  // Declared outside the loop because the device record of each iteration points to it.
  char printerName[64];
  std::strcpy(printerName, kPrinter);
  for (auto _ : state) {
    PRINF printer{};
    DITBL d{};
    MpStatusContext status{};
    status.status = status.savedStatus = MP_STATUS_OK;
    d.printer = &printer;
    d.statusContext = &status;
    d.module = module;
    d.outputMode = 0x100;
    d.handleIndex = DWORD(index);
    d.contextChangeMode = 1;
    d.firstPrinter = printerName;
    mpRetryDefaults(&d, 0, 0, 0);
    mpfop_FillFamily(&printer, &d, "GDI", 3);
    auto* b = reinterpret_cast<DEVTBL*>(mpfop_open(&status, &d));
    if (!b) {
      state.SkipWithError("open failed");
      break;
    }
    HFONT font = markerFont();
    for (int page = 1; page <= kPages; ++page) {
      // SkipWithError marks the run as failed but does not leave the loop, so the code below still
      // deletes the font and closes the device.
      if (mpfwr_pgctl(&status, &d, b) < 0) state.SkipWithError("page control failed");
      if (marked) {
        HGDIOBJ old = SelectObject(b->drawing, font);
        // The position is in 1/7200 inch and is divided by 5 to give twips; 1440 moves the marker
        // down one inch. From position 0, 0 it lands at (0, 1440), where layerAlone draws its
        // marker.
        marker(b->drawing, b->head.currentX / 5, b->head.currentY / 5 + 1440, page);
        // The font is taken out of the context after each marker, so it is free to be deleted
        // after the last page.
        SelectObject(b->drawing, old);
      }
      if (mpfwr032_pgset(&status, &d, b) < 0) state.SkipWithError("page set failed");
      // The page count is advanced here by the caller, after page set has finished the page.
      ++d.pageCounter;
    }
    DeleteObject(font);
    mpfcl_close(&status, &d, &b->head);
  }
  mpccm_HandleFree(index);
  ExMpModClose(module);
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The baseline: the same number of pages, font and marker text, with the mapping set by hand on
// each page. No output file is named in the document record, so the printer's own settings decide
// where it goes.
void layerAlone(benchmark::State& state) {
  const bool marked = state.range(0) != 0;
  for (auto _ : state) {
    HDC dc = CreateDCA("WINSPOOL", kPrinter, nullptr, nullptr);
    const DOCINFOA document{sizeof(DOCINFOA), "WP job", nullptr, nullptr, 0};
    if (!dc || StartDocA(dc, &document) <= 0) {
      state.SkipWithError("StartDoc failed");
      break;
    }
    HFONT font = markerFont();
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    for (int page = 1; page <= kPages; ++page) {
      StartPage(dc);
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowExtEx(dc, 1440, 1440, nullptr);
      SetViewportExtEx(dc, dpiX, dpiY, nullptr);
      SetBkMode(dc, TRANSPARENT);
      if (marked) {
        HGDIOBJ old = SelectObject(dc, font);
        marker(dc, 0, 1440, page);
        SelectObject(dc, old);
      }
      EndPage(dc);
    }
    EndDoc(dc);
    DeleteObject(font);
    DeleteDC(dc);
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The argument reaches the function as range(0) and becomes part of the name, as in
// "throughBackend/1/min_time:1.000", which CostReporter reads back.
BENCHMARK(throughBackend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(layerAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// After the runs: each pair's rates, their ratio and the back-end's own
// cost per page.
class CostReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the usual console lines first, then files the rate under back-end or layer and under
  // marked or empty. A later run with the same key replaces the earlier value.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto found = r.counters.find("pages/s");
      if (found == r.counters.end()) continue;
      const std::string name = r.benchmark_name();
      // The added slash lets the argument be found even at the end of a name. The "1" in
      // "min_time:1.000" does not match, as no slash stands before it.
      const bool marked = (name + "/").find("/1/") != std::string::npos;  // the argument
      (name.rfind("throughBackend", 0) == 0 ? backend_ : layer_)[marked] = found->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const bool marked : {false, true}) {
      // A rate that was not recorded reads as 0 here, and the pair is then left out, which also
      // avoids a division by zero. The cost is the difference of the times per page: 500 against
      // 1000 pages per second gives 2 - 1 = 1 ms.
      const double backend = backend_[marked], layer = layer_[marked];
      if (backend <= 0 || layer <= 0) continue;
      std::printf(
          "%s pages per second: back-end %.1f, printer DC alone %.1f, ratio %.2f, back-end's own %.3f ms a page\n",
          marked ? "Marked" : "Empty", backend, layer, backend / layer, 1000.0 / backend - 1000.0 / layer);
    }
  }

 private:
  std::map<bool, double> backend_, layer_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  addPrinter();
  CostReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The key and the folder go after the runs, when no benchmark has the printer open.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kPrinterKey);
  std::system(("rm -rf " + folder()).c_str());
  return 0;
}
