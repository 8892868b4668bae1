// Symbols a second: EAN-13 and Code 128 encoded and drawn into a 600 dpi
// memory DC, beside zint drawing the same data (a batch of symbols written
// as bitmap files of a like size, process start included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace {

void drawSymbols(benchmark::State& state, DWORD type, const char* data, DWORD flags) {
  HDC dc = CreateCompatibleDC(nullptr);
  ZunGdiSetDeviceResolution(dc, 600, 600);
  HBITMAP bitmap = CreateBitmap(2400, 700, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (auto _ : state) {
    RECT r{100, 100, 2300, 600};
    BarCodeParam p{};
    p.dwFlags = flags | BCF_BRUSH;
    short error = 0;
    benchmark::DoNotOptimize(FBarCodeDraw(dc, &r, type, data, &p, &error));
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// zint's batch mode on a file of `count` lines of the data.
void zintSymbols(benchmark::State& state, int symbology, const char* data) {
  constexpr int count = 100;
  char folder[] = "/tmp/bcod_bench_XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string dir = folder;
  {
    std::ofstream lines(dir + "/data.txt");
    for (int i = 0; i < count; ++i) lines << data << '\n';
  }
  const std::string command = "zint -b " + std::to_string(symbology) + " --batch -i " + dir +
                              "/data.txt --filetype=bmp --scale=10 -o " + dir + "/s~~~.bmp >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("zint failed");
  state.SetItemsProcessed(state.iterations() * count);
  std::system(("rm -rf " + dir).c_str());
}

void BM_Ean13(benchmark::State& state) { drawSymbols(state, 1, "4901234567894", 0); }
void BM_Code128(benchmark::State& state) { drawSymbols(state, BCT_CODE128, "Zun-1234567abc", BCF_ADD_CHECK); }
void BM_ZintEan13(benchmark::State& state) { zintSymbols(state, 13, "4901234567894"); }
void BM_ZintCode128(benchmark::State& state) { zintSymbols(state, 20, "Zun-1234567abc"); }

}  // namespace

BENCHMARK(BM_Ean13);
BENCHMARK(BM_ZintEan13)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Code128);
BENCHMARK(BM_ZintCode128)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
