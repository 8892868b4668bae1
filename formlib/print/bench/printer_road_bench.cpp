// The user's road on a Windows printer: a 200-page invoice on the sample
// invoice form (each page a customer number, a double-byte name and an
// EAN-13 code, with the form's lines and boxes) through the print API on
// the layer's PDF printer, beside the same records through the print API
// to the PDF back-end's file output. Pages per second of each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "stream/stream_backend.h"
#include "winprinter/winprinter.h"
#include "zun_bench/rate_reporter.h"

// The engine's string table (the barcode library's entry names) comes from
// the built engine module.
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

constexpr int kPages = 200;
constexpr const char* kPrinter = "Road Bench PDF";

std::string folder() {
  static const std::string f = "/tmp/printer-road-bench-" + std::to_string(getpid());
  static const bool made = [] { return std::system(("mkdir -p " + f + "/out").c_str()) == 0; }();
  (void)made;
  return f;
}

// The Windows name of a Linux path (drive Z:).
std::string windowsName(const std::string& linux) {
  std::string w = "Z:" + linux;
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return bool(in) && bool(out);
}

// The sample form, the writer's settings and the PDF printer whose
// documents go to the bench's folder.
bool prepare() {
  if (!copyFile(MP10_SAMPLE_FORMS "/invoice.pmd", folder() + "/INVOICE.pmd") ||
      !copyFile(MP10_PDF_SETTINGS, folder() + "/graf2pdf.ini"))
    return false;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                      (std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::string out = folder() + "/out/";
  const char* values[][2] = {{"Port", "PDF:"}, {"Resolutions", "600"}, {"Output Folder", out.c_str()}};
  for (const auto& v : values)
    RegSetValueExA(key, v[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(v[1]), DWORD(std::strlen(v[1]) + 1));
  RegCloseKey(key);
  return true;
}

MpFeedbackArea area() {
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  f.longFormName = nullptr;
  f.dateRecord = nullptr;
  f.userFormData = nullptr;
  f.recordLength = 0;
  return f;
}

// The record of a page: number (8 bytes), double-byte name (40), code (13).
std::string record(int page) {
  char number[16];
  std::snprintf(number, sizeof number, "%08d", page);
  WCHAR wide[16] = {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, "山田商店株式会社", -1, wide, 16);
  char name[64] = {};
  WideCharToMultiByte(932, 0, wide, n, name, sizeof name, nullptr, nullptr);
  std::string r = std::string(number) + name;
  r.resize(48, ' ');
  r += "4912345678904";
  r.resize(100, ' ');
  return r;
}

// One job of `pages` pages on the environment file; false on a failure.
bool job(const std::string& environment, int pages) {
  MpOpenArea open{};
  MpFeedbackArea f = area();
  void* h = DolpOpenEx(&open, &f, environment.c_str(), nullptr);
  if (h == reinterpret_cast<void*>(-1)) return false;
  bool ok = true;
  for (int page = 1; page <= pages && ok; ++page) {
    std::string data = record(page);
    for (const char* field : {"CUSTNO  ", "NAME    ", "CODE    "}) {
      f = area();
      std::memcpy(f.recordName, field, 8);
      std::memcpy(f.formName, "INVOICE ", 8);
      f.recordLength = DWORD(data.size());
      ok = ok && DolpWriteEx(h, &f, data.data()) == 0;
    }
    if (page < pages) {
      f = area();
      std::memcpy(f.recordKind, "CT", 2);
      std::memcpy(f.recordName, "CUSTNO  ", 8);
      std::memcpy(f.formName, "INVOICE ", 8);
      std::memcpy(f.verb, "PAGE", 4);
      f.recordLength = DWORD(data.size());
      ok = ok && DolpWriteEx(h, &f, data.data()) == 0;
    }
  }
  f = area();
  return DolpCloseEx(h, &f) == 0 && ok;
}

std::string environment(const std::string& name, const std::string& keys) {
  const std::string path = folder() + "/" + name;
  std::ofstream(path, std::ios::binary) << "PRTNAME     " << kPrinter << "\r\nLFCODE      6\r\nMEDDIR      "
                                        << windowsName(folder()) << "\r\nMEDSUF      pmd\r\n"
                                        << keys;
  return windowsName(path);
}

// The pages of the PDF files a job left in the output folder.
int pagesWritten() {
  int pages = 0;
  FILE* p = popen(("for f in " + folder() + "/out/*.pdf; do pdfinfo \"$f\" 2>/dev/null | sed -n 's/^Pages: *//p'; done")
                      .c_str(),
                  "r");
  if (!p) return 0;
  for (int n = 0; std::fscanf(p, "%d", &n) == 1;) pages += n;
  pclose(p);
  return pages;
}

void run(benchmark::State& state, const std::string& env) {
  // One job first: it must write every page.
  std::system(("rm -f " + folder() + "/out/*.pdf").c_str());
  if (!job(env, kPages) || pagesWritten() != kPages) {
    state.SkipWithError("the job did not write its pages");
    return;
  }
  for (auto _ : state) {
    if (!job(env, kPages)) {
      state.SkipWithError("the job failed");
      break;
    }
    state.PauseTiming();
    std::system(("rm -f " + folder() + "/out/*.pdf").c_str());
    state.ResumeTiming();
  }
  state.counters["pages/s"] =
      benchmark::Counter(double(kPages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void onThePrinter(benchmark::State& state) {
  run(state, environment("printer.env", "STREAM      0\r\nSTREAMENV   256\r\n"));
}

void toThePdfBackend(benchmark::State& state) {
  run(state, environment("pdf.env", "STREAM      2\r\nSTREAMFILE  " + windowsName(folder() + "/out/file.pdf") +
                                        "\r\nPDFSETTING  " + windowsName(folder() + "/graf2pdf.ini") + "\r\n"));
}

BENCHMARK(onThePrinter)->Name("ours/printer")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(toThePdfBackend)->Name("pdf-backend/file")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
  MpSetBackend(MP_BACKEND_FILE, mpStreamFileTable());
  // The print environment's printer name is not copied into the output
  // yet: the bench's printer is the default printer while it runs.
  char previous[MP_PRINTER_NAME] = {};
  DWORD size = sizeof previous;
  const bool hadDefault = GetDefaultPrinterA(previous, &size);
  if (!prepare() || !SetDefaultPrinterA(kPrinter)) {
    std::fprintf(stderr, "printer_road_bench: cannot set up the printer\n");
    return 1;
  }
  RateReporter reporter("pages/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("printer pages/s / PDF back-end pages/s: %.2f\n",
              reporter.ratio("ours/printer/min_time:2.000", "pdf-backend/file/min_time:2.000"));
  if (hadDefault) SetDefaultPrinterA(previous);
  std::system(("rm -rf " + folder()).c_str());
  return 0;
}
