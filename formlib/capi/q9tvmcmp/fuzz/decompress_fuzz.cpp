// Outside bytes as compressed records: the first two bytes give the record
// length, the rest is the compressed data, decoded twice against a previous
// record (the second time with a longer record, so that the buffer restarts).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "q9tvmcmp/q9tvmcmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const DWORD length = static_cast<DWORD>(data[0]) << 8 | data[1];
  std::vector<BYTE> compressed(data + 2, data + size);
  std::vector<BYTE> record(length + 100);
  CompressControl control{};
  control.recordLength = length;
  if (InitiateCompress(&control) != 0) return 0;
  control.data = compressed.data();
  control.dataLength = static_cast<DWORD>(compressed.size());
  control.record = record.data();
  Decompress(&control);
  control.recordLength = length + 100;
  Decompress(&control);
  TerminateCompress(&control);
  return 0;
}
