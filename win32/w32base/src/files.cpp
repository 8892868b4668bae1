// File handles: CreateFileA with its dispositions, access and share modes,
// and the calls that read, write, seek, size, flush and lock through a
// handle. Overlapped handles are served synchronously: the transfer is done
// when ReadFile or WriteFile returns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "file_object.h"

namespace zun {
namespace {

constexpr unsigned long long kNoLimit = ~0ULL;

unsigned long long saturatingEnd(unsigned long long offset, unsigned long long length) {
  return length > kNoLimit - offset ? kNoLimit : offset + length;
}

// The part of [offset, offset + length) below the sharing slots, as a lock
// record; false when nothing of it is there.
bool lockableRange(unsigned long long offset, unsigned long long length, short type, struct flock& lock) {
  unsigned long long end = saturatingEnd(offset, length);
  const auto limit = static_cast<unsigned long long>(kShareSlotBase);
  if (end > limit) end = limit;
  if (length == 0 || offset >= end) return false;
  lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(end - offset);
  return true;
}

std::string openPathOf(int fd, const std::string& fallback) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return fallback;
  std::string path(target, static_cast<size_t>(n));
  if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) return {};
  return path;
}

}  // namespace

FileObject::FileObject(int fd, DWORD access, DWORD flags, std::string linuxPath)
    : KernelObject(ObjectKind::File), fd_(fd), access_(access), flags_(flags), linuxPath_(std::move(linuxPath)) {
  struct stat st;
  regular_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

FileObject::~FileObject() {
  if (flags_ & FILE_FLAG_DELETE_ON_CLOSE) {
    // The file this handle opened, wherever it was moved since; never a
    // file that took its old name.
    std::string path = openPathOf(fd_, linuxPath_);
    struct stat mine, named;
    if (!path.empty() && fstat(fd_, &mine) == 0 && lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino) {
      if (S_ISDIR(mine.st_mode)) {
        rmdir(path.c_str());
      } else {
        unlink(path.c_str());
      }
    }
  }
  close(fd_);
}

bool FileObject::canRead() const { return (accessKinds(access_) & kShareRead) != 0; }
bool FileObject::canWrite() const { return (accessKinds(access_) & kShareWrite) != 0; }
bool FileObject::appendOnly() const {
  return (access_ & FILE_APPEND_DATA) && !(access_ & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
}
bool FileObject::canWriteAttributes() const {
  return (access_ & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES)) != 0;
}

DWORD FileObject::lockRange(unsigned long long offset, unsigned long long length) {
  std::lock_guard guard(rangesMutex_);
  const unsigned long long end = saturatingEnd(offset, length);
  for (const Range& r : ranges_) {
    if (length != 0 && r.length != 0 && offset < saturatingEnd(r.offset, r.length) && r.offset < end) {
      return ERROR_LOCK_VIOLATION;
    }
  }
  struct flock lock;
  if (lockableRange(offset, length, F_WRLCK, lock)) {
    int rc = fcntl(fd_, F_OFD_SETLK, &lock);
    if (rc != 0 && errno == EBADF) {
      // Opened for reading only, as the file may not be written: the lock
      // can only be a shared one.
      lock.l_type = F_RDLCK;
      rc = fcntl(fd_, F_OFD_SETLK, &lock);
    }
    if (rc != 0) return errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : errorFromErrno(errno);
  }
  ranges_.push_back({offset, length});
  return 0;
}

DWORD FileObject::unlockRange(unsigned long long offset, unsigned long long length) {
  std::lock_guard guard(rangesMutex_);
  for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
    if (it->offset != offset || it->length != length) continue;
    struct flock lock;
    if (lockableRange(offset, length, F_UNLCK, lock)) fcntl(fd_, F_OFD_SETLK, &lock);
    ranges_.erase(it);
    return 0;
  }
  return ERROR_NOT_LOCKED;
}

DWORD FileObject::checkRangeFree(unsigned long long offset, unsigned long long count, bool write) const {
  struct flock lock;
  if (!regular_ || !lockableRange(offset, count, write ? F_WRLCK : F_RDLCK, lock)) return 0;
  if (fcntl(fd_, F_OFD_GETLK, &lock) != 0) return 0;
  return lock.l_type == F_UNLCK ? 0 : ERROR_LOCK_VIOLATION;
}

}  // namespace zun

namespace {

using zun::FileObject;

// What CreateFileA decided and opened.
struct Opened {
  int fd = -1;
  bool existed = false;
  DWORD error = 0;
};

int openFlagsFor(unsigned kinds) {
  if ((kinds & zun::kShareRead) && (kinds & zun::kShareWrite)) return O_RDWR;
  return (kinds & zun::kShareWrite) ? O_WRONLY : O_RDONLY;
}

// Opens an existing non-directory. A regular file is opened for reading and
// writing where the file system allows it, whatever the access asked for,
// so that byte-range locks of any kind can be taken; the handle's access
// is enforced by the calls themselves.
int openExisting(const std::string& path, const struct stat& st, unsigned kinds) {
  const int common = O_CLOEXEC | O_NOCTTY;
  if (S_ISREG(st.st_mode)) {
    int fd = open(path.c_str(), O_RDWR | common);
    if (fd >= 0 || errno == ENOENT) return fd;
  }
  return open(path.c_str(), openFlagsFor(kinds) | common);
}

bool createsWhenMissing(DWORD disposition) {
  return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

bool truncatesExisting(DWORD disposition) { return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING; }

// Opens or creates the file as the disposition says, before any sharing is
// checked: an existing file is not yet truncated.
Opened openByDisposition(const std::string& path, DWORD disposition, unsigned kinds, DWORD flags,
                         bool trailingSeparator) {
  Opened out;
  for (int attempt = 0; attempt < 16; ++attempt) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
      out.existed = true;
      if (S_ISDIR(st.st_mode)) {
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) return {-1, true, ERROR_ACCESS_DENIED};
        if (disposition == CREATE_NEW) return {-1, true, ERROR_FILE_EXISTS};
        if (truncatesExisting(disposition)) return {-1, true, ERROR_ACCESS_DENIED};
        out.fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      } else {
        if (trailingSeparator) return {-1, true, ERROR_INVALID_NAME};
        if (disposition == CREATE_NEW) return {-1, true, ERROR_FILE_EXISTS};
        const bool changes =
            (kinds & zun::kShareWrite) || truncatesExisting(disposition) || (flags & FILE_FLAG_DELETE_ON_CLOSE);
        if (changes && !(st.st_mode & S_IWUSR)) return {-1, true, ERROR_ACCESS_DENIED};  // read-only
        out.fd = openExisting(path, st, kinds);
      }
      if (out.fd >= 0) return out;
      if (errno != ENOENT) return {-1, true, zun::errorForPath(path, errno)};
      continue;  // removed meanwhile: decide again
    }
    if (errno != ENOENT) return {-1, false, zun::errorForPath(path, errno)};
    out.existed = false;
    if (!createsWhenMissing(disposition)) return {-1, false, zun::missingError(path)};
    if (trailingSeparator) return {-1, false, ERROR_INVALID_NAME};
    const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    out.fd = zun::createNewFile(path, O_RDWR | O_CLOEXEC | O_NOCTTY, mode);
    if (out.fd >= 0) return out;
    if (errno != EEXIST) return {-1, false, zun::errorForPath(path, errno)};
    // made by someone else meanwhile: decide again
  }
  return {-1, false, ERROR_SHARING_VIOLATION};
}

// Empties an open file. One already empty (a name from GetTempFileNameA)
// only takes the new write time: on ext4 emptying a file makes its close
// start writing it to the disk, and deleting it then waits for that.
int emptyFile(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size == 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return futimens(fd, times);
  }
  return ftruncate(fd, 0);
}

// Checks and records the open's sharing, then truncates what the
// disposition truncates: a refused open leaves the file as it was.
DWORD claimOpen(const Opened& opened, DWORD disposition, unsigned kinds, unsigned share) {
  zun::ShareGate gate(opened.fd);
  if (gate.conflicts(kinds, share)) return ERROR_SHARING_VIOLATION;
  gate.record(kinds, share);
  if (opened.existed && truncatesExisting(disposition) && emptyFile(opened.fd) != 0) return zun::errorFromErrno(errno);
  return 0;
}

std::shared_ptr<FileObject> fileOf(HANDLE h) { return zun::lookupAs<FileObject>(h); }

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

unsigned long long offsetOf(const OVERLAPPED* ov) {
  return (static_cast<unsigned long long>(ov->OffsetHigh) << 32) | ov->Offset;
}

void completeOverlapped(LPOVERLAPPED ov, DWORD error, DWORD transferred) {
  ov->Internal = error;
  ov->InternalHigh = transferred;
  if (error == 0 && ov->hEvent) SetEvent(ov->hEvent);
}

// Reads up to count bytes at offset (or at the file pointer when offset is
// negative); a regular file is read until count or its end.
ssize_t readSome(const FileObject& file, void* buffer, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    char* at = static_cast<char*>(buffer) + done;
    ssize_t n = offset < 0 ? read(file.fd(), at, count - done)
                           : pread(file.fd(), at, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
    if (n == 0 || !file.regular()) break;
  }
  return static_cast<ssize_t>(done);
}

ssize_t writeAll(const FileObject& file, const void* buffer, size_t count, long long offset) {
  size_t done = 0;
  while (done < count) {
    const char* at = static_cast<const char*>(buffer) + done;
    ssize_t n = offset < 0 ? write(file.fd(), at, count - done)
                           : pwrite(file.fd(), at, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

long long currentOffset(const FileObject& file) { return lseek(file.fd(), 0, SEEK_CUR); }

// The error of a read or write of count bytes at at (-1: the file position)
// that another handle's locked range is in the way of, or 0.
DWORD lockedRangeError(const FileObject& file, long long at, DWORD count, bool write) {
  const long long checkAt = at >= 0 ? at : currentOffset(file);
  return checkAt >= 0 ? file.checkRangeFree(static_cast<unsigned long long>(checkAt), count, write) : 0;
}

// Moves the file pointer; the new position, or -1 with the error set.
long long movePointer(const FileObject& file, long long distance, DWORD method) {
  long long base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = currentOffset(file);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(file.fd(), &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
  }
  if (base < 0) {
    zun::setErrorFromErrno();
    return -1;
  }
  long long target;
  if (__builtin_add_overflow(base, distance, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return -1;
  }
  if (lseek(file.fd(), target, SEEK_SET) < 0) {
    zun::setErrorFromErrno();
    return -1;
  }
  return target;
}

}  // namespace

W32API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                                 DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (zun::injectedFailure("CreateFileA")) return INVALID_HANDLE_VALUE;
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // A handle that deletes its file on close holds delete access.
  if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) dwDesiredAccess |= DELETE;
  const unsigned kinds = zun::accessKinds(dwDesiredAccess);
  if (dwCreationDisposition == TRUNCATE_EXISTING && !(kinds & zun::kShareWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::string> path = zun::linuxPathOf(lpFileName);
  if (!path) return INVALID_HANDLE_VALUE;
  const bool trailingSeparator = zun::endsWithSeparator(lpFileName);

  Opened opened = openByDisposition(*path, dwCreationDisposition, kinds, dwFlagsAndAttributes, trailingSeparator);
  if (opened.fd < 0) {
    SetLastError(opened.error);
    return INVALID_HANDLE_VALUE;
  }
  if (DWORD e = claimOpen(opened, dwCreationDisposition, kinds, zun::shareKinds(dwShareMode))) {
    close(opened.fd);
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = zun::insertHandle(std::make_shared<FileObject>(opened.fd, dwDesiredAccess, dwFlagsAndAttributes, *path));
  const bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  SetLastError(opened.existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

W32API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                            LPOVERLAPPED lpOverlapped) {
  if (zun::injectedFailure("ReadFile")) return FALSE;
  nNumberOfBytesToRead = zun::shortReadLimit(nNumberOfBytesToRead);
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  if (!file->canRead()) return fail(ERROR_ACCESS_DENIED);
  if (file->overlapped() && !lpOverlapped) return fail(ERROR_INVALID_PARAMETER);
  if (!lpBuffer && nNumberOfBytesToRead) return fail(ERROR_NOACCESS);
  const long long at = lpOverlapped ? static_cast<long long>(offsetOf(lpOverlapped)) : -1;
  if (DWORD e = lockedRangeError(*file, at, nNumberOfBytesToRead, false)) return fail(e);
  ssize_t n = readSome(*file, lpBuffer, nNumberOfBytesToRead, at);
  if (n < 0) return fail(zun::errorFromErrno(errno));
  const auto got = static_cast<DWORD>(n);
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
  if (!lpOverlapped) return TRUE;
  if (!file->overlapped()) lseek(file->fd(), at + n, SEEK_SET);
  if (got == 0 && nNumberOfBytesToRead > 0) {
    // At the end of the file an offset read reports it as an error.
    completeOverlapped(lpOverlapped, ERROR_HANDLE_EOF, 0);
    return fail(ERROR_HANDLE_EOF);
  }
  completeOverlapped(lpOverlapped, 0, got);
  return TRUE;
}

W32API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                             LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (zun::injectedFailure("WriteFile")) return FALSE;
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
  if (file->overlapped() && !lpOverlapped) return fail(ERROR_INVALID_PARAMETER);
  if (!lpBuffer && nNumberOfBytesToWrite) return fail(ERROR_NOACCESS);
  // Offset 0xFFFFFFFF:0xFFFFFFFF, like a handle opened for appending only,
  // writes at the end of the file.
  const bool atEnd = file->appendOnly() || (lpOverlapped && offsetOf(lpOverlapped) == ~0ULL);
  long long at = lpOverlapped && !atEnd ? static_cast<long long>(offsetOf(lpOverlapped)) : -1;
  if (atEnd) {
    struct stat st;
    if (fstat(file->fd(), &st) == 0 && file->regular()) at = st.st_size;
  }
  if (DWORD e = lockedRangeError(*file, at, nNumberOfBytesToWrite, true)) return fail(e);
  ssize_t n = writeAll(*file, lpBuffer, nNumberOfBytesToWrite, at);
  if (n < 0) return fail(zun::errorFromErrno(errno));
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(n);
  if (static_cast<DWORD>(n) < nNumberOfBytesToWrite) return fail(zun::errorFromErrno(errno));
  if (at >= 0 && !file->overlapped()) lseek(file->fd(), at + n, SEEK_SET);
  if (lpOverlapped) completeOverlapped(lpOverlapped, 0, static_cast<DWORD>(n));
  return TRUE;
}

// An HFILE carries the handle's number; the handle is found again from it.
static HANDLE handleOfHfile(HFILE file) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(static_cast<UINT>(file)));
}

W32API UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes) {
  DWORD got = 0;
  if (!ReadFile(handleOfHfile(hFile), lpBuffer, uBytes, &got, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return got;
}

W32API UINT WINAPI _lwrite(HFILE hFile, LPCCH lpBuffer, UINT uBytes) {
  DWORD put = 0;
  if (!WriteFile(handleOfHfile(hFile), lpBuffer, uBytes, &put, nullptr) && put == 0) {
    return static_cast<UINT>(HFILE_ERROR);
  }
  return put;
}

W32API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  if (zun::injectedFailure("SetFilePointer")) return INVALID_SET_FILE_POINTER;
  auto file = fileOf(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  long long distance = lDistanceToMove;
  if (lpDistanceToMoveHigh) {
    distance =
        static_cast<long long>((static_cast<unsigned long long>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                               static_cast<DWORD>(lDistanceToMove));
  }
  const long long before = currentOffset(*file);
  long long target = movePointer(*file, distance, dwMoveMethod);
  if (target < 0) return INVALID_SET_FILE_POINTER;
  if (!lpDistanceToMoveHigh && target > 0xFFFFFFFELL) {
    // Without the high word the position must fit in 32 bits.
    lseek(file->fd(), before, SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(target >> 32);
  SetLastError(ERROR_SUCCESS);  // 0xFFFFFFFF may be a valid low word
  return static_cast<DWORD>(target);
}

W32API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                    DWORD dwMoveMethod) {
  if (zun::injectedFailure("SetFilePointerEx")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  long long target = movePointer(*file, liDistanceToMove.QuadPart, dwMoveMethod);
  if (target < 0) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = target;
  return TRUE;
}

W32API BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  if (zun::injectedFailure("SetEndOfFile")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
  long long at = currentOffset(*file);
  if (at < 0 || ftruncate(file->fd(), at) != 0) return fail(zun::errorFromErrno(errno));
  return TRUE;
}

W32API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  if (zun::injectedFailure("GetFileSize")) return INVALID_FILE_SIZE;
  auto file = fileOf(hFile);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    zun::setErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE may be a valid low word
  return static_cast<DWORD>(size);
}

W32API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  if (zun::injectedFailure("GetFileSizeEx")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  if (!lpFileSize) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return fail(zun::errorFromErrno(errno));
  lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

W32API DWORD WINAPI GetFileType(HANDLE hFile) {
  auto file = fileOf(hFile);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    zun::setErrorFromErrno();
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

W32API BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  if (zun::injectedFailure("FlushFileBuffers")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
  // Pipes and terminals have nothing to flush to a disk.
  if (fsync(file->fd()) != 0 && errno != EINVAL && errno != EROFS) return fail(zun::errorFromErrno(errno));
  return TRUE;
}

W32API BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                       BOOL) {
  if (!fileOf(hFile)) return FALSE;
  if (!lpOverlapped) return fail(ERROR_INVALID_PARAMETER);
  // Every transfer completed within its ReadFile or WriteFile.
  if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  if (lpOverlapped->Internal != 0) return fail(static_cast<DWORD>(lpOverlapped->Internal));
  return TRUE;
}

W32API BOOL WINAPI LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToLockLow,
                            DWORD nNumberOfBytesToLockHigh) {
  if (zun::injectedFailure("LockFile")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  const auto offset = (static_cast<unsigned long long>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  const auto length = (static_cast<unsigned long long>(nNumberOfBytesToLockHigh) << 32) | nNumberOfBytesToLockLow;
  return zun::succeeded(file->lockRange(offset, length));
}

W32API BOOL WINAPI UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                              DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh) {
  if (zun::injectedFailure("UnlockFile")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  const auto offset = (static_cast<unsigned long long>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  const auto length = (static_cast<unsigned long long>(nNumberOfBytesToUnlockHigh) << 32) | nNumberOfBytesToUnlockLow;
  return zun::succeeded(file->unlockRange(offset, length));
}

W32API BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  if (zun::injectedFailure("GetFileInformationByHandle")) return FALSE;
  auto file = fileOf(hFile);
  if (!file) return FALSE;
  if (!lpFileInformation) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return fail(zun::errorFromErrno(errno));
  zun::FileTimes times = zun::fileTimesOf(file->fd(), "", AT_EMPTY_PATH, st);
  const auto size = static_cast<unsigned long long>(st.st_size);
  const auto index = static_cast<unsigned long long>(st.st_ino);
  *lpFileInformation = {};
  lpFileInformation->dwFileAttributes = zun::attributesOf(st);
  lpFileInformation->ftCreationTime = times.creation;
  lpFileInformation->ftLastAccessTime = times.lastAccess;
  lpFileInformation->ftLastWriteTime = times.lastWrite;
  lpFileInformation->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  lpFileInformation->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  lpFileInformation->nFileSizeLow = static_cast<DWORD>(size);
  lpFileInformation->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  lpFileInformation->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  lpFileInformation->nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

namespace {

// The standard streams the process was started with. A stream closed at
// the start has no handle, as on Windows: a file the process opens later
// may take its descriptor, and is no standard stream for that.
struct StartStreams {
  bool open[3];
  StartStreams() {
    for (int fd = 0; fd < 3; ++fd) open[fd] = fcntl(fd, F_GETFD) != -1;
  }
};
const StartStreams startStreams;

}  // namespace

W32API HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
  int fd;
  DWORD access;
  switch (nStdHandle) {
    case STD_INPUT_HANDLE:
      fd = 0, access = GENERIC_READ;
      break;
    case STD_OUTPUT_HANDLE:
      fd = 1, access = GENERIC_WRITE;
      break;
    case STD_ERROR_HANDLE:
      fd = 2, access = GENERIC_WRITE;
      break;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_HANDLE_VALUE;
  }
  static std::mutex mutex;
  static HANDLE handles[3] = {};
  std::lock_guard guard(mutex);
  if (handles[fd] && std::dynamic_pointer_cast<FileObject>(zun::lookupHandle(handles[fd]))) return handles[fd];
  // The handle owns a duplicate, so that closing it leaves the standard
  // stream of the process open.
  if (!startStreams.open[fd]) return nullptr;
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return nullptr;  // the process has no such stream
  handles[fd] = zun::insertHandle(std::make_shared<FileObject>(own, access, 0, std::string()));
  return handles[fd];
}
