// File objects behind file handles, the sharing rules between opens of one
// file across every process of the layer, and helpers that the file, find
// and folder calls share.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"

namespace zun {

// ---- sharing ----------------------------------------------------------------
// The kinds of data access that opens of one file share or deny.
enum ShareKind : unsigned { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

// The data access kinds a desired-access mask asks for; attribute-only
// access asks for none and so neither checks nor restricts other opens.
unsigned accessKinds(DWORD desiredAccess);
// The kinds a FILE_SHARE_ mask lets other opens have.
unsigned shareKinds(DWORD shareMode);

// While alive, no other open of the same file (in any process) checks or
// records its sharing, so that a check and what follows it are one step.
// Every open records its access and the kinds it denies as read locks on
// byte slots far beyond any data offset of fd; they go with the descriptor.
class ShareGate {
 public:
  explicit ShareGate(int fd);
  ~ShareGate();
  ShareGate(const ShareGate&) = delete;
  ShareGate& operator=(const ShareGate&) = delete;

  // True when another open holds a kind that share denies, or denies a kind
  // that access asks for.
  bool conflicts(unsigned access, unsigned share) const;
  // Records access and the kinds that share denies for fd's open.
  void record(unsigned access, unsigned share);

 private:
  int fd_;
};

// Offsets from here on hold the sharing slots; byte-range locks stop below.
constexpr long long kShareSlotBase = 0x7FFF000000000000LL;

// Runs action (which answers a Windows error or 0) unless a layer open of
// the file at linuxPath denies access (kinds), which answers
// ERROR_SHARING_VIOLATION. The action runs under the file's gate, so that no
// open slips in between. A file that cannot be opened for the check (gone,
// unreadable, a symbolic link) has no opens to ask and action just runs.
DWORD withSharingChecked(const std::string& linuxPath, unsigned access, const std::function<DWORD()>& action);

// ---- file objects -------------------------------------------------------------
class FileObject : public KernelObject {
 public:
  // Takes ownership of fd. access is the caller's desired-access mask after
  // the generic rights are expanded.
  FileObject(int fd, DWORD access, DWORD flags, std::string linuxPath);
  ~FileObject() override;

  int fd() const { return fd_; }
  bool regular() const { return regular_; }
  bool canRead() const;
  bool canWrite() const;
  bool appendOnly() const;
  bool canWriteAttributes() const;
  bool overlapped() const { return (flags_ & FILE_FLAG_OVERLAPPED) != 0; }

  // Byte-range locks of this handle: Windows refuses a lock that overlaps
  // one the same handle holds, and unlocks only a range exactly as locked.
  DWORD lockRange(unsigned long long offset, unsigned long long length);
  DWORD unlockRange(unsigned long long offset, unsigned long long length);
  // ERROR_LOCK_VIOLATION when another handle's lock forbids reading
  // (write false) or writing count bytes at offset, else 0.
  DWORD checkRangeFree(unsigned long long offset, unsigned long long count, bool write) const;

 private:
  struct Range {
    unsigned long long offset;
    unsigned long long length;
  };
  int fd_;
  bool regular_;
  DWORD access_;
  DWORD flags_;
  std::string linuxPath_;  // for delete-on-close
  std::mutex rangesMutex_;
  std::vector<Range> ranges_;
};

// ---- shared helpers -----------------------------------------------------------
// ERROR_FILE_NOT_FOUND when the folder of linuxPath exists, otherwise
// ERROR_PATH_NOT_FOUND: what Windows reports for a missing name.
DWORD missingError(const std::string& linuxPath);
// The Windows error for errno value e after an operation on linuxPath: as
// errorFromErrno, with a missing name as missingError.
DWORD errorForPath(const std::string& linuxPath, int e);
// Sets the thread's last error to e (when not 0) and answers whether e is 0.
bool succeeded(DWORD e);
// The caller's path as a Linux path, with ERROR_INVALID_PARAMETER for null,
// ERROR_PATH_NOT_FOUND for an empty one or an unconfigured drive and
// ERROR_INVALID_NAME for characters Windows refuses in names (wildcards,
// < > " | and control characters). Empty when refused.
std::optional<std::string> linuxPathOf(LPCSTR path);
// True when byte c starts a two-byte character of code page 932.
bool isCp932LeadByte(unsigned char c);
// The position of the last \ or / of a CP932 text that is a separator and
// not the second byte of a character, or npos.
size_t lastSeparator(std::string_view cp932);
bool endsWithSeparator(std::string_view cp932);
// Joins a Windows folder and a name with one backslash.
std::string joinWindowsPath(const std::string& folder, std::string_view name);
// The attributes Windows would report for st: directory, read-only (no owner
// write permission; never for directories), archive for other files.
DWORD attributesOf(const struct stat& st);

// ---- file times ---------------------------------------------------------------
struct FileTimes {
  FILETIME creation;  // the birth time where the file system keeps it, else the last write
  FILETIME lastAccess;
  FILETIME lastWrite;
};
// The times of the file at path relative to dirFd (with AT_EMPTY_PATH in
// flags: of dirFd itself), st being its stat.
FileTimes fileTimesOf(int dirFd, const char* path, int flags, const struct stat& st);
FILETIME fileTimeFromTimespec(const struct timespec& ts);
struct timespec timespecFromFileTime(const FILETIME& ft);

}  // namespace zun
