// Fuzz target: the form definition load over a mutated form file. The
// header's recorded size is set to the input's size, so that mutations
// reach the tables and not only the size check; every record the load
// made is freed again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "form_load.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> form(data, data + size);
  if (size >= 20) {
    for (int i = 0; i < 4; ++i) form[16 + size_t(i)] = uint8_t(size >> (24 - 8 * i));
  }
  const std::string path = zun_fuzz::home() + "/fuzz-engine-form.pmd";
  zun_fuzz::replaceFile(path, form.data(), form.size());
  static ZunRunTbl run;
  static PvEnvTbl env;
  std::memset(&run, 0, sizeof run);
  run.pEnvTbl = &env;
  run.cGroupItemData = size > 0 && (data[size - 1] & 1);
  iSheelf = size > 1 && (data[size - 2] & 1);
  MedInfo(path.c_str(), &run);
  PvMedTblFree(&run);
  iSheelf = 0;
  return 0;
}
