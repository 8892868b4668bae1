// Fuzz target: the input as a job's font list "qvf.fntembed" in a work
// folder without fonts of its own, registered and removed again. Lines pass
// the line check, the split and the field rules, and the font look-up; no
// line can reach an installation (the folder holds no EUDC font), so a
// registration succeeds only for a list without lines, and then maps nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "q9tvttem/q9tvttem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string folder = zun_fuzz::folder("list-fuzz");
  zun_fuzz::replaceFile(folder + "/qvf.fntembed", data, size);
  std::string windows = "Z:" + folder;
  for (char& c : windows)
    if (c == '/') c = '\\';
  CRegFont registration;
  const int result = registration.RegisterFontInfo(windows.c_str(), "");
  if (result != 0 && result != -1 && result != -2) std::abort();
  if (result == 0 && !registration.GetPrtInfoString().empty()) std::abort();
  registration.DeleteFontInfo();
  return 0;
}
