// The layer calls behind the file layer's fixed memory and retry sleeps
// (GlobalAlloc, LocalAlloc, Sleep), and its operation-log records.
#pragma once

#include <cstddef>

#include "w32base/types.h"

namespace zun::filelayer {

void* allocateGlobalFixed(size_t bytes);
bool freeGlobal(void* block);
void* allocateLocalFixed(size_t bytes);
void* allocateLocalZeroed(size_t bytes);
bool freeLocal(void* block);
void sleepBetweenTries(DWORD milliseconds);

// Writes one record to the operation log keeping the thread's last error.
void traceFileLayer(DWORD error, DWORD function, DWORD line);
void traceWrapper(DWORD event, DWORD line, DWORD error, const char* path);

}  // namespace zun::filelayer
