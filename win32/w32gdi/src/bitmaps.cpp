// Bitmaps: device-dependent bitmaps, DIB sections and the transfers between
// bitmaps and device-independent bitmaps.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dib_source.h"
#include "gdi_internal.h"

using namespace zun::gdi;

namespace {

// Creates bitmaps as surfaces held by BitmapObjects and moves pixels between them, caller memory
// and DCs. Transfers lay dibView over the caller's buffer, so that a DIB is handled by the same
// Surface methods as a bitmap; values then go through convertPixel or, when drawing on a DC,
// through blit. DIB input follows a fixed order: readFormat checks the description, plainRows
// prepares the bits, dibView wraps the result. Scan numbers count from the bottom of a bottom-up
// DIB while surface rows count from the top, hence the index arithmetic in the transfers.
bool supportedDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// The new object takes over the surface, and the handle stands for that object. Only a DIB section
// passes a header, which is copied, so the caller's may go away.
HBITMAP insertBitmap(std::shared_ptr<Surface> s, bool dib, const BITMAPINFOHEADER* header = nullptr) {
  auto bm = std::make_shared<BitmapObject>();
  bm->surface = std::move(s);
  bm->dibSection = dib;
  if (header) bm->dibHeader = *header;
  return static_cast<HBITMAP>(insertObject(bm));
}

// A device bitmap: 1 bit is monochrome, others keep their depth.
std::shared_ptr<Surface> deviceSurface(int w, int h, int bpp) {
  // The 2 is the row alignment of device bitmaps, where DIB sections pass 4; a monochrome row 9
  // pixels wide takes 2 bytes here and 4 in a DIB.
  auto s = makeSurface(w, h, bpp, 2);
  s->monoDdb = bpp == 1;
  return s;
}

// A surface over caller memory in the DIB's layout (rows rows).
Surface dibView(const DibFormat& f, const void* bits, int rows, bool bottomUp) {
  Surface s;
  s.width = f.width;
  s.height = rows;
  s.bpp = f.bpp;
  s.stride = f.stride;
  s.bottomUp = bottomUp;
  s.bits = static_cast<std::uint8_t*>(const_cast<void*>(bits));
  s.palette = f.colours;
  return s;
}

// At equal depth with equal palettes the index itself is kept, so two entries of the same colour
// stay distinct. Otherwise the value goes through its colour to a value of the target.
std::uint32_t convertPixel(const Surface& from, const Surface& to, std::uint32_t v) {
  if (from.bpp == to.bpp && (from.bpp >= 24 || samePalette(from.palette, to.palette))) return v;
  return to.fromColor(from.toColor(v));
}

}  // namespace

W32API HBITMAP WINAPI CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (planes != 1 || !supportedDepth(static_cast<int>(bpp)) || !bitmapFits(w, h, static_cast<int>(bpp))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto s = deviceSurface(w, h, static_cast<int>(bpp));
  // The caller's buffer must hold the whole bitmap with rows laid out as the surface's own, since
  // its full size is read in one copy.
  if (bits) std::memcpy(s->bits, bits, s->own.size());
  return insertBitmap(s, false);
}

W32API HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// A bitmap like the DC's surface: monochrome for a memory DC that holds a
// monochrome bitmap (as a new memory DC does), else of the DC's depth.
W32API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return nullptr;
  // An empty size is no error: it gives the default bitmap rather than a new one.
  if (cx == 0 || cy == 0) return defaultBitmapHandle();
  Surface* s = dc->surface();
  // A DC may have no surface, which counts as 32 bits; the later use of s tests for that again.
  const int bpp = s ? (s->monoDdb ? 1 : s->bpp) : 32;
  if (!bitmapFits(cx, cy, bpp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto surface = deviceSurface(cx, cy, bpp);
  // Pixels of 8 bits or fewer are indexes, so the new bitmap needs the DC's palette for them to
  // mean the same colours.
  if (s && bpp <= 8 && !s->monoDdb) surface->palette = s->palette;
  return insertBitmap(surface, false);
}

W32API HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** ppvBits, HANDLE section, DWORD) {
  DibFormat f;
  // Sections over file mappings are not served yet: the memory is our own.
  if (section || !readFormat(bmi, usage, f, DibUse::Section)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (ppvBits) *ppvBits = nullptr;
    return nullptr;
  }
  auto s = makeSurface(f.width, f.height, f.bpp, 4);
  s->bottomUp = f.bottomUp;
  if (f.bpp <= 8) {
    s->palette = f.colours;
    // Fills a short colour table up with black so that every index has an entry: 3 colours at 4
    // bits become 16.
    s->palette.resize(1u << f.bpp, RGBQUAD{0, 0, 0, 0});
  }
  // The caller draws straight into the surface's memory, so this pointer is good only while the
  // bitmap's surface exists.
  if (ppvBits) *ppvBits = s->bits;
  BITMAPINFOHEADER header = bmi->bmiHeader;
  // The caller may have passed a longer header; only the basic part was copied, so the size must
  // say so.
  header.biSize = sizeof(BITMAPINFOHEADER);
  return insertBitmap(s, true, &header);
}

W32API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* h, DWORD init, const void* bits,
                                     const BITMAPINFO* bmi, UINT usage) {
  if (!h) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  // Without a DC there is no depth to follow, and the bitmap is monochrome.
  HBITMAP bm = hdc ? CreateCompatibleBitmap(hdc, h->biWidth, height) : CreateBitmap(h->biWidth, height, 1, 1, nullptr);
  if (!bm) return nullptr;
  // SetDIBits ignores its DC, so a null hdc works here too. If it fails, the new bitmap is
  // deleted, as the caller never gets its handle.
  if ((init & CBM_INIT) && bits && SetDIBits(hdc, bm, 0, static_cast<UINT>(height), bits, bmi, usage) == 0) {
    DeleteObject(bm);
    return nullptr;
  }
  return bm;
}

W32API LONG WINAPI GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID bits) {
  GdiLock lock(gdiMutex());
  auto bm = lookupAs<BitmapObject>(hbm);
  if (!bm || cb < 0) return 0;
  const Surface& s = *bm->surface;
  if (!bits) return static_cast<LONG>(s.own.size());
  // Rows top-down, each as long as the bitmap's own rows.
  LONG copied = 0;
  // Only whole rows are copied: with a stride of 8 and cb of 20, two rows go out and 16 is
  // returned.
  for (int y = 0; y < s.height && copied + s.stride <= cb; ++y, copied += s.stride)
    std::memcpy(static_cast<BYTE*>(bits) + copied, s.row(y), static_cast<size_t>(s.stride));
  return copied;
}

W32API LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* bits) {
  GdiLock lock(gdiMutex());
  auto bm = lookupAs<BitmapObject>(hbm);
  if (!bm || !bits) return 0;
  Surface& s = *bm->surface;
  DWORD copied = 0;
  for (int y = 0; y < s.height && copied + static_cast<DWORD>(s.stride) <= cb; ++y, copied += s.stride)
    std::memcpy(s.row(y), static_cast<const BYTE*>(bits) + copied, static_cast<size_t>(s.stride));
  return static_cast<LONG>(copied);
}

W32API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  GdiLock lock(gdiMutex());
  auto bm = lookupAs<BitmapObject>(hbm);
  if (!lookupDc(hdc) || !bm || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Surface& src = *bm->surface;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biBitCount == 0) {
    // Describe the bitmap.
    h.biWidth = src.width;
    // The height is negative only for a top-down DIB section; a device bitmap is described as
    // bottom-up.
    h.biHeight = src.bottomUp || !bm->dibSection ? src.height : -src.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(src.bpp);
    h.biCompression = BI_RGB;
    // Counts rows padded to 4 bytes, as a DIB has them, not the surface's stride, which may be
    // shorter.
    h.biSizeImage = static_cast<DWORD>((src.width * src.bpp + 31) / 32 * 4 * src.height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    if (!bits) return 1;
  }
  if (h.biWidth != src.width || (h.biHeight != src.height && h.biHeight != -src.height)) {
    // Windows scales nothing here: the description must fit the bitmap.
    h.biWidth = src.width;
    if (h.biHeight > 0)
      h.biHeight = src.height;
    else
      h.biHeight = -src.height;
  }
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  DibFormat f;
  f.width = src.width;
  f.height = src.height;
  f.bpp = h.biBitCount;
  f.bottomUp = h.biHeight > 0;
  if (!supportedDepth(f.bpp) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Rounds the row up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, so 8 units or 32
  // bytes.
  f.stride = (f.width * f.bpp + 31) / 32 * 4;
  h.biSizeImage = static_cast<DWORD>(f.stride * f.height);
  if (f.bpp <= 8) {
    f.colours = src.bpp == f.bpp ? src.palette : defaultPalette(f.bpp);
    f.colours.resize(1u << f.bpp, RGBQUAD{0, 0, 0, 0});
    h.biClrUsed = 0;
    // Writes the full table, so bmi needs room for 2, 16 or 256 entries behind its header.
    std::copy(f.colours.begin(), f.colours.end(), bmi->bmiColors);
  }
  if (!bits) return static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(src.height)));
  if (start >= static_cast<UINT>(src.height)) return 0;
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(src.height) - start);
  // Scan k of the DIB is row k from the bottom (bottom-up) or from the top.
  Surface out = dibView(f, bits, static_cast<int>(count), f.bottomUp);
  for (UINT k = 0; k < count; ++k) {
    const int scan = static_cast<int>(start + k);
    // For a bottom-up DIB of height 10 with start 2 and 3 lines, k = 0 is scan 2, read from source
    // row 7 and written to view row 2, the lowest, which comes first in the buffer.
    const int srcRow = f.bottomUp ? src.height - 1 - scan : scan;
    const int outRow = f.bottomUp ? static_cast<int>(count) - 1 - static_cast<int>(k) : static_cast<int>(k);
    // Clears the padding behind the last pixel too, which set never reaches.
    std::memset(out.row(outRow), 0, static_cast<size_t>(f.stride));
    for (int x = 0; x < src.width; ++x) out.set(x, outRow, convertPixel(src, out, src.get(x, srcRow)));
  }
  return static_cast<int>(count);
}

W32API int WINAPI SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
                            UINT usage) {
  GdiLock lock(gdiMutex());
  auto bm = lookupAs<BitmapObject>(hbm);
  DibFormat f;
  if (!bm || !bits || !readFormat(bmi, usage, f, DibUse::Transfer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Surface& dst = *bm->surface;
  // Run-length data can't be entered midway, so the caller's range gives way to the whole bitmap.
  if (runLengthCoded(f)) start = 0, lines = static_cast<UINT>(f.height);
  if (start >= static_cast<UINT>(f.height)) return 0;
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
  std::vector<std::uint8_t> decoded;
  // The result may lie in decoded, and the view made from it only borrows the pointer, so decoded
  // must outlive the view.
  bits = plainRows(f, bits, static_cast<int>(count), decoded);
  const Surface in = dibView(f, bits, static_cast<int>(count), f.bottomUp);
  for (UINT k = 0; k < count; ++k) {
    const int scan = static_cast<int>(start + k);
    // Rows follow the DIB's height, not the bitmap's: a bottom-up DIB of height 10 on a bitmap of
    // height 6 has scan 0 at row 9, which is skipped, and scan 9 at row 0. Skipped scans still
    // count in the result.
    const int dstRow = f.bottomUp ? f.height - 1 - scan : scan;
    const int inRow = f.bottomUp ? static_cast<int>(count) - 1 - static_cast<int>(k) : static_cast<int>(k);
    if (dstRow >= dst.height) continue;
    for (int x = 0; x < std::min(dst.width, f.width); ++x) dst.set(x, dstRow, convertPixel(in, dst, in.get(x, inRow)));
  }
  return static_cast<int>(count);
}

// The buffer holds scans StartScan .. StartScan + cLines - 1; the source
// rectangle is counted from the bottom for a bottom-up DIB.
W32API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                                    UINT cLines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  DibFormat f;
  if (!dc || !bits || !readFormat(bmi, usage, f, DibUse::Transfer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (runLengthCoded(f)) startScan = 0, cLines = static_cast<UINT>(f.height);
  // A coded bitmap is whole; a 16-bit buffer is widened row by row.
  std::vector<std::uint8_t> decoded;
  if (cLines > static_cast<UINT>(f.height)) cLines = static_cast<UINT>(f.height);
  bits = plainRows(f, bits, static_cast<int>(cLines), decoded);
  const Surface view = dibView(f, bits, static_cast<int>(cLines), false);
  // Only the origin is mapped; w and h are used as device pixels, so the image isn't scaled.
  const POINT d = toDevice(dc->state, POINT{xDest, yDest});
  for (DWORD i = 0; i < h; ++i) {
    // The top destination row takes the highest scan of a bottom-up rectangle: with ySrc 2 and h 4
    // the rows show scans 5, 4, 3, 2.
    const long long scan = f.bottomUp ? static_cast<long long>(ySrc) + h - 1 - i : static_cast<long long>(ySrc) + i;
    // Scans outside the buffer are passed over, so an image can be sent in bands. With startScan 4
    // and 3 lines, scans 5 and 4 give k 1 and 0, while 3 and 2 draw nothing.
    const long long k = scan - startScan;
    if (k < 0 || k >= cLines) continue;
    // Memory row k of the buffer is scan startScan + k in either layout.
    blit(*dc, d.x, d.y + static_cast<int>(i), static_cast<int>(w), 1, BlitSource{&view}, xSrc, static_cast<int>(k),
         static_cast<int>(w), 1, SRCCOPY);
  }
  return static_cast<int>(cLines);
}

W32API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                                int hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  DibFormat f;
  if (!dc || !bits || !readFormat(bmi, usage, f, DibUse::Transfer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::uint8_t> decoded;
  bits = plainRows(f, bits, f.height, decoded);
  const Surface view = dibView(f, bits, f.height, f.bottomUp);
  const POINT d0 = toDevice(dc->state, POINT{xDest, yDest});
  // Mapping both corners lets the DC's mapping scale or mirror the image; the saturated sums keep
  // huge extents from overflowing.
  const POINT d1 = toDevice(dc->state, POINT{sumSaturated(xDest, wDest), sumSaturated(yDest, hDest)});
  // Turns a source rectangle counted from the bottom into a top row: height 100, ySrc 10 and hSrc
  // 30 give 60.
  const int top = f.bottomUp ? saturateInt(static_cast<long long>(f.height) - ySrc - hSrc) : ySrc;
  if (!blit(*dc, d0.x, d0.y, extentBetween(d0.x, d1.x), extentBetween(d0.y, d1.y), BlitSource{&view}, xSrc, top, wSrc,
            hSrc, rop))
    return 0;
  // A negative hSrc means mirroring, so its size is returned. The wide type and the cap handle the
  // lowest int, whose magnitude doesn't fit an int.
  return static_cast<int>(std::min(std::llabs(hSrc), static_cast<long long>(INT32_MAX)));
}
