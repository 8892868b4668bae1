// The binding of the URL download library "q9tvura1.dll": six entries bound
// by name at a URL request. The binding is stored only when all six are
// found; until then every URL request tries again.
#pragma once

#include "q9tvura0/q9tvura0.h"

namespace ura {

// The entries of the download library. A URL file is the address of its
// memory file, carried as a pointer-sized integer; UraUrlCreateFile gives
// that address, 0 (no memory) or -1 (the open failed).
struct UrlLibrary {
  INT_PTR (*createFile)
  (LPCSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile, UraUrlOptions* options);
  BOOL (*readFile)(INT_PTR file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead);
  BOOL (*closeHandle)(INT_PTR file);
  DWORD (*setFilePointer)(INT_PTR file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
  DWORD (*getFileSize)(INT_PTR file);
  DWORD (*searchPath)(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart, UraUrlOptions* options);
};

// The bound library, binding it when it is not yet bound; null when it
// cannot be bound now.
const UrlLibrary* bindUrlLibrary();
// The library when it is bound, else null (never tries to bind).
const UrlLibrary* boundUrlLibrary();
// Frees the library when it was bound (at detach).
void unbindUrlLibrary();

}  // namespace ura
