/*
 * Recognises EMF and WMF data by its header bytes and turns it into a block of opaque 32-bit
 * pixels. The header tests decide which fields give the aspect ratio and which of two players is
 * used. Playing draws through GDI into a white bitmap owned by a temporary canvas, whose pixels
 * are copied to the caller's picture before the canvas is destroyed. The picture is written only
 * after playing has succeeded, so a failure leaves it as it was.
 */
#include "metafiles.h"

#include <cstdint>
#include <cstring>

#include "w32base/w32base.h"
#include "w32gdi/resolution.h"
#include "w32gdi/w32gdi.h"

namespace l2pg {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;

// Gives 0 when the field would run past the end, as shortAt does, so a header test may read fields
// before it checks the size.
std::uint32_t dword(const std::string& b, size_t at) {
  std::uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}
std::int16_t shortAt(const std::string& b, size_t at) {
  std::int16_t v = 0;
  if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
  return v;
}

bool isEmf(const std::string& b) {
  return b.size() >= 88 && dword(b, 0) == EMR_HEADER && dword(b, 40) == ENHMETA_SIGNATURE;
}
// The 22 bytes of the placeable header must be followed by at least the 18 of the ordinary WMF
// header.
bool isPlaceable(const std::string& b) { return b.size() >= 22 + 18 && dword(b, 0) == kPlaceableKey; }
// A WMF header without the placeable one: type 1 or 2, nine words, version 0x100 or 0x300.
bool isPlainWmf(const std::string& b) {
  const std::uint16_t type = std::uint16_t(shortAt(b, 0)), words = std::uint16_t(shortAt(b, 2));
  const std::uint16_t version = std::uint16_t(shortAt(b, 4));
  return b.size() >= 18 && (type == 1 || type == 2) && words == 9 && (version == 0x100 || version == 0x300);
}

// A white top-down 32-bit section selected into a memory DC of the layer
// that reports dpi dots an inch.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  // Each step may fail and return early. bits is set only once the bitmap exists, so a null bits
  // marks a canvas that cannot be used, and the destructor releases whatever was made.
  Canvas(int width, int height, double dpi) {
    dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    ZunGdiSetDeviceResolution(dc, int(dpi), int(dpi));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so the pixels can be copied out in
    // order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* b = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &b, nullptr, 0);
    if (!bitmap || !b) return;
    bits = static_cast<std::uint32_t*>(b);
    std::memset(bits, 0xFF, size_t(width) * size_t(height) * 4);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    // The bitmap must be out of the DC before it can be deleted, and the DC goes last.
    if (old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  // A copy would release the same GDI handles a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
};

bool playEmf(const std::string& bytes, HDC dc, int width, int height) {
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  if (!emf) return false;
  const RECT box{0, 0, width, height};
  const bool played = PlayEnhMetaFile(dc, emf, &box);
  DeleteEnhMetaFile(emf);
  return played;
}

// A WMF in its own window (the placeable header's bounds, else the
// window its records set) stretched over the canvas.
bool playWmf(const std::string& bytes, HDC dc, int width, int height) {
  HMETAFILE wmf = SetMetaFileBitsEx(UINT(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  if (!wmf) return false;
  // This mode lets the two axes scale separately and makes the extents below count: bounds of 1000
  // by 500 on a canvas of 200 by 200 scale x by 0.2 and y by 0.4.
  SetMapMode(dc, MM_ANISOTROPIC);
  if (isPlaceable(bytes)) {
    const int left = shortAt(bytes, 6), top = shortAt(bytes, 8), right = shortAt(bytes, 10),
              bottom = shortAt(bytes, 12);
    SetWindowOrgEx(dc, left, top, nullptr);
    SetWindowExtEx(dc, right - left, bottom - top, nullptr);
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetViewportExtEx(dc, width, height, nullptr);
  const bool played = PlayMetaFile(dc, wmf);
  DeleteMetaFile(wmf);
  return played;
}

}  // namespace

bool isMetafile(const std::string& bytes) { return isEmf(bytes) || isPlaceable(bytes) || isPlainWmf(bytes); }

double metafileAspect(const std::string& b) {
  if (isEmf(b)) {
    // rclFrame: left, top, right, bottom in 0.01 mm.
    const double w = std::int32_t(dword(b, 24)) - std::int32_t(dword(b, 16));
    const double h = std::int32_t(dword(b, 28)) - std::int32_t(dword(b, 20));
    return w > 0 && h > 0 ? w / h : 0;
  }
  if (isPlaceable(b)) {
    // Bounds from 0,0 to 1000,500 give 2; an empty or reversed box gives 0.
    const double w = shortAt(b, 10) - shortAt(b, 6), h = shortAt(b, 12) - shortAt(b, 8);
    return w > 0 && h > 0 ? w / h : 0;
  }
  return 0;
}

bool playMetafile(const std::string& bytes, int width, int height, double dpi, pagedraw::Picture* out) {
  if (width <= 0 || height <= 0) return false;
  Canvas canvas(width, height, dpi);
  if (!canvas.bits) return false;
  // Data that is not EMF is tried as WMF without a further header test.
  const bool played =
      isEmf(bytes) ? playEmf(bytes, canvas.dc, width, height) : playWmf(bytes, canvas.dc, width, height);
  if (!played) return false;
  out->width = width;
  out->height = height;
  out->dpiX = out->dpiY = dpi;
  out->jpeg.clear();
  out->alpha = false;
  out->pixels.assign(canvas.bits, canvas.bits + size_t(width) * size_t(height));
  // GDI drawing does not keep the top byte as alpha, so it is set to opaque: 0x00112233 becomes
  // 0xFF112233.
  for (std::uint32_t& p : out->pixels) p |= 0xFF000000u;
  return true;
}

}  // namespace l2pg
