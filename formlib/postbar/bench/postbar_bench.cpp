// Postal barcodes drawn per second on a 600 dpi memory DC, with and without
// the text line.
#include <benchmark/benchmark.h>

#include "j9mrpbar/j9mrpbar.h"
#include "w32gdi/resolution.h"

namespace {

void drawSymbols(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  ZunGdiSetDeviceResolution(dc, 600, 600);
  HBITMAP bitmap = CreateBitmap(2000, 400, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PostBarCodeParam p{};
  p.right = 2000;
  p.bottom = 400;
  p.data = "123-4567-1-2-3ABC";
  p.size = 100;
  p.text = static_cast<LONG>(state.range(0));
  LONG error = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FDrawPostBarCode(dc, &p, &error));
  state.SetItemsProcessed(state.iterations());
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(drawSymbols)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
