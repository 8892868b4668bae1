// Records a second read and split from a 100,000-line CSV file of 20
// fields, beside Python's csv module reading the same file (its own loop
// timed, the interpreter's start left out). Prints the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input_records.h"
#include "q9tvchcv/char_conv.h"
#include "w32base/w32base.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Times DataRead over a generated CSV file and sets its rate against csv.reader on the same file.
// main makes a temporary folder, hands it to home() and ZUN_HOME, writes the file once, runs both
// benchmarks and prints the quotient of their rates. Both sides count records, not fields, so the
// rates compare directly. The folder has to be known before writeFile, and the file complete
// before either benchmark starts.
constexpr int kLines = 100000;
constexpr int kFields = 20;

std::string& home() {
  static std::string path;
  return path;
}
std::string hostFile() { return home() + "/drive_c/records.csv"; }

// Three kinds of field take turns by f % 4: a number with one decimal, a quoted text with a comma
// inside, which a split at bare commas would break, and plain text for the other two. Record 3 has
// 21.0 in field 0 and "name 3, 1" in field 1.
void writeFile() {
  std::filesystem::create_directories(home() + "/drive_c");
  std::ofstream out(hostFile());
  for (int i = 0; i < kLines; ++i) {
    for (int f = 0; f < kFields; ++f) {
      if (f) out << ',';
      if (f % 4 == 0)
        out << (i * 7 + f) % 100000 << '.' << (f % 10);
      else if (f % 4 == 1)
        out << "\"name " << i << ", " << f << '"';
      else
        out << "text" << f << '_' << i;
    }
    out << '\n';
  }
}

void BM_DataReadCsv(benchmark::State& state) {
  PvEnvTbl env{};
  int status = 0;
  env.pCvEnv = PrCvCharSetEnv(0, &status);
  ZunRunTbl run{};
  run.pEnvTbl = &env;
  run.cFieldType = FIELD_CSV;
  run.cDelimiter = ',';
  // Sized up front, because the table and the items keep raw pointers into these vectors; growing
  // one later would leave them dangling.
  std::vector<MedItem> items(kFields);
  std::vector<UsrRec> users(kFields);
  std::vector<std::string> inputs(kFields);
  std::vector<MedItem*> table;
  for (int f = 0; f < kFields; ++f) {
    MedItem& m = items[size_t(f)];
    std::snprintf(m.caName, sizeof m.caName, "F%02d", f);
    std::strcpy(users[size_t(f)].caName, m.caName);
    m.cType = f % 4 == 0 ? 0x85 : 4;
    m.wLength = 16;
    m.wDigits = f % 4 == 0 ? 2 : 0;
    m.cBufferFlags = 1;
    inputs[size_t(f)].assign(16, '\0');
    m.pInput = inputs[size_t(f)].data();
    pUsrTbl[f] = &users[size_t(f)];
    table.push_back(&m);
  }
  table.push_back(nullptr);
  run.pMedTbl = table.data();
  for (auto _ : state) {
    std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
    run.fpIn = Zun1Win32_fopen("C:\\records.csv", "r");
    if (!run.fpIn) return state.SkipWithError("open failed");
    int records = 0;
    while (DataRead(&run, DATAREAD_BODY) == DATAREAD_OK) ++records;
    Zun1Win32_fclose(run.fpIn);
    // A run that stops early would otherwise count as 100,000 records and show too high a rate.
    if (records != kLines) return state.SkipWithError("records missing");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  // pUsrTbl outlives the local users vector, so its entries must not keep pointing there.
  for (int f = 0; f < kFields; ++f) pUsrTbl[f] = nullptr;
  PrCvCharResetEnv(static_cast<PrCvEnv*>(env.pCvEnv));
}

void BM_PythonCsv(benchmark::State& state) {
  const std::string program =
      "import csv,sys,time\n"
      "t=time.perf_counter()\n"
      "n=0\n"
      "for r in csv.reader(open(sys.argv[1], newline='')): n+=len(r)\n"
      "print(time.perf_counter()-t)\n";
  const std::string script = home() + "/read.py";
  std::ofstream(script) << program;
  for (auto _ : state) {
    FILE* pipe = popen(("python3 '" + script + "' '" + hostFile() + "'").c_str(), "r");
    double seconds = 0;
    if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) return state.SkipWithError("python failed");
    pclose(pipe);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}


}  // namespace

BENCHMARK(BM_DataReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonCsv)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  char folder[] = "/tmp/zun_records_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  home() = folder;
  setenv("ZUN_HOME", folder, 1);
  writeFile();
  zunerr(ZUN_MSG_HOLD, ZUN_MSG_ERROR);
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // UseManualTime adds /manual_time to the benchmark's name, so the lookup needs the suffix.
  const double ratio = reporter.ratio("BM_DataReadCsv", "BM_PythonCsv/manual_time");
  if (ratio > 0) std::printf("records per second over the csv module's: ratio %.2f\n", ratio);
  std::filesystem::remove_all(folder);
  return 0;
}
