// The sample invoice form through the print API on 200 pages (each page the
// customer number and name records, then a page end) as a PDF file output
// and as a page-description stream output: the engine's core, the file
// back-ends and the writer stand-ins together, beside cairo's PDF and
// PostScript surfaces drawing the same two texts a page directly. Pages
// per second of each and the ratios.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_fonts.h"
#include "engine.h"
#include "stream/stream_backend.h"
#include "zun_bench/rate_reporter.h"

// Compares the print API with plain cairo for two output formats. setUp must run first, because it
// registers the file back-end and puts the form and PDF settings into the scratch folder that the
// jobs read. The API benchmarks differ in the environment keys they hand to printPages, and the
// cairo ones in the surface factory they hand to withCairo. main then looks the four rates up by
// benchmark name and prints two ratios before deleting the folder.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

constexpr int kPages = 200;

// Names the folder without creating it; setUp does that. An unset or empty TMPDIR falls back to
// /tmp, and the name is fixed by the first call.
std::string folder() {
  const char* base = std::getenv("TMPDIR");
  static const std::string f =
      std::string(base && *base ? base : "/tmp") + "/mp10_print_api_bench_" + std::to_string(getpid());
  return f;
}

// Builds a blank-filled request. The copies take fixed lengths and no terminator, so callers must
// pad: two characters of kind, eight of name, four of verb.
MpFeedbackArea request(const char* kind, const char* name, const char* verb, size_t length) {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  std::memcpy(f.recordKind, kind, 2);
  std::memcpy(f.recordName, name, 8);
  std::memcpy(f.verb, verb, 4);
  std::memcpy(f.formName, "INVOICE ", 8);
  f.recordLength = DWORD(length);
  // The blank fill also went over the pointers, which would otherwise hold non-null rubbish.
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  return f;
}

// One output on the environment's keys: kPages pages; false when a call
// did not answer "00".
bool printPages(const std::string& keys) {
  // The environment file is rewritten on every call, so its cost is part of the timed job. Values
  // start after a 12-character key column, which the keys passed in must follow too.
  const std::string env = folder() + "/files.env";
  std::ofstream(env, std::ios::binary) << "PRTNAME     Files\r\nLFCODE      6\r\nMEDDIR      " << folder()
                                       << "\r\nMEDSUF      pmd\r\n"
                                       << keys;
  MpOpenArea open{};
  MpFeedbackArea f{};
  void* h = DolpOpenEx(&open, &f, env.c_str(), nullptr);
  // A failed open is reported as a handle of -1, not null, and leaves nothing to close.
  if (h == reinterpret_cast<void*>(-1)) return false;
  char number[100], name[100], none[16] = {};
  std::memset(number, ' ', sizeof number);
  std::memset(name, ' ', sizeof name);
  // Both records share one layout: the number fills bytes 0 to 7 and the name starts at byte 8.
  std::memcpy(name + 8, "ACME TRADING", 12);
  bool ok = true;
  for (int page = 1; page <= kPages && ok; ++page) {
    std::snprintf(number, 9, "%08d", page);
    // snprintf puts its terminator at index 8, after digits such as "00000007"; a blank goes back
    // there to keep the record blank-filled.
    number[8] = ' ';
    f = request("  ", "CUSTNO  ", "    ", sizeof number);
    ok = DolpWriteEx(h, &f, number) == 0;
    f = request("  ", "NAME    ", "    ", sizeof name);
    ok = ok && DolpWriteEx(h, &f, name) == 0;
    f = request("CT", "        ", "PAGE", sizeof none);
    // The last page gets no page-end record, so 200 pages send 199 of them and the close follows
    // directly.
    ok = ok && (page == kPages || DolpWriteEx(h, &f, none) == 0);
  }
  std::memset(&f, ' ', sizeof f);
  // The close stands first in the condition so that it also runs after a refused write; with ok in
  // front, the handle would stay open.
  return DolpCloseEx(h, &f) == 0 && ok;
}

void setUp() {
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
  MpSetBackend(MP_BACKEND_FILE, mpStreamFileTable());
  std::system(("mkdir -p " + folder()).c_str());
  // The copy's upper-case name matches the form name INVOICE in the requests, together with the
  // suffix pmd from MEDSUF. The folder has to exist by now.
  std::system(("cp " ZUN_SAMPLE_FORMS "/invoice.pmd " + folder() + "/INVOICE.pmd").c_str());
  std::system(("cp " ZUN_PDF_SETTINGS " " + folder() + "/graf2pdf.ini").c_str());
}

void throughPrintApiToPdf(benchmark::State& state) {
  const std::string keys = "STREAM      2\r\nSTREAMFILE  " + folder() + "/invoice.pdf\r\nPDFSETTING  " + folder() +
                           "/graf2pdf.ini\r\n";
  for (auto _ : state)
    if (!printPages(keys)) state.SkipWithError("the PDF file output refused a call");
  // This flag multiplies by the iteration count before dividing by time, so the value is the pages
  // of one iteration: 200 pages, 10 iterations and 2 seconds give 1000.
  state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void throughPrintApiToStream(benchmark::State& state) {
  const std::string keys = "STREAM      1\r\nSTREAMFILE  " + folder() + "/invoice.ps\r\nBANNER      N\r\n";
  for (auto _ : state)
    if (!printPages(keys)) state.SkipWithError("the stream output refused a call");
  state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

// The same two texts a page on a cairo surface made by make.
template <typename Make>
void withCairo(benchmark::State& state, Make make) {
  // The font is loaded once, ahead of the timed loop; creating and finishing the surface is timed.
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, fontFile("IPAMincho").c_str(), 0, &face);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  for (auto _ : state) {
    // make hands over a new surface on each iteration, and this loop owns and destroys it.
    cairo_surface_t* surface = make();
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, 10);
    char number[16];
    for (int page = 1; page <= kPages; ++page) {
      std::snprintf(number, sizeof number, "%08d", page);
      cairo_move_to(cr, 72, 72);
      cairo_show_text(cr, number);
      cairo_move_to(cr, 72, 96);
      cairo_show_text(cr, "ACME TRADING");
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void withCairoPdf(benchmark::State& state) {
  // The size is in points and corresponds to A4, 210 by 297 mm.
  withCairo(state, [] { return cairo_pdf_surface_create((folder() + "/cairo.pdf").c_str(), 595.27, 841.88); });
}
void withCairoPostScript(benchmark::State& state) {
  withCairo(state, [] { return cairo_ps_surface_create((folder() + "/cairo.ps").c_str(), 595.27, 841.88); });
}

BENCHMARK(throughPrintApiToPdf)->Name("api-pdf/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(withCairoPdf)->Name("cairo-pdf/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(throughPrintApiToStream)->Name("api-stream/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(withCairoPostScript)->Name("cairo-ps/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setUp();
  RateReporter reporter("pages/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The library appends the minimum time to a benchmark's name, so a change to Name or MinTime
  // above must be repeated here or the lookup will not match.
  const std::string suffix = "/invoice/min_time:2.000";
  std::printf("print API to a PDF file / cairo's PDF surface directly: %.2f\n",
              reporter.ratio("api-pdf" + suffix, "cairo-pdf" + suffix));
  std::printf("print API to a PostScript stream / cairo's PostScript surface directly: %.2f\n",
              reporter.ratio("api-stream" + suffix, "cairo-ps" + suffix));
  std::system(("rm -rf " + folder()).c_str());
  return 0;
}
