// The raster core's hot paths: fills, lines, shapes, blits, and text
// output in glyphs a second; and a form page of ruled lines and boxes
// beside cairo drawing the same on an image surface in the same process.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "w32gdi/w32gdi.h"

namespace {

// Each benchmark prepares its drawing surface and objects outside the timed loop, so that only the
// drawing calls are measured. The smaller ones draw on a square memory bitmap which this type owns
// and releases at the end of the benchmark. The page pair at the end builds its own full-size
// surfaces and takes its coordinates and pen widths from the same constants and box function, so
// that the two timings compare like with like. Item counts turn the times into pixels, lines,
// glyphs or pages a second.
struct Target {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  explicit Target(int size) {
    dc = CreateCompatibleDC(nullptr);
    // The bitmap is made to match the display, since a new memory DC holds a monochrome bitmap and
    // one made to match it would be monochrome too.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    bitmap = CreateCompatibleBitmap(screen, size, size);
    DeleteDC(screen);
    old = SelectObject(dc, bitmap);
  }
  ~Target() {
    // The bitmap must leave the DC before it is deleted, as GDI doesn't delete a bitmap that is
    // still selected.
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
  // One fill covers 1000 by 1000, so each iteration counts a million pixels.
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

// Draws 100 lines a pass with slopes from falling to rising: i = 0 goes from (0, 0) to (999, 999),
// i = 500 from (0, 500) to (999, 499), and i = 990 from (0, 990) to (999, 9).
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
  // Angles are in tenths of a degree, so 2700 turns the line of text and its glyphs by 270 degrees
  // to run downwards. The negative height asks for a character height of 24 pixels.
  HFONT font = CreateFontA(-24, 0, vertical ? 2700 : 0, vertical ? 2700 : 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0,
                           0, 0, face);
  SelectObject(t.dc, font);
  SetBkMode(t.dc, TRANSPARENT);
  // Forty full-width characters: the CP932 double-byte codes 0x88A0 onwards.
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text.push_back(static_cast<char>(0x88));
    // Trail bytes run from 0xA0 to 0xC7, which makes 80 bytes for 40 glyphs; the item count below
    // is in glyphs.
    text.push_back(static_cast<char>(0xA0 + i));
  }
  for (auto _ : state) TextOutA(t.dc, vertical ? 500 : 0, vertical ? 0 : 100, text.data(), static_cast<int>(text.size()));
  state.SetItemsProcessed(state.iterations() * 40);
  // Selecting a stock font releases ours, so that it can be deleted.
  SelectObject(t.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}
BENCHMARK(TextGlyphs)->Arg(0)->Arg(1);

// A 600 dpi A4 page of a form: cleared white, 200 ruled lines (100 across,
// 100 down, 2 pixels wide) and 50 boxes (4 pixels wide) drawn in black.
constexpr int kPageWidth = 4961, kPageHeight = 7016;
constexpr int kRule = 2, kBoxPen = 4;
struct Box {
  int left, top, right, bottom;
};
// Lays the boxes out in 5 columns and 10 rows. Box 7 is column 2, row 1, so it starts at (2000,
// 950); box 49 ends at (4500, 6650), still inside the page.
Box boxAt(int i) {
  const int x = 200 + (i % 5) * 900, y = 300 + (i / 5) * 650;
  return Box{x, y, x + 700, y + 500};
}

void oursPage(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kPageWidth, kPageHeight);
  DeleteDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HPEN rule = CreatePen(PS_SOLID, kRule, RGB(0, 0, 0));
  HPEN boxPen = CreatePen(PS_SOLID, kBoxPen, RGB(0, 0, 0));
  // Without the null brush, Rectangle would fill each box and cover the ruled lines under it.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (auto _ : state) {
    // Clearing is part of the measured page, and each pass starts from white.
    PatBlt(dc, 0, 0, kPageWidth, kPageHeight, WHITENESS);
    SelectObject(dc, rule);
    for (int i = 0; i < 100; ++i) {
      // The last rules lie at 60 + 99 * 69 = 6891 down and 40 + 99 * 49 = 4891 across, both within
      // the page.
      MoveToEx(dc, 0, 60 + i * 69, nullptr);
      LineTo(dc, kPageWidth, 60 + i * 69);
      MoveToEx(dc, 40 + i * 49, 0, nullptr);
      LineTo(dc, 40 + i * 49, kPageHeight);
    }
    SelectObject(dc, boxPen);
    for (int i = 0; i < 50; ++i) {
      const Box b = boxAt(i);
      Rectangle(dc, b.left, b.top, b.right, b.bottom);
    }
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(dc, old);
  DeleteObject(rule);
  DeleteObject(boxPen);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void cairoPage(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // whole pixels, as the raster core draws
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, kRule);
    for (int i = 0; i < 100; ++i) {
      // Cairo centres a stroke on its path. Half the width is added so that the rule at 60 is
      // centred on 61 and covers rows 60 and 61.
      cairo_move_to(cr, 0, 60 + i * 69 + 0.5 * kRule);
      cairo_line_to(cr, kPageWidth, 60 + i * 69 + 0.5 * kRule);
      cairo_move_to(cr, 40 + i * 49 + 0.5 * kRule, 0);
      cairo_line_to(cr, 40 + i * 49 + 0.5 * kRule, kPageHeight);
    }
    // All 200 lines are gathered into one path and stroked together. The stroke also clears the
    // path, so the boxes start a new one with their own width.
    cairo_stroke(cr);
    cairo_set_line_width(cr, kBoxPen);
    for (int i = 0; i < 50; ++i) {
      const Box b = boxAt(i);
      // Cairo takes a width and height here, where Rectangle takes the opposite corner.
      cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
    }
    cairo_stroke(cr);
    // Flushing inside the loop counts any drawing still pending in the page's time.
    cairo_surface_flush(surface);
  }
  state.SetItemsProcessed(state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(oursPage)->Name("ours/A4Page")->Unit(benchmark::kMillisecond);
BENCHMARK(cairoPage)->Name("cairo/A4Page")->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the benchmarks registered in the whole program, so only one source
// file linked into it may have this line.
BENCHMARK_MAIN();
