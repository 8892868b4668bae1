// A session icon library of the tests: icon 100 as a group of a 32 x 32
// image (red, with a transparent border of 4 pixels) and a 16 x 16 image
// (green); built with MD10_ICON_PARTIAL the group's 16 x 16 image is
// missing.
#include <array>
#include <cstring>
#include <vector>

#include "w32base/module.h"
#include "w32base/module_abi.h"

namespace {

constexpr int kBorder = 4;

// A DIB icon image: header (height doubled), 32-bit colours bottom-up, then
// the 1-bit AND mask.
std::vector<unsigned char> iconImage(int size, unsigned char r, unsigned char g, unsigned char b) {
  const size_t maskStride = ((size + 31) / 32) * 4;
  std::vector<unsigned char> data(40 + size * size * 4 + maskStride * size, 0);
  auto put32 = [&](size_t at, unsigned value) { std::memcpy(data.data() + at, &value, 4); };
  put32(0, 40);
  put32(4, static_cast<unsigned>(size));
  put32(8, static_cast<unsigned>(size * 2));
  data[12] = 1;   // planes
  data[14] = 32;  // bits
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      const size_t at = 40 + (static_cast<size_t>(row) * size + col) * 4;
      data[at] = b;
      data[at + 1] = g;
      data[at + 2] = r;
      data[at + 3] = 0xFF;
      const bool border = row < kBorder || col < kBorder || row >= size - kBorder || col >= size - kBorder;
      if (border)
        data[40 + size * size * 4 + maskStride * row + col / 8] |= static_cast<unsigned char>(0x80 >> (col % 8));
    }
  }
  return data;
}

const std::vector<unsigned char> kLarge = iconImage(32, 255, 0, 0);
const std::vector<unsigned char> kSmall = iconImage(16, 0, 255, 0);

std::array<unsigned char, 6 + 2 * 14> groupOf() {
  std::array<unsigned char, 6 + 2 * 14> g{};
  g[2] = 1;  // type icon
  g[4] = 2;  // count
  const struct {
    int size, id;
    size_t bytes;
  } entries[2] = {{32, 1, kLarge.size()}, {16, 2, kSmall.size()}};
  for (int i = 0; i < 2; ++i) {
    unsigned char* e = g.data() + 6 + i * 14;
    e[0] = e[1] = static_cast<unsigned char>(entries[i].size);
    e[4] = 1;
    e[6] = 32;
    const unsigned bytes = static_cast<unsigned>(entries[i].bytes);
    std::memcpy(e + 8, &bytes, 4);
    e[12] = static_cast<unsigned char>(entries[i].id);
  }
  return g;
}
const std::array<unsigned char, 6 + 2 * 14> kGroup = groupOf();

const ZunDataResource kResources[] = {
    {MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(100), 0, kGroup.data(), static_cast<DWORD>(kGroup.size())},
    {RT_ICON, MAKEINTRESOURCEA(1), 0, kLarge.data(), static_cast<DWORD>(kLarge.size())},
#ifndef MD10_ICON_PARTIAL
    {RT_ICON, MAKEINTRESOURCEA(2), 0, kSmall.data(), static_cast<DWORD>(kSmall.size())},
#endif
};

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kResources, sizeof kResources / sizeof kResources[0])
