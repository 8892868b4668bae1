// The print log context, the saved write error, the log folder and the
// append cycle of the record files.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "log_internal.h"
#include "texts_ja.h"

namespace mplg {
namespace {

constexpr DWORD kAreaSize = LOG_PATH_SIZE;
// The index is the record kind, so the order must follow the LOG_KIND_ numbers. Each name must fit
// the 8 bytes of kindNames with its terminator, and it becomes the file name, as in ERR.TMP.
constexpr const char* kKindNames[LOG_KINDS] = {"", "HED", "ERR", "RTY", "PRT", "FNT", "TRC"};

// Cuts without notice and always terminates: 10 characters into a target of 8 leave 7 and the
// zero. size must be at least 1.
void copyText(char* target, size_t size, const std::string& text) {
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(target, text.data(), n);
  target[n] = 0;
}

// Adds a separator only where one is needed, and an empty folder gives the bare name, not a path
// from the root.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

// The platform layer's temporary folder: DOLMTMP when set, else the system's.
bool temporaryFolder(std::string& folder, DWORD* error) {
  char value[EXMP_ENV_VALUE_SIZE] = {};
  // A variable that is set but empty counts as not set and falls through to the system's folder.
  if (ExMpEnvGetEnv("DOLMTMP", value) == 0 && value[0]) {
    folder = value;
    return true;
  }
  char buffer[LOG_PATH_SIZE] = {};
  const DWORD n = ExApi_GetTempPath(sizeof buffer, buffer, error);
  // When the buffer is too small the system call returns the size it needs, so a result of the
  // buffer size or more is a failure, not a path.
  if (n == 0 || n >= sizeof buffer) return false;
  folder = buffer;
  return true;
}

// A plain file of that name does not count as the folder.
bool folderStands(const std::string& folder, DWORD* error) {
  const DWORD attributes = ExApi_GetFileAttributes(folder.c_str(), error);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ensureFolder(const std::string& folder, DWORD* error) {
  if (folderStands(folder, error)) return true;
  SetLastError(0);
  if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
  *error = GetLastError();
  // Another output of the process may have made it meanwhile.
  return folderStands(folder, error);
}

}  // namespace

// An unknown number gives an empty string, never null, so the result can go straight into a format
// call.
const char* ja(unsigned id) {
  for (unsigned i = 0; i < kLogTexts_count; ++i) {
    if (kLogTexts[i].id == id) return kLogTexts[i].text;
  }
  return "";
}

static std::string formatList(const char* pattern, va_list args) {
  char buffer[kTextBufferSize];
  const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
  if (n < 0) return {};
  // vsnprintf returns the length the whole text would have had, even when it was cut. With a
  // 100-byte buffer and a result of 150, the 99 characters really stored are taken.
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::string text = formatList(pattern, args);
  va_end(args);
  return text;
}

// Does the same as format(); the callers use it for patterns held in a table rather than written
// out in the call.
std::string formatText(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::string text = formatList(pattern, args);
  va_end(args);
  return text;
}

// The width follows the pointer size, two digits per byte: 0x1000 prints as 0x00001000 with 4-byte
// pointers and with 16 digits with 8-byte ones.
std::string address(const void* p) {
  return format("0x%0*llX", static_cast<int>(sizeof(void*) * 2),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
}

// Accepts both separators, so it works for local paths and URLs. A path that ends in a separator,
// like null, gives an empty name.
std::string fileNamePart(const char* path) {
  if (!path) return {};
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

bool makeLogFolder(LOGTBL* log, DWORD* error) {
  // A filled paths[0] is the sign that the folder exists. It is set as the last step, so a failed
  // attempt is made again on the next call, which reuses the HED name if one was already given.
  if (log->paths[0][0]) return true;
  std::string collection;
  if (!temporaryFolder(collection, error)) return false;
  collection = joinPath(collection, "DOLMPLOG");
  if (!ensureFolder(collection, error)) return false;
  // The HED file's unique name names the output's log folder beside it.
  copyText(log->areas[0], kAreaSize, collection);
  {
    // The true argument keeps the constructor from calling makeLogFolder again, which would
    // recurse without end while paths[0] is still empty.
    RecordFile hed(log, LOG_KIND_HED, true);
    if (!hed.ok()) {
      *error = hed.error();
      return false;
    }
  }
  // Drops the folder and the extension: a file HED1A2.TMP gives the log folder HED1A2.
  std::string name = fileNamePart(log->paths[LOG_KIND_HED]);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  const std::string folder = joinPath(collection, name);
  if (!ensureFolder(folder, error)) return false;
  copyText(log->paths[0], LOG_PATH_SIZE, folder);
  return true;
}

RecordFile::RecordFile(LOGTBL* log, int kind, bool makingFolder) : log_(log), kind_(kind) {
  EXMPTBL* module = log->moduleContext;
  // The print engine sets moduleContext after MpLog_LibraryOpen; until then no record can be
  // opened.
  if (!module || !module->urlBinding) {
    error_ = ERROR_INVALID_HANDLE;
    return;
  }
  if (!makingFolder && !makeLogFolder(log, &error_)) return;
  char* path = log->paths[kind];
  if (!path[0]) {
    if (kind == LOG_KIND_HED) {
      // The collection folder is in the first work area while the log
      // folder is being made.
      char name[MAX_PATH] = {};
      // With 0 as the number, the system picks an unused name and creates the file at once, so
      // another output can't be given the same one.
      if (ExApi_GetTempFileName(log->areas[0], "HED", 0, name, &error_) == 0) return;
      copyText(path, LOG_PATH_SIZE, name);
    } else {
      copyText(path, LOG_PATH_SIZE, joinPath(log->paths[0], std::string(log->kindNames[kind]) + ".TMP"));
    }
    fresh_ = true;
  }
  // Cleared first so that a failure can't report an error left over from some earlier call.
  SetLastError(0);
  // OPEN_ALWAYS keeps what an existing file holds; together with seekEnd() below, each new
  // RecordFile continues the record file.
  const UraHandle handle = module->urlBinding->createFile(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr, module->urlOptions);
  if (handle == -1) {
    error_ = GetLastError();
    return;
  }
  // The handle is kept in the context, one slot per kind, so two RecordFile objects of the same
  // kind must not be open at once.
  log->files[kind] = handle;
  open_ = true;
  seekEnd();
}

bool RecordFile::seekEnd() {
  SetLastError(0);
  // The failure value is also the low half of a possible file position, so only a last error other
  // than 0 proves a failure. That is why it is cleared before the call.
  if (log_->moduleContext->urlBinding->setFilePointer(log_->files[kind_], 0, nullptr, FILE_END) ==
      INVALID_SET_FILE_POINTER) {
    error_ = GetLastError();
    if (error_ != 0) return false;
  }
  return true;
}

bool RecordFile::write(const void* data, size_t size) {
  if (!open_) return false;
  DWORD written = 0;
  SetLastError(0);
  // A write that succeeds but stores fewer bytes than asked counts as failed, and error_ is never
  // left at 0 in that case.
  if (!log_->moduleContext->urlBinding->writeFile(log_->files[kind_], data, static_cast<DWORD>(size), &written,
                                                  nullptr) ||
      written != size) {
    error_ = GetLastError();
    if (error_ == 0) error_ = ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

void RecordFile::close() {
  // Makes a second call harmless: the handle is closed once and its slot cleared.
  if (!open_) return;
  log_->moduleContext->urlBinding->closeHandle(log_->files[kind_]);
  log_->files[kind_] = 0;
  open_ = false;
}

}  // namespace mplg

using namespace mplg;

ZUN_EXPORT LOGTBL* MpLog_LibraryOpen(LPDWORD errorWord) {
  // One allocation is divided into the context and its four work areas, with the end mark closing
  // the list. None of the parts is freed by itself.
  ExMpSubArea list[] = {{nullptr, sizeof(LOGTBL)}, {nullptr, kAreaSize}, {nullptr, kAreaSize},
                        {nullptr, kAreaSize},      {nullptr, kAreaSize}, {nullptr, EXMP_SUBAREA_END}};
  HGLOBAL block = ExMpMemSpget(list, errorWord);
  if (!block) return nullptr;
  auto* log = static_cast<LOGTBL*>(list[0].address);
  log->blockHandle = block;
  std::memcpy(log->tag, LOG_TAG, sizeof LOG_TAG);
  // Entry 0 of the list is the context, so work area i is entry i + 1.
  for (int i = 0; i < 4; ++i) log->areas[i] = static_cast<char*>(list[i + 1].address);
  for (int kind = 1; kind < LOG_KINDS; ++kind) std::strcpy(log->kindNames[kind], kKindNames[kind]);
  return log;
}

ZUN_EXPORT void MpLog_LibraryClose(LOGTBL* log) {
  // Releases the context together with its work areas, so no pointer into either may be used
  // afterwards.
  if (log) ExMpMemSpdel(log->blockHandle);
}

ZUN_EXPORT LOGTBL* MpLog_LogErrInit(LOGTBL* log) {
  if (log) {
    log->errorSaved = 0;
    log->savedError = 0;
  }
  return log;
}

ZUN_EXPORT void MpLog_LogErrSet(LOGTBL* log, DWORD error) {
  if (!log) return;
  // The first error wins: after 5 and then 32, the saved error is still 5 until MpLog_LogErrInit
  // clears it.
  if (!log->errorSaved) log->savedError = error;
  log->errorSaved = 1;
}

ZUN_EXPORT int MpLog_LogErrGet(LOGTBL* log, LPDWORD error) {
  // Returns -1 when there is an error to report and 0 otherwise, leaving the caller's word
  // untouched on 0. Errors are saved even with the logging flag off, but handed out only while it
  // is on.
  if (!log || !(log->flags & LOG_FLAG_ERROR_LOGGING) || !log->errorSaved) return 0;
  if (error) *error = log->savedError;
  return -1;
}
