// What the tests below the print API share: a PDF output opened through
// DolpOpenEx on an environment file of the test's own, reached as its
// output control block.
#pragma once

#include <cctype>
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

// A drive path of the layer (C: or Z:) as a Linux path, its names matched
// without regard to case as the layer does.
inline std::filesystem::path layerLinuxPath(const std::string& path) {
  namespace fs = std::filesystem;
  auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  fs::path out = std::toupper(static_cast<unsigned char>(path[0])) == 'Z'
                     ? fs::path("/")
                     : fs::path(std::getenv("ZUN_HOME")) / "drive_c";
  const std::string rest = path.size() > 3 ? path.substr(3) : "";
  size_t at = 0;
  while (at <= rest.size()) {
    const size_t slash = rest.find_first_of("\\/", at);
    const size_t end = slash == std::string::npos ? rest.size() : slash;
    const std::string name = rest.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    fs::path next = out / name;
    std::error_code error;
    if (!fs::exists(next, error) && fs::is_directory(out, error))
      for (const auto& e : fs::directory_iterator(out, error))
        if (same(e.path().filename().string(), name)) next = e.path();
    out = next;
  }
  return out;
}
