// The raster of a window as ImageMagick reads it from the PNG that the
// windows library writes: pixels, and the bounding box of what differs
// from the background.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "w32user/testapi.h"

namespace md10_test {

struct Raster {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // three bytes a pixel, rows top to bottom

  COLORREF at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

// The PNG a window's raster is saved as, checked by pngcheck.
inline std::string savedPng(HWND window, const std::string& name) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/" + name + ".png";
  EXPECT_TRUE(ZunTestSaveWindowPng(window, path.c_str()));
  int status = -1;
  shell("pngcheck -q '" + path + "' >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0) << path;
  return path;
}

// The window's raster, decoded by ImageMagick (binary PPM).
inline Raster windowRaster(HWND window, const std::string& name) {
  const std::string path = savedPng(window, name);
  const std::string ppm = shell("convert '" + path + "' -depth 8 ppm:-");
  Raster r;
  int maxValue = 0, consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &r.width, &r.height, &maxValue, &consumed) != 3) return r;
  const size_t bytes = static_cast<size_t>(r.width) * r.height * 3;
  if (ppm.size() < consumed + 1 + bytes) return Raster{};
  r.rgb.assign(ppm.begin() + consumed + 1, ppm.begin() + consumed + 1 + bytes);
  return r;
}

// ImageMagick's bounding box of a region of the window's PNG after -trim:
// width, height and offset of what differs from the region's corner colour.
struct Box {
  int width = 0, height = 0, x = 0, y = 0;
};
inline Box trimmedBox(const std::string& png, int x, int y, int width, int height) {
  const std::string crop =
      std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
  const std::string out = shell("convert '" + png + "' -crop " + crop + " +repage -trim -format '%w %h %X %Y' info:");
  Box b;
  std::sscanf(out.c_str(), "%d %d %d %d", &b.width, &b.height, &b.x, &b.y);
  return b;
}

}  // namespace md10_test
