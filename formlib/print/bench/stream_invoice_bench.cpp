// The text of the PDF benchmark's invoice (A4: a title, the page number, a
// heading and 30 detail lines of number, Japanese item text, quantity,
// price and amount) on 200 pages, written through the stream back-end's
// entries and the stream library stand-in (PostScript), beside the same
// pages through the PDF back-end's entries and beside cairo's PostScript
// surface drawn directly. Pages per second of each and the ratios.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_fonts.h"
#include "pdf_output.h"
#include "stream/stream_backend.h"
#include "zun_bench/rate_reporter.h"

// Three benchmarks write the same 200-page text invoice and count pages per second, and main
// prints the stream rate divided by each of the other two. invoicePage is a template over the
// output object, so both back-ends get the same texts at the same coordinates in hundredths of a
// point, while the cairo run repeats the layout in points. An iteration opens an output, writes
// the pages and closes it, so opening and closing belong to the measured time. The outputs share
// one folder per process, which main deletes at the end.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

constexpr int kPages = 200;
constexpr int kLines = 30;
const char16_t kItem[] = u"事務用品 ボールペン 黒";

// The first call creates the folder through the static initialiser and later calls just return the
// name. The process id keeps two runs at the same time apart.
std::string folder() {
  static const std::string f = "/tmp/stream-invoice-bench-" + std::to_string(getpid());
  static const bool made = [] { return std::system(("mkdir -p " + f).c_str()) == 0; }();
  (void)made;
  return f;
}

// Decimal digits and the minus sign are ASCII, so widening the bytes one by one gives correct
// UTF-16.
std::u16string number(long v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// A stream output with UCS-2 records on A4.
struct StreamOutput {
  // device and s hold pointers to each other and to path, printer and colours of this same object.
  // A copied or moved StreamOutput would still point into the old one, and path must not change
  // while the device is in use.
  explicit StreamOutput(EXMPTBL* module, const std::string& file) : path(file) {
    // Six bytes: the five letters and the terminating zero.
    std::memcpy(device.tag, "DITBL", 6);
    device.printer = &printer;
    device.statusContext = &s;
    device.module = module;
    device.recordCodeSystem = 16;
    device.stream.outputFile = path.c_str();
    device.stream.printerName = "";
    device.colours = colours;
    device.pageCopies = 1;
    device.orientationCode = 1;
    device.stream.paperForm = 2;
    device.paperCode = 4;
    // A4 in hundredths of a point: 210 mm / 25.4 * 72 is 595.27 points, stored as 59527. The
    // coordinates given to run use the same unit.
    device.pdf.formSize[0] = 59527;
    device.pdf.formSize[1] = 84189;
    device.pdf.printOffsets[0][0] = -1;
    s.status = s.savedStatus = MP_STATUS_OK;
    s.module = module;
    DolpEnvRecord environment{};
    environment.fileOutputKind = 1;
    mpfop_stmtype(&s, &device, &environment);
  }
  // Must succeed before page, run or close, which pass block on to the back-end.
  bool open() {
    block = mpfop_stmopn(&s, &device);
    if (block) block->text.ank.size = block->text.kanji.size = 100;
    return block != nullptr;
  }
  // Builds one entry per UTF-16 unit and hands the table to the back-end's run writer; the callers
  // take 0 as success. entries is a member so that its storage is reused from run to run. The
  // table points into it and is good for this call alone.
  int run(const std::u16string& text, LONG x, LONG y) {
    entries.assign(text.size(), MpCharEntry{});
    // The first character decides for the whole run. kItem starts with a Japanese character, so
    // its ASCII spaces get the full width too.
    const bool wide = text[0] >= 0x100;
    for (size_t i = 0; i < text.size(); ++i) {
      // Low byte first: U+4E8B is stored as 8B 4E, and the letter P as 50 00.
      entries[i].character[0] = BYTE(text[i]);
      entries[i].character[1] = BYTE(text[i] >> 8);
      entries[i].length = 2;
      entries[i].fullWidth = wide;
      // Hundredths of a point: 1000 is 10 points, the font size of the cairo run, and half of that
      // for narrow text.
      entries[i].width = wide ? 1000 : 500;
    }
    MpCharTable table{};
    table.entries = entries.data();
    table.lineCount = DWORD(text.size());
    table.startX = x;
    table.baselineY = y;
    return mpStreamFileTable()->text->runWrite(&s, &device, block, &table);
  }
  int page() { return mpStreamFileTable()->control(&s, &device, block, 1); }
  int endPage() { return mpStreamFileTable()->control(&s, &device, block, 2); }
  int close() { return mpfcl_stmcls(&s, &device, block); }

  std::string path;
  PRINF printer{};
  DITBL device{};
  MpStatusContext s{};
  MpColour colours[MP_COLOURS] = {};
  MpDeviceHead* block = nullptr;
  std::vector<MpCharEntry> entries;
};

// The invoice's text on one page of either output.
template <class O>
bool invoicePage(O& o, int page) {
  bool ok = o.page() == 0;
  ok = ok && o.run(u"請求書", 25000, 3500) == 0 && o.run(u"Page " + number(page), 50000, 3500) == 0;
  ok = ok && o.run(u"番号　品名　数量　単価　金額", 3600, 8000) == 0;
  for (int line = 0; line < kLines && ok; ++line) {
    // Lines run from 11000 to 69000, that is 110 to 690 points down the page, which leaves them
    // within the 841 points of A4.
    const LONG y = 11000 + line * 2000;
    ok = o.run(number(line + 1), 3600, y) == 0 && o.run(kItem, 7000, y) == 0 && o.run(number(line + 3), 30000, y) == 0 &&
         o.run(number(120 + line), 38000, y) == 0 && o.run(number(long(line + 3) * (120 + line)), 48000, y) == 0;
  }
  return ok && o.endPage() == 0;
}

void throughStreamBackend(benchmark::State& state) {
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  for (auto _ : state) {
    StreamOutput o(module, folder() + "/backend.ps");
    bool ok = o.open();
    for (int page = 1; page <= kPages && ok; ++page) ok = invoicePage(o, page);
    // ok is tested last so that close still runs after a failed page. block comes first because a
    // failed open leaves nothing to close.
    if (!(o.block && o.close() == 0 && ok)) {
      state.SkipWithError("the stream back-end failed");
      break;
    }
  }
  ExMpModClose(module);
  // The library multiplies the 200 pages by the iterations and divides by the measured time: 10
  // iterations in 2 seconds give 1000.
  state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void throughPdfBackend(benchmark::State& state) {
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  const std::string settings = folder() + "/writer.ini";
  // The unnamed stream is destroyed at the end of this statement, so the settings are flushed and
  // the file closed before an Output is given its path.
  std::ofstream(settings) << pdf_output::kSettings;
  for (auto _ : state) {
    pdf_output::Output o(module, settings, folder() + "/backend.pdf");
    bool ok = o.open();
    if (ok) o.attributes();
    for (int page = 1; page <= kPages && ok; ++page) ok = invoicePage(o, page);
    if (!(o.block && o.close() == 0 && ok)) {
      state.SkipWithError("the PDF back-end failed");
      break;
    }
  }
  ExMpModClose(module);
  state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

void text(cairo_t* cr, double x, double y, const std::string& s) {
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

void withCairoPostScript(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, fontFile("IPAMincho").c_str(), 0, &face);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_ps_surface_create((folder() + "/cairo.ps").c_str(), 595.27, 841.88);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, 10);
    for (int page = 1; page <= kPages; ++page) {
      text(cr, 250, 35, pdf_output::utf8(u"請求書"));
      text(cr, 500, 35, "Page " + std::to_string(page));
      text(cr, 36, 80, pdf_output::utf8(u"番号　品名　数量　単価　金額"));
      for (int line = 0; line < kLines; ++line) {
        const double y = 110 + line * 20;
        text(cr, 36, y, std::to_string(line + 1));
        text(cr, 70, y, pdf_output::utf8(kItem));
        text(cr, 300, y, std::to_string(line + 3));
        text(cr, 380, y, std::to_string(120 + line));
        text(cr, 480, y, std::to_string((line + 3) * (120 + line)));
      }
      cairo_show_page(cr);
    }
    // The context holds its own reference to the surface, so the PostScript file is completed once
    // both are released. Doing it inside the loop counts that work in the measured time.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The cairo font refers to the FreeType face, and the face belongs to the library, so they are
  // released in this order.
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.counters["pages/s"] = benchmark::Counter(double(kPages), benchmark::Counter::kIsIterationInvariantRate);
}

// The library appends the minimum time to the name, giving "stream/invoice/min_time:2.000". main
// looks the rates up by that full name, so a change of name or time here must be repeated in its
// suffix.
BENCHMARK(throughStreamBackend)->Name("stream/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(throughPdfBackend)->Name("pdf/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(withCairoPostScript)->Name("cairo-ps/invoice")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("pages/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string suffix = "/invoice/min_time:2.000";
  std::printf("stream / PDF back-end: %.2f\n", reporter.ratio("stream" + suffix, "pdf" + suffix));
  std::printf("stream / cairo's PostScript surface directly: %.2f\n",
              reporter.ratio("stream" + suffix, "cairo-ps" + suffix));
  std::system(("rm -rf " + folder()).c_str());
  return 0;
}
