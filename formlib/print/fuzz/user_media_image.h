// A caller's user media table made from bytes: a 1024-byte converted header
// whose position and length slots place the tables inside the same bytes;
// the pointer table beside the header is made from the slots.
#pragma once

#include <cstring>
#include <vector>

#include "reader_tables.h"

struct UserMediaImage {
  std::vector<BYTE> bytes;   // the header and tables as given
  std::vector<BYTE> medium;  // the header and its pointer table

  // False when the bytes cannot hold a header.
  bool make(const BYTE* data, size_t size) {
    if (size < 1024) return false;
    bytes.assign(data, data + size);
    const BYTE* header = bytes.data();
    medium.assign(1024 + pmed_ReaderSideSize(), 0);
    std::memcpy(medium.data(), header, 1024);
    BYTE* side = medium.data() + pmed_ReaderPointerTable(pmed_ReaderHeaderSize(header));
    // The tables the build reads: number, position slot, length slot (0 none).
    static const int kSlots[][3] = {{6, 160, 224},  {7, 164, 226},  {8, 168, 228},  {9, 176, 232},  {10, 180, 234},
                                    {11, 184, 236}, {12, 188, 238}, {13, 192, 240}, {22, 196, 242}, {28, 200, 244},
                                    {31, 128, 132}, {32, 64, 0},    {33, 512, 768}, {40, 540, 782}};
    for (const auto& s : kSlots) {
      const DWORD position = le(header + s[1], 4);
      if (position == 0 || position >= size) continue;
      DWORD length = s[2] ? le(header + s[2], 2) : DWORD(size - position);
      if (length > size - position) length = DWORD(size - position);
      const BYTE* address = bytes.data() + position;
      std::memcpy(side + sizeof(BYTE*) * s[0], &address, sizeof address);
      std::memcpy(side + sizeof(BYTE*) * PMED_READER_TABLES + 4 * s[0], &position, 4);
      std::memcpy(side + sizeof(BYTE*) * PMED_READER_TABLES + 4 * (PMED_READER_TABLES + s[0]), &length, 4);
    }
    return true;
  }
  const BYTE* table() const { return medium.data(); }

  static DWORD le(const BYTE* p, int n) {
    DWORD v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
  }
};
