// What the registration tests and their peer process ask of the drawing
// layer: whether a face is enumerated, and where a text's ink lands.
#pragma once

#include <algorithm>
#include <string>

#include "w32gdi/w32gdi.h"

namespace fonts {

// The text is drawn at a height of 200 pixels (the em), its pen at x = 20
// and its baseline at y = 220, black on white.
constexpr int kInkHeight = 200, kInkPenX = 20, kInkBaseline = 220;

struct Ink {
  long left = 0, top = 0, right = 0, bottom = 0;  // all 0: nothing drawn
};

inline Ink inkOf(const std::string& faceCp932, const std::string& text) {
  constexpr int width = 280, height = 280;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  auto* pixels = static_cast<DWORD*>(bits);
  std::fill(pixels, pixels + width * height, 0x00FFFFFFu);
  HFONT font = CreateFontA(-kInkHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, faceCp932.c_str());
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_BASELINE);
  TextOutA(dc, kInkPenX, kInkBaseline, text.data(), static_cast<int>(text.size()));
  Ink ink{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((pixels[y * width + x] & 0xFFFFFF) == 0) {
        ink.left = std::min<long>(ink.left, x);
        ink.top = std::min<long>(ink.top, y);
        ink.right = std::max<long>(ink.right, x + 1);
        ink.bottom = std::max<long>(ink.bottom, y + 1);
      }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink.right < 0 ? Ink{} : ink;
}

inline int CALLBACK countFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return 1;
}

// Whether EnumFontFamiliesExA lists the face (any character set).
inline bool faceListed(const std::string& faceCp932) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  faceCp932.copy(lf.lfFaceName, LF_FACESIZE - 1);
  int count = 0;
  EnumFontFamiliesExA(dc, &lf, countFace, reinterpret_cast<LPARAM>(&count), 0);
  DeleteDC(dc);
  return count > 0;
}

inline std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace fonts
