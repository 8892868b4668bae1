// The device form of variants F, L and E: the overlay's figures at the
// device's resolution as a byte stream that the printer keeps as a device
// overlay, and the short commands around it (docs/overlay-module.md).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "j9mrolod/overlay_loader.h"

namespace ovl0 {

// A node of the chains the back-end hands over: the data address, the next
// node (null at the end) and the bytes filled.
struct ChainNode {
  BYTE* data;
  ChainNode* next;
  WORD length;
};

// Device forms are written in the overlay's own unit, 1/1440 inch.
constexpr int kFormResolution = 1440;

// Bytes a node of the device-form chain holds: a 65,504-byte block less
// the length word in front of its data. A read-chain node holds the block.
constexpr size_t kDeviceNodeBytes = 65502;
constexpr size_t kReadNodeBytes = 65504;

// The overlay read into the request as a device form in the chain, its
// positions in 1/1440 inch moved by the work's pixel offsets (converted at
// the DC's resolution), its figure table in the work's read chain: 0, -6 no DC or nothing read, -3
// the form or its table does not fit, -1 a malformed record.
int writeDeviceForm(ChainNode* chain, const J9OverlayHolder& work, const J9OverlayReadRequest& request);

// The commands: each is "ZO", a letter and little-endian 16-bit values.
enum Command : char {
  kResolution = 'R',  // the resolution of the forms that follow
  kHatch = 'H',       // the hatch kind of filled figures
  kDefineStart = 'D',
  kDefineEnd = 'E',
  kCall = 'C',     // a form called on the page, with the copies
  kCallEnd = 'F',  // the page's call ends
  kClear = 'X',
};
// Writes a command with its values at out: the bytes written.
int writeCommand(BYTE* out, Command command, std::initializer_list<WORD> values);

}  // namespace ovl0
