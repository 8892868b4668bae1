// Helpers of the converter's tests: the fixture tool and outside judges (the
// image library's test helpers give the commands and the folders).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "q9tvmcnv/q9tvmcnv.h"
#include "test_support.h"

namespace cnv_test {

using ipi_test::runCommand;
using ipi_test::TempFolder;

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

inline std::string tool(const std::string& arguments) {
  return trimmed(runCommand(std::string(CNV_PYTHON " " CNV_TOOL " ") + arguments + " 2>&1"));
}

inline std::vector<std::uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// ImageMagick's count of differing pixels, as text ("0" when equal).
inline std::string differingPixels(const std::string& a, const std::string& b, const std::string& options = "") {
  return trimmed(runCommand("compare -metric AE " + options + " '" + a + "' '" + b + "' null: 2>&1"));
}

struct Result {
  std::int32_t status = -1;
  std::int32_t detail = -1;
};

inline Result convert(const std::string& in, const std::string& out, std::int32_t x = 200, std::int32_t y = 200,
                      std::int32_t rotation = 0) {
  Result r;
  r.status = ConvertToBitmapDPI(in.c_str(), out.c_str(), &r.detail, x, y, rotation);
  return r;
}

// The BMP header as the tool's own reader gives it: width height bits
// compression xppm yppm colours.
inline std::vector<long> headerOf(const std::string& bmp) {
  std::istringstream fields(tool("inspect '" + bmp + "'"));
  std::vector<long> values;
  for (long v; fields >> v;) values.push_back(v);
  return values;
}

}  // namespace cnv_test
