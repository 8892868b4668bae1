// LoadBitmapA: a bitmap resource of a module (a packed DIB: the info header,
// its colour table and the rows) made into a device bitmap.
#include <cstring>

#include "gdi_internal.h"

namespace {

// Bytes a packed DIB needs for its header, colour table and rows, or 0 when
// the header is not one this layer reads (an uncompressed DIB of 1, 4, 8, 24
// or 32 bits).
size_t packedSize(const BITMAPINFOHEADER& h) {
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biPlanes != 1 || h.biCompression != BI_RGB)
    return 0;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  const unsigned long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  const unsigned long long colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << bpp) : h.biClrUsed;
  if (bpp <= 8 && colours > (1u << bpp)) return 0;
  const unsigned long long stride = ((static_cast<unsigned long long>(h.biWidth) * bpp + 31) / 32) * 4;
  const unsigned long long total = h.biSize + colours * sizeof(RGBQUAD) + stride * height;
  return total > (1ull << 31) ? 0 : static_cast<size_t>(total);
}

}  // namespace

// A 1-bit bitmap becomes a monochrome bitmap (each colour of the table to
// the nearer of black and white), any other depth a 32-bit bitmap of the
// display's format. A module without the resource answers its error from
// FindResourceA; a resource that is not such a DIB ERROR_INVALID_DATA.
W32API HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  HRSRC info = FindResourceA(static_cast<HMODULE>(instance), name, RT_BITMAP);
  if (!info) return nullptr;
  HGLOBAL loaded = LoadResource(static_cast<HMODULE>(instance), info);
  const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
  const DWORD size = SizeofResource(static_cast<HMODULE>(instance), info);
  BITMAPINFOHEADER header{};
  if (!bytes || size < sizeof(header)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::memcpy(&header, bytes, sizeof(header));
  const size_t needed = packedSize(header);
  if (needed == 0 || needed > size) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  HBITMAP bitmap = CreateBitmap(header.biWidth, height, 1, header.biBitCount == 1 ? 1 : 32, nullptr);
  if (!bitmap) return nullptr;
  const DWORD colours = header.biBitCount <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount)
                                               : header.biClrUsed;
  const BYTE* rows = bytes + header.biSize + colours * sizeof(RGBQUAD);
  if (SetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), rows, reinterpret_cast<const BITMAPINFO*>(bytes),
                DIB_RGB_COLORS) != height) {
    DeleteObject(bitmap);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return bitmap;
}
