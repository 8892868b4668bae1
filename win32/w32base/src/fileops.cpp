// Calls on files and folders by name: delete, move, copy, folders and
// attributes. Each one that needs delete, read or write access to a file
// first asks whether an open in some layer process denies it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "delayed_moves.h"
#include "file_object.h"

namespace {

using zun::errorForPath;

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool readOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR); }

std::string folderOf(const std::string& linuxPath) {
  size_t slash = linuxPath.find_last_of('/');
  return slash == 0 ? "/" : linuxPath.substr(0, slash);
}

// The last component of a caller's path, as written (UTF-8).
std::string writtenName(LPCSTR path) {
  std::string_view text(path);
  size_t sep = zun::lastSeparator(text);
  return zun::cp932ToUtf8(sep == std::string_view::npos ? text : text.substr(sep + 1));
}

// Renames without replacing an existing target.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: link and unlink keep the target safe.
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  return unlink(from.c_str());
}

// Copies the data, permissions and times of from (open, with st its stat)
// to a new file beside to and renames it into place, so that a failed copy
// leaves no half-written target.
DWORD copyContents(int from, const struct stat& st, const std::string& to, bool replace) {
  std::string temp = to + ".~copy-XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) return errorForPath(to, errno);
  DWORD error = 0;
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = zun::errorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = zun::errorFromErrno(errno);
        break;
      }
      done += w;
    }
    if (error) break;
    at += n;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // A copy into the home's own parts keeps only the owner's permissions.
  const mode_t mode = zun::inPrivatePart(to) ? st.st_mode & zun::kPrivateFolderMode : st.st_mode & 07777;
  if (!error && (fchmod(out, mode) != 0 || futimens(out, times) != 0)) {
    error = zun::errorFromErrno(errno);
  }
  if (close(out) != 0 && !error) error = zun::errorFromErrno(errno);
  if (!error) {
    int rc = replace ? rename(temp.c_str(), to.c_str()) : renameNoReplace(temp, to);
    if (rc != 0) error = errno == EEXIST ? ERROR_FILE_EXISTS : errorForPath(to, errno);
  }
  if (error) unlink(temp.c_str());
  return error;
}

DWORD copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  struct stat st;
  if (stat(from.c_str(), &st) != 0) return errorForPath(from, errno);
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  struct stat target;
  if (stat(to.c_str(), &target) == 0) {
    if (failIfExists) return ERROR_FILE_EXISTS;
    if (S_ISDIR(target.st_mode) || readOnly(target)) return ERROR_ACCESS_DENIED;
    if (sameFile(st, target)) return ERROR_SHARING_VIOLATION;  // Windows' own open of the source denies this
    if (DWORD e = zun::withSharingChecked(to, zun::kShareWrite, [] { return DWORD{0}; })) return e;
  }
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errorForPath(from, errno);
  DWORD error;
  {
    // The copy reads as an open that lets others read, write and delete.
    zun::ShareGate gate(fd);
    error = gate.conflicts(zun::kShareRead, zun::kShareRead | zun::kShareWrite | zun::kShareDelete)
                ? ERROR_SHARING_VIOLATION
                : 0;
  }
  if (!error) error = copyContents(fd, st, to, !failIfExists);
  close(fd);
  return error;
}

DWORD renameFile(const std::string& from, const std::string& to, bool replace) {
  int rc = replace ? rename(from.c_str(), to.c_str()) : renameNoReplace(from, to);
  if (rc == 0) return 0;
  if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
  if (errno == EISDIR || errno == ENOTEMPTY) return ERROR_ACCESS_DENIED;
  return errorForPath(errno == ENOENT ? to : from, errno);
}

DWORD moveFile(LPCSTR existing, LPCSTR target, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return zun::scheduleDelayedMove(existing, target, flags);
  std::optional<std::string> from = zun::linuxPathOf(existing);
  if (!from) return GetLastError();
  if (!target) return ERROR_INVALID_PARAMETER;
  std::optional<std::string> to = zun::linuxPathOf(target);
  if (!to) return GetLastError();
  struct stat source;
  if (lstat(from->c_str(), &source) != 0) return errorForPath(*from, errno);
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat existingTarget;
  if (lstat(to->c_str(), &existingTarget) == 0) {
    if (sameFile(source, existingTarget)) {
      // The same file under another case: rename it to the name as written.
      std::string written = folderOf(*to) + "/" + writtenName(target);
      if (written == *from) return 0;
      to = written;
    } else if (!replace) {
      return ERROR_ALREADY_EXISTS;
    } else if (S_ISDIR(existingTarget.st_mode) || readOnly(existingTarget)) {
      return ERROR_ACCESS_DENIED;
    } else if (DWORD e = zun::withSharingChecked(*to, zun::kShareDelete, [] { return DWORD{0}; })) {
      return e;
    }
  }
  DWORD error = zun::withSharingChecked(*from, zun::kShareDelete, [&] { return renameFile(*from, *to, replace); });
  if (error != ERROR_NOT_SAME_DEVICE || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(source.st_mode)) return error;
  // Another file system: copy, then remove the original.
  if (DWORD e = copyFile(*from, *to, !replace)) return e == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : e;
  return zun::withSharingChecked(*from, zun::kShareDelete,
                                 [&] { return unlink(from->c_str()) == 0 ? 0 : errorForPath(*from, errno); });
}

bool isCurrentDirectory(const struct stat& st) {
  struct stat cwd;
  return stat(".", &cwd) == 0 && sameFile(st, cwd);
}

}  // namespace

W32API BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (zun::injectedFailure("DeleteFileA")) return FALSE;
  std::optional<std::string> path = zun::linuxPathOf(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  if (lstat(path->c_str(), &st) != 0) return fail(errorForPath(*path, errno));
  if (S_ISDIR(st.st_mode) || readOnly(st)) return fail(ERROR_ACCESS_DENIED);
  return zun::succeeded(zun::withSharingChecked(
      *path, zun::kShareDelete, [&] { return unlink(path->c_str()) == 0 ? 0 : errorForPath(*path, errno); }));
}

W32API BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
  if (zun::injectedFailure("MoveFileA")) return FALSE;
  // Files may move to another file system; folders may not.
  return zun::succeeded(moveFile(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED));
}

W32API BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (zun::injectedFailure("MoveFileExA")) return FALSE;
  return zun::succeeded(moveFile(lpExistingFileName, lpNewFileName, dwFlags));
}

W32API BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  if (zun::injectedFailure("CopyFileA")) return FALSE;
  std::optional<std::string> from = zun::linuxPathOf(lpExistingFileName);
  if (!from) return FALSE;
  std::optional<std::string> to = zun::linuxPathOf(lpNewFileName);
  if (!to) return FALSE;
  return zun::succeeded(copyFile(*from, *to, bFailIfExists != FALSE));
}

// A folder made with a security descriptor is its creator's alone (mode 0700,
// whatever the umask) and then takes the descriptor's access list, when it
// has one, as SetFileSecurityA sets it; a list that cannot be set removes the
// folder again. Without a descriptor the umask decides, as for mkdir.
W32API BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  if (zun::injectedFailure("CreateDirectoryA")) return FALSE;
  std::optional<std::string> path = zun::linuxPathOf(lpPathName);
  if (!path) return FALSE;
  const auto* descriptor = lpSecurityAttributes
                               ? static_cast<const SECURITY_DESCRIPTOR*>(lpSecurityAttributes->lpSecurityDescriptor)
                               : nullptr;
  if (!descriptor) {
    if (zun::createFolder(*path) == 0) return TRUE;
    return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : zun::errorFromErrno(errno));
  }
  if (mkdir(path->c_str(), 0700) != 0) {
    return fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : zun::errorFromErrno(errno));
  }
  chmod(path->c_str(), 0700);
  if (!(descriptor->Control & SE_DACL_PRESENT) ||
      SetFileSecurityA(lpPathName, DACL_SECURITY_INFORMATION, const_cast<SECURITY_DESCRIPTOR*>(descriptor))) {
    return TRUE;
  }
  const DWORD error = GetLastError();
  rmdir(path->c_str());
  return fail(error);
}

W32API BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
  if (zun::injectedFailure("RemoveDirectoryA")) return FALSE;
  std::optional<std::string> path = zun::linuxPathOf(lpPathName);
  if (!path) return FALSE;
  struct stat st;
  if (lstat(path->c_str(), &st) != 0) return fail(errorForPath(*path, errno));
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  // A process's current folder is held open without delete sharing.
  if (isCurrentDirectory(st)) return fail(ERROR_SHARING_VIOLATION);
  return zun::succeeded(zun::withSharingChecked(*path, zun::kShareDelete, [&]() -> DWORD {
    if (rmdir(path->c_str()) == 0) return 0;
    return errno == EEXIST ? ERROR_DIR_NOT_EMPTY : errorForPath(*path, errno);
  }));
}

W32API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  if (zun::injectedFailure("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
  std::optional<std::string> path = zun::linuxPathOf(lpFileName);
  if (!path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(path->c_str(), &st) != 0 && lstat(path->c_str(), &st) != 0) {
    SetLastError(errorForPath(*path, errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return zun::attributesOf(st);
}

W32API BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
  if (zun::injectedFailure("SetFileAttributesA")) return FALSE;
  std::optional<std::string> path = zun::linuxPathOf(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  if (stat(path->c_str(), &st) != 0) return fail(errorForPath(*path, errno));
  // Only the read-only attribute is kept, as the owner's write permission;
  // a folder's read-only flag means nothing to Windows either.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? st.st_mode & ~mode_t{0222} : st.st_mode | S_IWUSR;
  if ((mode & 07777) != (st.st_mode & 07777) && chmod(path->c_str(), mode & 07777) != 0) {
    return fail(errorForPath(*path, errno));
  }
  return TRUE;
}
