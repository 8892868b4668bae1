// Opening a script (reading it into sections) and closing it (writing it
// back behind a backup, in an order that leaves a complete script at every
// moment).
#include <cstring>
#include <new>
#include <string>

#include "filelayer/file_layer.h"
#include "q9tvscr1/script_testapi.h"
#include "script_internal.h"
#include "w32base/env.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/testapi.h"

namespace scr {

namespace {

constexpr DWORD kEventOpenFailed = 0xC4012E1F;
constexpr DWORD kEventCloseFailed = 0xC4012E20;
constexpr DWORD kEventReadFailed = 0xC4012E21;
constexpr DWORD kEventWriteFailed = 0xC4012E22;
constexpr DWORD kEventTooLarge = 0xC4012E23;
constexpr DWORD kEventFlushFailed = 0xC4012E24;
constexpr DWORD kEventQueryFailed = 0xC4012E25;
constexpr DWORD kEventNotVisible = 0xC4012E26;
constexpr DWORD kEventAttributeFailed = 0xC4012E27;
constexpr DWORD kEventRenameFailed = 0xC4012E28;
constexpr DWORD kEventDeleteFailed = 0xC4012E29;
constexpr DWORD kMaxFileSize = 0x80000000u;
constexpr int kLastBackupNumber = 65534;

// A moment of the write-back at which a test may have the process killed.
void reachStep(int step) { ZunTestCheckpoint(PrScriptStepCheckpoint(step)); }

// Keeps the process's error mode quiet for the length of a call.
class QuietErrorMode {
 public:
  QuietErrorMode() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietErrorMode() { SetErrorMode(previous_); }

 private:
  UINT previous_;
};

enum class PathKind { Missing, Folder, File, Failed };

struct PathInfo {
  PathKind kind = PathKind::Failed;
  DWORD size = 0;
};

PathInfo queryPath(const std::string& path, int place) {
  PathInfo info;
  DWORD attributes = SubPrmkCallWin32API_GetFileAttributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    info.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Failed;
    return info;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = PathKind::Folder;
    return info;
  }
  DWORD size = SubPrmkCallWin32API_GetFileSize(path.c_str());
  if (size == INVALID_FILE_SIZE) return info;
  if (size >= kMaxFileSize) {
    traceSystemCall(kEventTooLarge, place, kModuleFileQuery);
    SetLastError(ERROR_SUCCESS);
    return info;
  }
  info.kind = PathKind::File;
  info.size = size;
  return info;
}

int failFromWindows(Script& script, DWORD event, int place) {
  DWORD error = GetLastError();
  traceSystemCall(event, place);
  return fail(script, stateFromWindowsError(error), place);
}

void closeQuietly(Zun1Win32File* file, int place) {
  if (Zun1Win32_fclose(file) != 0) traceSystemCall(kEventCloseFailed, place);
}

// Where the lines being read go.
struct ReadPlace {
  enum Kind { Header, Section, Trailing, Nowhere } kind = Header;
  int section = 0;
};

int storeLine(Script& script, ReadPlace place, char* line) {
  try {
    switch (place.kind) {
      case ReadPlace::Header:
        script.header.push_back(line);
        return 0;
      case ReadPlace::Trailing:
        script.trailing[place.section].push_back(line);
        return 0;
      case ReadPlace::Nowhere:
        return 0;
      case ReadPlace::Section:
        break;
    }
    Section& s = script.sections[place.section];
    s.lines.push_back(line);
    int state = parseLine(script, place.section, int(s.lines.size() - 1));
    if (state) s.lines.pop_back();
    return state;
  } catch (const std::bad_alloc&) {
    return SCRIPT_STATE_NO_MEMORY;
  }
}

// True when the file holds bytes behind the end the line reader saw: a
// Ctrl-Z that is not the file's last byte. Those bytes would be lost at the
// next write-back.
bool bytesAfterEnd(const Zun1Win32File* file, DWORD fileSize) { return file->logicalPosition + 1 < fileSize; }

int readLines(Script& script, Zun1Win32File* file, DWORD fileSize) {
  DWORD mode = script.mode();
  bool tolerant = script.flags & PRSCRIPT_OPEN_TOLERANT;
  ReadPlace place;
  int lastKnown = -1;
  if (mode == PRSCRIPT_MODE_ENVIRONMENT_FILE || mode == PRSCRIPT_MODE_PRINTER_ONLY || mode == PRSCRIPT_MODE_RAW) {
    place = {ReadPlace::Section, mode == PRSCRIPT_MODE_ENVIRONMENT_FILE ? 0
                                 : mode == PRSCRIPT_MODE_PRINTER_ONLY   ? 1
                                                                        : 7};
    script.sections[place.section].present = true;
  } else if (mode == PRSCRIPT_MODE_ENVIRONMENT_ONLY) {
    place.kind = ReadPlace::Nowhere;
  }
  char* rest = script.buffer.get();
  size_t left = script.bufferSize;
  for (;;) {
    if (left < 2) return fail(script, SCRIPT_STATE_FILE_ACCESS, 20);  // the file grew while it was read
    char* line = Zun1Win32_fgets(rest, int(left), file);
    if (!line) {
      if (Zun1Win32_ferror(file)) {
        traceSystemCall(kEventReadFailed, 21);
        return fail(script, SCRIPT_STATE_FILE_ACCESS, 21);
      }
      if (bytesAfterEnd(file, fileSize)) return fail(script, SCRIPT_STATE_FILE_FORMAT, 28);
      return 0;
    }
    size_t length = std::strlen(line);
    // A NUL byte inside a line would cut it and lose the rest at write-back;
    // such a file is not a script.
    const void* lineFeed = std::memchr(line, '\n', left);
    if (lineFeed && static_cast<const char*>(lineFeed) != line + length - 1)
      return fail(script, SCRIPT_STATE_FILE_FORMAT, 27);
    // The line end goes with every CR before it: a line is written back with
    // one CR LF, so a CR kept at its end would be lost at the next reading.
    if (length && (line[length - 1] == '\r' || line[length - 1] == '\n')) {
      line[--length] = '\0';
      while (length && line[length - 1] == '\r') line[--length] = '\0';
    }
    // The next line starts right after this one's NUL, where its line end was.
    rest += length + 1;
    left -= length + 1;
    const char* first = line + std::strspn(line, " \t");
    if (mode != PRSCRIPT_MODE_RAW && *first == '[') {
      if (mode == PRSCRIPT_MODE_ENVIRONMENT_FILE || mode == PRSCRIPT_MODE_PRINTER_ONLY) {
        if (!tolerant) return fail(script, SCRIPT_STATE_FILE_FORMAT, 22);
        traceInner(23, -1);
        continue;
      }
      int section = resolveSectionLine(line);
      if (section < 0) {
        if (mode == PRSCRIPT_MODE_ENVIRONMENT_ONLY) {
          place.kind = ReadPlace::Nowhere;
          continue;
        }
        place = lastKnown < 0 ? ReadPlace{ReadPlace::Header, 0} : ReadPlace{ReadPlace::Trailing, lastKnown};
      } else {
        if ((script.flags & PRSCRIPT_OPEN_ORDERED) && section < lastKnown)
          return fail(script, SCRIPT_STATE_FILE_FORMAT, 24);
        lastKnown = section;
        if (mode == PRSCRIPT_MODE_ENVIRONMENT_ONLY && section != 0) {
          place.kind = ReadPlace::Nowhere;
          continue;
        }
        script.sections[section].present = true;
        place = {ReadPlace::Section, section};
        continue;
      }
    }
    if (int state = storeLine(script, place, line)) {
      if (state == SCRIPT_STATE_LINE_FORMAT && tolerant) {
        traceInner(25, -1);
        continue;
      }
      traceInner(26, -1);
      return fail(script, state, 26);
    }
  }
}

struct BackupName {
  std::string path;
  PathInfo info;
};

// The backup name of a write-back of path: the first of path.bak, path.bak0
// ... path.bak65534 that is not a folder, with what stands there (a folder
// when every name is one).
BackupName backupName(const std::string& path, int place) {
  BackupName name;
  for (int n = -1; n <= kLastBackupNumber; ++n) {
    name.path = path + ".bak" + (n < 0 ? std::string() : std::to_string(n));
    name.info = queryPath(name.path, place);
    if (name.info.kind != PathKind::Folder) return name;
  }
  return name;
}

// A write-back of the earlier order (the old file renamed to the backup,
// then the new file moved in) that was cut short between its two renames
// leaves the path missing, the old script as the backup and the new one,
// flushed before the rename, as path.new. An open that finds that puts the
// newest whole copy on the path, path.new, or the backup when path.new cannot
// be moved, and deletes nothing. A backup alone is what a finished
// write-back keeps, so it is left where it is. True when a copy was put back;
// otherwise the thread's last error is kept.
bool finishInterruptedWriteBack(const Script& script) {
  DWORD kept = GetLastError();
  BackupName backup = backupName(script.path, 70);
  std::string fresh = script.path + ".new";
  if (backup.info.kind == PathKind::File && queryPath(fresh, 71).kind == PathKind::File) {
    if (SubPrmkCallWin32API_MoveFile(fresh.c_str(), script.path.c_str())) {
      traceRecovered(72, kRecoveredNewFile, fresh);
      return true;
    }
    traceSystemCall(kEventRenameFailed, 73);
    if (SubPrmkCallWin32API_MoveFile(backup.path.c_str(), script.path.c_str())) {
      traceRecovered(74, kRecoveredBackup, backup.path);
      return true;
    }
    traceSystemCall(kEventRenameFailed, 75);
  }
  SetLastError(kept);
  return false;
}

int readScript(Script& script) {
  PathInfo info = queryPath(script.path, 30);
  if (info.kind == PathKind::Missing && finishInterruptedWriteBack(script)) info = queryPath(script.path, 30);
  size_t size = 0;
  switch (info.kind) {
    case PathKind::Folder:
      return fail(script, SCRIPT_STATE_FILE_ACCESS, 31);
    case PathKind::File:
      if (!(script.flags & PRSCRIPT_OPEN_EMPTY)) size = (info.size & ~DWORD(3)) + 8;
      break;
    case PathKind::Missing: {
      if (!(script.flags & PRSCRIPT_OPEN_CREATE)) {
        traceSystemCall(kEventQueryFailed, 32);
        return fail(script, SCRIPT_STATE_NO_FILE, 32);
      }
      Zun1Win32File* created = Zun1Win32_fopen(script.path.c_str(), "w");
      if (!created) return failFromWindows(script, kEventOpenFailed, 33);
      closeQuietly(created, 34);
      break;
    }
    case PathKind::Failed:
      if (GetLastError() == ERROR_SUCCESS) return fail(script, SCRIPT_STATE_FILE_ACCESS, 35);  // too large
      return failFromWindows(script, kEventQueryFailed, 36);
  }
  if (size == 0) return 0;
  char* buffer = static_cast<char*>(SubPrmkCallWin32API_malloc(size));
  if (!buffer) return fail(script, SCRIPT_STATE_NO_MEMORY, 37);
  std::memset(buffer, 0, size);
  script.buffer.reset(buffer);
  script.bufferSize = size;
  Zun1Win32File* file = Zun1Win32_fopen(script.path.c_str(), "r");
  if (!file) return failFromWindows(script, kEventOpenFailed, 38);
  int state = readLines(script, file, info.size);
  closeQuietly(file, 39);
  return state;
}

std::string pathOfEnvironmentFile() {
  char buffer[261] = "";
  GetProductDirectory(buffer, 260);
  ConnectPath(buffer, "config.zun", buffer, 261);
  return buffer;
}

// Every line of the copy, in the order the file gets it.
template <typename Write>
bool forEachLine(const Script& script, Write write) {
  auto lines = [&](const std::vector<char*>& table) {
    for (const char* line : table)
      if (line && !write(line)) return false;
    return true;
  };
  if (!lines(script.header)) return false;
  DWORD mode = script.mode();
  if (mode == PRSCRIPT_MODE_ENVIRONMENT_FILE || mode == PRSCRIPT_MODE_PRINTER_ONLY || mode == PRSCRIPT_MODE_RAW) {
    int only = mode == PRSCRIPT_MODE_ENVIRONMENT_FILE ? 0 : mode == PRSCRIPT_MODE_PRINTER_ONLY ? 1 : 7;
    if (script.sections[only].present && !lines(script.sections[only].lines)) return false;
    return lines(script.trailing[only]);
  }
  for (int i = 0; i < kSections; ++i) {
    const Section& s = script.sections[i];
    if (s.present && (!write(("[" + std::string(s.def->name) + "]").c_str()) || !lines(s.lines))) return false;
    if (!lines(script.trailing[i])) return false;
  }
  return true;
}

// Writes the copy to path (a new file beside the script) and flushes it
// unless told not to.
int writeNewFile(Script& script, const std::string& path, bool flush) {
  Zun1Win32File* file = Zun1Win32_fopen(path.c_str(), "w");
  if (!file) return failFromWindows(script, kEventOpenFailed, 40);
  bool first = true;
  bool written = forEachLine(script, [&](const char* line) {
    size_t n = std::strlen(line);
    bool ok = (n == 0 || Zun1Win32_fwrite(line, 1, n, file) == n) && Zun1Win32_fwrite("\n", 1, 1, file) == 1;
    if (ok && first) reachStep(PRSCRIPT_STEP_NEW_FILE_STARTED);
    first = false;
    return ok;
  });
  if (!written) {
    traceSystemCall(kEventWriteFailed, 41);
    closeQuietly(file, 41);
    return fail(script, SCRIPT_STATE_DISK_FULL, 41);
  }
  if (flush && Zun1Win32_fflush(file) != 0) {
    traceSystemCall(kEventFlushFailed, 42);
    closeQuietly(file, 42);
    return fail(script, SCRIPT_STATE_DISK_FULL, 42);
  }
  closeQuietly(file, 43);
  return 0;
}

// The backup name for a write-back; an old backup file of that name is
// deleted.
int chooseBackup(Script& script, std::string& backup) {
  BackupName name = backupName(script.path, 50);
  backup = name.path;
  switch (name.info.kind) {
    case PathKind::Missing:
      return 0;
    case PathKind::Folder:
      traceSystemCall(kEventQueryFailed, 54);
      return fail(script, SCRIPT_STATE_FILE_ACCESS, 54);
    case PathKind::Failed:
      return failFromWindows(script, kEventQueryFailed, 51);
    case PathKind::File:
      break;
  }
  DWORD attributes = SubPrmkCallWin32API_GetFileAttributes(backup.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SubPrmkCallWin32API_SetFileAttributes(backup.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
    return failFromWindows(script, kEventAttributeFailed, 52);
  if (Zun1Win32_unlink(backup.c_str()) != 0) return failFromWindows(script, kEventDeleteFailed, 53);
  return 0;
}

void deleteQuietly(const std::string& path, int place) {
  if (Zun1Win32_unlink(path.c_str()) != 0) traceSystemCall(kEventDeleteFailed, place);
}

// The path holds the old script whole until one atomic replace puts the
// flushed new file there: the new file is written beside it, the backup is
// a copy of the old file, and only then does the new file take the path.
int writeBack(Script& script, bool deleteBackup, bool flush) {
  std::string backup;
  if (chooseBackup(script, backup)) return -1;
  reachStep(PRSCRIPT_STEP_BACKUP_CHOSEN);
  PathInfo info = queryPath(script.path, 60);
  if (info.kind == PathKind::Folder) return fail(script, SCRIPT_STATE_FILE_ACCESS, 61), -1;
  if (info.kind == PathKind::Failed) return failFromWindows(script, kEventQueryFailed, 62), -1;
  bool hadFile = info.kind == PathKind::File;
  std::string fresh = script.path + ".new";
  if (writeNewFile(script, fresh, flush)) {
    deleteQuietly(fresh, 63);
    return -1;
  }
  reachStep(PRSCRIPT_STEP_NEW_FILE_FLUSHED);
  if (hadFile && !SubPrmkCallWin32API_CopyFile(script.path.c_str(), backup.c_str(), TRUE)) {
    failFromWindows(script, kEventRenameFailed, 64);
    deleteQuietly(fresh, 64);
    return -1;
  }
  reachStep(PRSCRIPT_STEP_BACKUP_MADE);
  // A read-only script is replaced as renaming it away would replace it;
  // the replace needs it writable.
  DWORD attributes = hadFile ? SubPrmkCallWin32API_GetFileAttributes(script.path.c_str()) : 0;
  bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly && !SubPrmkCallWin32API_SetFileAttributes(script.path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    failFromWindows(script, kEventAttributeFailed, 69);
    deleteQuietly(fresh, 69);
    return -1;
  }
  // An unflushed work file goes to a free path: on ext4 a rename over a file
  // starts writing the new one to the disk, which its deletion then awaits.
  if (!flush && hadFile && !SubPrmkCallWin32API_DeleteFile(script.path.c_str())) {
    failFromWindows(script, kEventDeleteFailed, 70);
    deleteQuietly(fresh, 70);
    return -1;
  }
  if (!SubPrmkCallWin32API_MoveFile(fresh.c_str(), script.path.c_str(), true)) {
    failFromWindows(script, kEventNotVisible, 65);
    // A replace that did not happen leaves the new file beside the old one.
    if (queryPath(fresh, 66).kind == PathKind::File) {
      deleteQuietly(fresh, 67);
      if (readOnly && !SubPrmkCallWin32API_SetFileAttributes(script.path.c_str(), attributes))
        traceSystemCall(kEventAttributeFailed, 67);
    }
    return -1;
  }
  reachStep(PRSCRIPT_STEP_NEW_FILE_IN_PLACE);
  if (hadFile && deleteBackup) deleteQuietly(backup, 68);
  reachStep(PRSCRIPT_STEP_BACKUP_DELETED);
  return 0;
}

int release(PrScriptHandle handle) {
  std::unique_ptr<Script> script = removeScript(handle);
  setOtherError(script->state, script->detail);
  return 0;
}

}  // namespace

}  // namespace scr

using namespace scr;

ZUN_EXPORT PrScriptHandle PrScriptOpen(const char* path, DWORD flags) {
  QuietErrorMode quiet;
  std::unique_ptr<Script> script;
  try {
    script = std::make_unique<Script>();
  } catch (const std::bad_alloc&) {
    setOtherError(SCRIPT_STATE_NO_MEMORY, 100001);
    return PRSCRIPT_NO_HANDLE;
  }
  for (DWORD mode : {PRSCRIPT_MODE_ENVIRONMENT_ONLY, PRSCRIPT_MODE_ENVIRONMENT_FILE, PRSCRIPT_MODE_PRINTER_ONLY,
                     PRSCRIPT_MODE_RAW}) {
    if (flags & mode) {
      flags = (flags & ~DWORD(0xF00)) | mode;
      break;
    }
  }
  script->flags = flags;
  Script& s = *script;
  int state = 0;
  if ((path && !*path) || (!path && s.mode() != PRSCRIPT_MODE_ENVIRONMENT_FILE)) {
    state = fail(s, SCRIPT_STATE_PARAMETER, 2);
  } else {
    initSections(s);
    try {
      s.path = path ? std::string(path) : pathOfEnvironmentFile();
      state = readScript(s);
    } catch (const std::bad_alloc&) {
      state = fail(s, SCRIPT_STATE_NO_MEMORY, 3);
    }
  }
  if (state) {
    traceResult(4, -1);
    setOtherError(s.state, s.detail);
    return PRSCRIPT_NO_HANDLE;
  }
  return insertScript(std::move(script));
}

ZUN_EXPORT int PrScriptClose(PrScriptHandle handle, DWORD flags) {
  QuietErrorMode quiet;
  Script* script = lookup(handle);
  if (!script) {
    setOtherError(SCRIPT_STATE_BAD_HANDLE, 100010);
    traceResult(10, -1);
    return -1;
  }
  script->reset();
  int result = 0;
  if (flags & PRSCRIPT_CLOSE_WRITE) {
    if (script->mode() == PRSCRIPT_MODE_ENVIRONMENT_ONLY) {
      fail(*script, SCRIPT_STATE_READ_ONLY, 11);
      result = -1;
    } else {
      try {
        result = writeBack(*script, flags & PRSCRIPT_CLOSE_DELETE_BACKUP, !(flags & PRSCRIPT_CLOSE_NO_FLUSH));
      } catch (const std::bad_alloc&) {
        fail(*script, SCRIPT_STATE_NO_MEMORY, 12);
        result = -1;
      }
    }
  }
  if (result) traceResult(13, -1);
  release(handle);
  return result;
}

ZUN_EXPORT void PrScriptCleanup(void) {}
