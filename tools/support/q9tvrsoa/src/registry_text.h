// The registry dump text: the 4,096-byte buffer that gathers the lines and
// the writers of a value's data block.
#pragma once

#include <functional>
#include <string>

#include "w32base/w32base.h"

namespace sdt {

// Gathers lines and hands them to the sink in blocks: before a line is added,
// a buffer that would pass 4,095 bytes with it (and 2 to spare) goes out; a
// line of 4,095 bytes or more goes out on its own. The first failure of the
// sink is kept and ends the adding.
class DumpBuffer {
 public:
  using Sink = std::function<DWORD(const char* text, size_t length)>;
  explicit DumpBuffer(Sink sink) : sink_(std::move(sink)) { buffer_.reserve(kSize); }

  DWORD add(const std::string& line);
  // Writes what the buffer still holds.
  DWORD flush();
  DWORD error() const { return error_; }

 private:
  static constexpr size_t kSize = 4096;
  Sink sink_;
  std::string buffer_;
  DWORD error_ = 0;
};

// Writes " <DataType > <name>" and the data block of one value of that type
// (data holds exactly its size bytes, as the registry keeps them).
DWORD addValueData(DumpBuffer& out, DWORD type, const BYTE* data, DWORD size);

}  // namespace sdt
