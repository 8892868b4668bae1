// Overlay files for the tests, written from the file layout: a
// length-prefixed ASCII overlay ("**OVLG**") of drawing records whose
// positions are in 1/1440 inch, y negative down the page.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace overlay_bytes {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, int v) {
  b.push_back(uint8_t((v >> 8) & 0xFF));
  b.push_back(uint8_t(v & 0xFF));
}
inline Bytes point(int x, int y) {
  Bytes b;
  put16(b, x);
  put16(b, y);
  return b;
}
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes word(int v) {
  Bytes b;
  put16(b, v);
  return b;
}
// A record whose body is under 31 bytes, and one with a length word.
inline Bytes record(int cls, const Bytes& body) {
  Bytes r{uint8_t(cls >> 8), uint8_t((cls & 0xE0) | body.size())};
  return r + body;
}
inline Bytes longRecord(int cls, const Bytes& body) {
  Bytes r{uint8_t(cls >> 8), uint8_t((cls & 0xE0) | 0x1F)};
  put16(r, int(body.size()));
  return r + body;
}

// Drawing records: a line of a width (1/1440 inch), a box, a plain text
// (its bytes in Shift-JIS) at a size in points.
inline Bytes line(int x1, int y1, int x2, int y2, int width) {
  return record(0x5060, word(width)) +
         longRecord(0x4140, word(12) + word(0) + point(x1, y1) + point(x2, y2) + point(x2, y2) + word(0) + word(0) +
                                word(0) + word(0) + word(0));
}
inline Bytes box(int x1, int y1, int x2, int y2) { return record(0x4160, point(x1, y1) + point(x2, y2)); }
inline Bytes text(int x, int y, const std::string& sjis, int points) {
  Bytes bytes(sjis.begin(), sjis.end());
  return record(0x5180, word(points) + word(0)) +
         longRecord(0x4080, point(x, y) + word(0) + word(int(bytes.size())) + bytes);
}

// A bitmap image stretched between two corners: a 24-bit bitmap of one
// colour (blue, green, red), bottom-up.
inline Bytes bitmap(int x1, int y1, int x2, int y2, int width, int height, const uint8_t bgr[3]) {
  const auto le32 = [](Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  Bytes dib;
  const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height)}) le32(dib, v);
  dib.insert(dib.end(), {1, 0, 24, 0});
  for (uint32_t v : {0u, stride * uint32_t(height), 2835u, 2835u, 0u, 0u}) le32(dib, v);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) dib.insert(dib.end(), bgr, bgr + 3);
    dib.resize(dib.size() + stride - uint32_t(width) * 3, 0);
  }
  const Bytes prefix =
      word(18) + word(0) + point(x1, y1) + point(x2, y2) + Bytes{0xF1, 0, 0, 0} + Bytes(12, 0) + Bytes{0, 1, 0, 0};
  return longRecord(0x4140, prefix + dib);
}

// The file of the drawing records, with its end record.
inline Bytes file(const Bytes& records) {
  Bytes header(256, 0);
  const std::string magic = "**OVLG**";
  std::copy(magic.begin(), magic.end(), header.begin() + 186);
  header[196] = 1;
  const Bytes stream = records + record(0x00A0, Bytes(12, 0));
  const uint32_t length = uint32_t(stream.size() + 4);
  for (int i = 3; i >= 0; --i) header.push_back(uint8_t(length >> (8 * i)));
  return header + stream;
}

inline void write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace overlay_bytes
