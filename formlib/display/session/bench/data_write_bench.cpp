// Writes per second of a whole-form data write of 200 fields through the
// display API, with its display update (the record into the window's
// buffers, the fields redrawn), beside drawing the same 200 texts with
// ExtTextOutA into the same window, in the same process. The last line is
// the ratio of the write's rate to the plain drawing's.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "display_api.h"
#include "frame_dispatch.h"
#include "window_form.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Generates a form in a temporary folder, opens a session that shows it, and times two ways of
// putting one record on the screen. The session, the completion window and the record are globals
// because the benchmark functions receive only their state, so main must fill them before the runs
// start. The write goes through the session and then drains its completions, while the plain
// drawing borrows only the session's window.
constexpr int kFields = 200;
constexpr int kLength = 8;
std::string gFolder;
WCT* gSession = nullptr;
HWND gNotify = nullptr;
std::string gRecord;

// 200 character fields of 8 cells in 50 lines of 4.
std::string description() {
  // Four fields share a line, ten columns apart, so entry 5 lands at row 2, column 11. The last
  // column start is 31, which keeps eight cells inside the 40 columns, and 200 fields of 8 make
  // the record of 1600.
  std::string entries;
  for (int i = 0; i < kFields; ++i) {
    if (i) entries += ",";
    entries += "{\"row\":" + std::to_string(i / 4 + 1) + ",\"col\":" + std::to_string((i % 4) * 10 + 1) +
               ",\"len\":8,\"kind\":1,\"type\":2}";
  }
  return "{\"layout\":1,\"edition\":6,\"columns\":40,\"lines\":50,\"record\":1600,\"fields\":true,\"entries\":[" +
         entries + "],\"partitions\":[{\"io\":[" + [] {
           std::string list;
           for (int i = 0; i < kFields; ++i) list += (i ? "," : "") + std::to_string(i);
           return list;
         }() + "],\"const\":[]}]}";
}

void takeCompletions() {
  MSG msg{};
  // Passing the same message as both ends of the filter removes completions only and leaves other
  // messages queued. The loop runs until none is left, so they don't pile up from one iteration to
  // the next.
  while (PeekMessageA(&msg, gNotify, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
    DoldCompletion done{};
    DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &done);
  }
}

void wholeFormWrite(benchmark::State& state) {
  for (auto _ : state) {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, "  ", 2);
    // The name fills its eight bytes exactly, with no terminator copied, and must match the file
    // the generator writes in main.
    std::memcpy(f.formName, "BENCH200", 8);
    f.partitionNumber = 1;
    f.scope = 'A';
    f.fieldNumber = 9999;
    const LONG answer = DoldWriteEx(gSession, &f, gRecord.data());
    if (answer != 1 || std::memcmp(f.returnCode, "00", 2) != 0) {
      // The code is taken as two characters by explicit length, so no terminator is needed after
      // it.
      const std::string why = "write failed: " + std::to_string(answer) + " \"" + std::string(f.returnCode, 2) + "\"";
      state.SkipWithError(why.c_str());
      return;
    }
    // Inside the timed loop, so judging the completions counts towards the write's cost.
    takeCompletions();
  }
  state.counters["writes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void extTextOut(benchmark::State& state) {
  PCT* window = MdfFindPartition(gSession, 1);
  for (auto _ : state) {
    HDC dc = GetDC(window->window);
    // Zero-based form of the layout in description(): text 5 is drawn 10 cells across and one line
    // down, from byte 40 of the record.
    for (int i = 0; i < kFields; ++i)
      ExtTextOutA(dc, (i % 4) * 10 * window->cellWidth, (i / 4) * (window->cellHeight + window->lineSpacing), 0,
                  nullptr, gRecord.data() + i * kLength, kLength, nullptr);
    ReleaseDC(window->window, dc);
  }
  state.counters["writes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(wholeFormWrite);
BENCHMARK(extTextOut);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/md10writebenchXXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZUN_HOME", home, 1);
  gFolder = home;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // generator reads it.
  std::ofstream(gFolder + "/bench.json") << description();
  const std::string command = std::string("python3 ") + MD10_FORM_GENERATOR + " --display " + gFolder +
                              "/bench.json " + gFolder + "/BENCH200 >/dev/null";
  if (std::system(command.c_str()) != 0) return 1;
  MdwAttach(GetModuleHandleA(nullptr));
  const std::string winfo = gFolder + "/bench.wdi";
  std::ofstream(winfo, std::ios::binary) << "MEDDIR " << gFolder << "\r\nMEDSUF NONE\r\n";
  gNotify = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DoldPartitionTable table{};
  table.count = 1;
  table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 40, 50, 0, 0, 0, 0, {}, {}};
  DoldOpenArea area{};
  area.codeType = 1;
  area.partitionTable = &table;
  area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(gNotify));
  MpFeedbackArea f{};
  gSession = DoldOpenEx(&area, &f, winfo.c_str(), nullptr);
  // A failed open is reported as -1, not as null.
  if (gSession == reinterpret_cast<WCT*>(-1)) return 1;
  for (int i = 0; i < kFields; ++i) {
    char text[kLength + 1];
    // Seven digits after the F give exactly eight characters, such as F0000005; the terminator is
    // left out of the record.
    std::snprintf(text, sizeof text, "F%07d", i);
    gRecord.append(text, kLength);
  }
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("writes/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("200-field write with its display update / ExtTextOutA of the same texts: ratio %.3f\n",
              reporter.ratio("wholeFormWrite", "extTextOut"));
  DoldCloseEx(gSession, &f);
  DestroyWindow(gNotify);
  std::filesystem::remove_all(home);
  return 0;
}
