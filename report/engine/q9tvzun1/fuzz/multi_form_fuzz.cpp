// Mutated records through the report-name location of multi-form input, in
// every name-field marking: the first byte chooses the marking and the
// field width, the rest is the record.
#include <cstdint>
#include <cstring>
#include <string>

#include "input_records.h"
#include "multi_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr BYTE kMarkings[] = {',', 9, 0x20, 1, 2, '|'};
  PvEnvTbl env{};
  char name[261] = "REPORT";
  env.pMfReportName = name;
  env.cMultiForm = 1;
  env.cGrpDelimit = kMarkings[data[0] % sizeof kMarkings];
  env.iGrpBytes = (data[0] >> 3) % 70;
  env.cLfCode = data[0] & 1;
  env.cFfCode = (data[0] >> 1) & 1;
  env.iNoData = (data[0] >> 2) & 1;
  ZunRunTbl run{};
  run.pEnvTbl = &env;
  const std::string record(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* text = record.c_str();
  for (int mode = 1; mode >= 0; --mode) {
    const char* got = PvMFDataChek(&run, text, mode);
    if (got && PvMFCode(got) >= 0 && (got < text || got > text + std::strlen(text))) __builtin_trap();
  }
  if (std::strlen(name) > 64) __builtin_trap();
  return 0;
}
