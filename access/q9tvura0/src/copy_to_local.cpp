// UraCreateFileAsFile: copies a file (local or URL) into a new local file
// and hands out the local file's handle, positioned at its start.
#include "q9tvura0/q9tvura0.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/memory.h"

namespace {

// Sets the options' ServerBaseName aside for one call, so that the local
// file is opened from the disk and not through the server.
UraHandle openLocalCopy(LPCSTR localFileName, DWORD desiredAccess, DWORD shareMode,
                        LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition, DWORD flagsAndAttributes,
                        HANDLE templateFile, UraUrlOptions* options) {
  LPCSTR serverBase = options ? options->ServerBaseName : nullptr;
  if (options) options->ServerBaseName = nullptr;
  const UraHandle local = UraCreateFile(localFileName, desiredAccess, shareMode, securityAttributes,
                                        creationDisposition, flagsAndAttributes, templateFile, options);
  const DWORD error = GetLastError();
  if (options) options->ServerBaseName = serverBase;
  SetLastError(error);
  return local;
}

// Ends a failed copy: both files closed, the local file deleted, -1 with error.
UraHandle abandonCopy(UraHandle source, UraHandle local, LPCSTR localFileName, DWORD error) {
  UraCloseHandle(source);
  UraCloseHandle(local);
  UraDeleteFile(localFileName);
  SetLastError(error);
  return URA_HANDLE_FAILED;
}

// The thread's last error, or fallback when a failed call left none.
DWORD lastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != NO_ERROR ? error : fallback;
}

// Reads the whole source and writes it to the local file. Both counts must
// be the source's size: a short read would leave bytes of the buffer that
// were never read, a short write a truncated copy. Returns the error.
DWORD copyContents(UraHandle source, UraHandle local, void* buffer, DWORD size, DWORD flagsAndAttributes) {
  DWORD read = 0;
  if (!UraReadFile(source, buffer, size, &read, nullptr)) return lastErrorOr(ERROR_READ_FAULT);
  if (read != size) return ERROR_READ_FAULT;
  OVERLAPPED overlapped{};
  LPOVERLAPPED atStart = (flagsAndAttributes & FILE_FLAG_OVERLAPPED) ? &overlapped : nullptr;
  DWORD written = 0;
  if (!UraWriteFile(local, buffer, size, &written, atStart)) return lastErrorOr(ERROR_WRITE_FAULT);
  if (written != size) return ERROR_WRITE_FAULT;
  return NO_ERROR;
}

}  // namespace

ZUN_EXPORT UraHandle UraCreateFileAsFile(LPCSTR name, DWORD desiredAccess, DWORD shareMode,
                                         LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                         DWORD flagsAndAttributes, HANDLE templateFile, UraUrlOptions* options,
                                         LPCSTR localFileName) {
  if (!localFileName || localFileName[0] == '\0') {
    return UraCreateFile(name, desiredAccess, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
                         templateFile, options);
  }
  if (GetFileAttributesA(localFileName) != INVALID_FILE_ATTRIBUTES) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return URA_HANDLE_FAILED;
  }
  const UraHandle source = UraCreateFile(name, GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                         templateFile, options);
  if (source == URA_HANDLE_REFUSED || source == URA_HANDLE_FAILED) return source;

  const UraHandle local = openLocalCopy(localFileName, desiredAccess, shareMode, securityAttributes,
                                        creationDisposition, flagsAndAttributes, templateFile, options);
  const DWORD openError = GetLastError();
  if (local == URA_HANDLE_REFUSED || local == URA_HANDLE_FAILED) {
    UraCloseHandle(source);
    SetLastError(openError);
    return local;
  }

  DWORD sizeHigh = 0;
  const DWORD size = UraGetFileSize(source, &sizeHigh);
  if (size == 0 && sizeHigh == 0) {
    UraCloseHandle(source);
    SetLastError(openError);
    return local;
  }
  // A failed size, or one of 4 GB or more, cannot be held in one buffer.
  void* buffer = (size == INVALID_FILE_SIZE || sizeHigh != 0) ? nullptr : GlobalAlloc(GMEM_FIXED, size);
  if (!buffer) return abandonCopy(source, local, localFileName, ERROR_NOT_ENOUGH_MEMORY);

  const DWORD copyError = copyContents(source, local, buffer, size, flagsAndAttributes);
  GlobalFree(buffer);
  if (copyError != NO_ERROR) return abandonCopy(source, local, localFileName, copyError);
  UraSetFilePointer(local, 0, nullptr, FILE_BEGIN);
  UraCloseHandle(source);
  SetLastError(openError);
  return local;
}
