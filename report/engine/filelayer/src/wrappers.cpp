// Win32 calls that retry passing shortages, each failed try in its retry set
// recorded in the operation log, keeping the wrapped call's contract.
#include "file_block.h"
#include "filelayer/file_layer.h"
#include "platform_calls.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/sync.h"

using zun::filelayer::sleepBetweenTries;
using zun::filelayer::traceWrapper;

namespace {

constexpr DWORD kWaitRecordEvery = 16;

bool retriedAlone(DWORD error) { return Zun1IsResourceError(error); }

bool retriedWithSharing(DWORD error) { return Zun1IsResourceError(error) || error == ERROR_SHARING_VIOLATION; }

bool missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Runs attempt until it succeeds, fails with an error outside the retry set
// (no record) or the tries are used up; each retried failure is recorded.
template <typename Attempt>
bool retry(DWORD event, DWORD line, const char* path, Attempt attempt, bool (*retried)(DWORD) = retriedWithSharing) {
  for (DWORD n = 0; n < ZUN1_RETRY_TIMES; ++n) {
    if (attempt()) return true;
    // The error is read right after the attempt, so a lambda must do nothing after its Win32 call
    // that changes the last error. When the tries run out, the error is still there for the caller
    // because traceWrapper restores it.
    DWORD error = GetLastError();
    if (!retried(error)) return false;
    traceWrapper(event, line, error, path);
    sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  return false;
}

}  // namespace

// Unlike the wrappers built on retry, this one tries again after any failure, whatever its error.
// The last error is put back at the end, so a null answer comes with its reason.
void* SubPrmkCallWin32API_malloc(size_t bytes) {
  DWORD error = ERROR_SUCCESS;
  for (DWORD n = 0; n < ZUN1_RETRY_TIMES; ++n) {
    if (void* block = zun::filelayer::allocateLocalFixed(bytes)) return block;
    error = GetLastError();
    traceWrapper(ZUN1_EVENT_MALLOC, __LINE__, error, "");
    sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  SetLastError(error);
  return nullptr;
}

void SubPrmkCallWin32API_free(void* block) {
  if (block && !zun::filelayer::freeLocal(block)) traceWrapper(ZUN1_EVENT_FREE, __LINE__, GetLastError(), "");
}

// The result travels through the captured variable, so retry's own answer is dropped: if no try
// succeeded, the variable holds INVALID_FILE_ATTRIBUTES.
DWORD SubPrmkCallWin32API_GetFileAttributes(const char* path) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  retry(ZUN1_EVENT_GET_ATTRIBUTES, __LINE__, path, [&] {
    attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  return attributes;
}

BOOL SubPrmkCallWin32API_SetFileAttributes(const char* path, DWORD attributes) {
  return retry(ZUN1_EVENT_SET_ATTRIBUTES, __LINE__, path, [&] { return SetFileAttributesA(path, attributes) != 0; });
}

HANDLE SubPrmkCallWin32API_CreateFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  retry(ZUN1_EVENT_CREATE_FILE, __LINE__, path, [&] {
    handle = CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

BOOL SubPrmkCallWin32API_DeleteFile(const char* path) {
  return retry(ZUN1_EVENT_DELETE_FILE, __LINE__, path, [&] { return DeleteFileA(path) != 0; });
}

// Opens the file with the retrying wrapper, asks for its size and closes it again. Sharing both
// read and write lets it measure a file that others hold open for writing.
DWORD SubPrmkCallWin32API_GetFileSize(const char* path) {
  HANDLE handle = SubPrmkCallWin32API_CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    // Recorded here as well, since the retry loop writes nothing for errors outside its set; a
    // missing file (error 2) thus leaves one record.
    traceWrapper(ZUN1_EVENT_CREATE_FILE, __LINE__, GetLastError(), path);
    return INVALID_FILE_SIZE;
  }
  DWORD high = 0;
  DWORD size = GetFileSize(handle, &high);
  // Taken before CloseHandle, which could replace the last error.
  DWORD error = size == INVALID_FILE_SIZE ? GetLastError() : ERROR_SUCCESS;
  // Sizes of 4 GB and more do not fit the answer; they read as the largest.
  if (size != INVALID_FILE_SIZE && high != 0) size = INVALID_FILE_SIZE - 1;
  if (!CloseHandle(handle)) traceWrapper(ZUN1_EVENT_CLOSE, __LINE__, GetLastError(), path);
  if (size == INVALID_FILE_SIZE) {
    traceWrapper(ZUN1_EVENT_FILE_SIZE, __LINE__, error, path);
    SetLastError(error);
  }
  return size;
}

// Polls until the path can be seen, treating a missing file as a reason to wait rather than as an
// answer. Other errors outside the retry set end the wait at once and unrecorded.
BOOL SubPrmkCallWin32API_WaitFileReady(const char* path) {
  DWORD error = ERROR_SUCCESS;
  for (DWORD n = 0; n < ZUN1_RETRY_TIMES; ++n) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return TRUE;
    error = GetLastError();
    if (!retriedWithSharing(error) && !missing(error)) return FALSE;
    // With 100 tries, n = 0, 16, 32 ... 96 are recorded: seven records in place of a hundred.
    if (n % kWaitRecordEvery == 0) traceWrapper(ZUN1_EVENT_GET_ATTRIBUTES, __LINE__, error, path);
    sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  // Error 2 or 3 on the last try becomes ERROR_NO_SYSTEM_RESOURCES (1450), so a caller cannot tell
  // a file that never appeared from a shortage. Other errors pass unchanged.
  SetLastError(missing(error) ? ERROR_NO_SYSTEM_RESOURCES : error);
  return FALSE;
}

// Moves first, then waits for the new name to show up, and answers TRUE only when both steps
// worked. A retried failure leaves two records, source then target, since one record holds a
// single path.
BOOL SubPrmkCallWin32API_MoveFile(const char* from, const char* to, bool replace) {
  bool moved = false;
  for (DWORD n = 0; n < ZUN1_RETRY_TIMES && !moved; ++n) {
    moved = replace ? MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) : MoveFileA(from, to);
    if (moved) break;
    DWORD error = GetLastError();
    if (!retriedWithSharing(error)) return FALSE;
    traceWrapper(ZUN1_EVENT_MOVE_FILE, __LINE__, error, from);
    traceWrapper(ZUN1_EVENT_MOVE_FILE, __LINE__, error, to);
    sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  if (!moved) return FALSE;
  if (SubPrmkCallWin32API_WaitFileReady(to)) return TRUE;
  DWORD error = GetLastError();
  traceWrapper(ZUN1_EVENT_GET_ATTRIBUTES, __LINE__, error, to);
  // A file that cannot be seen under its new name goes back; with replace
  // the file it replaced is gone, so it is left where it is.
  if (!replace && !MoveFileA(to, from)) traceWrapper(ZUN1_EVENT_MOVE_FILE, __LINE__, GetLastError(), to);
  // The move back may have set an error of its own; the caller gets the one from the wait.
  SetLastError(error);
  return FALSE;
}

// Takes the same two steps as the move. With failIfExists set, an existing target gives
// ERROR_FILE_EXISTS (80), which is outside the retry set, so the call fails at once and leaves
// that target alone.
BOOL SubPrmkCallWin32API_CopyFile(const char* from, const char* to, BOOL failIfExists) {
  bool copied = false;
  for (DWORD n = 0; n < ZUN1_RETRY_TIMES && !copied; ++n) {
    copied = CopyFileA(from, to, failIfExists);
    if (copied) break;
    DWORD error = GetLastError();
    if (!retriedWithSharing(error)) return FALSE;
    traceWrapper(ZUN1_EVENT_COPY_FILE, __LINE__, error, from);
    traceWrapper(ZUN1_EVENT_COPY_FILE, __LINE__, error, to);
    sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  if (!copied) return FALSE;
  if (SubPrmkCallWin32API_WaitFileReady(to)) return TRUE;
  DWORD error = GetLastError();
  traceWrapper(ZUN1_EVENT_GET_ATTRIBUTES, __LINE__, error, to);
  // A copy that cannot be seen is taken back.
  if (!DeleteFileA(to)) traceWrapper(ZUN1_EVENT_DELETE_FILE, __LINE__, GetLastError(), to);
  SetLastError(error);
  return FALSE;
}

// Uses the narrower set, so a sharing violation on the folder fails at once without a record.
BOOL SubPrmkCallWin32API_RemoveDirectory(const char* path) {
  return retry(
      ZUN1_EVENT_REMOVE_DIRECTORY, __LINE__, path, [&] { return RemoveDirectoryA(path) != 0; }, retriedAlone);
}

HANDLE SubPrmkCallWin32API_FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data) {
  HANDLE find = INVALID_HANDLE_VALUE;
  retry(ZUN1_EVENT_FIND_FIRST, __LINE__, pattern, [&] {
    find = FindFirstFileA(pattern, data);
    return find != INVALID_HANDLE_VALUE;
  });
  return find;
}

// The end of a listing arrives as ERROR_NO_MORE_FILES, which is neither retried nor recorded, so
// it costs no sleep. The records have an empty path because only the find handle is known here.
BOOL SubPrmkCallWin32API_FindNextFile(HANDLE find, WIN32_FIND_DATAA* data) {
  return retry(ZUN1_EVENT_FIND_NEXT, __LINE__, "", [&] { return FindNextFileA(find, data) != 0; });
}

void* Pvfralloc(size_t bytes) {
  DWORD error = ERROR_SUCCESS;
  for (DWORD n = 0; n < ZUN1_RETRY_TIMES; ++n) {
    if (void* block = zun::filelayer::allocateLocalZeroed(bytes)) return block;
    error = GetLastError();
    // Recorded before the error is judged: an error that is not a shortage leaves one record here,
    // where the retry template would leave none.
    zun::filelayer::traceFileLayer(error, zun::filelayer::kRunTableAlloc, __LINE__);
    if (!Zun1IsResourceError(error)) break;
    sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  SetLastError(error);
  return nullptr;
}

// Answers 0 for a null block as well as for a freed one, and -1 with the last error set when
// LocalFree fails.
int Pvfrfree(void* block) {
  if (!block || zun::filelayer::freeLocal(block)) return 0;
  DWORD error = GetLastError();
  zun::filelayer::traceFileLayer(error, zun::filelayer::kRunTableFree, __LINE__);
  SetLastError(error);
  return -1;
}
