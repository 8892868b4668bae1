// The file entries: each takes a local path or a URL (or a name resolved
// through the server base name of the options) and leaves the thread's last
// error as the Win32 call it mirrors would, success included.
#include <cstring>
#include <string>

#include "handle_table.h"
#include "url_library.h"
#include "url_template.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/memory.h"
#include "w32base/sync.h"

namespace {

// The longest search path, and the longest URL name with its extension.
constexpr size_t kMaxSearchName = 2083;
// The size of the buffer that a joined search name must fit in.
constexpr DWORD kJoinedNameSize = 2085;

bool hasServerBase(const UraUrlOptions* options) {
  return options && options->ServerBaseName && options->ServerBaseName[0] != '\0';
}

// Empties the options' ServerBaseName for one call and puts it back, so
// that a full URL is fetched directly and a local name stays local.
class ServerBaseSetAside {
 public:
  ServerBaseSetAside(UraUrlOptions* options, bool setAside) : options_(setAside ? options : nullptr) {
    if (options_) {
      saved_ = options_->ServerBaseName;
      options_->ServerBaseName = nullptr;
    }
  }
  ~ServerBaseSetAside() {
    if (options_) options_->ServerBaseName = saved_;
  }
  ServerBaseSetAside(const ServerBaseSetAside&) = delete;
  ServerBaseSetAside& operator=(const ServerBaseSetAside&) = delete;

 private:
  UraUrlOptions* options_;
  LPCSTR saved_ = nullptr;
};

HANDLE win32Handle(const ura::HandleEntry& entry) { return reinterpret_cast<HANDLE>(entry.object); }

// Closes what an entry held, outside the table lock.
BOOL closeObject(const ura::HandleEntry& entry) {
  if (!entry.isUrl) return CloseHandle(win32Handle(entry));
  if (const ura::UrlLibrary* url = ura::boundUrlLibrary()) url->closeHandle(entry.object);
  return TRUE;
}

UraHandle openUrl(LPCSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile, UraUrlOptions* options) {
  if (desiredAccess & GENERIC_WRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return URA_HANDLE_REFUSED;
  }
  ServerBaseSetAside setAside(options, ura::isUrl(name));
  const ura::UrlLibrary* url = ura::bindUrlLibrary();
  if (!url) {
    SetLastError(NO_ERROR);
    return URA_HANDLE_FAILED;
  }
  const INT_PTR file = url->createFile(name, desiredAccess, shareMode, securityAttributes, creationDisposition,
                                       flagsAndAttributes, templateFile, options);
  const DWORD error = GetLastError();
  // 0 means the download library had no memory for its memory file.
  if (file == -1 || file == 0) {
    SetLastError(error);
    return URA_HANDLE_FAILED;
  }
  const UraHandle handle = ura::takeEntry(file, true);
  if (handle == URA_HANDLE_REFUSED) url->closeHandle(file);
  SetLastError(error);
  return handle;
}

UraHandle openLocal(LPCSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  HANDLE file = CreateFileA(name, desiredAccess, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
                            templateFile);
  const DWORD error = GetLastError();
  if (file == INVALID_HANDLE_VALUE) return URA_HANDLE_FAILED;
  const UraHandle handle = ura::takeEntry(reinterpret_cast<INT_PTR>(file), false);
  if (handle == URA_HANDLE_REFUSED) CloseHandle(file);
  SetLastError(error);
  return handle;
}

// The position after the last "/" or backslash of name (single-byte
// characters only), where its last component starts.
size_t lastComponentStart(const std::string& name) {
  size_t start = 0;
  for (size_t at = 0; at < name.size(); at += ura::characterLength(name, at)) {
    if (name[at] == '/' || name[at] == '\\') start = at + 1;
  }
  return start;
}

bool lastComponentHasDot(const std::string& name) {
  for (size_t at = lastComponentStart(name); at < name.size(); at += ura::characterLength(name, at)) {
    if (name[at] == '.') return true;
  }
  return false;
}

// True when the last character of text is a single-byte "/" or backslash.
bool endsWithSeparator(std::string_view text) {
  size_t last = std::string_view::npos;
  for (size_t at = 0; at < text.size(); at += ura::characterLength(text, at)) last = at;
  return last != std::string_view::npos && (text[last] == '/' || text[last] == '\\');
}

// The name a search asks for: the search path (with a separator) joined
// with the file name, templates expanded. False when it does not fit.
bool joinSearchName(LPCSTR searchPath, LPCSTR fileName, std::string& joined) {
  std::string base = searchPath;
  if (!endsWithSeparator(base)) base += ura::isUrl(searchPath) ? "/" : "\\";
  std::string buffer(kJoinedNameSize, '\0');
  DWORD needed = 0;
  if (UraMakePath(base.c_str(), fileName, buffer.data(), kJoinedNameSize, &needed, URA_MAKE_EXPAND) != URA_MAKE_OK) {
    return false;
  }
  buffer.resize(needed - 1);
  joined = std::move(buffer);
  return true;
}

DWORD searchByUrl(std::string joined, LPCSTR extension, DWORD bufferLength, LPSTR buffer, LPSTR* filePart,
                  UraUrlOptions* options) {
  if (extension && extension[0] == '.' && !lastComponentHasDot(joined)) {
    joined += extension;
    if (joined.size() > kMaxSearchName) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
  }
  const bool joinedIsUrl = ura::isUrl(joined.c_str());
  if (options) {
    options->HttpStatus = 0;
    options->NameKind = joinedIsUrl ? URA_NAME_URL : URA_NAME_SERVER;
  }
  ServerBaseSetAside setAside(options, joinedIsUrl);
  const ura::UrlLibrary* url = ura::bindUrlLibrary();
  if (!url) {
    SetLastError(NO_ERROR);
    return 0;
  }
  return url->searchPath(joined.c_str(), bufferLength, buffer, filePart, options);
}

}  // namespace

ZUN_EXPORT UraHandle UraCreateFile(LPCSTR name, DWORD desiredAccess, DWORD shareMode,
                                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                   DWORD flagsAndAttributes, HANDLE templateFile, UraUrlOptions* options) {
  if (ura::isUrl(name) || hasServerBase(options)) {
    return openUrl(name, desiredAccess, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
                   templateFile, options);
  }
  return openLocal(name, desiredAccess, shareMode, securityAttributes, creationDisposition, flagsAndAttributes,
                   templateFile);
}

ZUN_EXPORT BOOL UraReadFile(UraHandle file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                            LPOVERLAPPED overlapped) {
  ura::HandleEntry entry;
  if (!ura::findEntry(file, entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!entry.isUrl) return ReadFile(win32Handle(entry), buffer, bytesToRead, bytesRead, overlapped);
  return ura::boundUrlLibrary()->readFile(entry.object, buffer, bytesToRead, bytesRead);
}

ZUN_EXPORT BOOL UraWriteFile(UraHandle file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                             LPOVERLAPPED overlapped) {
  ura::HandleEntry entry;
  if (!ura::findEntry(file, entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (entry.isUrl) {
    SetLastError(ERROR_INVALID_ACCESS);
    return FALSE;
  }
  return WriteFile(win32Handle(entry), buffer, bytesToWrite, bytesWritten, overlapped);
}

ZUN_EXPORT BOOL UraCloseHandle(UraHandle file) {
  ura::HandleEntry entry;
  if (!ura::freeEntry(file, entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return closeObject(entry);
}

ZUN_EXPORT DWORD UraSetFilePointer(UraHandle file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  ura::HandleEntry entry;
  if (!ura::findEntry(file, entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  if (!entry.isUrl) return SetFilePointer(win32Handle(entry), distance, distanceHigh, moveMethod);
  return ura::boundUrlLibrary()->setFilePointer(entry.object, distance, distanceHigh, moveMethod);
}

ZUN_EXPORT DWORD UraGetFileSize(UraHandle file, LPDWORD sizeHigh) {
  ura::HandleEntry entry;
  if (!ura::findEntry(file, entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  if (!entry.isUrl) return GetFileSize(win32Handle(entry), sizeHigh);
  // URL files are held in memory and are below 4 GB.
  const DWORD size = ura::boundUrlLibrary()->getFileSize(entry.object);
  if (sizeHigh) *sizeHigh = 0;
  return size;
}

ZUN_EXPORT DWORD UraSearchPath(LPCSTR searchPath, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                               LPSTR* filePart, UraUrlOptions* options) {
  // An empty search path is no search path: the file name alone is searched.
  const bool withPath = searchPath && searchPath[0] != '\0';
  std::string joined = fileName ? fileName : "";
  if (withPath) {
    if (std::strlen(searchPath) > kMaxSearchName || !joinSearchName(searchPath, fileName, joined)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
  }
  if (ura::isUrl(joined.c_str()) || hasServerBase(options)) {
    return searchByUrl(std::move(joined), extension, bufferLength, buffer, filePart, options);
  }
  if (options) {
    options->HttpStatus = 0;
    options->NameKind = URA_NAME_LOCAL;
  }
  return SearchPathA(searchPath, fileName, extension, bufferLength, buffer, filePart);
}

ZUN_EXPORT BOOL UraDeleteFile(LPCSTR name) {
  if (ura::isUrl(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DeleteFileA(name);
}
