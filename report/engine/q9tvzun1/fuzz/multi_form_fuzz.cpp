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
  // 0 is XML input, whose records are NUL-separated fields.
  static constexpr BYTE kMarkings[] = {',', 9, 0x20, 1, 2, '|', 0};
  PvEnvTbl env{};
  char name[261] = "REPORT";
  env.pMfReportName = name;
  env.cMultiForm = 1;
  env.cGrpDelimit = kMarkings[data[0] % sizeof kMarkings];
  env.iGrpBytes = (data[0] >> 3) % 70;
  env.cLfCode = data[0] & 1;
  env.cFfCode = (data[0] >> 1) & 1;
  env.iNoData = (data[0] >> 2) & 1;
  env.cXmlInput = env.cGrpDelimit == 0;
  ZunRunTbl run{};
  run.pEnvTbl = &env;
  // The readers close a record with two NULs (c_str's and this one).
  const std::string record = std::string(reinterpret_cast<const char*>(data + 1), size - 1) + '\0';
  const char* text = record.c_str();
  // The data lies in the record: behind its line's end at most, or for
  // XML records at most at the closing NULs.
  const char* last = env.cXmlInput ? text + record.size() : text + std::strlen(text);
  for (int mode = 1; mode >= 0; --mode) {
    const char* got = PvMFDataChek(&run, text, mode);
    if (got && PvMFCode(got) >= 0 && (got < text || got > last)) __builtin_trap();
  }
  if (std::strlen(name) > 64) __builtin_trap();
  return 0;
}
