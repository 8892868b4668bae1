// Full repaints per second of an 80 x 24 form of mixed runs (four fields a
// line, colours changing every few cells, reverse cells, kanji and letters)
// through MdwRepaintCells, beside the same text drawn with the layer's
// ExtTextOutA line by line on the same window, so that the cost of the
// field drawing over the bare text output shows. The program runs on a
// fresh home of its own; the last line is the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "field_drawing.h"
#include "session_calls.h"
#include "zun_bench/rate_reporter.h"

namespace {

// Measures how often a whole form can be redrawn by MdwRepaintCells and by plain ExtTextOutA calls
// on the same window. One Screen, built on first use, holds the session, the window and the planes
// that both passes draw from. Its constructor creates the frame window, fills the planes and then
// creates the child window; ready stays false if a window fails, and run then skips the benchmark.
// main sets ZUN_HOME before anything calls screen(), and takes the ratio from the reporter by
// benchmark name.
constexpr int kColumns = 80, kLines = 24, kFieldsPerLine = 4;
constexpr int kFieldCells = kColumns / kFieldsPerLine;

struct Screen {
  // session and io keep raw pointers into these vectors, so the vectors must not be resized after
  // setup, nor a Screen copied.
  std::vector<char> info = std::vector<char>(MD_WINFO_BLOCK_STEP);
  WCT session{};
  PCT io{};
  std::vector<WORD> characters = std::vector<WORD>(kColumns * kLines, 0x20);
  std::vector<BYTE> colours = std::vector<BYTE>(kColumns * kLines * 2);
  std::vector<BYTE> attributes = std::vector<BYTE>(kColumns * kLines * 2);
  std::vector<BYTE> shading = std::vector<BYTE>(kColumns * kLines * 2);
  std::vector<MdCellMapEntry> map = std::vector<MdCellMapEntry>(kColumns * kLines);
  std::vector<MdIttElement> entries = std::vector<MdIttElement>(kLines * kFieldsPerLine);
  std::vector<MdFieldDrawing> drawing = std::vector<MdFieldDrawing>(kLines * kFieldsPerLine);
  std::vector<std::string> lineTexts;  // the Shift-JIS bytes of each line
  bool ready = false;

  Screen() {
    MdwAttach(GetModuleHandleA(nullptr));
    std::memcpy(session.links.tag, "WCT ", 4);
    session.windowInfo = reinterpret_cast<MdWindowInfo*>(info.data());
    session.windowInfo->window[MD_WIN_SIZEX] = 720;
    session.windowInfo->window[MD_WIN_SIZEY] = 560;
    // The session list is shared state, so the lock is held just for the append.
    MdwEnterLock();
    MdfListAppend(&MdwState().sessions, &session.links);
    MdwLeaveLock();
    if (MdwCreateFrameWindow(&session, "bench") != 0) return;
    session.lineSpacing = 3;
    ShowWindow(session.frameWindow, SW_SHOWNORMAL);
    std::memcpy(io.links.tag, "PCT ", 4);
    io.session = &session;
    // The cell size is copied only now because nothing here sets it in the session before the
    // frame window is created.
    io.cellWidth = session.cellWidth;
    io.cellHeight = session.cellHeight;
    io.lineSpacing = 3;
    io.originColumn = io.originLine = 1;
    io.formColumns = kColumns;
    io.formLines = kLines;
    io.position = RECT{0, 0, kColumns * io.cellWidth, kLines * (io.cellHeight + 3)};
    // The planes are attached before the window exists, so that its first paint finds them.
    fill();
    if (MdwCreateIoWindow(&session, &io) != 0) return;
    MdwShowChildWindow(&io);
    ready = true;
  }

  void fill() {
    // Kanji of row 16 and letters, alternating by field.
    for (int line = 0; line < kLines; ++line) {
      std::string bytes;
      for (int f = 0; f < kFieldsPerLine; ++f) {
        const int index = line * kFieldsPerLine + f;
        const int first = line * kColumns + f * kFieldCells;
        const bool kanji = (line + f) % 2 == 0;
        for (int c = 0; c < kFieldCells; ++c) {
          const int i = first + c;
          if (kanji) {
            // Two cells share one kanji: cells 0 and 1 get 0x889F, cells 18 and 19 get 0x88A8. The
            // second cell holds 0 and lacks the FIRST flag.
            const WORD code = static_cast<WORD>(0x889F + (c / 2) % 60);
            characters[i] = c % 2 ? 0 : code;
            attributes[2 * i] = static_cast<BYTE>(MD_PLANE_DOUBLE | (c % 2 ? 0 : MD_PLANE_FIRST));
            if (c % 2 == 0) bytes += static_cast<char>(code >> 8), bytes += static_cast<char>(code & 0xFF);
          } else {
            characters[i] = static_cast<WORD>('A' + (line + c) % 26);
            bytes += static_cast<char>(characters[i]);
          }
          // A colour change every five cells, reverse in the last quarter.
          colours[2 * i] = static_cast<BYTE>(7 - (c / 5) % 3);
          colours[2 * i + 1] = 0;
          // Reverse starts at cell 15. In a kanji field that is a second half, which copies its
          // first half on the next line instead, so reverse starts at 16 there and no kanji is
          // split.
          if (c >= 3 * kFieldCells / 4 && !(kanji && c % 2)) attributes[2 * i] |= MD_PLANE_REVERSE;
          if (kanji && c % 2) attributes[2 * i] |= attributes[2 * (i - 1)] & MD_PLANE_REVERSE;
          map[i] = MdCellMapEntry{MD_CELLMAP_FIELD, 0, 0, 0, static_cast<WORD>(c), static_cast<WORD>(index)};
        }
        MdIttElement& e = entries[index];
        e.it_stflg = MD_ENTRY_VISIBLE;
        e.it_fkind = 1;
        e.it_aleng = kFieldCells;
        e.it_rgtno = static_cast<WORD>(first);
      }
      lineTexts.push_back(bytes);
    }
    io.characterPlane = characters.data();
    io.colourPlane = colours.data();
    io.attributePlane = attributes.data();
    io.shadingPlane = shading.data();
    io.cellMap = map.data();
    io.fieldEntries = entries.data();
    io.fieldEntryCount = static_cast<WORD>(entries.size());
    io.fieldDrawing = drawing.data();
  }
};

Screen& screen() {
  static Screen s;
  return s;
}

void repaintCells() {
  Screen& s = screen();
  // Columns and lines count from 1 and both ends are included, matching the origin set in the
  // constructor.
  const RECT all{1, 1, kColumns, kLines};
  benchmark::DoNotOptimize(MdwRepaintCells(s.io.window, &s.io, s.io.characterPlane, &all));
}

void textLines() {
  Screen& s = screen();
  HDC dc = GetDC(s.io.window);
  const auto* record = static_cast<const MdFontRecord*>(GlobalLock(s.session.fontSet));
  SelectObject(dc, record->fonts[MD_FONT_NORMAL]);
  // The lock is needed only to read the font handle out of the record; the selected font does not
  // depend on it.
  GlobalUnlock(s.session.fontSet);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  const int pitch = s.io.cellHeight + s.io.lineSpacing;
  for (int line = 0; line < kLines; ++line) {
    const RECT r{0, line * pitch, kColumns * s.io.cellWidth, (line + 1) * pitch};
    const std::string& text = s.lineTexts[line];
    // ETO_OPAQUE fills the whole strip, line spacing included, so each pass repaints the
    // background as well as the text.
    ExtTextOutA(dc, 0, line * pitch + 1, ETO_OPAQUE, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
  }
  ReleaseDC(s.io.window, dc);
}

void run(benchmark::State& state, void (*pass)()) {
  // This first call also builds the screen, which keeps the setup out of the timed loop.
  if (!screen().ready) {
    state.SkipWithError("no window");
    return;
  }
  for (auto _ : state) pass();
  state.counters["repaints/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The second argument becomes part of the name, "run/repaintCells", which main uses to look up the
// rate.
BENCHMARK_CAPTURE(run, repaintCells, repaintCells)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, extTextOutLines, textLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char home[] = "/tmp/md10repaintXXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZUN_HOME", home, 1);
  benchmark::Initialize(&argc, argv);
  RateReporter reporter("repaints/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ratio = reporter.ratio("run/repaintCells", "run/extTextOutLines");
  if (ratio > 0)
    std::printf("Full repaints of 80 x 24 cells per second, field drawing over ExtTextOutA lines: ratio %.3f\n", ratio);
  std::filesystem::remove_all(home);
  return 0;
}
