// Printer pages: composing and writing one page of figures and text, as a
// PNG picture at 300 dots an inch and as a PDF page.
#include <benchmark/benchmark.h>

#include <string>

#include "w32gdi/w32gdi.h"

namespace {

void printPages(benchmark::State& state, int format, const char* output) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string path = std::string(temp) + output;
  ZunPrinterSetup setup{path.c_str(), format, 2100, 2970, 300, 300, DMORIENT_PORTRAIT, 0, 0};
  HDC dc = ZunGdiCreatePrinterDC(&setup, FALSE);
  DOCINFOA info{sizeof(DOCINFOA), "bench", nullptr, nullptr, 0};
  StartDocA(dc, &info);
  for (auto _ : state) {
    StartPage(dc);
    for (int i = 0; i < 50; ++i) Rectangle(dc, 100 + i * 40, 100 + i * 60, 600 + i * 40, 400 + i * 60);
    TextOutA(dc, 200, 3000, "Printer page benchmark 0123456789", 33);
    EndPage(dc);
  }
  AbortDoc(dc);
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations());
}

void PngPage(benchmark::State& state) { printPages(state, ZUN_PRINT_PNG, "zun-bench-pages.png"); }
BENCHMARK(PngPage)->Unit(benchmark::kMillisecond);

void PdfPage(benchmark::State& state) { printPages(state, ZUN_PRINT_PDF, "zun-bench-pages.pdf"); }
BENCHMARK(PdfPage)->Unit(benchmark::kMillisecond);

}  // namespace
