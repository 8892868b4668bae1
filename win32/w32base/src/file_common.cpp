// Helpers that the file, find and folder calls share: Windows errors for
// missing names, the checks Windows makes on names, separators in CP932
// text and file attributes.
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "file_object.h"

namespace zun {

// Turns Linux failures and refused names into Windows error codes, and scans CP932 text character
// by character. linuxPathOf checks a caller's path before toLinuxPath converts it, and sets the
// last error itself when a check refuses. missingError and errorForPath only return a code, which
// succeeded turns into a last error and a bool.
DWORD missingError(const std::string& linuxPath) {
  size_t slash = linuxPath.find_last_of('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : linuxPath.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD errorForPath(const std::string& linuxPath, int e) {
  if (e == ENOENT) return missingError(linuxPath);
  return errorFromErrno(e);
}

bool lockWholeFile(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    // A signal only restarts the wait; on other failures errno is still flock's.
    if (errno != EINTR) return false;
  }
  return true;
}

bool succeeded(DWORD e) {
  // Success leaves the earlier last error in place.
  if (e != 0) SetLastError(e);
  return e == 0;
}

bool isCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

size_t lastSeparator(std::string_view cp932) {
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < cp932.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cp932[i]);
    if (isCp932LeadByte(c)) {
      ++i;  // the second byte may be 0x5C without being a backslash
    } else if (c == '\\' || c == '/') {
      found = i;
    }
  }
  return found;
}

// The empty test must come first: size() - 1 would wrap to npos, which is also lastSeparator's
// answer for empty text.
bool endsWithSeparator(std::string_view cp932) { return !cp932.empty() && lastSeparator(cp932) == cp932.size() - 1; }

std::string joinWindowsPath(const std::string& folder, std::string_view name) {
  std::string joined = folder;
  // An empty folder gives the bare name, not one rooted by a leading backslash.
  if (!joined.empty() && !endsWithSeparator(joined)) joined += '\\';
  joined += name;
  return joined;
}

namespace {

bool hasInvalidNameCharacter(std::string_view path) {
  // The prefix holds a '?' of its own, which the loop would refuse.
  if (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "//?/") path.remove_prefix(4);
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (isCp932LeadByte(c)) {
      // A second byte may be 0x7C, the code of '|'.
      ++i;
      continue;
    }
    if (c < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '"' || c == '|') return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> linuxPathOf(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (!*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (hasInvalidNameCharacter(path)) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  return toLinuxPath(path);
}

DWORD attributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  // Mode 0444 gives archive and read-only, 0644 archive alone; group and other bits don't count.
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

}  // namespace zun
