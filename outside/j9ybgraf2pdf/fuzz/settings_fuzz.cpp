// Parses outside bytes as a writer setting file; an accepted file must
// hold fonts in number order with names and sources.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  graf2pdf::Settings settings;
  std::string error;
  if (!graf2pdf::parseSettings(std::string_view(reinterpret_cast<const char*>(data), size), &settings, &error)) {
    return 0;
  }
  LONG previous = -1;
  for (const graf2pdf::FontSetting& f : settings.fonts) {
    if (f.number <= previous || f.face.empty() || f.source.empty()) std::abort();
    previous = f.number;
  }
  return 0;
}
