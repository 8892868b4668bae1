// Pages of the layer's printers read back for the Windows back-end's
// pixel tests: a layer printer of a port and resolutions, and a PNG page as
// netpbm reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "winprinter/winprinter.h"

namespace winpage {

inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A page's pixels as netpbm reads them (grey or RGB).
struct Raster {
  int width = 0, height = 0, channels = 0;
  std::string bytes;
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + (size_t(y) * width + x) * channels;
  }
  // A fully inked pixel: some channel near 0. The PNG printer strokes a
  // line through its pixel centres, so the two end pixels of every stroke
  // are half covered and do not count.
  bool ink(int x, int y) const {
    const unsigned char* p = at(x, y);
    for (int c = 0; c < channels; ++c)
      if (p[c] < 64) return true;
    return false;
  }
  // The fully inked pixels as a picture of '#' and '.'.
  std::string inkMap() const {
    std::string m(size_t(width) * height, '.');
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (ink(x, y)) m[size_t(y) * width + x] = '#';
    return m;
  }
  // The colour of a pixel as 0xRRGGBB.
  unsigned rgb(int x, int y) const {
    const unsigned char* p = at(x, y);
    return channels == 1 ? p[0] * 0x010101u : unsigned(p[0] << 16 | p[1] << 8 | p[2]);
  }
  // First and last ink column of a row (or row of a column) within
  // [from, to), or {-1, -1}.
  std::pair<int, int> rowExtent(int y, int from = 0, int to = -1) const { return extent(y, from, to, true); }
  std::pair<int, int> columnExtent(int x, int from = 0, int to = -1) const { return extent(x, from, to, false); }
  std::pair<int, int> extent(int line, int from, int to, bool row) const {
    if (to < 0) to = row ? width : height;
    int first = -1, last = -1;
    for (int i = from; i < to; ++i)
      if (row ? ink(i, line) : ink(line, i)) {
        if (first < 0) first = i;
        last = i;
      }
    return {first, last};
  }
};

// Each word of a PDF that pdftotext -bbox finds: its page (1-based) and
// where it begins, in points.
struct BboxWord {
  std::string text;
  int page;
  double x, y;
};

inline std::vector<BboxWord> bboxWords(const std::string& pdf) {
  std::vector<BboxWord> found;
  std::istringstream boxes(run("pdftotext -bbox '" + pdf + "' - 2>/dev/null"));
  int page = 0;
  for (std::string line; std::getline(boxes, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    const size_t at = line.find("<word xMin=");
    if (at == std::string::npos) continue;
    double x = 0, y = 0;
    const size_t open = line.find('>', at), close = line.find("</word>");
    if (std::sscanf(line.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\"", &x, &y) == 2)
      found.push_back({line.substr(open + 1, close - open - 1), page, x, y});
  }
  return found;
}

inline Raster readPng(const std::string& png) {
  Raster r;
  const std::string pnm = run("pngtopnm '" + png + "' 2>/dev/null");
  char magic[3] = {};
  int maxValue = 0, consumed = 0;
  if (std::sscanf(pnm.c_str(), "%2s %d %d %d%n", magic, &r.width, &r.height, &maxValue, &consumed) != 4) return {};
  r.channels = std::strcmp(magic, "P6") == 0 ? 3 : 1;
  r.bytes = pnm.substr(size_t(consumed) + 1);
  if (r.bytes.size() < size_t(r.width) * r.height * r.channels) return {};
  return r;
}

// A layer printer of the port, with its resolutions when given.
inline void addPrinter(const std::string& name, const char* port, const char* resolutions = nullptr) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name).c_str(), 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port), DWORD(std::strlen(port) + 1));
  if (resolutions)
    RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolutions),
                   DWORD(std::strlen(resolutions) + 1));
  RegCloseKey(key);
}

}  // namespace winpage
