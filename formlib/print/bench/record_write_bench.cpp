// Data records written per second through the print API: on a back-end that
// draws nothing (the call frame, the handle table and the record entry, to
// one output and to three distributed outputs), and on a form with a
// detail group of 20 text fields, beside cairo drawing the same 20 texts
// per record on a PDF surface: the engine core should not be what limits a
// PDF job (its rate at least five times cairo's).
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "q9tvmp10/q9tvmp10.h"

namespace {

MpDeviceHead deviceBlocks[3];
int openCount = 0;

int quietRun(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
const MpTextRoutines kQuietText = {nullptr, nullptr, quietRun, nullptr, nullptr, nullptr};

MpBackendTable quietBackend() {
  MpBackendTable t{};
  t.chooseKind = [](MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
    d->printer->modelKind = MP_PRINTER_PDF;
    return 0;
  };
  t.open = [](MpStatusContext*, DITBL*) { return &deviceBlocks[openCount++ % 3]; };
  t.text = &kQuietText;
  return t;
}

std::string scratch() { return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"); }

void writeRecords(benchmark::State& state) {
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
  const std::string single = scratch() + "/mp10_bench_one.env";
  const std::string three = scratch() + "/mp10_bench_three.env";
  std::ofstream(single, std::ios::binary) << "STREAM      2\r\n";
  std::ofstream(three, std::ios::binary) << "DISTRIBUTE  " << single << "," << single << "," << single << "\r\n";
  static const MpBackendTable table = quietBackend();
  MpSetBackend(MP_BACKEND_FILE, &table);
  MpOpenArea open{};
  MpFeedbackArea f{};
  void* h = DolpOpenEx(&open, &f, (state.range(0) == 1 ? single : three).c_str(), nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    state.SkipWithError("open failed");
    return;
  }
  for (auto _ : state) {
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.recordName, "        ", 8);
    std::memset(f.formName, ' ', 8);
    f.recordLength = 4;
    f.dateRecord = nullptr;
    benchmark::DoNotOptimize(DolpWriteEx(h, &f, "DATA"));
  }
  state.SetItemsProcessed(state.iterations());
  DolpCloseEx(h, &f);
  MpSetBackend(MP_BACKEND_FILE, nullptr);
}
BENCHMARK(writeRecords)->Arg(1)->Arg(3);

// The form: 60 lines, a detail group of one line with 20 fields of 8
// characters, made by the fixture generator.
const int kFields = 20;
const int kLength = 8;

bool makeForm(const std::string& folder) {
  std::string e = R"(["sub", 0, "u32", 1], ["sub", 6, "u16", 4], ["rec", 2], ["sub", 2, "u16", [60, 200]],)"
                  R"( ["rec", 4], ["sub", 13, "u16", [1, 0]])";
  for (int i = 0; i < kFields; ++i)
    e += R"(, ["rec", 11, "F)" + std::to_string(i) + R"("], ["sub", 2, "u16", [0, 8, 0]])";
  e += R"(, ["rec", 20, "DETAIL"], ["sub", 2, "u16", 2, "name8", "DETAIL"], ["sub", 3, "u16", 1],)"
       R"( ["sub", 4, "u16", [1, 0]])";
  for (int i = 0; i < kFields; ++i)
    e += R"(, ["rec", 30, "F)" + std::to_string(i) + R"("], ["sub", 2, "u16", [10, )" +
         std::to_string(10 + i * 90) + "]]";
  e += R"(, ["rec", 100])";
  const std::string json = folder + "/bench_form.json";
  std::ofstream(json) << "{\"elements\": [" << e << "]}";
  const std::string command =
      "/usr/bin/python3 " MP10_FIXTURE_TOOL " '" + json + "' '" + folder + "/BENCH.pmd'";
  return std::system(command.c_str()) == 0;
}

// Records per second of cairo drawing 20 texts of 8 characters each at
// the field positions, a page every 50 records.
double cairoRate(int records) {
  cairo_surface_t* surface = cairo_pdf_surface_create((scratch() + "/mp10_bench_cairo.pdf").c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "IPAMincho", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 10.5);
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < records; ++r) {
    const double y = 12 + (r % 50) * 16;
    for (int i = 0; i < kFields; ++i) {
      char text[kLength + 1];
      std::snprintf(text, sizeof text, "%08d", r * kFields + i);
      cairo_move_to(cr, 10 + i * 28, y);
      cairo_show_text(cr, text);
    }
    if (r % 50 == 49) cairo_show_page(cr);
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return records / seconds;
}

void writeFormRecords(benchmark::State& state) {
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
  const std::string folder = scratch();
  if (!makeForm(folder)) {
    state.SkipWithError("form generator failed");
    return;
  }
  const std::string env = folder + "/mp10_bench_form.env";
  std::ofstream(env, std::ios::binary) << "STREAM      2\r\nMEDDIR      " << folder << "\r\nMEDSUF      pmd\r\n";
  static const MpBackendTable table = quietBackend();
  MpSetBackend(MP_BACKEND_FILE, &table);
  MpOpenArea open{};
  MpFeedbackArea f{};
  std::memset(&f, ' ', sizeof f);
  f.longFormName = nullptr;
  f.userFormData = nullptr;
  f.dateRecord = nullptr;
  void* h = DolpOpenEx(&open, &f, env.c_str(), nullptr);
  if (h == reinterpret_cast<void*>(-1)) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> data(kFields * kLength);
  long records = 0;
  for (auto _ : state) {
    std::memcpy(f.recordKind, "PW", 2);
    std::memcpy(f.recordName, "DETAIL  ", 8);
    std::memcpy(f.formName, "BENCH   ", 8);
    std::memcpy(f.verb, records % 50 == 0 ? "APAG" : "A001", 4);
    for (int i = 0; i < kFields; ++i)
      std::snprintf(&data[i * kLength], kLength, "%07ld", (records * kFields + i) % 10000000);
    f.recordLength = DWORD(data.size());
    if (DolpWriteEx(h, &f, data.data()) != 0) {
      state.SkipWithError(("write failed: " + std::string(f.returnCode, 2)).c_str());
      break;
    }
    ++records;
  }
  DolpCloseEx(h, &f);
  MpSetBackend(MP_BACKEND_FILE, nullptr);
  state.SetItemsProcessed(state.iterations());
  const double cairo = cairoRate(2000);
  state.counters["cairo_records_per_s"] = cairo;
  // Records per second of the engine divided by cairo's.
  state.counters["engine_over_cairo"] =
      benchmark::Counter(1.0 / cairo, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(writeFormRecords);

}  // namespace

BENCHMARK_MAIN();
