// The event log: one file per log under $ZUN_HOME/log/ (Application.evt,
// System.evt), a fixed file header and then records in the event-log record
// layout, appended under an flock() of the file. docs/event-log.md describes
// the bytes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eventlog_file.h"
#include "registry_store.h"

namespace {

using namespace zun::evt;

class EventSourceObject : public zun::KernelObject {
 public:
  EventSourceObject(std::string source, std::string log)
      : KernelObject(zun::ObjectKind::EventSource), source(std::move(source)), log(std::move(log)) {}
  const std::string source;  // CP932
  const std::string log;
};

void put16(std::string& out, size_t at, WORD v) {
  out[at] = static_cast<char>(v & 0xff);
  out[at + 1] = static_cast<char>(v >> 8);
}

void padToFour(std::string& out) {
  while (out.size() % 4) out += '\0';
}

// The name GetComputerNameA gives, so that records and callers agree.
std::string computerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  const DWORD saved = GetLastError();
  const bool ok = GetComputerNameA(name, &size) && size > 0;
  SetLastError(saved);
  return ok ? std::string(name, size) : std::string("LOCALHOST");
}

struct EventRecord {
  WORD type = 0;
  WORD category = 0;
  DWORD eventId = 0;
  std::string source;  // CP932
  std::vector<std::string> strings;
  std::string data;
};

std::string encodeRecord(const EventRecord& event, DWORD number) {
  const auto seconds = static_cast<DWORD>(zun::nowUnixMilliseconds() / 1000);
  std::string record(kRecordHeaderSize, '\0');
  record += event.source + '\0';
  record += computerName() + '\0';
  padToFour(record);
  const auto sidOffset = static_cast<DWORD>(record.size());
  const auto stringOffset = static_cast<DWORD>(record.size());
  for (const std::string& s : event.strings) record += s + '\0';
  const auto dataOffset = static_cast<DWORD>(record.size());
  record += event.data;
  padToFour(record);
  const auto length = static_cast<DWORD>(record.size() + 4);
  record.append(4, '\0');
  put32(record, 0, length);
  put32(record, 4, kSignature);
  put32(record, 8, number);
  put32(record, 12, seconds);  // generated
  put32(record, 16, seconds);  // written
  put32(record, 20, event.eventId);
  put16(record, 24, event.type);
  put16(record, 26, static_cast<WORD>(event.strings.size()));
  put16(record, 28, event.category);
  put16(record, 30, 0);  // reserved flags
  put32(record, 32, 0);  // closing record number
  put32(record, 36, stringOffset);
  put32(record, 40, 0);  // no user SID
  put32(record, 44, sidOffset);
  put32(record, 48, static_cast<DWORD>(event.data.size()));
  put32(record, 52, dataOffset);
  put32(record, record.size() - 4, length);
  return record;
}

bool writeAt(int fd, const std::string& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The number of the last whole record and where the whole records end. The
// trailing length of the last record finds it at once; only a file whose
// end was torn by a killed writer is walked from the start.
void lastRecord(int fd, off_t fileSize, DWORD& lastNumber, off_t& wholeEnd) {
  lastNumber = 0;
  wholeEnd = kFileHeaderSize;
  unsigned char tail[4];
  DWORD number = 0, length = 0;
  if (fileSize >= static_cast<off_t>(kFileHeaderSize + kMinimumRecordSize) && readAt(fd, tail, 4, fileSize - 4)) {
    const off_t start = fileSize - static_cast<off_t>(get32(tail));
    if (start >= static_cast<off_t>(kFileHeaderSize) && recordAt(fd, start, fileSize, number, length) &&
        start + static_cast<off_t>(length) == fileSize) {
      lastNumber = number;
      wholeEnd = fileSize;
      return;
    }
  }
  for (off_t at = kFileHeaderSize; recordAt(fd, at, fileSize, number, length); at += length) {
    lastNumber = number;
    wholeEnd = at + length;
  }
}

// A file that is not an event log of ours is moved aside whole, never
// overwritten, and a new log starts.
void setAsideForeignLog(const std::string& path) {
  const std::string aside = path + ".damaged-" + std::to_string(zun::nowUnixMilliseconds());
  std::rename(path.c_str(), aside.c_str());
}

int openLocked(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = zun::openPrivateFile(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (!zun::lockWholeFile(fd, LOCK_EX) || fstat(fd, &st) != 0) {
      close(fd);
      return -1;
    }
    if (st.st_size == 0 || headerIsOurs(fd)) return fd;
    setAsideForeignLog(path);
    close(fd);
  }
  errno = EIO;
  return -1;
}

// Appends the event to the log; ERROR_SUCCESS or the error.
DWORD appendEvent(const std::string& log, const EventRecord& event) {
  if (!zun::makePrivateFolders("log")) return zun::errorFromErrno(errno);
  const std::string path = logPath(log);
  int fd = openLocked(path);
  if (fd < 0) return zun::errorFromErrno(errno);
  DWORD result = ERROR_SUCCESS;
  struct stat st;
  DWORD lastNumber = 0;
  off_t end = kFileHeaderSize;
  if (fstat(fd, &st) != 0) {
    result = zun::errorFromErrno(errno);
  } else if (st.st_size == 0) {
    if (!writeAt(fd, encodeFileHeader(), 0)) result = zun::errorFromErrno(errno ? errno : ENOSPC);
  } else {
    lastRecord(fd, st.st_size, lastNumber, end);
    // A torn record of a killed writer is not a record: it is cut off.
    if (end < st.st_size && ftruncate(fd, end) != 0) result = zun::errorFromErrno(errno);
  }
  if (result == ERROR_SUCCESS && !writeAt(fd, encodeRecord(event, lastNumber + 1), end)) {
    result = zun::errorFromErrno(errno ? errno : ENOSPC);
    if (ftruncate(fd, end) != 0) result = zun::errorFromErrno(errno);
  }
  close(fd);  // releases the lock
  return result;
}

// The log that a source writes to: the log whose key holds a key named
// after the source, else Application.
std::string logOfSource(const std::string& source) {
  static const std::vector<std::string> eventLogPath =
      zun::reg::splitKeyPath("SYSTEM\\CurrentControlSet\\Services\\EventLog");
  std::string log = "Application";
  zun::reg::withTree(zun::reg::Root::LocalMachine, zun::reg::Check::File, [&](zun::reg::Key& tree, bool&) -> LONG {
    zun::reg::Key* key = &tree;
    for (const std::string& part : eventLogPath) {
      key = key->findSubkey(part);
      if (!key) return ERROR_FILE_NOT_FOUND;
    }
    for (const auto& logKey : key->subkeys) {
      if (logKey->findSubkey(source)) {
        log = logKey->name;
        break;
      }
    }
    return ERROR_SUCCESS;
  });
  return log;
}

bool isThisComputer(LPCSTR server) {
  if (!server || !*server) return true;
  std::string name = server;
  while (!name.empty() && name[0] == '\\') name.erase(0, 1);
  return zun::reg::sameName(name, computerName()) || name == "." || zun::reg::sameName(name, "localhost");
}

}  // namespace

namespace zun {

void writeLayerEvent(const char* log, const char* source, WORD type, DWORD eventId, const std::string& message) {
  EventRecord event;
  event.type = type;
  event.eventId = eventId;
  event.source = source;
  event.strings.push_back(utf8ToCp932(message));
  if (DWORD e = appendEvent(log, event)) {
    std::fprintf(stderr, "zun: cannot write to the %s event log (error %u): %s\n", log, e, message.c_str());
  }
}

bool firstReportOfVersion(const std::string& path, long long size, long long modifiedNs) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string mark = folder + "/." + name + ".reported";
  const int fd = open(mark.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  // The lock makes the read and the rewrite of the mark one step, so two
  // processes never both see an old mark.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const std::string version = std::to_string(size) + " " + std::to_string(modifiedNs) + "\n";
  char seen[64] = {};
  ssize_t n;
  do {
    n = pread(fd, seen, sizeof seen - 1, 0);
  } while (n < 0 && errno == EINTR);
  const bool first = n < 0 || std::string(seen, size_t(std::max<ssize_t>(n, 0))) != version;
  if (first && ftruncate(fd, 0) == 0) {
    const ssize_t written = pwrite(fd, version.data(), version.size(), 0);
    (void)written;  // an unwritten mark only means a later process reports again
  }
  close(fd);  // releases the lock
  return first;
}

}  // namespace zun

W32API HANDLE WINAPI RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName) {
  if (zun::injectedFailure("RegisterEventSourceA")) return nullptr;
  if (!lpSourceName || !*lpSourceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!isThisComputer(lpUNCServerName)) {
    SetLastError(kServerUnavailable);
    return nullptr;
  }
  return zun::insertHandle(std::make_shared<EventSourceObject>(lpSourceName, logOfSource(lpSourceName)));
}

W32API BOOL WINAPI ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PVOID, WORD wNumStrings,
                                DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData) {
  if (zun::injectedFailure("ReportEventA")) return FALSE;
  auto source = zun::lookupAs<EventSourceObject>(hEventLog);
  if (!source) return FALSE;
  if ((wNumStrings && !lpStrings) || (dwDataSize && !lpRawData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EventRecord event;
  event.type = wType;
  event.category = wCategory;
  event.eventId = dwEventID;
  event.source = source->source;
  for (WORD i = 0; i < wNumStrings; ++i) event.strings.emplace_back(lpStrings[i] ? lpStrings[i] : "");
  if (dwDataSize) event.data.assign(static_cast<const char*>(lpRawData), dwDataSize);
  if (DWORD e = appendEvent(source->log, event)) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

W32API BOOL WINAPI DeregisterEventSource(HANDLE hEventLog) {
  if (zun::injectedFailure("DeregisterEventSource")) return FALSE;
  if (!zun::lookupAs<EventSourceObject>(hEventLog)) return FALSE;
  zun::removeHandle(hEventLog);
  return TRUE;
}
