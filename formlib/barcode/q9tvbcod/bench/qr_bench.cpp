// QR Code symbols a second at versions 1, 10 and 40 (level M, alphanumeric
// data near the capacity), encoded and drawn into a 600 dpi memory DC,
// beside zint drawing the same data at the same version (a batch of symbols
// written as bitmap files, process start included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace {

// Alphanumeric characters that fill most of version v at level M.
std::string dataFor(int version) {
  const int length = version == 1 ? 20 : version == 10 ? 300 : 3000;
  std::string data;
  for (int i = 0; i < length; ++i) data += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"[i % 45];
  return data;
}

void BM_Qr(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0));
  const std::string data = dataFor(version);
  const int side = (17 + 4 * version + 8) * 6;
  HDC dc = CreateCompatibleDC(nullptr);
  ZunGdiSetDeviceResolution(dc, 600, 600);
  HBITMAP bitmap = CreateBitmap(side, side, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  TwoDCodeParam p{};
  p.dwFlags = TDF_VERSION | TDF_ECC | TDF_MODULE_SIZE;
  p.lVersion = version;
  p.lEccPercent = 15;
  p.lModuleWidth = p.lModuleHeight = 6;
  const TwoDCodeSegment segment{TDM_AUTO, static_cast<LONG>(data.size()), data.data()};
  for (auto _ : state) {
    RECT r{0, 0, side, side};
    short error = 0;
    if (!F2DCodeDraw(dc, &r, TDK_QR_MODEL2, 1, &segment, &p, &error)) return state.SkipWithError("draw failed");
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void BM_ZintQr(benchmark::State& state) {
  constexpr int count = 50;
  const int version = static_cast<int>(state.range(0));
  char folder[] = "/tmp/bcod_qr_bench_XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string dir = folder;
  {
    std::ofstream lines(dir + "/data.txt");
    for (int i = 0; i < count; ++i) lines << dataFor(version) << '\n';
  }
  const std::string command = "zint -b QRCODE --vers=" + std::to_string(version) + " --secure=2 --batch -i " + dir +
                              "/data.txt --filetype=bmp --scale=3 -o " + dir + "/s~~~.bmp >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("zint failed");
  state.SetItemsProcessed(state.iterations() * count);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace

BENCHMARK(BM_Qr)->Arg(1)->Arg(10)->Arg(40);
BENCHMARK(BM_ZintQr)->Arg(1)->Arg(10)->Arg(40)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
