// Reading the event log files that eventlog.cpp appends to (the bytes are
// described in docs/event-log.md). A reader keeps an index of the whole
// records of its file, extended as the file grows, and a position for
// sequential reads. It reads under a shared flock() so that it never sees
// a record while a writer is appending it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "eventlog_file.h"
#include "internal.h"

namespace {

using namespace zun::evt;

constexpr DWORD kEventLogFileCorrupt = 1500;
constexpr const char* kDefaultLog = "Application";

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct IndexEntry {
  DWORD number;
  off_t offset;
  DWORD length;
};

// An open log file under a shared lock; closing releases the lock.
class LockedLog {
 public:
  explicit LockedLog(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    if (!zun::lockWholeFile(fd_, LOCK_SH) || fstat(fd_, &stat_) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~LockedLog() {
    if (fd_ >= 0) close(fd_);
  }
  LockedLog(const LockedLog&) = delete;
  LockedLog& operator=(const LockedLog&) = delete;
  int fd() const { return fd_; }
  off_t size() const { return stat_.st_size; }
  ino_t inode() const { return stat_.st_ino; }

 private:
  int fd_ = -1;
  struct stat stat_ {};
};

class EventLogReader : public zun::KernelObject {
 public:
  explicit EventLogReader(std::string path) : KernelObject(zun::ObjectKind::Other), path_(std::move(path)) {}

  std::mutex mutex;
  // Brings the index up to the file as it is now; ERROR_SUCCESS, or the
  // error for a file that is not an event log.
  DWORD refresh(const LockedLog& file);
  const std::vector<IndexEntry>& entries() const { return entries_; }
  const IndexEntry* find(DWORD number) const;
  // Where a sequential read from number starts in the index: that record,
  // else reading forwards the first one after it and backwards the last one
  // before it (entries().size() for none), so that a gap in the numbering
  // of a damaged file loses no record.
  size_t startOf(long long number, bool forwards) const;
  const std::string& path() const { return path_; }

  // The record number a sequential read starts at; none before the first
  // read. Past either end it names no record (0, or one above the last), so
  // that a record appended later is the next one read forwards.
  std::optional<long long> next;

 private:
  std::string path_;
  std::vector<IndexEntry> entries_;
  off_t indexedEnd_ = kFileHeaderSize;
  ino_t inode_ = 0;
};

// The record at offset when it is whole and framed by its two lengths.
bool wholeRecordAt(int fd, off_t offset, off_t fileSize, IndexEntry& entry) {
  DWORD number = 0, length = 0;
  if (!recordAt(fd, offset, fileSize, number, length)) return false;
  entry = IndexEntry{number, offset, length};
  return true;
}

DWORD EventLogReader::refresh(const LockedLog& file) {
  if (file.fd() < 0) {  // no file yet: an empty log
    entries_.clear();
    indexedEnd_ = kFileHeaderSize;
    inode_ = 0;
    return ERROR_SUCCESS;
  }
  if (file.inode() != inode_ || file.size() < indexedEnd_) {  // replaced or cut: start again
    entries_.clear();
    indexedEnd_ = kFileHeaderSize;
    inode_ = file.inode();
  }
  if (file.size() > 0 && !headerIsOurs(file.fd())) return kEventLogFileCorrupt;
  IndexEntry entry{};
  while (wholeRecordAt(file.fd(), indexedEnd_, file.size(), entry)) {
    // Numbering starts at 1 and must rise.
    if (entry.number == 0 || (!entries_.empty() && entry.number <= entries_.back().number)) break;
    entries_.push_back(entry);
    indexedEnd_ += entry.length;
  }
  return ERROR_SUCCESS;
}

const IndexEntry* EventLogReader::find(DWORD number) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                             [](const IndexEntry& e, DWORD n) { return e.number < n; });
  return it != entries_.end() && it->number == number ? &*it : nullptr;
}

size_t EventLogReader::startOf(long long number, bool forwards) const {
  auto after = std::lower_bound(entries_.begin(), entries_.end(), number,
                                [](const IndexEntry& e, long long n) { return e.number < n; });
  if (forwards) return static_cast<size_t>(after - entries_.begin());
  if (after != entries_.end() && after->number == number) return static_cast<size_t>(after - entries_.begin());
  return after == entries_.begin() ? entries_.size() : static_cast<size_t>(after - entries_.begin()) - 1;
}

bool isThisComputer(LPCSTR server) {
  if (!server || !*server) return true;
  while (*server == '\\') ++server;
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return lstrcmpiA(server, name) == 0 || lstrcmpiA(server, ".") == 0 || lstrcmpiA(server, "localhost") == 0;
}

bool usableAsFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The log that name opens: a log of that name, else the log that lists a
// source of that name, else Application, as Windows does for a log it does
// not know. Only names of the registry's log keys become file names.
std::string logToOpen(const std::string& name) {
  HKEY logs = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog", 0, KEY_READ, &logs) !=
      ERROR_SUCCESS) {
    return kDefaultLog;
  }
  std::string bySource;
  std::string found;
  char key[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof key;
    if (RegEnumKeyExA(logs, i, key, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (lstrcmpiA(key, name.c_str()) == 0) {
      found = key;
      break;
    }
    HKEY source = nullptr;
    if (bySource.empty() &&
        RegOpenKeyExA(logs, (std::string(key) + "\\" + name).c_str(), 0, KEY_READ, &source) == ERROR_SUCCESS) {
      bySource = key;
      RegCloseKey(source);
    }
  }
  RegCloseKey(logs);
  if (usableAsFileName(found)) return found;
  if (usableAsFileName(bySource)) return bySource;
  return kDefaultLog;
}

bool validReadFlags(DWORD flags) {
  const bool sequential = flags & EVENTLOG_SEQUENTIAL_READ, seek = flags & EVENTLOG_SEEK_READ;
  const bool forwards = flags & EVENTLOG_FORWARDS_READ, backwards = flags & EVENTLOG_BACKWARDS_READ;
  const DWORD known = EVENTLOG_SEQUENTIAL_READ | EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ | EVENTLOG_BACKWARDS_READ;
  return sequential != seek && forwards != backwards && (flags & ~known) == 0;
}

// Copies whole records from first on, in the direction asked, while they
// fit; returns the error for the call (ERROR_SUCCESS when one was copied).
DWORD copyRecords(EventLogReader& reader, const LockedLog& file, long long first, bool forwards, BYTE* buffer,
                  DWORD size, DWORD& read, DWORD& needed) {
  read = 0;
  needed = 0;
  const std::vector<IndexEntry>& entries = reader.entries();
  const size_t none = entries.size();
  size_t at = reader.startOf(first, forwards);
  for (; at != none; at = forwards ? at + 1 : (at == 0 ? none : at - 1)) {
    const IndexEntry& e = entries[at];
    if (e.length > size - read) {
      if (read == 0) {
        needed = e.length;
        return ERROR_INSUFFICIENT_BUFFER;
      }
      break;
    }
    if (!readAt(file.fd(), buffer + read, e.length, e.offset)) return zun::errorFromErrno(errno ? errno : EIO);
    read += e.length;
  }
  if (read == 0) return ERROR_HANDLE_EOF;
  if (at != none)
    reader.next = entries[at].number;
  else
    reader.next = forwards ? entries.back().number + 1LL : entries.front().number - 1LL;
  return ERROR_SUCCESS;
}

// One figure read from the index brought up to the file as it is now, for
// the calls that ask how many records there are and which is the oldest.
template <typename Figure>
BOOL answerFromIndex(const char* call, HANDLE handle, PDWORD answer, Figure figure) {
  if (zun::injectedFailure(call)) return FALSE;
  auto reader = zun::lookupAs<EventLogReader>(handle);
  if (!reader) return FALSE;
  if (!answer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard guard(reader->mutex);
  LockedLog file(reader->path());
  if (DWORD e = reader->refresh(file)) {
    SetLastError(e);
    return FALSE;
  }
  *answer = figure(reader->entries());
  return TRUE;
}

}  // namespace

W32API HANDLE WINAPI OpenEventLogA(LPCSTR lpUNCServerName, LPCSTR lpSourceName) {
  if (zun::injectedFailure("OpenEventLogA")) return nullptr;
  if (!lpSourceName || !*lpSourceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!isThisComputer(lpUNCServerName)) {
    SetLastError(kServerUnavailable);
    return nullptr;
  }
  return zun::insertHandle(std::make_shared<EventLogReader>(logPath(logToOpen(lpSourceName))));
}

W32API BOOL WINAPI ReadEventLogA(HANDLE hEventLog, DWORD dwReadFlags, DWORD dwRecordOffset, LPVOID lpBuffer,
                                 DWORD nNumberOfBytesToRead, DWORD* pnBytesRead, DWORD* pnMinNumberOfBytesNeeded) {
  if (zun::injectedFailure("ReadEventLogA")) return FALSE;
  auto reader = zun::lookupAs<EventLogReader>(hEventLog);
  if (!reader) return FALSE;
  if (!validReadFlags(dwReadFlags) || !pnBytesRead || !pnMinNumberOfBytesNeeded ||
      (!lpBuffer && nNumberOfBytesToRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pnBytesRead = 0;
  *pnMinNumberOfBytesNeeded = 0;
  std::lock_guard guard(reader->mutex);
  LockedLog file(reader->path());
  if (file.fd() < 0 && errno != ENOENT) {
    zun::setErrorFromErrno();
    return FALSE;
  }
  if (DWORD e = reader->refresh(file)) {
    SetLastError(e);
    return FALSE;
  }
  const bool forwards = dwReadFlags & EVENTLOG_FORWARDS_READ;
  const auto& entries = reader->entries();
  long long first;
  if (dwReadFlags & EVENTLOG_SEEK_READ) {
    if (!reader->find(dwRecordOffset)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    first = dwRecordOffset;
  } else if (reader->next) {
    first = *reader->next;
  } else if (entries.empty()) {
    SetLastError(ERROR_HANDLE_EOF);
    return FALSE;
  } else {
    first = forwards ? entries.front().number : entries.back().number;
  }
  DWORD read = 0, needed = 0;
  const DWORD e =
      copyRecords(*reader, file, first, forwards, static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead, read, needed);
  *pnBytesRead = read;
  *pnMinNumberOfBytesNeeded = needed;
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

W32API BOOL WINAPI GetNumberOfEventLogRecords(HANDLE hEventLog, PDWORD NumberOfRecords) {
  return answerFromIndex("GetNumberOfEventLogRecords", hEventLog, NumberOfRecords,
                         [](const std::vector<IndexEntry>& entries) { return static_cast<DWORD>(entries.size()); });
}

W32API BOOL WINAPI GetOldestEventLogRecord(HANDLE hEventLog, PDWORD OldestRecord) {
  return answerFromIndex(
      "GetOldestEventLogRecord", hEventLog, OldestRecord,
      [](const std::vector<IndexEntry>& entries) -> DWORD { return entries.empty() ? 0 : entries.front().number; });
}

namespace {

// The header and every whole record, as one file's bytes.
DWORD snapshotLog(EventLogReader& reader, std::string& bytes) {
  LockedLog file(reader.path());
  if (DWORD e = reader.refresh(file)) return e;
  const auto& entries = reader.entries();
  const off_t end = entries.empty() ? kFileHeaderSize : entries.back().offset + entries.back().length;
  if (file.fd() < 0) {  // a log never written to backs up as a header alone
    bytes = encodeFileHeader();
    return ERROR_SUCCESS;
  }
  bytes.resize(static_cast<size_t>(end));
  return readAt(file.fd(), bytes.data(), bytes.size(), 0) ? ERROR_SUCCESS : zun::errorFromErrno(errno ? errno : EIO);
}

// Writes bytes to path, never over an existing file: a temporary file is
// written whole and then linked under the name, which fails when it exists.
DWORD writeNewFile(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string temporary = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  int fd = zun::createNewFile(temporary, O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return zun::errorFromErrno(errno);
  DWORD result = ERROR_SUCCESS;
  if (!writeAll(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) result = zun::errorFromErrno(errno ? errno : EIO);
  close(fd);
  if (result == ERROR_SUCCESS && link(temporary.c_str(), path.c_str()) != 0) result = zun::errorFromErrno(errno);
  unlink(temporary.c_str());
  return result;
}

}  // namespace

W32API BOOL WINAPI BackupEventLogA(HANDLE hEventLog, LPCSTR lpBackupFileName) {
  if (zun::injectedFailure("BackupEventLogA")) return FALSE;
  auto reader = zun::lookupAs<EventLogReader>(hEventLog);
  if (!reader) return FALSE;
  if (!lpBackupFileName || !*lpBackupFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::optional<std::string> target = zun::toLinuxPath(lpBackupFileName);
  if (!target) return FALSE;
  struct stat st;
  if (lstat(target->c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  std::string bytes;
  DWORD e;
  {
    std::lock_guard guard(reader->mutex);
    e = snapshotLog(*reader, bytes);
  }
  if (e == ERROR_SUCCESS) e = writeNewFile(*target, bytes);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

W32API BOOL WINAPI CloseEventLog(HANDLE hEventLog) {
  if (zun::injectedFailure("CloseEventLog")) return FALSE;
  if (!zun::lookupAs<EventLogReader>(hEventLog)) return FALSE;
  zun::removeHandle(hEventLog);
  return TRUE;
}
