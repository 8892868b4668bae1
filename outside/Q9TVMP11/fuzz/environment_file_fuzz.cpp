// Any bytes as the text of a print environment file. What reads must write
// back to text that reads as the same entries and writes the same text
// again; the entries filled into a record and refreshed from it must still
// write text that reads.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "environment_file.h"

namespace {

bool sameEntries(const DolpEnvEntries& a, const DolpEnvEntries& b) {
  if (a.list.size() != b.list.size()) return false;
  for (size_t i = 0; i < a.list.size(); ++i)
    if (a.list[i].key != b.list[i].key || a.list[i].value != b.list[i].value) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  DolpEnvEntries entries;
  int badLine = 0;
  if (!mp11::parseEnvironmentText(text, entries, badLine)) return 0;
  const std::string written = mp11::formatEnvironmentText(entries);
  DolpEnvEntries again;
  if (!mp11::parseEnvironmentText(written, again, badLine) || !sameEntries(entries, again)) std::abort();
  if (mp11::formatEnvironmentText(again) != written) std::abort();

  DolpEnvRecord record;
  std::memset(&record, 0, sizeof record);
  mp11::applyEntries(record, entries);
  mp11::refreshEntries(record, entries);
  DolpEnvEntries refreshed;
  if (!mp11::parseEnvironmentText(mp11::formatEnvironmentText(entries), refreshed, badLine)) std::abort();
  return 0;
}
