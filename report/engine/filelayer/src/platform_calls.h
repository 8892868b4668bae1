// The few layer calls that the file layer needs but that the layer does not
// serve yet (fixed memory of the global and local heaps, Sleep). Each is one
// place to switch to GlobalAlloc, LocalAlloc and Sleep once they are there.
#pragma once

#include <cstddef>

#include "w32base/types.h"

namespace zun::filelayer {

void* allocateGlobalFixed(size_t bytes);
bool freeGlobal(void* block);
void* allocateLocalFixed(size_t bytes);
bool freeLocal(void* block);
void sleepBetweenTries(DWORD milliseconds);

// Writes one record to the operation log keeping the thread's last error.
void traceFileLayer(DWORD error, DWORD function, DWORD line);
void traceWrapper(DWORD event, DWORD line, DWORD error, const char* path);

}  // namespace zun::filelayer
