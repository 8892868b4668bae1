// Text files on Win32 handles: a 128 KB read buffer per file opened for
// reading, CR LF folded into LF on reading, every LF written as CR LF, and
// Ctrl-Z as the end of a file.
#include "filelayer/file_layer.h"

#include <cctype>
#include <cstring>
#include <string>

#include "file_block.h"
#include "platform_calls.h"
#include "q9tvacmn/common.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/sync.h"

using namespace zun::filelayer;

namespace {

// Opens, writes, flushes, deletes and closes files through Win32 calls and supplies the memory
// their blocks live in. The openers get a handle, most through the retry loop, and pass it to
// makeBlock, which owns it from then on; Zun1Win32_fclose ends that ownership. Writing goes
// straight to the handle, with no buffer in the block. The state the functions share is the
// thread's last error, which carries the reason of a failure, so it is saved around cleanup calls.
std::string lowerMode(const char* mode) {
  std::string m = mode ? mode : "";
  // std::tolower is undefined for negative values, so a char above 0x7F has to pass through
  // unsigned char first.
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return m;
}

// CreateFileA in the open retry loop; INVALID_HANDLE_VALUE with the error.
HANDLE createWithRetry(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags, Function function) {
  for (DWORD attempt = 0; attempt < ZUN1_RETRY_TIMES; ++attempt) {
    HANDLE handle = CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD error = GetLastError();
    traceFileLayer(error, function, __LINE__);
    if (!retriedOnOpen(error)) break;
    // With 100 attempts 50 ms apart, a file that stays locked holds the caller for about 5
    // seconds.
    zun::filelayer::sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  return INVALID_HANDLE_VALUE;
}

// Builds the block of an open handle (with a read buffer when reading);
// on failure closes the handle and returns null with the error.
Zun1Win32File* makeBlock(HANDLE handle, bool reading, bool toEnd, Function function) {
  auto* file = static_cast<Zun1Win32File*>(Zun1Win32_malloc(sizeof(Zun1Win32File)));
  char* buffer = nullptr;
  if (file && reading) buffer = static_cast<char*>(Zun1Win32_malloc(ZUN1_READ_UNIT));
  // The seek comes last in the condition, so it runs only once the memory is there. The error is
  // read before the cleanup calls can replace it.
  if (!file || (reading && !buffer) ||
      (toEnd && SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)) {
    DWORD error = GetLastError();
    traceFileLayer(error, function, __LINE__);
    if (buffer) Zun1Win32_free(buffer);
    if (file) Zun1Win32_free(file);
    CloseHandle(handle);
    SetLastError(error);
    return nullptr;
  }
  // The allocation is raw memory; constructing in place gives the fields their defaults, such as
  // position and fill 0. The read buffer stays null for write-only files, which is how the line
  // readers and Zun1Win32_freadEx know to refuse them.
  new (file) Zun1Win32File{};
  file->handle = handle;
  file->readBuffer = buffer;
  return file;
}

// Matches the whole mode text: "R" works as "r", but "rb" or a null mode fails with
// ERROR_INVALID_PARAMETER. "a+" opens for writing only and moves to the end once, at opening.
Zun1Win32File* openFile(const char* path, const char* mode, DWORD extraShare) {
  std::string m = lowerMode(mode);
  DWORD access, share, disposition;
  if (m == "r") {
    access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  } else if (m == "w") {
    access = GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS;
  } else if (m == "a+") {
    access = GENERIC_WRITE, share = 0, disposition = OPEN_ALWAYS;
  } else {
    fail(ERROR_INVALID_PARAMETER, kOpen, __LINE__);
    return nullptr;
  }
  HANDLE handle = createWithRetry(path, access, share | extraShare, disposition, FILE_ATTRIBUTE_NORMAL, kOpen);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return makeBlock(handle, m == "r", m == "a+", kOpen);
}

}  // namespace

// Both the allocation loop and, through retriedOnOpen, the open and delete loops use this list, so
// a code added here makes all of them wait on it.
bool Zun1IsResourceError(DWORD error) {
  switch (error) {
    case 4:
    case 8:
    case 14:
    case 36:
    case 84:
    case 100:
    case 147:
    case 155:
    case 164:
    case 170:
    case 1130:
    case 1450:
    case 1721:
      return true;
    default:
      return false;
  }
}

namespace zun::filelayer {

void fail(DWORD error, Function function, DWORD line) {
  traceFileLayer(error, function, line);
  // Set after the record is written, so that the caller sees the failure's error whatever the
  // tracing did to it.
  SetLastError(error);
}

// A sharing violation can pass when another process closes the file, so it is worth waiting for
// here but not in Zun1Win32_malloc.
bool retriedOnOpen(DWORD error) { return Zun1IsResourceError(error) || error == ERROR_SHARING_VIOLATION; }

}  // namespace zun::filelayer

Zun1Win32File* Zun1Win32_tmpfile() {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  if (!PrGetTempPath(sizeof folder, folder)) {
    fail(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND, kTmpfile, __LINE__);
    return nullptr;
  }
  if (GetTempFileNameA(folder, "PVT", 0, name) == 0) {
    fail(GetLastError(), kTmpfile, __LINE__);
    return nullptr;
  }
  // GetTempFileNameA with 0 as its number has already created the file, so this opens it. If that
  // fails, delete-on-close never took hold and the file must be deleted by name.
  HANDLE handle = createWithRetry(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, kTmpfile);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    DeleteFileA(name);
    SetLastError(error);
    return nullptr;
  }
  // Writes move the handle's pointer without touching the read buffer, so seek to 0 before reading
  // back what was written.
  return makeBlock(handle, true, false, kTmpfile);
}

Zun1Win32File* Zun1Win32_fopen(const char* path, const char* mode) { return openFile(path, mode, 0); }

Zun1Win32File* Zun1Win32_fopenS(const char* path, const char* mode) {
  return openFile(path, mode, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

Zun1Win32File* Zun1Win32_fopenStdin() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || !handle) {
    fail(ERROR_INVALID_HANDLE, kOpen, __LINE__);
    return nullptr;
  }
  // A failed block closes the handle it was given: hand it a duplicate.
  HANDLE own = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    fail(GetLastError(), kOpen, __LINE__);
    return nullptr;
  }
  return makeBlock(own, true, false, kOpen);
}

int Zun1Win32_fclose(Zun1Win32File* file) {
  if (!file) {
    fail(ERROR_INVALID_HANDLE, kClose, __LINE__);
    return -1;
  }
  // The handle is copied out because the block is freed before the handle is closed. The block is
  // gone even when -1 is returned, so the caller must not use it again.
  HANDLE handle = file->handle;
  if (file->readBuffer) Zun1Win32_free(file->readBuffer);
  Zun1Win32_free(file);
  if (!CloseHandle(handle)) {
    fail(GetLastError(), kClose, __LINE__);
    return -1;
  }
  return 0;
}

// Counts the LFs first to size the copy exactly; data without an LF is written from the caller's
// memory. A CR LF already in the data becomes CR CR LF. A failure returns 0 even if some bytes
// reached the file.
size_t Zun1Win32_fwrite(const void* data, size_t size, size_t count, Zun1Win32File* file) {
  if (!file) {
    fail(ERROR_INVALID_HANDLE, kWrite, __LINE__);
    return 0;
  }
  size_t bytes = size * count;
  if (bytes == 0) return 0;
  const char* source = static_cast<const char*>(data);
  size_t lineFeeds = 0;
  for (size_t i = 0; i < bytes; ++i) lineFeeds += source[i] == '\n';
  char* copy = nullptr;
  if (lineFeeds) {
    copy = static_cast<char*>(Zun1Win32_malloc(bytes + lineFeeds));
    if (!copy) return 0;
    size_t out = 0;
    for (size_t i = 0; i < bytes; ++i) {
      if (source[i] == '\n') copy[out++] = '\r';
      copy[out++] = source[i];
    }
    source = copy;
  }
  size_t total = bytes + lineFeeds;
  size_t written = 0;
  DWORD emptyWrites = 0;
  bool failed = false;
  while (written < total) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(total - written, 0x40000000));
    DWORD done = 0;
    if (!WriteFile(file->handle, source + written, chunk, &done, nullptr)) {
      fail(GetLastError(), kWrite, __LINE__);
      failed = true;
      break;
    }
    written += done;
    if (done < chunk) {
      traceFileLayer(ERROR_NO_SYSTEM_RESOURCES, kWrite, __LINE__);
      // Any progress resets the count, so a slow device that takes a few bytes at a time is never
      // given up on.
      emptyWrites = done == 0 ? emptyWrites + 1 : 0;
      if (emptyWrites >= ZUN1_MAX_EMPTY_WRITES) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        failed = true;
        break;
      }
      zun::filelayer::sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
    }
  }
  if (copy) {
    DWORD error = GetLastError();
    Zun1Win32_free(copy);
    SetLastError(error);
  }
  if (failed) return 0;
  // Added CRs are not reported: "a\nb" as 3 items of 1 byte writes 4 bytes and returns (4 - 1) / 1
  // = 3.
  return (written - lineFeeds) / size;
}

// Returns the length of text without the added CRs, so "a\n" gives 2. An empty text returns 0
// before file is looked at.
int Zun1Win32_fputs(const char* text, Zun1Win32File* file) {
  size_t length = std::strlen(text);
  if (length == 0) return 0;
  size_t written = Zun1Win32_fwrite(text, 1, length, file);
  if (written < length) {
    traceFileLayer(GetLastError(), kPuts, __LINE__);
    return -1;
  }
  return static_cast<int>(written);
}

// Looks at the thread's last error, not at the file, so call it directly after the read in
// question. When Zun1Win32_fgets returns null, 0 here means end of file and -1 a failure.
int Zun1Win32_ferror(Zun1Win32File*) { return GetLastError() != ERROR_SUCCESS ? -1 : 0; }

// Nothing is held back in the block; this asks the system to write out its own cache, which needs
// a handle with write access.
int Zun1Win32_fflush(Zun1Win32File* file) {
  if (!file) {
    fail(ERROR_INVALID_HANDLE, kFlush, __LINE__);
    return -1;
  }
  if (!FlushFileBuffers(file->handle)) {
    fail(GetLastError(), kFlush, __LINE__);
    return -1;
  }
  return 0;
}

// A missing file is not a passing error, so it returns -1 after the first try.
int Zun1Win32_unlink(const char* path) {
  for (DWORD attempt = 0; attempt < ZUN1_RETRY_TIMES; ++attempt) {
    if (DeleteFileA(path)) return 0;
    DWORD error = GetLastError();
    traceFileLayer(error, kUnlink, __LINE__);
    if (!retriedOnOpen(error)) break;
    zun::filelayer::sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  return -1;
}

void* Zun1Win32_malloc(size_t bytes) {
  DWORD error = ERROR_SUCCESS;
  for (DWORD attempt = 0; attempt < ZUN1_RETRY_TIMES; ++attempt) {
    if (void* block = zun::filelayer::allocateGlobalFixed(bytes)) return block;
    error = GetLastError();
    traceFileLayer(error, kMalloc, __LINE__);
    if (!Zun1IsResourceError(error)) break;
    zun::filelayer::sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  SetLastError(error);
  return nullptr;
}

// Returns null on success and the block itself when it could not be freed; a null block counts as
// success.
void* Zun1Win32_free(void* block) {
  if (!block || zun::filelayer::freeGlobal(block)) return nullptr;
  traceFileLayer(GetLastError(), kFree, __LINE__);
  return block;
}
