// The text of a 200-page invoice written as PDF through the PDF back-end's
// entries (open, page control, cells, widths, runs, page set, close) beside
// the same text drawn with cairo directly: pages per second of each, and
// their ratio.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_fonts.h"
#include "pdf_output.h"

// Measures how fast two ways of writing the same invoice text turn out pages. The two benchmarks
// draw kPages pages per iteration into a shared scratch folder, set up fonts and settings before
// the timed loop, and store a rate under the counter "pages/s". RatioReporter catches that counter
// as runs are reported and prints the ratio once they have finished. main deletes the folder last.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

using namespace pdf_output;

constexpr int kPages = 200;
constexpr int kLines = 30;
const std::u16string kFields[5] = {u"商品コード", u"品名　事務用品", u"数量", u"単価", u"金額"};

std::string folder() {
  // Function-local statics: the name is fixed and mkdir runs once, on the first call. f must stay
  // above made, whose lambda reads it.
  static const std::string f = "/tmp/pdf-bench-" + std::to_string(getpid());
  static const bool made = [] { return std::system(("mkdir -p " + f).c_str()) == 0; }();
  (void)made;
  return f;
}

std::string settingFile() {
  const std::string path = folder() + "/writer.ini";
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the path is returned.
  std::ofstream(path) << kSettings;
  return path;
}

void invoiceThroughBackend(benchmark::State& state) {
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  if (!module) {
    state.SkipWithError("no module context");
    return;
  }
  const std::string settings = settingFile();
  for (auto _ : state) {
    Output o(module, settings, folder() + "/backend.pdf");
    if (!o.open()) {
      state.SkipWithError("open failed");
      break;
    }
    o.attributes();
    o.block->text.kanji.typeface = o.block->text.ank.typeface = 1;
    for (int page = 1; page <= kPages; ++page) {
      o.page();
      o.run(u"請求書", 25000, 5000);
      // The number is one digit, page modulo 10, so page 200 prints "Page 0". The cairo side does
      // the same to keep the texts equal.
      o.run(u"Page " + std::u16string(1, char16_t(u'0' + page % 10)), 50000, 5000);
      for (int line = 0; line < kLines; ++line) {
        for (int field = 0; field < 5; ++field) o.run(kFields[field], 3000 + field * 11000, 10000 + line * 2200);
      }
      o.endPage();
    }
    o.close();
  }
  ExMpModClose(module);
  // kIsRate divides the total by the measured time: 10 iterations in 2 seconds give 2000 / 2 =
  // 1000 pages per second.
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::string utf8Of(const std::u16string& s) { return utf8(s); }

void invoiceWithCairo(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, fontFile("IPAGothic").c_str(), 0, &face);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create((folder() + "/cairo.pdf").c_str(), 595.27, 841.88);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, 12);
    for (int page = 1; page <= kPages; ++page) {
      cairo_move_to(cr, 250, 62);
      cairo_show_text(cr, utf8Of(u"請求書").c_str());
      cairo_move_to(cr, 500, 62);
      cairo_show_text(cr, ("Page " + std::to_string(page % 10)).c_str());
      for (int line = 0; line < kLines; ++line) {
        for (int field = 0; field < 5; ++field) {
          // Positions are the back-end's divided by 100, plus 12 on y because cairo places the
          // baseline: 10000 becomes 112.
          cairo_move_to(cr, 30 + field * 110, 112 + line * 22);
          cairo_show_text(cr, utf8Of(kFields[field]).c_str());
        }
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Dropping the last reference finishes the PDF, so writing it out is timed, as close() is
    // above.
    cairo_surface_destroy(surface);
  }
  // Released in reverse order of creation, since the cairo face refers to the FreeType face.
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(invoiceThroughBackend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(invoiceWithCairo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the two rates and their ratio after the benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto found = r.counters.find("pages/s");
      // The choice below rests on "Backend" in the function's name; renaming that benchmark would
      // file its rate under cairo.
      if (found == r.counters.end()) continue;
      (r.benchmark_name().find("Backend") != std::string::npos ? backend_ : cairo_) = found->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A rate stays 0 when its benchmark was filtered out; then no ratio is printed.
    if (backend_ > 0 && cairo_ > 0) {
      std::printf("PDF text pages per second: back-end %.1f, cairo directly %.1f, ratio %.2f\n", backend_, cairo_,
                  backend_ / cairo_);
    }
  }

 private:
  double backend_ = 0, cairo_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::system(("rm -rf " + folder()).c_str());
  return 0;
}
