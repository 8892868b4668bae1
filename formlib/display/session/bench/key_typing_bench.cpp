// Keystrokes per second: 10,000 characters typed one key event at a time
// through the key dispatch into the current field of an I/O window, a
// multi-line field of 125 lines of 80 cells, beside the same characters
// sent as WM_CHAR to the window layer's own multi-line "Edit" control, in
// the same process. The last line is the ratio of the two rates.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "key_dispatch.h"
#include "zun_bench/rate_reporter.h"

namespace {

constexpr int kCharacters = 10000;
constexpr WORD kCellsPerLine = 80;
constexpr BYTE kLines = 125;

char characterAt(int i) { return static_cast<char>('a' + i % 26); }

void keyDispatch(benchmark::State& state) {
  WCT session{};
  session.doubleSpace = 0x8140;
  PCT io{};
  io.session = &session;
  io.currentElement = 1;
  io.fieldKind = 2;
  io.cellsPerLine = kCellsPerLine;
  io.fieldLines = kLines;
  std::vector<MdDisplayCell> cells(kCharacters);
  io.cellBuffer = cells.data();
  io.cellBufferSize = static_cast<DWORD>(cells.size() * sizeof(MdDisplayCell));
  io.cellCount = static_cast<WORD>(cells.size());
  BYTE event[MD_EVENT_SIZE] = {};
  const WORD code = MD_EVENT_KEY;
  std::memcpy(event + MD_EV_CODE, &code, 2);
  event[MD_EV_INPUT_KIND] = MD_KEY_CHARACTER;
  for (auto _ : state) {
    for (MdDisplayCell& c : cells) MdfMakeFiller(&c);
    io.cursorIndex = 0;
    io.requestFlags = 0;
    io.readFlags = 0;
    for (int i = 0; i < kCharacters; ++i) {
      const WORD key = static_cast<WORD>(characterAt(i));
      std::memcpy(event + MD_EV_KEY, &key, 2);
      MdfKeyDispatch(&io, event);
    }
    if (cells[kCharacters - 1].code != WORD(characterAt(kCharacters - 1))) {
      state.SkipWithError("the typed text did not fill the field");
      return;
    }
  }
  state.counters["keys/s"] = benchmark::Counter(double(state.iterations()) * kCharacters, benchmark::Counter::kIsRate);
}

void editControl(benchmark::State& state) {
  for (auto _ : state) {
    HWND edit = CreateWindowExA(0, "EDIT", "", ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                nullptr);
    for (int i = 0; i < kCharacters; ++i) SendMessageA(edit, WM_CHAR, WPARAM(BYTE(characterAt(i))), 0);
    const int length = GetWindowTextLengthA(edit);
    DestroyWindow(edit);
    if (length != kCharacters) {
      state.SkipWithError("the Edit control did not take the text");
      return;
    }
  }
  state.counters["keys/s"] = benchmark::Counter(double(state.iterations()) * kCharacters, benchmark::Counter::kIsRate);
}

BENCHMARK(keyDispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(editControl)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/md10keybenchXXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZUN_HOME", home, 1);
  MdwAttach(GetModuleHandleA(nullptr));
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("keys/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("10,000 keys through the key dispatch / the same keys into an Edit control: ratio %.3f\n",
              reporter.ratio("keyDispatch", "editControl"));
  std::filesystem::remove_all(home);
  return 0;
}
