// Helpers of the QR Code tests: symbols built straight from the encoder,
// their matrices written as images for the readers, zint's matrices.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qr.h"
#include "test_support.h"

namespace qrtest {

using namespace bcod::qr;

// One symbol from explicit segments; size 0 when it did not fit.
inline std::unique_ptr<QrEncoderState> encode(int model, int level, const std::vector<QrSegment>& segments,
                                              int requestedVersion = 0) {
  auto s = std::make_unique<QrEncoderState>();
  QrResetState(*s, model, level);
  QrMakeSymbol(segments.data(), static_cast<int>(segments.size()), requestedVersion, *s);
  return s;
}

// The segment points into data, which must outlive it.
inline QrSegment segment(std::uint8_t mode, const std::string& data) {
  return QrSegment{mode, static_cast<int>(data.size()), reinterpret_cast<const std::uint8_t*>(data.data())};
}
inline QrSegment segment(std::uint8_t mode, const char* literal) {
  return QrSegment{mode, static_cast<int>(std::strlen(literal)), reinterpret_cast<const std::uint8_t*>(literal)};
}

// The masked symbol as rows of 0/1.
inline std::vector<std::vector<int>> matrixOf(const QrEncoderState& s) {
  std::vector<std::vector<int>> rows(static_cast<size_t>(s.size), std::vector<int>(static_cast<size_t>(s.size)));
  for (int y = 0; y < s.size; ++y)
    for (int x = 0; x < s.size; ++x) rows[y][x] = s.masked[static_cast<size_t>(y * kMaxSize + x)];
  return rows;
}

// Writes rows as a binary PGM with a quiet zone of 4 and 4 pixels a module.
inline std::string savePgm(const std::vector<std::vector<int>>& rows, const std::string& name) {
  const int n = static_cast<int>(rows.size()), scale = 4, side = (n + 8) * scale;
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/qr_" + name + ".pgm";
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << side << " " << side << "\n255\n";
  for (int py = 0; py < side; ++py)
    for (int px = 0; px < side; ++px) {
      const int x = px / scale - 4, y = py / scale - 4;
      const bool dark = x >= 0 && y >= 0 && x < n && y < n && rows[y][x];
      out.put(static_cast<char>(dark ? 0 : 255));
    }
  return path;
}

// zint's matrix of a model 2 symbol at version, level (1 ... 4) and mask.
inline std::vector<std::vector<int>> zintMatrix(const std::string& dataFile, int version, int level, int mask,
                                                const std::string& options = "") {
  std::istringstream dump(bcodtest::run("zint -b QRCODE --vers=" + std::to_string(version) +
                                        " --secure=" + std::to_string(level) + " --mask=" + std::to_string(mask) + " " +
                                        options + " --dump -i " + dataFile));
  std::vector<std::vector<int>> rows;
  const int n = 17 + 4 * version;
  std::string line;
  while (std::getline(dump, line)) {
    std::vector<int> row;
    std::istringstream hex(line);
    std::string byte;
    while (hex >> byte)  // a last group may hold one hex digit
      for (int b = 4 * static_cast<int>(byte.size()) - 1; b >= 0; --b)
        row.push_back(std::stoi(byte, nullptr, 16) >> b & 1);
    row.resize(static_cast<size_t>(n));
    rows.push_back(row);
  }
  return rows;
}

inline std::string writeData(const std::string& data, const std::string& name) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/qr_" + name + ".txt";
  std::ofstream(path, std::ios::binary) << data;
  return path;
}

// The level and mask that the format bits next to the top-left finder carry.
inline void readFormat(const std::vector<std::vector<int>>& rows, int& level, int& mask) {
  int bits = 0;
  auto at = [&](int x, int y) { return rows[y][x]; };
  for (int i = 0; i <= 5; ++i) bits |= at(8, i) << i;
  bits |= at(8, 7) << 6 | at(8, 8) << 7 | at(7, 8) << 8;
  for (int i = 9; i < 15; ++i) bits |= at(14 - i, 8) << i;
  bits ^= 0x5412;
  static constexpr int kLevelOf[4] = {1, 0, 3, 2};  // indicator M 00, L 01, H 10, Q 11
  level = kLevelOf[bits >> 13 & 3];
  mask = bits >> 10 & 7;
}

}  // namespace qrtest
