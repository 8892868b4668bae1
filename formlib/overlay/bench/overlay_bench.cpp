// Rounded boxes drawn per second on a 600 dpi memory DC, and overlay box
// records decoded per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "q9tvovl1/overlay_decoders.h"
#include "q9tvovl1/ruled_lines.h"
#include "w32gdi/resolution.h"

namespace {

void drawRoundedBoxes(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Set before anything is drawn, and equal to the 600 units per inch given in the line attributes
  // below.
  ZunGdiSetDeviceResolution(dc, 600, 600);
  HBITMAP bitmap = CreateBitmap(1000, 1000, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  FoLineAttr a{};
  a.style = static_cast<LONG>(state.range(0));
  a.width = 6;
  a.endStyle = 1;
  a.unitsPerInch = 600;
  FoBoxShape shape{};
  shape.radiusTopLeft = shape.radiusTopRight = shape.radiusBottomRight = shape.radiusBottomLeft = 80;
  for (auto _ : state) benchmark::DoNotOptimize(foExtRectangle(dc, 100, 100, 900, 700, 500, 0, &a, &shape, nullptr));
  state.SetItemsProcessed(state.iterations());
  // The bitmap must leave the DC before it is deleted, since GDI does not delete a bitmap that is
  // still selected.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
// Each Arg is a separate run, and its style arrives as state.range(0).
BENCHMARK(drawRoundedBoxes)->Arg(FO_STYLE_SOLID)->Arg(FO_STYLE_DASH);

void decodeBoxes(benchmark::State& state) {
  // Width, colour and box records, repeated.
  const std::vector<BYTE> one = {0x50, 0x62, 0x00, 0x0C, 0x50, 0x82, 0x00, 0x09, 0x41, 0x68,
                                 0x02, 0xD0, 0xFD, 0x30, 0x00, 0x00, 0x00, 0x00};
  std::vector<BYTE> stream;
  // 1000 copies of the 18 bytes make 18000 bytes per pass, built outside the timed loop.
  for (int k = 0; k < 1000; ++k) stream.insert(stream.end(), one.begin(), one.end());
  FoOptions options{};
  fosetlinedef(&options);
  for (auto _ : state) {
    const BYTE* p = stream.data();
    int left = static_cast<int>(stream.size());
    // Cursor, remaining length and draw info start afresh each pass; within a pass they carry over
    // from call to call.
    FoDrawInfo info{};
    int low = 0, high = 0;
    while (left > 0 && fordrect(&p, &left, &info, 240, &low, &high, &options) == 0) {
    }
    benchmark::DoNotOptimize(low);
  }
  // The factor must match the 1000 copies above, so that the rate counts boxes and not passes.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(decodeBoxes);

}  // namespace

BENCHMARK_MAIN();
