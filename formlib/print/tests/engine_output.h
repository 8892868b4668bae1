// What the tests below the print API share: a PDF output opened through
// DolpOpenEx on an environment file of the test's own, reached as its
// output control block.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine.h"

// Writes C:\env\<name> (a PDF file output and `extra`) and opens an output
// on it; the output control block, or null with the open's answer in
// `feedback`.
inline MpOutput* openTestOutput(const std::string& name, MpOpenArea* open, MpFeedbackArea* feedback, void** handle,
                                const std::string& extra = "") {
  const std::filesystem::path dir = std::filesystem::path(std::getenv("ZUN_HOME")) / "drive_c" / "env";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << "PRTNAME     Test\r\nSTREAM      2\r\n" << extra;
  std::memset(feedback, ' ', sizeof *feedback);
  *handle = DolpOpenEx(open, feedback, ("C:\\env\\" + name).c_str(), nullptr);
  if (*handle == reinterpret_cast<void*>(-1)) return nullptr;
  UINT_PTR value = 0;
  mpccm_GetSlot(int(open->handleIndex), kSlotOutput, &value);
  return reinterpret_cast<MpOutput*>(value);
}
