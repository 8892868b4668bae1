// What the print engine's fuzz targets share: device blocks of a back-end
// that keeps nothing, and one output opened through the print API on a
// temporary environment file, reached as its output control block.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine.h"

inline MpDeviceHead* fuzzOpenBlock(MpStatusContext*, DITBL*) { return new MpDeviceHead(); }
inline int fuzzCloseBlock(MpStatusContext*, DITBL*, MpDeviceHead* b) {
  delete b;
  return 0;
}

// Opens an output on `backend` (installed for file outputs); null when the
// open fails. `handle` receives the session handle.
inline MpOutput* fuzzOpenOutput(const MpBackendTable* backend, const char* name, void** handle) {
  // The modules that an output loads and frees again stay loaded between
  // inputs: the conversion front end, and the URL access library that the
  // module context binds on every open and releases on every close. A
  // module unloaded under libFuzzer leaves its coverage counters pointing
  // at unmapped memory, and libFuzzer's walk over them after the input
  // faults.
  static const bool pinned = [] {
    for (const char* module : {"Q9TVICNV", "q9tvura0.dll"}) LoadLibraryA(module);
    return true;
  }();
  (void)pinned;
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder ? folder : "/tmp") + "/" + name + ".env";
  std::ofstream(path, std::ios::binary) << "PRTNAME     Fuzz\r\nSTREAM      2\r\n";
  MpSetBackend(MP_BACKEND_FILE, backend);
  MpOpenArea open{};
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  *handle = DolpOpenEx(&open, &f, path.c_str(), nullptr);
  if (*handle == reinterpret_cast<void*>(-1)) return nullptr;
  UINT_PTR value = 0;
  mpccm_GetSlot(int(open.handleIndex), kSlotOutput, &value);
  return reinterpret_cast<MpOutput*>(value);
}
