// The library's operation-log records (module tag PVST). Each keeps the
// thread's last error.
#pragma once

#include "w32base/types.h"

namespace q9tvchcv {

// An argument was refused: group, position, the Windows error for it.
void traceRefused(DWORD group, DWORD position, DWORD error);
// A system call failed: group, position, the thread's last error.
void traceSystemCall(DWORD group, DWORD position);
void traceHandleMade(const char* fromCode, const char* toCode);
void traceEnvironmentMade(int codeIndex);

}  // namespace q9tvchcv
