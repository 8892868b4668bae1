// Character environments: the copy and skip routines of one input code,
// found among the library's own exports by name.
#include <iterator>

#include "filelayer/file_layer.h"
#include "q9tvchcv/char_conv.h"
#include "trace.h"
#include "w32base/errors.h"
#include "w32base/module.h"

using q9tvchcv::traceRefused;
using q9tvchcv::traceSystemCall;

namespace {

// The file name the library finds itself by; it must be loaded under it.
constexpr const char* kOwnModule = "Q9tvchcv.dll";

// These are export names, not pointers. hasRoutines looks at copy alone, so a row must set both
// names or leave both null.
struct RoutineNames {
  const char* copy;
  const char* skip;
};

// By code index; the two UCS-2 rows have no character routines.
constexpr RoutineNames kRoutines[] = {
    {"_CopyChar1Sjis", "_SkipChar1Sjis"}, {nullptr, nullptr}, {nullptr, nullptr}, {"_CopyChar1Utf8", "_SkipChar1Utf8"},
    {"_CopyChar1Euc", "_SkipChar1Euc"},
};

// The range test comes first, so -1 or 5 is never used to read the table. Codes 1 and 2 pass it
// and fail on their null copy name.
bool hasRoutines(int codeIndex) {
  return codeIndex >= 0 && codeIndex < static_cast<int>(std::size(kRoutines)) && kRoutines[codeIndex].copy;
}

// Checks shared by the copy calls; false (with a record) for a bad argument.
bool copyArgumentsValid(const PrCvEnv* env, const char* destination, const char* source, int room) {
  // Number of the first check that fails, 0 if none does. env is tested before env->copyChar is
  // read.
  DWORD position = 0;
  if (!env) {
    position = 1;
  } else if (!destination) {
    position = 2;
  } else if (!source) {
    position = 3;
  } else if (!env->copyChar) {
    position = 4;
  } else if (room < 0) {
    position = 5;
  }
  if (position == 0) return true;
  traceRefused(PRCV_GROUP_COPY, position, ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

ZUN_EXPORT PrCvEnv* PrCvCharSetEnv(int codeIndex, int* status) {
  if (!status) {
    traceRefused(PRCV_GROUP_ENVIRONMENT, 1, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *status = PRCV_STATUS_OK;
  // Checked before the allocation, so a refusal has nothing to free.
  if (!hasRoutines(codeIndex)) {
    *status = PRCV_STATUS_INVALID_ARGUMENT;
    traceRefused(PRCV_GROUP_ENVIRONMENT, 2, ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* env = static_cast<PrCvEnv*>(Zun1Win32_malloc(sizeof(PrCvEnv)));
  if (!env) {
    *status = PRCV_STATUS_NO_MEMORY;
    traceSystemCall(PRCV_GROUP_ENVIRONMENT, 3);
    return nullptr;
  }
  // GetModuleHandleA takes no reference on the module, so there is none to release on any path.
  HMODULE self = GetModuleHandleA(kOwnModule);
  // Each lookup runs only if the one before it succeeded. A null skip therefore covers a failure
  // of any of the three calls, and the last error is that of the call that failed.
  FARPROC copy = self ? GetProcAddress(self, kRoutines[codeIndex].copy) : nullptr;
  FARPROC skip = copy ? GetProcAddress(self, kRoutines[codeIndex].skip) : nullptr;
  if (!skip) {
    *status = PRCV_STATUS_NO_ROUTINE;
    // Recorded before the block is freed, because the record reads the thread's last error.
    // Position 4 means the module was not found, 5 that a routine was not.
    traceSystemCall(PRCV_GROUP_ENVIRONMENT, self ? 5 : 4);
    Zun1Win32_free(env);
    return nullptr;
  }
  env->codeIndex = codeIndex;
  env->copyChar = reinterpret_cast<PrCvCopyRoutine>(reinterpret_cast<void (*)()>(copy));
  env->skipChar = reinterpret_cast<PrCvSkipRoutine>(reinterpret_cast<void (*)()>(skip));
  q9tvchcv::traceEnvironmentMade(codeIndex);
  return env;
}

ZUN_EXPORT void PrCvCharResetEnv(PrCvEnv* env) {
  if (!env) {
    traceRefused(PRCV_GROUP_ENVIRONMENT, 6, ERROR_INVALID_HANDLE);
    return;
  }
  Zun1Win32_free(env);
}

ZUN_EXPORT int PrCvCopyChar1(PrCvEnv* env, char* destination, const char* source, int room) {
  if (!copyArgumentsValid(env, destination, source, room)) return -1;
  if (room == 0) return 0;
  return env->copyChar(destination, source, room);
}

// Room limits both the bytes written and the source bytes taken, since a character has the same
// length on both sides. With 41 82 A0 in Shift-JIS and room 2, the first pass copies 41 and leaves
// room 1; 82 needs 2, so the routine gives 0 and the result is 1. No terminator is added.
ZUN_EXPORT int PrCvCopyMultiByteChar(PrCvEnv* env, char* destination, const char* source, int room) {
  if (!copyArgumentsValid(env, destination, source, room)) return -1;
  int copied = 0;
  while (room > 0) {
    int n = env->copyChar(destination, source, room);
    if (n == 0) break;
    destination += n;
    source += n;
    room -= n;
    copied += n;
  }
  return copied;
}

// A refused call returns text as it came, null included, so a caller stepping through a text makes
// no progress on it.
ZUN_EXPORT const char* PrCvSkipChar1(PrCvEnv* env, const char* text) {
  DWORD position = !env ? 1 : !text ? 2 : !env->skipChar ? 3 : 0;
  if (position != 0) {
    traceRefused(PRCV_GROUP_SKIP, position, ERROR_INVALID_PARAMETER);
    return text;
  }
  return env->skipChar(text);
}
