// The URL memory files: a URL fetched whole at open and then read, sought
// and measured in memory; and the search for a name by URL or server.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ura1_internal.h"

using namespace ura1;

namespace {

// Opens a URL like a disk file: the CreateFile parameters steer one complete CQWInet transfer, its
// body is copied into a memory file, and the address of that object becomes the handle. Reads,
// seeks and size queries then touch memory only, until UraUrlCloseHandle frees the object. The
// search runs the same kind of transfer, with a temporary object that merely holds the options.
// Failures are told through the last error, and an HTTP failure can also leave its status in the
// caller's options.
constexpr UINT kGrowBytes = 1024;

std::string text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// A memory file that holds one opened URL and the options of its open.
class CUraUrlFile : public CMemFile {
 public:
  CUraUrlFile() : CMemFile(kGrowBytes) {}

  // The strings are copied, so later steps do not depend on the caller's buffers. Null options
  // keep the defaults: empty strings, no window, switches at 0.
  void TakeOptions(const UraUrlOptions* options) {
    if (!options) return;
    userName = text(options->UserName);
    password = text(options->Password);
    serverBaseName = text(options->ServerBaseName);
    proxyName = text(options->ProxyName);
    proxyBypass = text(options->ProxyBypass);
    progressWindow = options->ProgressWindow;
    postSwitch = options->PostSwitch;
    noCacheSwitch = options->NoCacheSwitch;
    proxyMode = options->ProxyMode;
  }
  // Only the lowest bit of each switch counts: 1 and 3 turn it on, 2 does not.
  DWORD RequestFlags() const {
    DWORD f = 0;
    if (postSwitch & 1) f |= QW_HTTP_POST;
    if (noCacheSwitch & 1) f |= QW_NO_CACHE;
    return f;
  }
  // Empty strings pass as none.
  static LPCSTR orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

  std::string userName, password, serverBaseName, proxyName, proxyBypass;
  std::string name;
  DWORD desiredAccess = 0, shareMode = 0, creationDisposition = 0, flagsAndAttributes = 0;
  HWND progressWindow = nullptr;
  BYTE postSwitch = 0, noCacheSwitch = 0, proxyMode = 0;
};

CUraUrlFile* fileOf(INT_PTR file) { return reinterpret_cast<CUraUrlFile*>(file); }

// A copy of size bytes from the run-time heap (a zero-byte file still gets a buffer).
BYTE* heapCopy(const BYTE* bytes, size_t size) {
  auto* b = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (b && size) std::memcpy(b, bytes, size);
  return b;
}

// The disposition of a URL that exists; false with the error when the open fails.
bool openExisting(CUraUrlFile& f, const BYTE* body, LONG size, DWORD& error) {
  // Refused before the copy is made, so there is nothing to undo.
  if (f.creationDisposition == CREATE_NEW) {
    error = ERROR_ALREADY_EXISTS;
    return false;
  }
  // The file needs bytes of its own because UraUrlCreateFile deletes the session soon after this
  // call.
  BYTE* copy = heapCopy(body, static_cast<size_t>(size));
  if (!copy) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  f.Attach(copy, static_cast<size_t>(size), (f.desiredAccess & GENERIC_WRITE) ? kGrowBytes : 0);
  error = 0;
  // Success can still carry a last error, as with CreateFile. A 10-byte body opens with 10 bytes
  // and ERROR_ALREADY_EXISTS under OPEN_ALWAYS, emptied with the same error under CREATE_ALWAYS,
  // and emptied with error 0 under TRUNCATE_EXISTING.
  switch (f.creationDisposition) {
    case CREATE_ALWAYS:
      f.Empty();
      error = ERROR_ALREADY_EXISTS;
      break;
    case OPEN_ALWAYS:
      error = ERROR_ALREADY_EXISTS;
      break;
    case TRUNCATE_EXISTING:
      f.Empty();
      break;
    default:
      break;
  }
  return true;
}

// The disposition of a URL that answered with an HTTP status of 400 or more.
bool openMissing(CUraUrlFile& f, DWORD status, DWORD* httpStatus, DWORD& error) {
  // Set first, so the early returns below leave it as the reason of the failure.
  error = ERROR_FILE_NOT_FOUND;
  auto attachEmpty = [&] {
    BYTE* empty = heapCopy(nullptr, 0);
    if (!empty) return false;
    f.Attach(empty, 0, (f.desiredAccess & GENERIC_WRITE) ? kGrowBytes : 0);
    return true;
  };
  // Only 404 means that the name does not exist. A 500 or 401 says nothing about that, so it fails
  // under each disposition, even the creating ones.
  if (status != 404) {
    if (httpStatus) *httpStatus = status;
    return false;
  }
  switch (f.creationDisposition) {
    case CREATE_NEW:
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // A creating open turns the 404 into success with an empty file, so the status is cleared
      // too.
      if (httpStatus) *httpStatus = 0;
      error = 0;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      if (httpStatus) *httpStatus = 404;
      return false;
    default:
      if (httpStatus) *httpStatus = 404;
      break;
  }
  if (!attachEmpty()) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  return true;
}

}  // namespace

ZUN_EXPORT INT_PTR UraUrlCreateFile(LPCSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                                    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE,
                                    UraUrlOptions* options) {
  auto* file = new (std::nothrow) CUraUrlFile();
  if (!file) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  file->TakeOptions(options);
  // Written only by openMissing; after any other outcome the caller's field keeps its old value.
  DWORD* httpStatus = options ? &options->HttpStatus : nullptr;
  auto* session = new (std::nothrow) CQWInet(file->progressWindow);
  if (!session) {
    delete file;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  session->SetProxyname(file->proxyMode, file->proxyName.c_str(), file->proxyBypass.c_str());
  file->name = text(name);
  file->desiredAccess = desiredAccess;
  file->shareMode = shareMode;
  file->creationDisposition = creationDisposition;
  file->flagsAndAttributes = flagsAndAttributes;
  // With a server base name the request goes to that server's operation and name travels as its
  // argument; without one, name is itself the URL and the session gets null here.
  std::string serverUrl = file->serverBaseName.empty() ? std::string() : file->serverBaseName + kGetFileOperation;
  LPBYTE body = nullptr;
  LONG result = session->Session(file->name.c_str(), CUraUrlFile::orNull(serverUrl), file->RequestFlags(),
                                 file->userName.c_str(), file->password.c_str(), &body);
  DWORD error = 0;
  bool opened;
  // A result of 0 or more is the body's length, so an empty resource still opens.
  if (result >= 0) {
    opened = openExisting(*file, body, result, error);
  } else if (result == QW_HTTP_ERROR) {
    opened = openMissing(*file, session->GetStatusCode(), httpStatus, error);
  } else {
    opened = false;
    // Must be read before the session is deleted below.
    error = session->GetLastError();
  }
  delete session;
  SetLastError(error);
  if (!opened) {
    delete file;
    return -1;
  }
  return reinterpret_cast<INT_PTR>(file);
}

// Reading at or past the end is a success with a count of 0; a short count is no error either. A
// null buffer is accepted only with a count of 0.
ZUN_EXPORT BOOL UraUrlReadFile(INT_PTR file, LPVOID buffer, DWORD count, LPDWORD read) {
  CUraUrlFile* f = fileOf(file);
  if (!f || (!buffer && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD n = static_cast<DWORD>(f->Read(buffer, count));
  if (read) *read = n;
  return TRUE;
}

ZUN_EXPORT BOOL UraUrlCloseHandle(INT_PTR file) {
  CUraUrlFile* f = fileOf(file);
  // Closing 0 counts as done.
  if (!f) return TRUE;
  f->Close();
  delete f;
  return TRUE;
}

ZUN_EXPORT DWORD UraUrlSetFilePointer(INT_PTR file, LONG distance, PLONG, DWORD moveMethod) {
  CUraUrlFile* f = fileOf(file);
  if (!f) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Any method other than begin and end is taken as relative to the current position.
  DWORD from = moveMethod == FILE_BEGIN ? FILE_BEGIN : moveMethod == FILE_END ? FILE_END : FILE_CURRENT;
  long long position = f->Seek(distance, from);
  // The largest position returned is 0xFFFFFFFE, since 0xFFFFFFFF is INVALID_SET_FILE_POINTER
  // itself.
  if (position < 0 || position > 0xFFFFFFFELL) {
    // The memory file's seek error carries no system code.
    SetLastError(0xFFFFFFFFu);
    return INVALID_SET_FILE_POINTER;
  }
  return static_cast<DWORD>(position);
}

ZUN_EXPORT DWORD UraUrlGetFileSize(INT_PTR file) {
  CUraUrlFile* f = fileOf(file);
  if (!f) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_SIZE;
  }
  return static_cast<DWORD>(f->GetLength());
}

// Returns the length without the closing null, both on success and when the buffer is too small;
// ERROR_BUFFER_OVERFLOW as last error tells the two apart. A return of 0 comes with the error of
// the search.
ZUN_EXPORT DWORD UraUrlSearchPath(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart,
                                  UraUrlOptions* options) {
  auto* holder = new (std::nothrow) CUraUrlFile();
  if (!holder) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  holder->TakeOptions(options);
  std::string serverUrl =
      holder->serverBaseName.empty() ? std::string() : holder->serverBaseName + kSearchPathOperation;
  auto* session = new (std::nothrow) CQWInet(holder->progressWindow);
  if (!session) {
    delete holder;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  session->SetProxyname(holder->proxyMode, holder->proxyName.c_str(), holder->proxyBypass.c_str());
  // Without a server the answer is the name itself, so the transfer only has to prove that the URL
  // exists and no body is kept. A server's answer is the body, so there the flag must stay off.
  DWORD flags = holder->RequestFlags() | (serverUrl.empty() ? QW_SIZE_ONLY : 0);
  LPBYTE body = nullptr;
  std::string searched = text(name);
  LONG result = session->Session(searched.c_str(), CUraUrlFile::orNull(serverUrl), flags, holder->userName.c_str(),
                                 holder->password.c_str(), &body);
  std::string found;
  DWORD error = 0;
  bool ok = result >= 0;
  if (result == QW_HTTP_ERROR) {
    error = ERROR_FILE_NOT_FOUND;
    if (options) options->HttpStatus = session->GetStatusCode();
  } else if (!ok) {
    error = session->GetLastError();
  } else if (!serverUrl.empty()) {
    // The body carries no closing null; its length is the result.
    found.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(result));
  } else {
    found = searched;
  }
  // Both objects go before SetLastError, so nothing their destructors call can replace the error.
  // The found text was copied out of the session's body beforehand.
  delete session;
  delete holder;
  if (!ok) {
    SetLastError(error);
    return 0;
  }
  // The closing null needs room as well. For 10 characters and a buffer of 8, the caller gets 7
  // characters and a null, and 10 is returned.
  if (bufferLength < found.size() + 1) {
    if (buffer && bufferLength > 0) {
      std::memcpy(buffer, found.data(), bufferLength - 1);
      buffer[bufferLength - 1] = 0;
    }
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return static_cast<DWORD>(found.size());
  }
  if (buffer) {
    std::memcpy(buffer, found.c_str(), found.size() + 1);
    if (filePart) {
      char mark = serverUrl.empty() ? '/' : '\\';
      if (char* last = std::strrchr(buffer, mark)) *filePart = last + 1;
    }
  }
  SetLastError(0);
  return static_cast<DWORD>(found.size());
}
