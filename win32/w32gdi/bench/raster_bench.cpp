// The raster core's hot paths: fills, lines, shapes, blits, and text
// output in glyphs a second.
#include <benchmark/benchmark.h>

#include <string>

#include "w32gdi/w32gdi.h"

namespace {

struct Target {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  explicit Target(int size) {
    dc = CreateCompatibleDC(nullptr);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    bitmap = CreateCompatibleBitmap(screen, size, size);
    DeleteDC(screen);
    old = SelectObject(dc, bitmap);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

void FillRectSolid(benchmark::State& state) {
  Target t(1000);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  RECT r{0, 0, 1000, 1000};
  for (auto _ : state) FillRect(t.dc, &r, brush);
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);
  DeleteObject(brush);
}
BENCHMARK(FillRectSolid);

void FillRectHatch(benchmark::State& state) {
  Target t(1000);
  HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 20, 30));
  RECT r{0, 0, 1000, 1000};
  for (auto _ : state) FillRect(t.dc, &r, brush);
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);
  DeleteObject(brush);
}
BENCHMARK(FillRectHatch);

void LinesThin(benchmark::State& state) {
  Target t(1000);
  for (auto _ : state)
    for (int i = 0; i < 1000; i += 10) {
      MoveToEx(t.dc, 0, i, nullptr);
      LineTo(t.dc, 999, 999 - i);
    }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(LinesThin);

void EllipseFilled(benchmark::State& state) {
  Target t(1000);
  SelectObject(t.dc, GetStockObject(GRAY_BRUSH));
  for (auto _ : state) Ellipse(t.dc, 10, 10, 990, 990);
}
BENCHMARK(EllipseFilled);

void BitBltCopy(benchmark::State& state) {
  Target a(1000), b(1000);
  for (auto _ : state) BitBlt(b.dc, 0, 0, 1000, 1000, a.dc, 0, 0, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BitBltCopy);

// Argument 0: horizontal text; 1: an "@" face written downwards (vertical
// forms, turned glyphs).
void TextGlyphs(benchmark::State& state) {
  Target t(1000);
  const bool vertical = state.range(0) == 1;
  // "@ＭＳ 明朝" in CP932.
  const char* face = vertical ? "@\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9" : "System";
  HFONT font = CreateFontA(-24, 0, vertical ? 2700 : 0, vertical ? 2700 : 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0,
                           0, 0, face);
  SelectObject(t.dc, font);
  SetBkMode(t.dc, TRANSPARENT);
  // Forty full-width characters: the CP932 double-byte codes 0x88A0 onwards.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text.push_back(static_cast<char>(0x88));
    text.push_back(static_cast<char>(0xA0 + i));
  }
  for (auto _ : state) TextOutA(t.dc, vertical ? 500 : 0, vertical ? 0 : 100, text.data(), static_cast<int>(text.size()));
  state.SetItemsProcessed(state.iterations() * 40);
  SelectObject(t.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}
BENCHMARK(TextGlyphs)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
