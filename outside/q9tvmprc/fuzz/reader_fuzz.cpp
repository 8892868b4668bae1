// Outside bytes as the document of a memory block: parsed, checked against
// the schema and read record by record into a small and a large area; and
// as a record written in Shift-JIS and in UCS-2, which must read back as
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "document.h"

using q9tvmprc::Bytes;
using q9tvmprc::CodeKind;
using q9tvmprc::Document;
using q9tvmprc::Failure;

namespace {

void readAll(const uint8_t* data, size_t size) {
  Document doc;
  Failure failure{};
  if (!doc.startRead("", data, DWORD(size), &failure)) return;
  std::vector<BYTE> area(4096);
  std::string name;
  size_t length = 0;
  for (int i = 0; i < 64; ++i) {
    const size_t capacity = i % 2 ? area.size() : 8;
    if (!doc.read(area.data(), capacity, &name, &length, &failure) && failure.status[1] != '8') break;
  }
}

void roundTrip(const uint8_t* data, size_t size, CodeKind kind) {
  std::vector<BYTE> block(size * 24 + 512, 0);
  Document writer;
  Failure failure{};
  if (!writer.startWrite("", block.data(), DWORD(block.size()), kind, "fuzz", &failure)) std::abort();
  const std::string name(reinterpret_cast<const char*>(data), size < 6 ? size : 6);
  if (!writer.write("FORM", name, data, size, &failure)) std::abort();
  Document reader;
  if (!reader.startRead("", block.data(), DWORD(block.size()), &failure)) std::abort();
  std::vector<BYTE> area(size + 1);
  std::string got;
  size_t length = 0;
  if (!reader.read(area.data(), area.size(), &got, &length, &failure)) std::abort();
  if (length != size || Bytes(area.begin(), area.begin() + long(size)) != Bytes(data, data + size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  readAll(data, size);
  roundTrip(data, size, CodeKind::kSjis);
  roundTrip(data, size, CodeKind::kUcs2);
  return 0;
}
