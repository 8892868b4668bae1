// A 200-page invoice (A4: a title and the page number, a framed header
// box, 30 detail lines each under a ruled line with a number, a Japanese
// item text, quantity, price and amount in IPA Gothic embedded, a Code 128
// and a QR Code) written through the PDF back-end's entries and the writer
// stand-in, beside the same pages drawn with cairo directly (text, lines,
// the box and zint's bars) and drawn by ReportLab (a Python script run on
// the same machine). Pages per second and peak memory of each; the
// back-end's memory at 200 and at 2,000 pages.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>
#include <zint.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench_fonts.h"
#include "device_commands.h"
#include "pdf_output.h"
#include "zun_bench/rate_reporter.h"

// Produces the same invoice three ways and compares speed and peak memory. writeThroughBackend
// draws it through Output and the back-end's barcode entry, invoiceWithCairo repeats the layout in
// points, and invoiceWithReportLab starts a Python script and reads its figures from a pipe. The
// benchmarks leave their peaks in one map, and main prints it after the rate ratios. All files go
// into a folder named after the process, which main removes last.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

using namespace pdf_output;

constexpr int kPages = 200;
constexpr int kLines = 30;
const char16_t kItem[] = u"事務用品 ボールペン 黒";

std::string folder() {
  // The process number keeps runs at the same time apart. The directory is made on the first call,
  // by the initializer of the second static.
  static const std::string f = "/tmp/pdf-invoice-bench-" + std::to_string(getpid());
  static const bool made = [] { return std::system(("mkdir -p " + f).c_str()) == 0; }();
  (void)made;
  return f;
}

// Decimal digits are ASCII, so widening each byte gives the right UTF-16 unit.
std::u16string number(long v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The peak resident memory since the last reset, in KiB.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
// Reads the high-water mark that resetPeak lowers to the current resident size, so memory still
// held from earlier work counts in the next peak. Returns 0 if the entry is not there.
long peakKib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      return value;
    }
    // Drops the rest of the line, so the next word read is a key again.
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

std::vector<BYTE> barcode(BYTE kind, const std::string& data, LONG width, LONG height) {
  // A 28-byte head followed by the data: the nine characters of INV000007 make a 37-byte record.
  std::vector<BYTE> r(28 + data.size(), 0);
  r[0] = kind;
  r[1] = 0x02;  // no text
  // The length has a single byte, so the data may be at most 255 characters.
  r[10] = BYTE(data.size());
  // The record stores height before width, the reverse of the parameter order.
  putLe32(r.data() + 12, height);
  putLe32(r.data() + 16, width);
  r[20] = 15;
  std::copy(data.begin(), data.end(), r.begin() + 28);
  return r;
}

std::string codeText(int page) {
  char text[32];
  std::snprintf(text, sizeof text, "INV%06d", page);
  return text;
}
std::string qrText(int page) {
  char text[32];
  std::snprintf(text, sizeof text, "INVOICE %06d", page);
  return text;
}

// One invoice of `pages` pages through the back-end; false on a failure.
bool writeThroughBackend(EXMPTBL* module, const std::string& settings, const std::string& file, int pages) {
  Output o(module, settings, file);
  // Nothing can be drawn until the open succeeds, so a failure ends the run here.
  if (!o.open()) return false;
  o.attributes();
  o.block->text.kanji.typeface = o.block->text.ank.typeface = 1;
  BoxSpec header;
  header.left = 3000, header.top = 7000, header.right = 56500, header.bottom = 10000;
  header.line = {1, 100, 2};
  const LineSpec rule{1, 50, 2};
  bool ok = true;
  // A failed page ends the loop, and within a page a failure skips the remaining barcodes and
  // endPage.
  for (int page = 1; page <= pages && ok; ++page) {
    ok = o.page() == 0;
    o.run(u"請求書", 25000, 3500);
    o.run(u"Page " + number(page), 50000, 3500);
    o.box(header);
    o.run(u"番号　品名　数量　単価　金額", 3600, 8000);
    for (int line = 0; line < kLines; ++line) {
      // Rows are 2000 units apart: the last one starts at 69000 and its rule lies at 70600, above
      // the barcodes.
      const LONG y = 11000 + line * 2000;
      o.run(number(line + 1), 3600, y);
      o.run(kItem, 7000, y);
      o.run(number(line + 3), 30000, y);
      o.run(number(120 + line), 38000, y);
      // The amount is quantity times price; the first row shows 3, 120 and 360.
      o.run(number(long(line + 3) * (120 + line)), 48000, y);
      o.rule(rule, 3000, y + 1600, 56500, y + 1600);
    }
    // The barcode record has no position of its own, so the block's current point is set before
    // each symbol.
    o.block->currentX = 4000, o.block->currentY = 76000;
    ok = ok && mppdf070_wrrbcd(&o.s, &o.device, o.block, barcode(198, codeText(page), 20000, 3000).data()) == 0;
    o.block->currentX = 48000, o.block->currentY = 75000;
    ok = ok && mppdf070_wrrbcd(&o.s, &o.device, o.block, barcode(217, qrText(page), 7000, 7000).data()) == 0;
    ok = ok && o.endPage() == 0;
  }
  // close() stands first so that it runs even when a page has failed.
  return o.close() == 0 && ok;
}

std::string settingFile() {
  const std::string path = folder() + "/writer.ini";
  std::ofstream(path) << kSettings;
  return path;
}

// Peak memory in KiB by producer. The library may call a benchmark function several times, and the
// last call's value remains.
std::map<std::string, long> peaks;

void invoiceThroughBackend(benchmark::State& state) {
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  const std::string settings = settingFile(), file = folder() + "/backend.pdf";
  // Reset after the module is open and before the first page, so the peak belongs to the writing.
  resetPeak();
  for (auto _ : state) {
    if (!writeThroughBackend(module, settings, file, kPages)) {
      state.SkipWithError("the back-end failed");
      break;
    }
  }
  // Read before the long run below, which would raise the mark.
  peaks["back-end"] = peakKib();
  // A nonzero status of any kind counts as a refusal, and that includes qpdf not being installed.
  const int checked = std::system(("qpdf --check " + file + " > /dev/null").c_str());
  if (checked != 0) state.SkipWithError("qpdf --check refused the file");
  // The memory of ten times the pages.
  resetPeak();
  // Runs outside the timed loop, so the long document affects only the memory figures and not
  // pages/s.
  writeThroughBackend(module, settings, folder() + "/long.pdf", kPages * 10);
  peaks["back-end, 2,000 pages"] = peakKib();
  ExMpModClose(module);
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(kPages) * state.iterations());
}

void text(cairo_t* cr, double x, double y, const std::string& s) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

// zint's bars of a symbol filled into a box of the page.
void zintSymbol(cairo_t* cr, int symbology, const std::string& data, double x, double y, double w, double h) {
  zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = symbology;
  symbol->show_hrt = 0;
  // zint's results below 5 are warnings that still leave a usable symbol; from 5 up they are
  // errors, and nothing is drawn.
  if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) < 5 &&
      ZBarcode_Buffer_Vector(symbol, 0) < 5 && symbol->vector) {
    // Width and height are scaled separately, so the symbol fills the given box exactly.
    const double sx = w / symbol->vector->width, sy = h / symbol->vector->height;
    for (zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
      cairo_rectangle(cr, x + r->x * sx, y + r->y * sy, r->width * sx, r->height * sy);
    }
    // The rectangles form one path and are filled together.
    cairo_fill(cr);
  }
  // Also frees the vector and its rectangles, which belong to the symbol.
  ZBarcode_Delete(symbol);
}

void invoiceWithCairo(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, fontFile("IPAGothic").c_str(), 0, &face);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  resetPeak();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create((folder() + "/cairo.pdf").c_str(), 595.27, 841.88);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, 12);
    for (int page = 1; page <= kPages; ++page) {
      text(cr, 250, 47, utf8(u"請求書"));
      text(cr, 500, 47, "Page " + std::to_string(page));
      cairo_set_line_width(cr, 1);
      // The back-end's header box divided by 100: 3000, 7000, 56500 and 10000 become a corner at
      // 30, 70 with a width of 535 and a height of 30.
      cairo_rectangle(cr, 30, 70, 535, 30);
      cairo_stroke(cr);
      text(cr, 36, 92, utf8(u"番号　品名　数量　単価　金額"));
      cairo_set_line_width(cr, 0.5);
      for (int line = 0; line < kLines; ++line) {
        // The added 12 is the font size, since cairo places text by its baseline. The first row's
        // y of 11000 becomes 122, and its rule at y + 4 matches the back-end's 12600.
        const double y = 110 + line * 20 + 12;
        text(cr, 36, y, std::to_string(line + 1));
        text(cr, 70, y, utf8(kItem));
        text(cr, 300, y, std::to_string(line + 3));
        text(cr, 380, y, std::to_string(120 + line));
        text(cr, 480, y, std::to_string((line + 3) * (120 + line)));
        cairo_move_to(cr, 30, y + 4);
        cairo_line_to(cr, 565, y + 4);
        cairo_stroke(cr);
      }
      zintSymbol(cr, BARCODE_CODE128, codeText(page), 40, 760, 200, 30);
      zintSymbol(cr, BARCODE_QRCODE, qrText(page), 480, 750, 70, 70);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Dropping the last reference finishes the PDF, so writing the file falls within the timed
    // iteration.
    cairo_surface_destroy(surface);
  }
  peaks["cairo"] = peakKib();
  // Released in reverse order of creation: the cairo face refers to the FreeType face, which
  // belongs to the library.
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(int64_t(kPages) * state.iterations());
}

// ReportLab in its own process: its own timing and peak.
void invoiceWithReportLab(benchmark::State& state) {
  const std::string command = "/usr/bin/python3 " + std::string(ZUN_BENCH_SOURCE_DIR) + "/pdf_invoice_reportlab.py " +
                              std::to_string(kPages) + " " + folder() + "/reportlab.pdf " + fontFile("IPAGothic");
  double seconds = 0;
  long peak = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    int pages = 0;
    double s = 0;
    // All three figures must be read; anything else, such as a script that stops on a missing
    // module, skips the benchmark.
    if (!pipe || std::fscanf(pipe, "pages %d seconds %lf peak_kib %ld", &pages, &s, &peak) != 3) {
      if (pipe) pclose(pipe);
      state.SkipWithError("ReportLab did not run (python3-reportlab)");
      return;
    }
    pclose(pipe);
    seconds += s;
    // Reports the script's own seconds, not the time spent waiting on the pipe.
    state.SetIterationTime(s);
  }
  peaks["ReportLab"] = peak;
  // Divided by the summed seconds here, so the counter is a plain value without the rate flag.
  state.counters["pages/s"] = benchmark::Counter(double(kPages) * double(state.iterations()) / seconds);
  state.SetItemsProcessed(int64_t(kPages) * state.iterations());
}

// The minimum time becomes part of the reported name, as min_time:2.000, and main looks the rates
// up under that name.
BENCHMARK(invoiceThroughBackend)->Name("ours/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(invoiceWithCairo)->Name("cairo/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(invoiceWithReportLab)
    ->Name("reportlab/invoice")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("pages/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string ours = "ours/invoice/min_time:2.000", cairo = "cairo/invoice/min_time:2.000";
  const std::string reportlab = "reportlab/invoice/iterations:2/manual_time";
  // Our rate over cairo's equals cairo's time over ours, so 0.67 means taking about one and a half
  // times as long as cairo.
  std::printf("cairo's time / ours: %.2f (goal: at least 0.67)\n", reporter.ratio(ours, cairo));
  std::printf("ours / ReportLab: %.2f (goal: at least 3)\n", reporter.ratio(ours, reportlab));
  for (const auto& [who, kib] : peaks) std::printf("peak memory, %s: %.1f MiB\n", who.c_str(), kib / 1024.0);
  std::system(("rm -rf " + folder()).c_str());
  return 0;
}
