// The description and pixels of a device-independent bitmap as the
// transfers (SetDIBits, SetDIBitsToDevice, StretchDIBits) read it.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi_internal.h"

namespace zun::gdi {

struct DibFormat {
  int width = 0, height = 0, bpp = 0;
  bool bottomUp = true;
  int stride = 0;  // bytes a row of the plain (decoded) layout
  std::vector<RGBQUAD> colours;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};  // red, green, blue of a 16-bit DIB
  DWORD codedBytes = 0;        // biSizeImage of a run-length coded DIB
};

// A bitmap of w x h pixels of bpp bits fits in memory (below 1 GiB).
bool bitmapFits(long long w, long long h, int bpp);

// What a caller hands over: a DIB section holds plain 1, 4, 8, 24 or 32-bit
// rows; a transfer also reads run-length coded (BI_RLE8, BI_RLE4) and
// 16-bit (BI_RGB 5-5-5, BI_BITFIELDS) rows.
enum class DibUse { Section, Transfer };

// Checks a BITMAPINFO for a layout this layer reads, with RGB colour tables.
bool readFormat(const BITMAPINFO* bmi, UINT usage, DibFormat& f, DibUse use);

// A run-length coded DIB: its data is always the whole bitmap.
bool runLengthCoded(const DibFormat& f);

// The rows of a DIB in a layout a surface holds: the caller's bits as they
// are, or decoded into `decoded`: run-length coded data into all rows of the
// bitmap, plain ones of its depth, bottom-up; the `rows` rows of a 16-bit
// buffer into 32-bit 0x00RRGGBB rows. f then describes the plain rows.
const void* plainRows(DibFormat& f, const void* bits, int rows, std::vector<std::uint8_t>& decoded);

}  // namespace zun::gdi
