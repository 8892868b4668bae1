// Pages per second of a form with 200 ruled lines and 50 filled boxes: the
// line and box writers on the recording back-end beside cairo stroking and
// filling the same lines and boxes into a PDF surface. The engine core
// should draw a page's lines at least five times faster than cairo.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "media.h"
#include "recording_backend.h"
#include "writer.h"

// Draws one form page over and over through the engine and draws a matching page with cairo, then
// compares the rates. makeForm fills a form definition that linePages hangs on an opened output,
// and mpcwr100_otksn writes its lines and boxes to the recording back-end. After the benchmark
// loop, linePages times a fixed number of pages itself and calls cairoRate for the other side. The
// geometry is written out in both makeForm and cairoRate, so a change to one must be made in the
// other.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

constexpr int kLines = 200;
constexpr int kBoxes = 50;

std::string scratch() { return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"); }

// The form's free lines: horizontal and vertical lines of the four dash
// kinds, then boxes with a fill.
PMedDef* makeForm() {
  PMedDef* m = pmed_NewDef();
  // calloc leaves every member not set below at zero.
  m->freeLines = static_cast<PMedLine*>(std::calloc(kLines + kBoxes, sizeof(PMedLine)));
  m->freeLineCount = kLines + kBoxes;
  for (int i = 0; i < kLines; ++i) {
    PMedDrawing& d = m->freeLines[i].draw;
    d.shape = 10;
    d.lineStyle = BYTE(i % 4);
    d.width = 0x80000000u | 30;
    const LONG at = 360 + (i / 2) * 360;
    d.geometry[0] = i % 2 ? 720 : at;
    d.geometry[1] = i % 2 ? at : 720;
    d.geometry[2] = i % 2 ? 72000 : at;
    d.geometry[3] = i % 2 ? at : 57600;
  }
  for (int i = 0; i < kBoxes; ++i) {
    PMedDrawing& d = m->freeLines[kLines + i].draw;
    d.shape = 12;
    d.option = 0x03;
    // Cycles through the 23 patterns 224 to 246, starting over at box 23.
    d.pattern = BYTE(224 + i % 23);
    d.width = 0x80000000u | 30;
    // Ten boxes a row in five rows: box 49 starts at x 49320, y 51600.
    const LONG x = 720 + (i % 10) * 5400, y = 3600 + (i / 10) * 12000;
    d.geometry[0] = x;
    d.geometry[1] = y;
    d.geometry[2] = x + 4320;
    d.geometry[3] = y + 7200;
  }
  return m;
}

double cairoRate(int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create((scratch() + "/mp10_lines_cairo.pdf").c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  // Form units are 7200 to the inch and cairo's PDF units 72, so a width of 30 becomes 0.3 points.
  const double scale = 72.0 / 7200.0;
  const double dashes[4][4] = {{0}, {3.6, 1.2}, {6, 1.2, 1.2, 1.2}, {0.6, 1.8}};
  // A count of 0 turns dashing off in cairo, so the first kind is a solid line.
  const int dashCounts[4] = {0, 2, 4, 2};
  const auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < pages; ++p) {
    cairo_set_line_width(cr, 30 * scale);
    for (int i = 0; i < kLines; ++i) {
      const double at = (360 + (i / 2) * 360) * scale;
      cairo_set_dash(cr, dashes[i % 4], dashCounts[i % 4], 0);
      if (i % 2) {
        cairo_move_to(cr, at, 720 * scale);
        cairo_line_to(cr, at, 72000 * scale);
      } else {
        cairo_move_to(cr, 720 * scale, at);
        cairo_line_to(cr, 57600 * scale, at);
      }
      cairo_stroke(cr);
    }
    // The dash pattern stays in the context; without this the boxes would be stroked with the last
    // line's dashes.
    cairo_set_dash(cr, nullptr, 0, 0);
    for (int i = 0; i < kBoxes; ++i) {
      const double x = (720 + (i % 10) * 5400) * scale, y = (3600 + (i / 10) * 12000) * scale;
      cairo_rectangle(cr, x, y, 4320 * scale, 7200 * scale);
      cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
      // Keeps the path, so the stroke below outlines the same rectangle.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_stroke(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so that work is part of the measured time.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return pages / seconds;
}

void linePages(benchmark::State& state) {
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
  RecordingBackend backend;
  const std::string env = scratch() + "/mp10_lines_bench.env";
  std::ofstream(env, std::ios::binary) << "STREAM      2\r\n";
  MpOpenArea open{};
  MpFeedbackArea f{};
  std::memset(&f, ' ', sizeof f);
  void* h = DolpOpenEx(&open, &f, env.c_str(), nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    state.SkipWithError("open failed");
    return;
  }
  UINT_PTR value = 0;
  mpccm_GetSlot(int(open.handleIndex), kSlotOutput, &value);
  auto* o = reinterpret_cast<MpOutput*>(value);
  PMedDef* m = makeForm();
  o->media = m;
  int pages = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mpcwr100_otksn(&o->ownStatus, o));
    // Empties the recording every 64 pages, so memory does not grow with the number of iterations.
    if (++pages % 64 == 0) backend.clear();
  }
  state.SetItemsProcessed(state.iterations());
  // The same count of pages timed outright, beside cairo's.
  const int timed = 500;
  const auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < timed; ++p) {
    mpcwr100_otksn(&o->ownStatus, o);
    if (p % 64 == 63) backend.clear();
  }
  const double engine = timed / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Detaches the form before the close, so the output no longer points to it and it is released
  // here, once.
  o->media = nullptr;
  DolpCloseEx(h, &f);
  pmed_Release(m, 0);
  const double cairo = cairoRate(200);
  state.counters["engine_pages_per_s"] = engine;
  state.counters["cairo_pages_per_s"] = cairo;
  std::printf("lines and boxes: engine %.0f pages/s, cairo %.0f pages/s, ratio %.1f\n", engine, cairo, engine / cairo);
}
BENCHMARK(linePages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
