// Shared internals of w32base: the kernel-object handle table, failure
// injection, the clock, error mapping, the installation home, path and text
// conversion. Not part of the public header.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "w32base/w32base.h"

namespace zun {

// ---- errors ---------------------------------------------------------------
// The Windows error number for a POSIX errno value.
DWORD errorFromErrno(int e);
// Sets the thread's last error from errno and returns it.
DWORD setErrorFromErrno();
inline void setError(DWORD e) { SetLastError(e); }

// ---- failure injection (test API) -----------------------------------------
// True when a ZunTestFailCall rule makes this call of fn fail; the rule's
// error is then the thread's last error.
bool injectedFailure(const char* fn);
// The byte count a ReadFile call asked for `asked` may deliver under the
// short-read rule of the test API.
DWORD shortReadLimit(DWORD asked);

// ---- clock ------------------------------------------------------------------
// Milliseconds since 1970-01-01 UTC, from the test clock when one is set.
long long nowUnixMilliseconds();
// Milliseconds of a monotonic clock, moved by the test clock as well.
unsigned long long tickMilliseconds();
// The factor Sleep() applies (test API).
double sleepScale();

// ---- kernel objects -------------------------------------------------------
enum class ObjectKind { File, Find, Event, Mutex, Semaphore, Thread, Process, Mapping, Heap, EventSource, Other };

// A kernel object that a HANDLE names. Waitable objects override the wait
// interface; see sync.cpp.
class KernelObject {
 public:
  explicit KernelObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  ObjectKind kind() const { return kind_; }

  // Waiting: a waitable object says whether it is signalled and, for a
  // successful wait, takes the signal (auto-reset event, mutex ownership,
  // semaphore count). Returns WAIT_OBJECT_0, WAIT_ABANDONED or WAIT_TIMEOUT.
  virtual bool waitable() const { return false; }
  virtual DWORD tryAcquire() { return WAIT_FAILED; }
  // Undoes a tryAcquire that a wait-for-all could not complete.
  virtual void releaseAcquire() {}

 private:
  ObjectKind kind_;
};

// Handle numbers fit in 32 bits, are multiples of 4 and start above 0x100.
HANDLE insertHandle(std::shared_ptr<KernelObject> object);
// insertHandle for the create and open calls that leave ERROR_ALREADY_EXISTS
// or ERROR_SUCCESS as their last error.
HANDLE insertKeepingError(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE h);
// Removes the handle; false when it named nothing.
bool removeHandle(HANDLE h);
// The object, or null with ERROR_INVALID_HANDLE when h names none of type T.
template <class T>
std::shared_ptr<T> lookupAs(HANDLE h) {
  auto object = std::dynamic_pointer_cast<T>(lookupHandle(h));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Wakes every thread of this process waiting in WaitFor...Objects so that it
// checks its objects again; called whenever an object becomes signalled.
void notifyObjectChange();

// ---- installation home ----------------------------------------------------
// $ZUN_HOME, or ~/.local/share/zun; no trailing slash.
std::string homeDirectory();

// Whether path is folder or lies under it (both Linux paths), with the rest
// of path after the folder.
bool pathUnder(const std::string& path, const std::string& folder, std::string& rest);

// ---- the home's own parts (private_home.cpp) ------------------------------
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;
// Makes the home (0700) when it is missing; a home that its group or others
// can write is reported once in the event log and left as it is.
void prepareHome();
// Whether a Linux path lies in the home's own parts: the home and what is
// under it, except the drive folders, of which only the temporary folder
// (drive_c/windows/temp) is the home's.
bool inPrivatePart(const std::string& linuxPath);
// A folder made with mode 0700 exactly; true when it stands afterwards.
bool makePrivateFolder(const std::string& path);
// The home (prepared) and the folders of relative under it, each made 0700
// when missing.
bool makePrivateFolders(const std::string& relative);
// Opens path, creating it with mode 0600 exactly when it is missing; an
// existing file keeps its mode. -1 with errno.
int openPrivateFile(const std::string& path, int flags);
// open(path, flags | O_CREAT | O_EXCL, mode) and mkdir(path, 0777) as the
// calls that make files and folders for callers use them: in the home's own
// parts only the owner's part of the mode is given, whatever the umask.
int createNewFile(const std::string& path, int flags, mode_t mode);
int createFolder(const std::string& path);

// ---- files ----------------------------------------------------------------
// flock(fd, operation) taken again when a signal interrupts the wait: true
// once the lock is held, false (with errno) when it cannot be.
bool lockWholeFile(int fd, int operation);

// ---- text -----------------------------------------------------------------
// Code page 932 (as Windows has it) to UTF-8 and back. Unconvertible input
// becomes "?" (U+003F).
std::string cp932ToUtf8(std::string_view text);
std::string utf8ToCp932(std::string_view text);

// UTF-8 to code page 932 with nothing replaced: NotUtf8 when the text is
// not well-formed UTF-8, Lacking (with the character) when code page 932
// has no code for one of its characters.
struct ExactCp932 {
  enum Status { Converted, NotUtf8, Lacking } status = Converted;
  std::string text;
  char32_t lacking = 0;
};
ExactCp932 utf8ToCp932Exactly(std::string_view text);
// Code page 932 to UTF-8, or nothing when a byte is not valid CP932.
std::optional<std::string> cp932ToUtf8Exactly(std::string_view text);

// Text of the locale's character set (the LC_CTYPE of the environment; the
// C locale counts as UTF-8) in code page 932 and back. Text not valid in
// the one set is kept unchanged, so words already written in code page 932
// pass; Lacking says which character code page 932 has no code for.
ExactCp932 localeTextToCp932(std::string_view text);
std::string cp932ToLocaleText(std::string_view text);
// "U+20BB7": a character as a message names it.
std::string describeCharacter(char32_t c);

// The strings of a block of zero-terminated strings ("a\0b\0"), the last one
// also when its terminator is missing.
std::vector<std::string> splitAtZeros(std::string_view block);

// A lead byte of a double-byte character in code page 932.
inline bool isLeadByte932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// ---- paths ----------------------------------------------------------------
// The process's current folder as a Linux path; "/" when it cannot be read.
std::string currentLinuxDirectory();
// A Windows-form (C:\x, \\?\C:\x, drive-relative, relative) or Linux path in
// CP932 to a UTF-8 Linux path. Components that do not exist as written are
// matched case-insensitively, and a Windows module file name (X.DLL, X.EXE)
// in a folder holding X.so or X is mapped to that file. Empty when the path
// names an unconfigured drive (ERROR_PATH_NOT_FOUND is then set).
std::optional<std::string> toLinuxPath(std::string_view path);
// A UTF-8 Linux path to its Windows form in CP932: C: for $ZUN_HOME/drive_c,
// X: for a configured $ZUN_HOME/drive_x, Z: for the rest.
std::string toWindowsPath(const std::string& linuxPath);
// The entry of folder whose name matches name without regard to the case of
// ASCII letters, or empty.
std::string findEntryIgnoringCase(const std::string& folder, const std::string& name);
// The 8.3 short names of the entries of folder (a Linux path), keyed by the
// entries' UTF-8 names; an entry whose name is a valid 8.3 name has none.
std::map<std::string, std::string> shortNamesOf(const std::string& folder);
// True when the settings say that the drive of linuxPath keeps no access
// lists (security.cpp).
bool driveWithoutAccessLists(const std::string& linuxPath);
// The folder of drive letter (upper case), or empty when not configured.
std::string driveFolder(char letter);

// Copies text with its terminating zero into a caller's buffer of size
// characters the way most A functions do: returns the length without the
// zero when it fits, otherwise the size needed with the zero (and writes
// nothing), with ERROR_INSUFFICIENT_BUFFER unless keepError.
DWORD copyOut(const std::string& text, char* buffer, DWORD size);

// ---- event log (eventlog.cpp) ---------------------------------------------
// Writes a record to the log named log ("Application", "System") as the
// layer itself; used to report damaged registry and profile files.
void writeLayerEvent(const char* log, const char* source, WORD type, DWORD eventId, const std::string& message);
// True the first time any process asks for this version (size and
// modification time) of a damaged file: the mark ".NAME.reported" beside
// it remembers the version reported. Without a writable folder the answer
// is true, and the caller's own per-process mark keeps the count down.
bool firstReportOfVersion(const std::string& path, long long size, long long modifiedNs);

}  // namespace zun
