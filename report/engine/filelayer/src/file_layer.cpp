// Text files on Win32 handles: a 128 KB read buffer per file opened for
// reading, CR LF folded into LF on reading, every LF written as CR LF, and
// Ctrl-Z as the end of a file.
#include "filelayer/file_layer.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform_calls.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/sync.h"

using zun::filelayer::traceFileLayer;

struct Zun1Win32File {
  HANDLE handle = INVALID_HANDLE_VALUE;
  char* readBuffer = nullptr;
  DWORD position = 0;
  DWORD fill = 0;
  DWORD lastConsumed = 0;
  DWORD logicalPosition = 0;
};

namespace {

enum Function : DWORD {
  kOpen = 1,
  kClose = 2,
  kWrite = 5,
  kGets = 7,
  kPuts = 8,
  kFlush = 9,
  kMalloc = 12,
  kFree = 13,
  kUnlink = 14
};

constexpr char kCtrlZ = 0x1A;

bool retriedOnOpen(DWORD error) { return Zun1IsResourceError(error) || error == ERROR_SHARING_VIOLATION; }

// Records the failure and leaves its error as the thread's last error.
void fail(DWORD error, Function function, DWORD line) {
  traceFileLayer(error, function, line);
  SetLastError(error);
}

std::string lowerMode(const char* mode) {
  std::string m = mode ? mode : "";
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return m;
}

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
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (DWORD attempt = 0; attempt < ZUN1_RETRY_TIMES; ++attempt) {
    handle = CreateFileA(path, access, share | extraShare, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    DWORD error = GetLastError();
    traceFileLayer(error, kOpen, __LINE__);
    if (!retriedOnOpen(error)) break;
    zun::filelayer::sleepBetweenTries(ZUN1_RETRY_INTERVAL_MS);
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  auto* file = static_cast<Zun1Win32File*>(Zun1Win32_malloc(sizeof(Zun1Win32File)));
  char* buffer = nullptr;
  if (file && m == "r") buffer = static_cast<char*>(Zun1Win32_malloc(ZUN1_READ_UNIT));
  if (!file || (m == "r" && !buffer) ||
      (m == "a+" && SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)) {
    DWORD error = GetLastError();
    traceFileLayer(error, kOpen, __LINE__);
    if (buffer) Zun1Win32_free(buffer);
    if (file) Zun1Win32_free(file);
    CloseHandle(handle);
    SetLastError(error);
    return nullptr;
  }
  new (file) Zun1Win32File{};
  file->handle = handle;
  file->readBuffer = buffer;
  return file;
}

// Makes the next byte available; false at the end of the file (last error 0)
// or on a read error (its error kept).
bool refill(Zun1Win32File* file) {
  if (file->position < file->fill) return true;
  DWORD got = 0;
  if (!ReadFile(file->handle, file->readBuffer, ZUN1_READ_UNIT, &got, nullptr)) {
    DWORD error = GetLastError();
    fail(error, kGets, __LINE__);
    file->position = file->fill = 0;
    return false;
  }
  file->position = 0;
  file->fill = got;
  if (got == 0) SetLastError(ERROR_SUCCESS);
  return got != 0;
}

// Ctrl-Z: nothing after it is ever read.
void skipToEnd(Zun1Win32File* file) {
  SetFilePointer(file->handle, 0, nullptr, FILE_END);
  file->position = file->fill = 0;
}

}  // namespace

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

Zun1Win32File* Zun1Win32_fopen(const char* path, const char* mode) { return openFile(path, mode, 0); }

Zun1Win32File* Zun1Win32_fopenS(const char* path, const char* mode) {
  return openFile(path, mode, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

int Zun1Win32_fclose(Zun1Win32File* file) {
  if (!file) {
    fail(ERROR_INVALID_HANDLE, kClose, __LINE__);
    return -1;
  }
  HANDLE handle = file->handle;
  if (file->readBuffer) Zun1Win32_free(file->readBuffer);
  Zun1Win32_free(file);
  if (!CloseHandle(handle)) {
    fail(GetLastError(), kClose, __LINE__);
    return -1;
  }
  return 0;
}

char* Zun1Win32_fgets(char* buffer, int size, Zun1Win32File* file) {
  if (!file || !file->readBuffer) {
    fail(ERROR_INVALID_HANDLE, kGets, __LINE__);
    return nullptr;
  }
  if (!buffer || size < 2) {
    fail(ERROR_INVALID_PARAMETER, kGets, __LINE__);
    return nullptr;
  }
  if (!refill(file)) return nullptr;
  file->lastConsumed = 0;
  int room = size - 1;
  int stored = 0;
  DWORD consumed = 0;
  bool ended = false;
  while (!ended) {
    if (!refill(file)) {
      if (GetLastError() != ERROR_SUCCESS) return nullptr;
      break;
    }
    char c = file->readBuffer[file->position];
    if (c == kCtrlZ) {
      skipToEnd(file);
      if (stored == 0) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
      }
      break;
    }
    ++file->position;
    ++consumed;
    if (c == '\n') {
      if (stored > 0 && buffer[stored - 1] == '\r') {
        buffer[stored - 1] = '\n';
      } else {
        buffer[stored++] = '\n';
      }
      break;
    }
    buffer[stored++] = c;
    if (stored == room) {
      // A CR LF pair cut by the room still ends the line with LF.
      if (c == '\r' && refill(file) && file->readBuffer[file->position] == '\n') {
        buffer[stored - 1] = '\n';
        ++file->position;
        ++consumed;
      }
      ended = true;
    }
  }
  buffer[stored] = '\0';
  file->lastConsumed = consumed;
  file->logicalPosition += consumed;
  SetLastError(ERROR_SUCCESS);
  return buffer;
}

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
  return (written - lineFeeds) / size;
}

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

int Zun1Win32_ferror(Zun1Win32File*) { return GetLastError() != ERROR_SUCCESS ? -1 : 0; }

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

void* Zun1Win32_free(void* block) {
  if (!block || zun::filelayer::freeGlobal(block)) return nullptr;
  traceFileLayer(GetLastError(), kFree, __LINE__);
  return block;
}
