#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core_user_tables.h"
#include "joqframe.h"

namespace {

class HeapMemory : public joqcore::Memory {
 public:
  void* allocate(std::size_t bytes) override { return bytes > (64u << 20) ? nullptr : std::calloc(1, bytes); }
  void release(void* block) override { std::free(block); }
};

}  // namespace

// A user table file: read it, then look every key byte up the way the
// routines do, copy it, merge it with itself and adjust it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapMemory memory;
  joqudtbl* table = nullptr;
  if (joqcore::readTableFile(memory, {data, size}, &table) != joqcore::kTableOk) return 0;
  for (int b = 0; b < 256; ++b) {
    joqframe::findSingle(table, static_cast<BYTE>(b));
    for (int k = 1; k <= 5; ++k) joqframe::findDouble(table, k, static_cast<BYTE>(b), static_cast<BYTE>(b ^ 0x5A));
  }
  joqudtbl* merged = nullptr;
  if (joqcore::mergeTables(memory, *table, *table, size & 1, size & 2, &merged) == joqcore::kTableOk) {
    joqcore::adjustToFromCode(*merged, size & 4 ? JOQ_UJIS : JOQ_USER, nullptr);
    joqcore::freeTable(memory, merged);
  }
  joqcore::freeTable(memory, table);
  return 0;
}
