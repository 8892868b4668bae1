// Symbols a second: EAN-13 and Code 128 encoded and drawn at 4 pixels a
// module, text on, into a 600 dpi memory DC (a 32-bit bitmap of the peer's
// size) cleared before each symbol as a caller clears its page, beside
// libzint encoding and rendering the same data into a fresh raster of its
// own at the same module size in the same process.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstring>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace {

constexpr int kModule = 4;

struct Symbol {
  DWORD type;
  DWORD flags;
  int zintType;
  const char* data;
};
constexpr Symbol kEan13{BCT_EAN, 0, BARCODE_EANX, "4901234567894"};
constexpr Symbol kCode128{BCT_CODE128, BCF_ADD_CHECK, BARCODE_CODE128, "Zun-1234567abc"};

// One libzint symbol at the module size: the raster's size in pixels, or 0
// on failure.
SIZE zintRaster(const Symbol& s) {
  zint_symbol* z = ZBarcode_Create();
  z->symbology = s.zintType;
  z->scale = kModule / 2.0f;  // libzint's raster scale 1 draws 2 pixels a module
  SIZE size{0, 0};
  if (ZBarcode_Encode_and_Buffer(z, reinterpret_cast<const unsigned char*>(s.data),
                                 static_cast<int>(std::strlen(s.data)), 0) < ZINT_ERROR)
    size = SIZE{z->bitmap_width, z->bitmap_height};
  ZBarcode_Delete(z);
  return size;
}

void ours(benchmark::State& state, const Symbol& s) {
  const SIZE size = zintRaster(s);
  if (size.cx == 0) return state.SkipWithError("no peer size");
  HDC dc = CreateCompatibleDC(nullptr);
  ZunGdiSetDeviceResolution(dc, 600, 600);
  HBITMAP bitmap = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (auto _ : state) {
    PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
    RECT r{0, 0, size.cx, size.cy};
    BarCodeParam p{};
    p.dwFlags = s.flags | BCF_BRUSH | BCF_MODULE_WIDTH;
    p.lModuleWidth = kModule;
    short error = 0;
    if (!FBarCodeDraw(dc, &r, s.type, s.data, &p, &error)) return state.SkipWithError("draw failed");
  }
  state.SetItemsProcessed(state.iterations());
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void zint(benchmark::State& state, const Symbol& s) {
  const int length = static_cast<int>(std::strlen(s.data));
  for (auto _ : state) {
    zint_symbol* z = ZBarcode_Create();
    z->symbology = s.zintType;
    z->scale = kModule / 2.0f;
    if (ZBarcode_Encode_and_Buffer(z, reinterpret_cast<const unsigned char*>(s.data), length, 0) >= ZINT_ERROR) {
      ZBarcode_Delete(z);
      return state.SkipWithError("libzint failed");
    }
    benchmark::DoNotOptimize(z->bitmap);
    ZBarcode_Delete(z);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(ours, Ean13, kEan13);
BENCHMARK_CAPTURE(zint, Ean13, kEan13);
BENCHMARK_CAPTURE(ours, Code128, kCode128);
BENCHMARK_CAPTURE(zint, Code128, kCode128);
BENCHMARK_MAIN();
