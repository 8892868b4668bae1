// Symbols a second: EAN-13 and Code 128 encoded and drawn into a 600 dpi
// memory DC (compare: time zint -b 13 / -b 20 on the same data).
#include <benchmark/benchmark.h>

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

void BM_Ean13(benchmark::State& state) { drawSymbols(state, 1, "4901234567894", 0); }
void BM_Code128(benchmark::State& state) { drawSymbols(state, BCT_CODE128, "Zun-1234567abc", BCF_ADD_CHECK); }

}  // namespace

BENCHMARK(BM_Ean13);
BENCHMARK(BM_Code128);
BENCHMARK_MAIN();
