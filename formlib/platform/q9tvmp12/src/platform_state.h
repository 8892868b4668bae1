// Process-wide state of the platform layer: the three locks, the GDI
// serialisation flag and the library's own module handle.
#pragma once

#include "q9tvmp12/q9tvmp12.h"

namespace mp12 {

// Lock 1 held for the life of the guard.
class Lock1 {
 public:
  Lock1() { ExMpModLockThread(1); }
  ~Lock1() { ExMpModUnlockThread(1); }
  Lock1(const Lock1&) = delete;
  Lock1& operator=(const Lock1&) = delete;
};

// Set to 1 by a module open on Windows 95, 98 or Me; never cleared.
bool gdiSerialised();
void setGdiSerialised();

// The library's own module handle, kept at attach.
void keepInstance(HINSTANCE instance);
HINSTANCE instance();

// The edition from the library's own file name: 1 to 13, or 0.
int editionOfThisLibrary();

}  // namespace mp12
