// Fuzz target: a font file or collection as it comes, opened, named and
// written under a new name, so that nothing outside the file is read. A
// font written under a new name reads back as a single font of that name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "q9tvttem/q9tvttem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = zun_fuzz::folder("fonts-fuzz");
  const std::string input = folder + "/input.ttf";
  const std::string output = folder + "/output.ttf";
  zun_fuzz::replaceFile(input, data, size);
  CTTAnalyzeMng font;
  if (font.OpenFile(input.c_str()) != 0) return 0;
  const int count = font.GetFontNum();
  for (int number = 0; number <= count + 1; ++number) {
    if (LPCSTR name = font.GetFontName(number)) {
      const std::string vertical = std::string("@") + name;
      font.GetFontOrder(vertical.c_str());
      if (font.CreateTtfFile(output.c_str(), name, "job7001", number & 1) == 0) {
        CTTAnalyzeMng written;
        if (written.OpenFile(output.c_str()) != 0 || std::strcmp(written.GetFontName(0), "job7001") != 0) std::abort();
      }
    }
    font.CreateTtfFile(output.c_str(), number,
                       "\x90\xbf\x8b\x81\x8f\x91"
                       "001",
                       1);
  }
  font.CreateTtfFile(output.c_str(), nullptr, 0);
  return 0;
}
