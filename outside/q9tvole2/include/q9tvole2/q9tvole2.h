// The OLE drawing library (module kind 6): the print engine hands it an OLE
// object's file and a rectangle, and the library draws the object on the
// engine's drawing context. Its three entries are bound by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "w32base/module_abi.h"

// The drawing record (96 bytes, little-endian; bytes not named are 0). The
// drawing context is a handle of the layer and fits its 32-bit field; the
// file name is an address (pointer-sized).
struct PoleDrawRecord {
  std::uint32_t dc;  // 0: the drawing context
  std::uint8_t reserved0[12];
  std::int32_t left, top, right, bottom;  // 16: the rectangle in twips
  std::uint8_t reserved1[8];
  std::uint16_t option;  // 40: the option byte, zero-extended
  std::uint8_t reserved2[2];
  std::int32_t value;    // 44
  const char* fileName;  // 48: the OLE object's file, NUL-terminated
  std::uint8_t reserved3[96 - 48 - sizeof(const char*)];
};
static_assert(sizeof(PoleDrawRecord) == 96);
static_assert(offsetof(PoleDrawRecord, left) == 16 && offsetof(PoleDrawRecord, option) == 40 &&
              offsetof(PoleDrawRecord, value) == 44 && offsetof(PoleDrawRecord, fileName) == 48);

// 0 on success.
typedef int (*PoleInitEntry)(void);
typedef int (*PoleDrawEntry)(PoleDrawRecord* record);
typedef int (*PoleExitEntry)(void);
