// Any bytes as a packed DIB (the info header, masks or colour table, then
// the rows), as a bitmap resource or the clipboard hands it over: made
// into a bitmap, set into one, and stretched onto a memory DC. As a caller
// must, the target gives the calls every row the header asks for (zeros
// past the input); a header asking for more than 4 MB is left alone. A DIB
// of 24 bits a pixel read back with GetDIBits gives its own pixels again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "w32gdi/w32gdi.h"

namespace {

struct Layout {
  size_t rowsAt = 0, stride = 0, rows = 0, total = 0;
};

// Where the rows start and how many bytes they take, as the header says.
bool layoutOf(const BITMAPINFOHEADER& h, Layout& l) {
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biWidth > 4096 || h.biHeight == 0 ||
      h.biHeight < -4096 || h.biHeight > 4096 || h.biBitCount == 0 || h.biBitCount > 32)
    return false;
  const size_t colours =
      h.biBitCount <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : 1u << h.biBitCount) : 0;
  const size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
  l.rowsAt = h.biSize + masks + colours * sizeof(RGBQUAD);
  l.stride = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  l.rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  // Run-length coded rows are as long as the header's image size says.
  const bool coded = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
  l.total = l.rowsAt + (coded ? std::max<size_t>(h.biSizeImage, l.stride * l.rows) : l.stride * l.rows);
  return l.total <= (4u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BITMAPINFOHEADER header{};
  if (size < sizeof(header)) return 0;
  std::memcpy(&header, data, sizeof(header));
  Layout l;
  if (!layoutOf(header, l)) return 0;
  // Words, so that the BITMAPINFO is aligned; the colour table may run on
  // to 256 entries whatever the header says.
  std::vector<std::uint32_t> words((std::max(l.total, l.rowsAt + 1024) + 3) / 4, 0);
  std::memcpy(words.data(), data, std::min(size, words.size() * 4));
  const auto* bytes = reinterpret_cast<const BYTE*>(words.data());
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes);
  const BYTE* rows = bytes + l.rowsAt;
  const int width = header.biWidth, height = static_cast<int>(l.rows);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP made = CreateDIBitmap(dc, &header, CBM_INIT, rows, info, DIB_RGB_COLORS);
  if (made) DeleteObject(made);
  HBITMAP target = CreateBitmap(width, height, 1, 32, nullptr);
  if (target) {
    const int set = SetDIBits(dc, target, 0, static_cast<UINT>(height), rows, info, DIB_RGB_COLORS);
    if (set == height && header.biBitCount == 24 && header.biCompression == BI_RGB) {
      std::vector<BYTE> back(l.stride * l.rows);
      BITMAPINFO ask{};
      ask.bmiHeader = header;
      ask.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      ask.bmiHeader.biClrUsed = 0;
      if (GetDIBits(dc, target, 0, static_cast<UINT>(height), back.data(), &ask, DIB_RGB_COLORS) != height)
        std::abort();
      for (size_t y = 0; y < l.rows; ++y)
        if (std::memcmp(&back[y * l.stride], rows + y * l.stride, static_cast<size_t>(width) * 3) != 0) std::abort();
    }
    DeleteObject(target);
  }
  HBITMAP canvas = CreateCompatibleBitmap(dc, 64, 48);
  HGDIOBJ old = SelectObject(dc, canvas);
  StretchDIBits(dc, 0, 0, 64, 48, 0, 0, width, height, rows, info, DIB_RGB_COLORS, SRCCOPY);
  StretchDIBits(dc, 63, 47, -64, -48, width / 2, height / 2, width, -height, rows, info, DIB_RGB_COLORS, SRCINVERT);
  SetDIBitsToDevice(dc, -3, -2, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), rows, info, DIB_RGB_COLORS);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  return 0;
}
