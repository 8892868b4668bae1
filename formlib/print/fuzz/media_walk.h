// Walks everything a media definition holds, the way the printing steps
// read it, so that the sanitizers see every record of a fuzzed build.
#pragma once

#include "media.h"

inline void fuzzWalkMedia(PMedDef* m) {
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
}
