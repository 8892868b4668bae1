/*
 * Hands fixed memory requests and waits straight to Win32, and writes the file layer's two kinds
 * of error record. The allocators add no retry and no logging, so a failure leaves its reason in
 * the last error for the caller. Both trace functions save the last error before writing and
 * restore it after, so tracing does not hide it from later code.
 */
#include "platform_calls.h"

#include "filelayer/file_layer.h"
#include "q9tvalog/operation_log.h"
#include "w32base/errors.h"
#include "w32base/memory.h"
#include "w32base/sync.h"

namespace zun::filelayer {

void* allocateGlobalFixed(size_t bytes) { return GlobalAlloc(GMEM_FIXED, bytes); }

// GlobalFree answers null on success and the block itself on failure, as LocalFree does.
bool freeGlobal(void* block) { return GlobalFree(block) == nullptr; }

void* allocateLocalFixed(size_t bytes) { return LocalAlloc(LMEM_FIXED, bytes); }

void* allocateLocalZeroed(size_t bytes) { return LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes); }

bool freeLocal(void* block) { return LocalFree(block) == nullptr; }

void sleepBetweenTries(DWORD milliseconds) { Sleep(milliseconds); }

void traceFileLayer(DWORD error, DWORD function, DWORD line) {
  DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_PVST, QALG_LEVEL_ERROR, ZUN1_EVENT_FILE_LAYER, 3, QALG_TYPE_4BYT, error,
                QALG_TYPE_4BYT, function, QALG_TYPE_4BYT, line);
  SetLastError(kept);
}

void traceWrapper(DWORD event, DWORD line, DWORD error, const char* path) {
  DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_ERROR, event, 4, QALG_TYPE_2BYT, DWORD(ZUN1_WRAPPER_MODULE),
                QALG_TYPE_2BYT, line, QALG_TYPE_4BYT, error, QALG_TYPE_STRI, path ? path : "");
  SetLastError(kept);
}

}  // namespace zun::filelayer
