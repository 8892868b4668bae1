// Any bytes as a bitmap resource of a module, loaded with LoadBitmapA. The
// resource is exactly the input (so a read past it is caught), held by a
// module that the target registers with the layer. A bitmap that loads has
// the header's width and height, and its pixels read back as 32-bit rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "w32base/module_abi.h"
#include "w32gdi/w32gdi.h"

namespace {

ZunDataResource resources[] = {{RT_BITMAP, MAKEINTRESOURCE(1), 1041, nullptr, 0}};
const ZunResourceTables tables = {nullptr, 0, resources, 1};
const ZunModuleDescriptor descriptor = {ZUN_MODULE_ABI, ZUN_MODULE_LIBRARY, "ZUNBMPFZ", "ZUNBMPFZ.DLL", nullptr, 0,
                                        nullptr,        &tables,            nullptr};

HMODULE module() {
  static const HMODULE m = [] {
    ZunRegisterModule(&descriptor);
    return GetModuleHandleA("ZUNBMPFZ.DLL");
  }();
  if (!m) std::abort();
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const HMODULE m = module();
  std::vector<uint8_t> bytes(data, data + size);
  resources[0].data = bytes.empty() ? nullptr : bytes.data();
  resources[0].size = static_cast<DWORD>(size);
  HBITMAP bitmap = LoadBitmapA(m, MAKEINTRESOURCE(1));
  if (!bitmap) return 0;
  BITMAPINFOHEADER header{};
  std::memcpy(&header, data, sizeof header);  // a bitmap loaded: the header was there
  BITMAP b{};
  if (GetObjectA(bitmap, sizeof b, &b) != sizeof b) std::abort();
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (b.bmWidth != header.biWidth || b.bmHeight != height) std::abort();
  if (static_cast<long long>(b.bmWidth) * b.bmHeight <= (1 << 20)) {
    BITMAPINFO ask{};
    ask.bmiHeader = {sizeof(BITMAPINFOHEADER), b.bmWidth, -b.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(b.bmWidth) * b.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(b.bmHeight), pixels.data(), &ask, DIB_RGB_COLORS) != b.bmHeight)
      std::abort();
    DeleteDC(dc);
  }
  DeleteObject(bitmap);
  return 0;
}
