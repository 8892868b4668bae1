// QR Code symbols a second, version 10 at level M and 40 at level L
// (alphanumeric data near the capacity), encoded and drawn at 4 pixels a
// module into a 600 dpi memory DC, beside libzint encoding and rendering the
// same data at the same version, level and module size, and beside
// libqrencode encoding it with a plain fill of a one-byte-a-pixel raster; all
// in the same process.
#include <benchmark/benchmark.h>
#include <qrencode.h>
#include <zint.h>

#include <string>
#include <vector>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace {

constexpr int kModule = 4;
constexpr int kQuiet = 4;  // modules of quiet zone on each side

struct Case {
  int version;
  int eccPercent;  // ours
  int zintLevel;   // 1 L, 2 M
  QRecLevel qrLevel;
  int length;
};
constexpr Case kV10M{10, 15, 2, QR_ECLEVEL_M, 300};
constexpr Case kV40L{40, 7, 1, QR_ECLEVEL_L, 3000};

std::string dataFor(const Case& c) {
  std::string data;
  for (int i = 0; i < c.length; ++i) data += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"[i % 45];
  return data;
}

int sideOf(const Case& c) { return (17 + 4 * c.version + 2 * kQuiet) * kModule; }

void ours(benchmark::State& state, const Case& c) {
  const std::string data = dataFor(c);
  const int side = sideOf(c);
  HDC dc = CreateCompatibleDC(nullptr);
  ZunGdiSetDeviceResolution(dc, 600, 600);
  HBITMAP bitmap = CreateBitmap(side, side, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  TwoDCodeParam p{};
  p.dwFlags = TDF_VERSION | TDF_ECC | TDF_MODULE_SIZE;
  p.lVersion = c.version;
  p.lEccPercent = c.eccPercent;
  p.lModuleWidth = p.lModuleHeight = kModule;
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

void zint(benchmark::State& state, const Case& c) {
  const std::string data = dataFor(c);
  for (auto _ : state) {
    zint_symbol* z = ZBarcode_Create();
    z->symbology = BARCODE_QRCODE;
    z->option_1 = c.zintLevel;
    z->option_2 = c.version;
    z->scale = kModule / 2.0f;  // libzint's raster scale 1 draws 2 pixels a module
    if (ZBarcode_Encode_and_Buffer(z, reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()), 0) >= ZINT_ERROR) {
      ZBarcode_Delete(z);
      return state.SkipWithError("libzint failed");
    }
    benchmark::DoNotOptimize(z->bitmap);
    ZBarcode_Delete(z);
  }
  state.SetItemsProcessed(state.iterations());
}

void qrencode(benchmark::State& state, const Case& c) {
  const std::string data = dataFor(c);
  std::vector<unsigned char> raster;
  for (auto _ : state) {
    QRcode* q = QRcode_encodeString(data.c_str(), c.version, c.qrLevel, QR_MODE_8, 1);
    if (!q) return state.SkipWithError("libqrencode failed");
    // The plain fill: white, then each dark module as a square of pixels.
    const int side = (q->width + 2 * kQuiet) * kModule;
    raster.assign(static_cast<size_t>(side) * side, 0xFF);
    for (int y = 0; y < q->width; ++y)
      for (int x = 0; x < q->width; ++x) {
        if (!(q->data[y * q->width + x] & 1)) continue;
        for (int dy = 0; dy < kModule; ++dy) {
          unsigned char* row = raster.data() + static_cast<size_t>((y + kQuiet) * kModule + dy) * side;
          for (int dx = 0; dx < kModule; ++dx) row[(x + kQuiet) * kModule + dx] = 0;
        }
      }
    benchmark::DoNotOptimize(raster.data());
    QRcode_free(q);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(ours, QrV10M, kV10M);
BENCHMARK_CAPTURE(zint, QrV10M, kV10M);
BENCHMARK_CAPTURE(qrencode, QrV10M, kV10M);
BENCHMARK_CAPTURE(ours, QrV40L, kV40L);
BENCHMARK_CAPTURE(zint, QrV40L, kV40L);
BENCHMARK_CAPTURE(qrencode, QrV40L, kV40L);
BENCHMARK_MAIN();
