// Shared helpers of the barcode library's tests: a 600 dpi memory DC, its
// pixels, PNG files for the readers and outside commands.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace bcodtest {

// A white 32-bit bitmap selected into a memory DC that reports 600 dpi.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    ZunGdiSetDeviceResolution(dc, 600, 600);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // One byte a pixel: 1 black (dark), 0 white; rows top down.
  std::vector<std::uint8_t> blackMap() const {
    std::vector<std::uint8_t> bgrx(static_cast<size_t>(width) * height * 4);
    GetBitmapBits(bitmap, static_cast<LONG>(bgrx.size()), bgrx.data());
    std::vector<std::uint8_t> out(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.size(); ++i) out[i] = bgrx[i * 4 + 1] < 128;
    return out;
  }
};

// The smallest rectangle holding every black pixel (empty when none).
inline RECT blackBox(const Canvas& c) {
  const std::vector<std::uint8_t> map = c.blackMap();
  RECT box{c.width, c.height, 0, 0};
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (map[static_cast<size_t>(y) * c.width + x]) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  if (box.right == 0) box = RECT{0, 0, 0, 0};
  return box;
}

// A canvas turned a quarter clockwise (quarters times).
inline std::vector<std::uint8_t> turnedMap(const std::vector<std::uint8_t>& map, int& w, int& h, int quarters) {
  std::vector<std::uint8_t> cur = map;
  for (int q = 0; q < quarters; ++q) {
    std::vector<std::uint8_t> next(cur.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) next[static_cast<size_t>(x) * h + (h - 1 - y)] = cur[static_cast<size_t>(y) * w + x];
    cur.swap(next);
    std::swap(w, h);
  }
  return cur;
}

// Runs a shell command and returns its standard output without the last
// line end.
inline std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string savePng(HDC dc, const std::string& name) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/bcod_" + name + ".png";
  EXPECT_TRUE(ZunGdiSaveBitmapPng(dc, path.c_str()));
  return path;
}

// zbarimg's raw answer (one line a symbol).
inline std::string zbar(const std::string& png, const std::string& options = "") {
  return run("zbarimg -q --raw " + options + " " + png);
}

// ZXingReader's texts, one line a symbol (escapes such as <GS> kept);
// without -noscale its deduplication asserts on large images.
inline std::string zxing(const std::string& png) {
  return run("ZXingReader -1 -noscale " + png + " | sed -n 's/^[^ ]* [^ ]* \"\\(.*\\)\"$/\\1/p'");
}

// ZXingReader's symbology identifier of the first symbol ("]C1" ...).
inline std::string zxingIdentifier(const std::string& png) {
  return run("ZXingReader -noscale " + png + " | sed -n 's/^Identifier: *//p' | head -1");
}

}  // namespace bcodtest
