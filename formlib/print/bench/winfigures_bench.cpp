// Ruled lines, boxes and barcodes per second on the layer's PDF printer: a
// page of 30 ruled lines, one shaded box, a Code 128 symbol and a QR Code
// drawn through the Windows back-end's entries, beside the same figures
// drawn with the layer's GDI calls and the barcode library's entries
// directly, so that the back-end's own cost per figure shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device_commands.h"
#include "wintext_output.h"
#include "zun_bench/rate_reporter.h"

// Two benchmarks draw the same page of 33 figures, one through the back-end and one with direct
// calls, and main prints the ratio of their rates. The back-end run builds its command records
// once, in units of 1/7200 inch, and passes them to the drawing entries on each page; the direct
// run works out device pixels for the same places. Both print one document with a page per
// iteration and delete its file afterwards. A page has to be started and its mapping set before
// anything is drawn on it.
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

// The three beyond the ruled lines are the box, the Code 128 symbol and the QR Code; a figure
// added to the page must be counted here.
constexpr int kLines = 30, kFiguresPerPage = kLines + 3;
const char kCode128[] = "Zun-1234567abc";
const char kQrText[] = "https://example.com/zun/form?id=42";

std::string outputFile(const char* name) { return "/tmp/winfigures-bench-" + std::to_string(getpid()) + "-" + name; }

// Makes 1440 logical units one inch: at 600 dpi they span 600 pixels. The mode comes first because
// GDI ignores the extents in the fixed mapping modes.
void twipsMapping(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
  SetBkMode(dc, TRANSPARENT);
}

// A zeroed 64-byte record with little-endian 32-bit values. The line runs from x 7200 to 50400, 1
// to 7 inches, and the same y at both ends keeps it level. The 144 at offset 4 is the width that
// the direct run turns into pixels.
std::vector<BYTE> ruleRecord(LONG y) {
  std::vector<BYTE> r(64, 0);
  r[0] = 1;
  r[8] = 1;
  mpPutLe32(&r[4], 144);
  mpPutLe32(&r[48], 7200);
  mpPutLe32(&r[52], y);
  mpPutLe32(&r[56], 50400);
  mpPutLe32(&r[60], y);
  return r;
}

// The corners at offsets 72 to 84 are (7200, 72000) and (28800, 79200), a box 3 inches wide and 1
// inch high that starts 1 inch across and 10 inches down. The direct run fills the same area with
// PatBlt.
std::vector<BYTE> boxRecord() {
  std::vector<BYTE> b(88, 0);
  b[16] = 1;
  mpPutLe32(&b[20], 144);
  b[24] = 1;
  b[64] = 3;
  b[68] = 1;
  mpPutLe32(&b[72], 7200);
  mpPutLe32(&b[76], 72000);
  mpPutLe32(&b[80], 28800);
  mpPutLe32(&b[84], 79200);
  return b;
}

// Height is stored before width, the reverse of the parameter order. The length has a single byte,
// so the data may be at most 255 bytes long.
std::vector<BYTE> barsHead(BYTE kind, size_t length, DWORD width, DWORD height) {
  std::vector<BYTE> h(28, 0);
  h[0] = kind;
  h[10] = BYTE(length);
  mpPutLe32(&h[12], LONG(height));
  mpPutLe32(&h[16], LONG(width));
  h[20] = 15;
  return h;
}

// The Windows back-end opened on the default printer, one document.
struct Output : WinTextOutput {
  DEVTBL* b = nullptr;
  // Returns false at the first step that fails. close can follow in each case, since it tests b
  // and module separately.
  bool open(const std::string& file) {
    if (!prepare()) return false;
    b = reinterpret_cast<DEVTBL*>(mpfop_open(&status, &device));
    if (!b) return false;
    output->deviceBlock = &b->head;
    DOCINFOA info{sizeof(DOCINFOA), "bench", file.c_str(), nullptr, 0};
    if (StartDocA(b->printerDc, &info) <= 0) return false;
    b->drawing = b->printerDc;
    return true;
  }
  // The document ends while the printer context is still there, then the device closes, and the
  // module under which it was opened goes last.
  void close() {
    if (b) {
      EndDoc(b->printerDc);
      mpfcl_close(&status, &device, &b->head);
    }
    if (module) ExMpModClose(module);
  }
};

void figuresThroughBackend(benchmark::State& state) {
  Output o;
  const std::string file = outputFile("backend.pdf");
  if (!o.open(file)) {
    state.SkipWithError("open failed");
    o.close();
    return;
  }
  std::vector<std::vector<BYTE>> rules;
  for (int i = 0; i < kLines; ++i) rules.push_back(ruleRecord(10000 + i * 2000));
  const std::vector<BYTE> box = boxRecord();
  // sizeof less one leaves out the terminating zero, so the length is 14. The symbol is 3 inches
  // wide (21600) and 0.6 inch high (4320).
  const std::vector<BYTE> code128 = barsHead(0xC6, sizeof kCode128 - 1, 21600, 4320);
  const std::vector<BYTE> qr = barsHead(0xD9, sizeof kQrText - 1, 5760, 5760);
  for (auto _ : state) {
    StartPage(o.b->printerDc);
    twipsMapping(o.b->printerDc);
    bool ok = true;
    for (const auto& r : rules) ok = ok && mpfvd021_ksn(&o.status, &o.device, o.b, r.data()) == 0;
    ok = ok && mpfvd022_box(&o.status, &o.device, o.b, box.data()) == 0;
    // The bar records carry a size but no place, so the position is set before the call: 36000 and
    // 72000 are 5 and 10 inches, the corner of r in the direct run.
    o.b->head.currentX = 36000;
    o.b->head.currentY = 72000;
    ok = ok && mpfwr030_wrrbc(&o.status, &o.device, o.b, code128.data(), reinterpret_cast<const BYTE*>(kCode128),
                              WORD(sizeof kCode128 - 1)) == 0;
    o.b->head.currentY = 64800;
    ok = ok && mpfwr030_wrrbc(&o.status, &o.device, o.b, qr.data(), reinterpret_cast<const BYTE*>(kQrText),
                              WORD(sizeof kQrText - 1)) == 0;
    EndPage(o.b->printerDc);
    // The page fails as well when the calls returned 0 but deferredStatus was set. EndPage has
    // already run, so leaving the loop here leaves no page open.
    if (!ok || o.device.deferredStatus) {
      state.SkipWithError("a figure failed");
      break;
    }
  }
  o.close();
  std::remove(file.c_str());
  // kIsRate divides a total by the time, so the iterations are multiplied in here: 100 pages in 2
  // seconds give 33 * 100 / 2 = 1650.
  state.counters["figures/s"] =
      benchmark::Counter(double(kFiguresPerPage) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void figuresWithGdiAndTheLibrary(benchmark::State& state) {
  char name[256] = {};
  DWORD size = sizeof name;
  HMODULE library = LoadLibraryA("Q9TVBCOD");
  auto draw =
      reinterpret_cast<decltype(&FBarCodeDraw)>(reinterpret_cast<void*>(GetProcAddress(library, "FBarCodeDraw")));
  auto draw2d =
      reinterpret_cast<decltype(&F2DCodeDraw)>(reinterpret_cast<void*>(GetProcAddress(library, "F2DCodeDraw")));
  if (!GetDefaultPrinterA(name, &size) || !draw || !draw2d) {
    state.SkipWithError("no default printer or barcode library");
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
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // Rounds 144/7200 inch to pixels and makes the result odd, so that the rows from -width / 2 to
  // width / 2 number exactly width. At 600 dpi: 1200 + 50, divided by 100, is 12, and with the low
  // bit set 13, rows -6 to 6.
  const int width = (144 * dpi / 72 + 50) / 100 | 1;
  for (auto _ : state) {
    StartPage(dc);
    twipsMapping(dc);
    // The drawing below uses pixels; RestoreDC brings the twips mapping back before the page ends.
    SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ old = SelectObject(dc, pen);
    for (int i = 0; i < kLines; ++i) {
      // 1/7200 inch to pixels, multiplying first to keep precision: at 600 dpi the first line lies
      // at 10000 * 600 / 7200 = 833.
      const int y = (10000 + i * 2000) * dpi / 7200;
      for (int row = -width / 2; row <= width / 2; ++row) {
        MoveToEx(dc, 7200 * dpi / 7200, y + row, nullptr);
        LineTo(dc, 50400 * dpi / 7200, y + row);
      }
    }
    PatBlt(dc, dpi, 10 * dpi, 3 * dpi, dpi, 0x00A000C9);
    // GDI does not delete a pen that is still selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
    // At 600 dpi this is 3000, 6000 to 4799, 6359: the place and size of the back-end's Code 128
    // symbol.
    RECT r{5 * dpi, 10 * dpi, 8 * dpi - 1, 10 * dpi + 3 * dpi / 5 - 1};
    BarCodeParam p{};
    p.dwFlags = BCF_ADD_CHECK | BCF_BEARER;
    short error = 0;
    draw(dc, &r, BCT_CODE128, kCode128, &p, &error);
    RECT q{5 * dpi, 9 * dpi, 5 * dpi + 4 * dpi / 5, 9 * dpi + 4 * dpi / 5};
    const TwoDCodeSegment segment{TDM_AUTO, LONG(sizeof kQrText - 1), kQrText};
    TwoDCodeParam qp{};
    qp.dwFlags = TDF_ECC;
    qp.lEccPercent = 15;
    draw2d(dc, &q, TDK_QR_MODEL2, 1, &segment, &qp, &error);
    RestoreDC(dc, -1);
    EndPage(dc);
  }
  EndDoc(dc);
  DeleteDC(dc);
  std::remove(file.c_str());
  state.counters["figures/s"] =
      benchmark::Counter(double(kFiguresPerPage) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(figuresThroughBackend)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(figuresWithGdiAndTheLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("figures/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names include the minimum time set at registration and must follow it. With a ratio of 0
  // or less nothing is printed.
  const double ratio = reporter.ratio("figuresThroughBackend/min_time:2.000", "figuresWithGdiAndTheLibrary/min_time:2.000");
  if (ratio > 0) std::printf("Printer figures per second, back-end over GDI calls and the barcode library directly: ratio %.2f\n", ratio);
  return 0;
}
