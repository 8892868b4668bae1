// Fuzz target: record files of the XML bridge. The first byte gives the
// reader's buffer size, the rest is the record file; no parser thread runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "w32base/w32base.h"
#include "xml_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  zunerr(ZUN_MSG_HOLD, ZUN_MSG_ERROR);
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + "xml-records-fuzz.rec";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, data + 1, DWORD(size - 1), &written, nullptr);
  CloseHandle(file);
  ZunXmlParser parser{};
  Zun1Win32File* records = Zun1Win32_fopenS(path.c_str(), "r");
  std::vector<char> buffer(size_t(data[0]) * 4);
  for (int n = 0; records && n < 256; ++n)
    if (ReadZunXmlData(&parser, buffer.data(), buffer.size(), records) != 1) break;
  if (records) Zun1Win32_fclose(records);
  return 0;
}
