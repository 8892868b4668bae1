#include <cstddef>
#include <cstdint>

#include "core_master_files.h"

// A master file: decode it and look its areas up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  joqcore::MasterFile master;
  if (joqcore::readMasterFile({data, size}, &master) != joqcore::MasterStatus::Ok) return 0;
  for (const joqcore::MasterName& n : master.names) joqcore::masterArea(master, n.mastercode);
  return 0;
}
