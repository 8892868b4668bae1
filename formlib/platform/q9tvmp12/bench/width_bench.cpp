// The width emulation's hot paths: the widths of a field's text by the
// default single-byte widths and by character placement, and the
// double-width table of a face.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// With a length of -1 the terminating null is converted and counted too, so n - 1 drops it. A
// failed call returns 0 and gives an empty string; the result, null included, must fit in 512
// bytes.
std::string sjis(const char16_t* text) {
  char out[512];
  const int n = WideCharToMultiByte(932, 0, reinterpret_cast<LPCWCH>(text), -1, out, sizeof out, nullptr, nullptr);
  return std::string(out, n > 0 ? n - 1 : 0);
}

struct Session {
  EXMPTBL* context = nullptr;
  HDC dc = nullptr;
  HFONT font = nullptr;
  explicit Session(BYTE apiCode) {
    DWORD error = 0;
    context = ExMpModOpen(&error);
    ExMpModSetAPICode(context, apiCode);
    ExApi_StartWin32Api(context, &error);
    dc = CreateCompatibleDC(nullptr);
    // A negative height asks for an em of 40 units rather than a cell height.
    font = CreateFontA(-40, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                       sjis(u"ＭＳ Ｐ明朝").c_str());
    SelectObject(dc, font);
    // Comes after SelectObject, so that the DC passed in already carries the font.
    ExApi_SetDefAnkCharWidth(context, dc);
  }
  ~Session() {
    ExApi_EndWin32Api(context);
    // The DC goes first because the font is still selected into it.
    DeleteDC(dc);
    DeleteObject(font);
    ExMpModClose(context);
  }
};

void HalfWidthFieldByDefaultWidths(benchmark::State& state) {
  Session s(1);
  const std::string text(40, 'A');
  // One slot for each byte of text.
  std::vector<INT> widths(text.size());
  DWORD error = 0;
  for (auto _ : state) {
    ExApi_GetCharWidthOfStr(s.context, s.dc, text.data(), 40, widths.data(), 2, 1, nullptr, &error);
    benchmark::DoNotOptimize(widths.data());
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(HalfWidthFieldByDefaultWidths);

void DoubleByteFieldByPlacement(benchmark::State& state) {
  Session s(1);
  // All 25 characters take two bytes, so the call gets a length of 50, while the item count below
  // halves it to count characters.
  const std::string text = sjis(u"東京都千代田区丸の内一丁目二番三号株式会社帳票印刷");
  std::vector<INT> widths(text.size());
  DWORD error = 0;
  for (auto _ : state) {
    ExApi_GetCharWidthOfStr(s.context, s.dc, text.data(), static_cast<int>(text.size()), widths.data(), 1, 2,
                            nullptr, &error);
    benchmark::DoNotOptimize(widths.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size() / 2));
}
BENCHMARK(DoubleByteFieldByPlacement);

void DoubleWidthTableOfAFace(benchmark::State& state) {
  const std::string face = sjis(u"ＭＳ ゴシック");
  for (auto _ : state) {
    // A new session in each pass means that no table kept in an earlier context can be reused. The
    // measured time therefore also includes opening and closing the context, the DC and the font.
    Session s(0);
    ExAPi_ResetCharWidth(s.context, face.c_str());
    benchmark::DoNotOptimize(s.context->currentDoubleWidthTable);
  }
}
BENCHMARK(DoubleWidthTableOfAFace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
