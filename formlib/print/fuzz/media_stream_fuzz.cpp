// Reads outside bytes as a media record stream and walks what was built.
#include <cstddef>
#include <cstdint>

#include "media.h"

HINSTANCE mpModuleInstance() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  int error = 0;
  PMedDef* m = pmed_LoadStream(data, DWORD(size), &error);
  if (!m) return 0;
  while (PMedGetFld(m, 0x8001)) {
  }
  while (PMedGetFld(m, 0x8002)) {
  }
  for (int section = 1; section <= 7; ++section) {
    while (PMedGroup* g = PMedGetGroup(m, section)) {
      void* out = nullptr;
      PMedSchName(&out, m, g->name, 0);
      while (PMedGetFld(m, 1)) {
      }
      while (PMedGetFld(m, 3)) {
      }
    }
  }
  while (pmed_NextFreeLine(m)) {
  }
  PMedPrg2FldName(m, "x");
  pmed_Release(m, 0);
  return 0;
}
