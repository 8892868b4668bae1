#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core_master_files.h"
#include "core_user_tables.h"

namespace {

class HeapMemory : public joqcore::Memory {
 public:
  void* allocate(std::size_t bytes) override { return std::calloc(1, bytes); }
  void release(void* block) override { std::free(block); }
};

}  // namespace

// A user-character file between the master codes of its first two columns,
// then the table the master control builds from its entries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto be16 = [&](std::size_t at) { return at + 1 < size ? static_cast<WORD>((data[at] << 8) | data[at + 1]) : 0; };
  const joqcore::UserCharSide from{static_cast<WORD>(be16(144)), JOQ_UJIS};
  const joqcore::UserCharSide to{static_cast<WORD>(be16(192)), JOQ_SJIS};
  std::vector<joqudent> entries;
  if (joqcore::readUserCharFile({data, size}, from, to, &entries) != joqcore::UserCharStatus::Ok) return 0;
  HeapMemory memory;
  joqudtbl* table = nullptr;
  if (joqcore::buildFromEntries(memory, entries.data(), entries.size(), &table) == joqcore::kTableOk) {
    joqcore::buildLeadIndexes(*table, true);
    joqcore::freeTable(memory, table);
  }
  return 0;
}
