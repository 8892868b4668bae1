// Fuzz target of the dump's value writers, whose input is whatever the
// registry holds: a value of any type with any bytes. Input: four bytes of
// type (little-endian), then the value's data. The data is copied into a
// block of exactly its size, so that a read past it is caught; every block
// the buffer hands out must end in "\r\n".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "registry_text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 4) return 0;
  DWORD type = 0;
  std::memcpy(&type, input, 4);
  const size_t length = size - 4;
  std::unique_ptr<BYTE[]> data(new BYTE[length ? length : 1]);
  if (length) std::memcpy(data.get(), input + 4, length);
  std::string text;
  sdt::DumpBuffer out([&text](const char* block, size_t n) -> DWORD {
    check(n > 0);
    check(n >= 2 && block[n - 2] == '\r' && block[n - 1] == '\n');
    text.append(block, n);
    return 0;
  });
  check(sdt::addValueData(out, type, data.get(), static_cast<DWORD>(length)) == 0);
  check(out.flush() == 0);
  check(text.rfind(" <DataType > ", 0) == 0);
  return 0;
}
