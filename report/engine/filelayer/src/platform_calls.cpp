#include "platform_calls.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "filelayer/file_layer.h"
#include "q9tvalog/operation_log.h"
#include "w32base/errors.h"

namespace zun::filelayer {

void* allocateGlobalFixed(size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

bool freeGlobal(void* block) {
  std::free(block);
  return true;
}

void* allocateLocalFixed(size_t bytes) { return allocateGlobalFixed(bytes); }

bool freeLocal(void* block) { return freeGlobal(block); }

void sleepBetweenTries(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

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
