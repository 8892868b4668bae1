// Text runs per second on the layer's PDF printer: the invoice lines (30
// lines of five fields a page) written through the Windows back-end's run
// writer, beside the same texts drawn with ExtTextOutA on a printer context
// directly, so that the back-end's own cost per run shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device_commands.h"
#include "wintext_output.h"
#include "zun_bench/rate_reporter.h"

// Two benchmarks write 30 lines of five short Japanese texts a page, one through the back-end's
// character tables and run writer and one with ExtTextOutA, and main prints the ratio of runs per
// second. Both convert the texts to Shift-JIS before the timed loop and then print one document
// with a page per iteration. The back-end takes positions in 1/7200 inch, while the direct run
// divides them by 5 to get twips. The engine library is loaded on the first request for the module
// instance and its handle is kept.
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

constexpr int kLines = 30, kFields = 5;
// The 150 runs of a page; the rates at the end of both benchmarks are based on it.
constexpr int kRunsPerPage = kLines * kFields;
const char* const kTexts[kFields] = {"商品コード", "品名　事務用品", "数量", "単価", "金額"};

// Goes through UTF-16, as Windows has no direct conversion between the two code pages. A length of
// -1 converts the terminating zero too, so out ends properly; a text must fit in 64 units with
// that zero. A text of two kanji shrinks from 6 bytes to 4.
std::string sjis(const char* utf8) {
  WCHAR wide[64] = {};
  char out[128] = {};
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 64);
  WideCharToMultiByte(932, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

std::string outputFile(const char* name) { return "/tmp/wintext-bench-" + std::to_string(getpid()) + "-" + name; }

// One logical unit is 1/1440 inch in both directions, with y growing downwards. Both benchmarks
// set it after StartPage on each page.
void twipsMapping(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  SetBkMode(dc, TRANSPARENT);
}

// The Windows back-end opened on the default printer, one document.
struct Output : WinTextOutput {
  DEVTBL* b = nullptr;

  // On failure it returns at once and leaves what was opened to close, which checks b and module
  // before using them.
  bool open(const std::string& file) {
    if (!prepare()) return false;
    b = reinterpret_cast<DEVTBL*>(mpfop_open(&status, &device));
    if (!b) return false;
    output->deviceBlock = &b->head;
    DOCINFOA info{sizeof(DOCINFOA), "bench", file.c_str(), nullptr, 0};
    if (StartDocA(b->printerDc, &info) <= 0) return false;
    b->drawing = b->printerDc;
    MpPrintState& p = b->head.print;
    // 10.5 point text: the pitch of 1050 is in hundredths of a point, and single-byte characters
    // advance half of it. The direct run's font height of 210 twips is the same size.
    p.dbSize = p.sbSize = 105;
    p.dbPitch = 1050;
    p.sbPitch = 525;
    return true;
  }
  // The character table is released while the device is still open, and the module is closed after
  // the device that uses it.
  void close() {
    if (b) {
      EndDoc(b->printerDc);
      mpfchr_ReleaseTable(&device);
      mpfcl_close(&status, &device, &b->head);
    }
    if (module) ExMpModClose(module);
  }
};

void runsThroughBackend(benchmark::State& state) {
  Output o;
  const std::string file = outputFile("backend.pdf");
  if (!o.open(file)) {
    state.SkipWithError("open failed");
    o.close();
    return;
  }
  std::vector<std::string> texts;
  for (const char* t : kTexts) texts.push_back(sjis(t));
  for (auto _ : state) {
    StartPage(o.b->printerDc);
    twipsMapping(o.b->printerDc);
    for (int line = 0; line < kLines; ++line) {
      for (int field = 0; field < kFields; ++field) {
        o.b->head.currentX = 3000 + field * 11000;
        o.b->head.currentY = 10000 + line * 2200;
        MpCharTable* t = nullptr;
        const std::string& text = texts[size_t(field)];
        // Two steps per run: the bytes become a character table, and the run writer draws that
        // table at the current position. A negative result of either is a failure, and the write
        // is not tried when the table could not be made.
        if (mpfchr001_setcharctltbl(&o.status, &o.device, &o.b->head, reinterpret_cast<const BYTE*>(text.data()),
                                    DWORD(text.size()), &t) < 0 ||
            mpfwr_CharWrite(&o.status, &o.device, &o.b->head, t) < 0) {
          state.SkipWithError("run failed");
          break;
        }
      }
    }
    // The page's fonts are reset before the page ends; the direct run likewise makes and deletes
    // its font on each page.
    mpfcm_FontReset(o.b, &o.b->fonts->table);
    EndPage(o.b->printerDc);
  }
  o.close();
  std::remove(file.c_str());
  state.counters["runs/s"] =
      benchmark::Counter(double(kRunsPerPage) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same texts at the same places without the back-end. The printer context and the document are
// set up before the timing starts.
void runsWithExtTextOut(benchmark::State& state) {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetDefaultPrinterA(name, &size)) {
    state.SkipWithError("no default printer");
    return;
  }
  HDC dc = CreateDCA("WINSPOOL", name, nullptr, nullptr);
  const std::string file = outputFile("direct.pdf");
  DOCINFOA info{sizeof(DOCINFOA), "bench", file.c_str(), nullptr, 0};
  if (!dc || StartDocA(dc, &info) <= 0) {
    state.SkipWithError("no printer context");
    if (dc) DeleteDC(dc);
    return;
  }
  std::vector<std::string> texts;
  for (const char* t : kTexts) texts.push_back(sjis(t));
  LOGFONTA lf{};
  // Negative, so it is the character height itself: 210 twips are 10.5 points.
  lf.lfHeight = -210;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  const std::string face = sjis("ＭＳ 明朝");
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
  // ExtTextOutA reads as many advances as the text has elements, so this must be no shorter than
  // the longest text, which has 14 bytes.
  std::vector<INT> advances(64, 210);
  for (auto _ : state) {
    StartPage(dc);
    twipsMapping(dc);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    // The given y is now the bottom of the text, which is why the height of 1050 is added to the
    // line position: the first run goes to x 3000 / 5 = 600 and y 11050 / 5 = 2210.
    SetTextAlign(dc, TA_BOTTOM);
    for (int line = 0; line < kLines; ++line) {
      for (int field = 0; field < kFields; ++field) {
        const std::string& text = texts[size_t(field)];
        ExtTextOutA(dc, (3000 + field * 11000) / 5, (10000 + line * 2200 + 1050) / 5, 0, nullptr, text.data(),
                    UINT(text.size()), advances.data());
      }
    }
    // The old font returns to the context first, since a selected font must not be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
  std::remove(file.c_str());
  // A total divided by the time: 40 pages in 2 seconds give 150 * 40 / 2 = 3000 runs per second.
  state.counters["runs/s"] =
      benchmark::Counter(double(kRunsPerPage) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(runsThroughBackend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(runsWithExtTextOut)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("runs/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names carry the minimum time from the registration above, so the two must be changed
  // together.
  const double ratio = reporter.ratio("runsThroughBackend/min_time:2.000", "runsWithExtTextOut/min_time:2.000");
  if (ratio > 0) std::printf("Printer text runs per second, back-end over ExtTextOutA directly: ratio %.2f\n", ratio);
  return 0;
}
