// Outside tools that judge the files the drawing layer writes: qpdf,
// poppler's pdffonts, pdftotext, pdfimages and pdftoppm, and libuemf's
// record checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
}

namespace gdi_test {

struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs a shell command line; its output and exit status.
inline ToolResult runTool(const std::string& command) {
  ToolResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string outPath(const std::string& name) { return std::string(ZUN_TEST_OUT_DIR) + "/" + name; }

// The records of an enhanced metafile that libuemf's record checks
// (U_emf_record_safe) refuse, as "type at offset" lines; "" when all pass
// and the records fill the file exactly.
inline std::string unsafeEmfRecords(const std::vector<unsigned char>& bytes) {
  std::string refused;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint32_t type = 0, size = 0;
    std::memcpy(&type, &bytes[at], 4);
    std::memcpy(&size, &bytes[at + 4], 4);
    if (size < 8 || size > bytes.size() - at)
      return refused + "record size " + std::to_string(size) + " at " + std::to_string(at) + "\n";
    // The checks read the record whole: an aligned copy of it.
    std::vector<std::uint32_t> record((size + 3) / 4);
    std::memcpy(record.data(), &bytes[at], size);
    if (!U_emf_record_safe(reinterpret_cast<const char*>(record.data())))
      refused += std::to_string(type) + " at " + std::to_string(at) + "\n";
    at += size;
  }
  if (at != bytes.size()) refused += "bytes after the last record\n";
  return refused;
}

inline std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A grey raster read back from a binary PGM file.
struct Grey {
  int width = 0, height = 0;
  std::vector<unsigned char> px;
  int at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

inline Grey readPgm(const std::string& path) {
  Grey g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255) return Grey{};
  g.px.resize(static_cast<size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.px.data()), static_cast<std::streamsize>(g.px.size()));
  return g;
}

// Page 1 of a PDF file rasterised in grey, without smoothing, at dpi.
inline Grey rasterisePdf(const std::string& pdf, int dpi) {
  const std::string prefix = pdf + ".page";
  const ToolResult r = runTool("pdftoppm -f 1 -l 1 -singlefile -gray -aa no -aaVector no -r " + std::to_string(dpi) +
                               " '" + pdf + "' '" + prefix + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return readPgm(prefix + ".pgm");
}

}  // namespace gdi_test
