// A stand-in download library for the tests of the file API: it serves
// "scheme://host/path" from $ZUN_HOME/web/path and names sent through a
// server base name from $ZUN_HOME/web/server/name, as memory files. A name
// containing "short" reads only half of what is asked; one containing
// "nomemory" fails to open with 0. Built as "q9tvura1" into a folder of
// its own that a test puts on ZUN_MODULE_PATH.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "q9tvura0/q9tvura0.h"
#include "w32base/errors.h"
#include "w32base/files.h"

namespace {

struct FakeFile {
  std::string data;
  size_t position = 0;
  bool shortReads = false;
};

std::mutex seenLock;
std::string lastServerBase = "(none)";
std::string lastName;
int requestCount = 0;

std::string home() {
  const char* h = std::getenv("ZUN_HOME");
  return h ? h : "";
}

std::string serverBaseOf(const UraUrlOptions* options) {
  if (!options || !options->ServerBaseName) return "(none)";
  return options->ServerBaseName;
}

// The local file that serves name.
std::string sourceOf(const std::string& name, const UraUrlOptions* options) {
  if (options && options->ServerBaseName && *options->ServerBaseName) return home() + "/web/server/" + name;
  const size_t scheme = name.find("://");
  const size_t path = scheme == std::string::npos ? std::string::npos : name.find('/', scheme + 3);
  return path == std::string::npos ? std::string() : home() + "/web" + name.substr(path);
}

bool readSource(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void remember(const std::string& name, const UraUrlOptions* options) {
  std::lock_guard<std::mutex> lock(seenLock);
  lastName = name;
  lastServerBase = serverBaseOf(options);
  ++requestCount;
}

}  // namespace

ZUN_EXPORT INT_PTR UraUrlCreateFile(LPCSTR name, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                                    LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                                    DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/, UraUrlOptions* options) {
  const std::string text = name ? name : "";
  remember(text, options);
  if (text.find("nomemory") != std::string::npos) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto* file = new FakeFile;
  if (!readSource(sourceOf(text, options), file->data)) {
    delete file;
    if (options) options->HttpStatus = 404;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  file->shortReads = text.find("short") != std::string::npos;
  SetLastError(creationDisposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return reinterpret_cast<INT_PTR>(file);
}

ZUN_EXPORT BOOL UraUrlReadFile(INT_PTR handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead) {
  auto* file = reinterpret_cast<FakeFile*>(handle);
  const size_t left = file->position < file->data.size() ? file->data.size() - file->position : 0;
  size_t count = std::min<size_t>(bytesToRead, left);
  if (file->shortReads) count /= 2;
  if (count) std::memcpy(buffer, file->data.data() + file->position, count);
  file->position += count;
  *bytesRead = static_cast<DWORD>(count);
  SetLastError(NO_ERROR);
  return TRUE;
}

ZUN_EXPORT BOOL UraUrlCloseHandle(INT_PTR handle) {
  delete reinterpret_cast<FakeFile*>(handle);
  return TRUE;
}

ZUN_EXPORT DWORD UraUrlSetFilePointer(INT_PTR handle, LONG distance, PLONG /*distanceHigh*/, DWORD moveMethod) {
  auto* file = reinterpret_cast<FakeFile*>(handle);
  const long long from = moveMethod == FILE_BEGIN ? 0
                         : moveMethod == FILE_END ? static_cast<long long>(file->data.size())
                                                  : static_cast<long long>(file->position);
  if (from + distance < 0) {
    SetLastError(0xFFFFFFFFu);
    return INVALID_SET_FILE_POINTER;
  }
  file->position = static_cast<size_t>(from + distance);
  return static_cast<DWORD>(file->position);
}

ZUN_EXPORT DWORD UraUrlGetFileSize(INT_PTR handle) {
  return static_cast<DWORD>(reinterpret_cast<FakeFile*>(handle)->data.size());
}

ZUN_EXPORT DWORD UraUrlSearchPath(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart,
                                  UraUrlOptions* options) {
  const std::string text = name ? name : "";
  remember(text, options);
  std::string data;
  if (!readSource(sourceOf(text, options), data)) {
    if (options) options->HttpStatus = 404;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (bufferLength < text.size() + 1) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  char* slash = std::strrchr(buffer, '/');
  if (filePart && slash) *filePart = slash + 1;
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(text.size());
}

// What the tests ask of the stand-in: the last name it was asked for, the
// server base name it saw then, and how many requests it served.
ZUN_EXPORT const char* UraFakeLastName() { return lastName.c_str(); }
ZUN_EXPORT const char* UraFakeLastServerBase() { return lastServerBase.c_str(); }
ZUN_EXPORT int UraFakeRequestCount() { return requestCount; }
