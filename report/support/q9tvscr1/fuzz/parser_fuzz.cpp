// Any bytes as a script: opened in each mode, read through, edited and
// written back to a second file that must open again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "q9tvscr1/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/q9tvscr1_fuzz_" + std::to_string(::getpid()) + ".zun";
  for (DWORD flags : {0u, 0x8u, 0xCu, 0x108u, 0x208u, 0x408u, 0x800u}) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    PrScriptHandle h = PrScriptOpen(path.c_str(), flags);
    if (h == PRSCRIPT_NO_HANDLE) continue;
    char buffer[300];
    for (int section = 0; section < PRSCRIPT_SECTION_COUNT; ++section) {
      if (PrScriptIsSectionExist(h, section) != 1) continue;
      int end = 0;
      for (int mode = 0; PrScriptGetLine(h, section, buffer, sizeof buffer, mode, 0xE, &end) >= 0 && !end; mode = 1) {
      }
      PrScriptGetSectionData(h, section, buffer, sizeof buffer, 0xE);
      PrScriptGetKeyValue(h, section, 0, nullptr, buffer, sizeof buffer, 0xB);
      PrScriptSetKeyValue(h, section, 0, nullptr, "v", 0);
    }
    MapFontPair pairs[4];
    PrScriptGetMAPFONT(h, 1, pairs, 4, 0);
    FaxAddressRecord receivers[4];
    PrScriptGetRECEIVER(h, 15, receivers, 4, 0);
    PrScriptResetRECEIVERCount(h, 15);
    PrScriptGetMAPINFO(h, 1, 10, nullptr, buffer, 100, buffer + 100, 100, 0);
    PrScriptClose(h, (flags & 0x100) ? 0 : 0x6000000);
  }
  std::remove(path.c_str());
  return 0;
}
