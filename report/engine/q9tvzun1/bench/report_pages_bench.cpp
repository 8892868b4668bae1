// The sample invoice printed by Zun2prt (a process per run, as users run
// it; the counting pass for the page count included) beside ReportLab
// drawing the same pages from the same CSV with the same IPA font: pages
// per second of a 200-page run of each, and the peak memory (GNU time's
// maximum resident set) of Zun2prt at 1,000 and 10,000 pages, which must
// stay flat in the page count; and a one-page report from start to PDF
// beside a start of the program that only loads its modules (Zun2prt
// without words shows its usage and ends).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zun_bench/rate_reporter.h"

namespace {

// Customers of 10 records: with the total and the blank line after it 12
// lines, so a page of the invoice holds about 3 customers.
constexpr int kRecordsPerCustomer = 10;
constexpr int kCustomersPerPage = 3;

std::string folder() {
  static const std::string f = "/tmp/report-pages-bench-" + std::to_string(getpid());
  return f;
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// A folder of the invoice with customers enough for about pages pages,
// and a fresh home of its own.
std::string prepare(int pages) {
  const std::string dir = folder() + "/invoice" + std::to_string(pages);
  if (!sh("mkdir -p " + dir + " && cp " ZUN_SAMPLE_INVOICE_DIR "/invoice.pmd " ZUN_SAMPLE_INVOICE_DIR "/invoice.zun " +
          dir))
    return {};
  std::ofstream data(dir + "/invoice.dat");
  for (int c = 0; c < pages * kCustomersPerPage; ++c)
    for (int i = 0; i < kRecordsPerCustomer; ++i) {
      const int qty = (c + i) % 50 + 1, price = (c * 7 + i * 13) % 2900 + 80;
      data << "C" << (c % 100000) << ",\x89\x94\x95\x4d," << qty << "," << price << "," << qty * price << "\n";
    }
  const std::string home = folder() + "/home";
  if (!sh("ZUN_HOME=" + home + " " ZUN_MAKE_HOME " > /dev/null")) return {};
  return dir;
}

// One Zun2prt run; its peak memory in KiB through GNU time, or -1.
long printPages(const std::string& dir) {
  const std::string home = folder() + "/home";
  const std::string times = dir + "/time.txt";
  const std::string command = "ZUN_HOME=" + home + " /usr/bin/time -f %M -o " + times +
                              " " ZUN_BENCH_BIN_DIR "/Zun2prt -assetsdir " + dir +
                              " -indatacode sjis invoice 2> /dev/null && rm -f " + home + "/drive_c/windows/temp/*.pdf";
  if (!sh(command)) return -1;
  long kib = -1;
  std::ifstream(times) >> kib;
  return kib;
}

void Zun2prtPages(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string dir = prepare(pages);
  if (dir.empty()) {
    state.SkipWithError("the sample invoice could not be prepared");
    return;
  }
  long peak = 0;
  for (auto _ : state) {
    peak = printPages(dir);
    if (peak < 0) {
      state.SkipWithError("Zun2prt failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["pages_per_second"] =
      benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_kib"] = double(peak);
}

void ReportLabPages(benchmark::State& state) {
  const int pages = int(state.range(0));
  const std::string dir = prepare(pages);
  const std::string command = "/usr/bin/python3 " ZUN_BENCH_SOURCE_DIR "/report_pages_reportlab.py " + dir +
                              "/invoice.dat " + dir + "/reportlab.pdf \"$(fc-match -f '%{file}' IPAMincho)\"";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    char line[128] = {};
    const bool ran = pipe && std::fgets(line, sizeof line, pipe) && pclose(pipe) == 0;
    if (!ran) {
      state.SkipWithError("ReportLab did not run (python3-reportlab)");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.counters["pages_per_second"] =
      benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}

// Zun2prt without words: the modules loaded, the usage shown, no report.
void BareStart(benchmark::State& state) {
  const std::string home = folder() + "/home";
  if (prepare(1).empty()) {
    state.SkipWithError("the home could not be made");
    return;
  }
  // The same shell, GNU time and clean-up as a report run, so that only
  // the program's own work differs.
  const std::string command =
      "ZUN_HOME=" + home + " /usr/bin/time -f %M -o /dev/null " ZUN_BENCH_BIN_DIR "/Zun2prt > /dev/null 2>&1; rm -f " +
      home + "/drive_c/windows/temp/*.pdf";
  for (auto _ : state)
    if (std::system(command.c_str()) == -1) {
      state.SkipWithError("Zun2prt did not start");
      return;
    }
  state.counters["pages_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Zun2prtPages)->Name("ours/one_page")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareStart)->Name("start/one_page")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zun2prtPages)->Name("ours/invoice_pages")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReportLabPages)->Name("reportlab/invoice_pages")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
// Peak memory at 1,000 and 10,000 pages (one run each).
BENCHMARK(Zun2prtPages)
    ->Name("ours/memory")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("pages_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("  ours / ReportLab (pages a second): %.2f (goal: at least 1)\n",
              reporter.ratio("ours/invoice_pages/200/real_time", "reportlab/invoice_pages/200/real_time"));
  const double start = reporter.ratio("ours/one_page/1/real_time", "start/one_page/1/real_time");
  std::printf("  one page / bare start (time): %.2f (goal: at most 2)\n", start > 0 ? 1 / start : 0.0);
  sh("rm -rf " + folder());
  benchmark::Shutdown();
  return 0;
}
