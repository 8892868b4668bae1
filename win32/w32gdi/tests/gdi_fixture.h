// What the drawing tests share: CP932 test text and Japanese fonts, and
// canvases (memory DCs on white 32-bit DIB sections) whose pixels the tests
// read directly and compare.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "w32gdi/w32gdi.h"

namespace gdi_test {

// UTF-8 test text to CP932.
inline std::string sjis(const char* utf8) {
  WCHAR wide[256];
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
  char out[512];
  const int m = WideCharToMultiByte(932, 0, wide, n, out, sizeof(out), nullptr, nullptr);
  return std::string(out, static_cast<size_t>(m > 0 ? m - 1 : 0));
}

// A memory DC with a bitmap selected into it; both go with it.
struct BitmapDc {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;

  BitmapDc() = default;
  explicit BitmapDc(HBITMAP b) { select(b); }
  void select(HBITMAP b) {
    bitmap = b;
    oldBitmap = SelectObject(dc, b);
  }
  ~BitmapDc() {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  BitmapDc(const BitmapDc&) = delete;
  BitmapDc& operator=(const BitmapDc&) = delete;
};

// A DIB section of w x h pixels at depth bits, top-down unless bottomUp, with
// the 256 colours given (the first 2^depth are its table).
inline HBITMAP dibSection(int w, int h, int depth, bool bottomUp, const RGBQUAD* colours, void** bits) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = bottomUp ? h : -h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(depth);
  std::memcpy(info.colours, colours, sizeof info.colours);
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits, nullptr, 0);
}

// A memory DC drawing on a white 32-bit DIB section, whose pixels the tests
// read directly.
struct Canvas : BitmapDc {
  void* bits = nullptr;
  int width = 0, height = 0, bpp = 32;

  Canvas(int w, int h, int depth = 32) : width(w), height(h), bpp(depth) {
    RGBQUAD grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    select(dibSection(w, h, depth, false, grey, &bits));
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }

  // The pixel as 0x00RRGGBB read from the DIB memory (32 bits only).
  std::uint32_t raw(int x, int y) const {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const char*>(bits) + (static_cast<size_t>(y) * width + x) * 4, 4);
    return v & 0xFFFFFF;
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  // Pixels of colour c, read from memory whatever the clip and mapping.
  int count(COLORREF c) const {
    const std::uint32_t v = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += raw(x, y) == v;
    return n;
  }
};

// Pixels that differ between two canvases of one size, the first five
// reported as failures so that a mismatch shows where it is.
inline int differingPixels(const Canvas& a, const Canvas& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.raw(x, y) != b.raw(x, y) && n++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a.raw(x, y) << " vs " << b.raw(x, y);
  return n;
}

// A font of the face named in UTF-8, asked for with the Japanese character set.
inline HFONT cp932Font(const char* faceUtf8, int height, int weight = FW_NORMAL, bool underline = false) {
  return CreateFontA(height, 0, 0, 0, weight, FALSE, underline, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, sjis(faceUtf8).c_str());
}

// A canvas with the fixed-pitch Gothic face at 16 pixels selected, whose
// cells are known: a full-width character is one em, a half-width one half.
struct GothicCanvas : Canvas {
  HFONT font;
  HGDIOBJ oldFont;
  GothicCanvas(int w, int h) : Canvas(w, h), font(cp932Font("ＭＳ ゴシック", -16)), oldFont(SelectObject(dc, font)) {}
  ~GothicCanvas() {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

}  // namespace gdi_test
