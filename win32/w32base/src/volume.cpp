// Drives, volumes and 8.3 short names.
//
// Short names are made as Windows makes them: a name that is a valid 8.3
// name is its own short name; any other name loses spaces and extra dots,
// has + , ; = [ ] replaced by "_", is upper-cased, keeps six bytes of its base
// (never half of a double-byte character) and three of its extension, and
// gets "~N". Windows numbers clashing names in creation order; here the
// clashing names of a folder are numbered in the order of their names, so
// that the same folder always gives the same short names.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "internal.h"

namespace zun {
namespace {

bool isShortNameByte(unsigned char c) {
  if (c >= 0x80) return true;  // kana and double-byte characters
  if (std::isalnum(c)) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// Bytes of a CP932 name, cut to at most n bytes without splitting a
// double-byte character.
std::string cutBytes(const std::string& text, size_t n) {
  size_t i = 0;
  while (i < text.size()) {
    size_t step = isLeadByte932(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  return text.substr(0, i);
}

bool isValid83(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (isLeadByte932(c)) {
      ++i;
      continue;
    }
    if (c != '.' && !isShortNameByte(c)) return false;
  }
  return true;
}

// Upper-cases ASCII letters, drops spaces and dots, replaces characters
// that a short name cannot hold; double-byte characters pass untouched.
std::string cleanPart(const std::string& part) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (isLeadByte932(c) && i + 1 < part.size()) {
      out += part.substr(i, 2);
      ++i;
    } else if (c == ' ' || c == '.') {
      continue;
    } else if (isShortNameByte(c)) {
      out += static_cast<char>(std::toupper(c));
    } else {
      out += '_';
    }
  }
  return out;
}

struct ShortParts {
  std::string base;  // at most six bytes
  std::string ext;   // at most three bytes
};

ShortParts shortParts(const std::string& name) {
  size_t start = name.find_first_not_of('.');
  std::string trimmed = start == std::string::npos ? std::string() : name.substr(start);
  size_t dot = trimmed.rfind('.');
  std::string base = dot == std::string::npos ? trimmed : trimmed.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : trimmed.substr(dot + 1);
  return {cutBytes(cleanPart(base), 6), cutBytes(cleanPart(ext), 3)};
}

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(utf8ToCp932(e->d_name));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The short name of entry (CP932) among the entries of its folder.
std::string shortNameOf(const std::string& entry, const std::vector<std::string>& entries) {
  if (isValid83(entry)) return entry;
  ShortParts mine = shortParts(entry);
  int number = 0;
  for (const std::string& other : entries) {
    if (isValid83(other)) continue;
    ShortParts theirs = shortParts(other);
    if (theirs.base == mine.base && theirs.ext == mine.ext) ++number;
    if (other == entry) break;
  }
  std::string tail = "~" + std::to_string(number ? number : 1);
  std::string name = cutBytes(mine.base, 8 - tail.size()) + tail;
  if (!mine.ext.empty()) name += "." + mine.ext;
  return name;
}

// Walks path component by component and replaces each name with what
// rename gives for it (a short or a long name); false with the last error
// set when a component does not exist. Folders are looked up by the long
// form of the path so far: the input's for short names, the output's for
// long names.
template <class Rename>
bool walkPath(const std::string& path, std::string& out, bool lookUpInOutput, Rename rename) {
  std::string input = path;
  if (!input.empty() && input[0] == '/' && input.find('\\') == std::string::npos) {
    input = toWindowsPath(cp932ToUtf8(input));  // a Linux path comes back in Windows form
  }
  std::string in;
  size_t i = 0;
  if (input.size() >= 2 && input[1] == ':') {
    in = input.substr(0, 2);
    i = 2;
  }
  std::string result = in;
  while (i < input.size()) {
    size_t j = input.find_first_of("\\/", i);
    if (j == i) {  // a separator
      in += '\\';
      result += '\\';
      ++i;
      continue;
    }
    if (j == std::string::npos) j = input.size();
    std::string component = input.substr(i, j - i);
    if (component == "." || component == "..") {
      in += component;
      result += component;
    } else {
      const std::string& longSoFar = lookUpInOutput ? result : in;
      auto folder = toLinuxPath(longSoFar.empty() ? std::string(".") : longSoFar);
      std::vector<std::string> entries = folder ? entriesOf(*folder) : std::vector<std::string>{};
      std::string renamed;
      if (!rename(component, entries, renamed)) {
        SetLastError(j == input.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return false;
      }
      in += component;
      result += renamed;
    }
    i = j;
  }
  out = result;
  return true;
}

DWORD answer(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}

// The folder of a root path ("C:\", "C:", null for the current drive).
std::optional<std::string> rootFolder(LPCSTR root, char& letter) {
  std::string r = root ? root : "";
  if (r.empty()) {
    char cwd[4096];
    r = getcwd(cwd, sizeof cwd) ? toWindowsPath(cwd) : std::string("C:\\");
  }
  if (r.size() < 2 || r[1] != ':' || !std::isalpha(static_cast<unsigned char>(r[0]))) return std::nullopt;
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
  std::string folder = driveFolder(letter);
  if (folder.empty()) return std::nullopt;
  return folder;
}

// The folder of a configured drive, or null with 3 (no such drive) or 21
// (the drive's folder is missing, like a drive without its medium).
std::optional<std::string> readyFolder(LPCSTR path) {
  char letter = 0;
  auto folder = rootFolder(path, letter);
  if (!folder) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  struct stat st;
  if (stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_NOT_READY);
    return std::nullopt;
  }
  return folder;
}

// A module's Windows file name (X.DLL, X.OCX, X.DRV) in a folder that
// holds the module as X.so: the name with the module file's own stem and the
// ending asked, and the folder's entries with every module file under its
// name of that ending, among which short names are made (so that two modules
// never share one). The component may be the long name or its short form.
struct ModuleName {
  std::string windowsName;
  std::vector<std::string> entries;
};

std::optional<ModuleName> moduleNameFor(const std::string& component, const std::vector<std::string>& entries) {
  const size_t dot = component.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string ending = component.substr(dot);
  if (strcasecmp(ending.c_str(), ".dll") && strcasecmp(ending.c_str(), ".ocx") && strcasecmp(ending.c_str(), ".drv")) {
    return std::nullopt;
  }
  auto isModuleFile = [](const std::string& e) {
    return e.size() > 3 && strcasecmp(e.c_str() + e.size() - 3, ".so") == 0;
  };
  std::vector<std::string> named = entries;
  for (std::string& e : named) {
    if (isModuleFile(e)) e = e.substr(0, e.size() - 3) + ending;
  }
  std::sort(named.begin(), named.end());
  for (const std::string& e : entries) {
    if (!isModuleFile(e)) continue;
    ModuleName name{e.substr(0, e.size() - 3) + ending, named};
    if (strcasecmp(name.windowsName.c_str(), component.c_str()) == 0 ||
        strcasecmp(shortNameOf(name.windowsName, name.entries).c_str(), component.c_str()) == 0) {
      return name;
    }
  }
  return std::nullopt;
}

}  // namespace

std::map<std::string, std::string> shortNamesOf(const std::string& folder) {
  std::map<std::string, std::string> names;
  const std::vector<std::string> entries = entriesOf(folder);
  for (const std::string& e : entries) {
    if (!isValid83(e)) names.emplace(cp932ToUtf8(e), shortNameOf(e, entries));
  }
  return names;
}

}  // namespace zun

using namespace zun;

W32API DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  bool ok = walkPath(lpszLongPath, out, false,
                     [](const std::string& component, const std::vector<std::string>& entries, std::string& renamed) {
                       for (const std::string& e : entries) {
                         if (strcasecmp(e.c_str(), component.c_str()) == 0) {
                           renamed = shortNameOf(e, entries);
                           return true;
                         }
                       }
                       if (auto module = moduleNameFor(component, entries)) {
                         renamed = shortNameOf(module->windowsName, module->entries);
                         return true;
                       }
                       return false;
                     });
  return ok ? answer(out, lpszShortPath, cchBuffer) : 0;
}

W32API DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer) {
  if (!lpszShortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  bool ok = walkPath(lpszShortPath, out, true,
                     [](const std::string& component, const std::vector<std::string>& entries, std::string& renamed) {
                       for (const std::string& e : entries) {
                         if (strcasecmp(e.c_str(), component.c_str()) == 0 ||
                             strcasecmp(shortNameOf(e, entries).c_str(), component.c_str()) == 0) {
                           renamed = e;
                           return true;
                         }
                       }
                       if (auto module = moduleNameFor(component, entries)) {
                         renamed = module->windowsName;
                         return true;
                       }
                       return false;
                     });
  return ok ? answer(out, lpszLongPath, cchBuffer) : 0;
}

W32API UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
  char letter = 0;
  return rootFolder(lpRootPathName, letter) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

W32API DWORD WINAPI GetLogicalDrives(void) {
  DWORD mask = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!driveFolder(letter).empty()) mask |= 1u << (letter - 'A');
  }
  return mask;
}

namespace zun {
namespace {

// Free bytes that a test set for each drive letter; 0 keeps the real figure.
std::array<std::atomic<ULONGLONG>, 26>& testFreeSpace() {
  static std::array<std::atomic<ULONGLONG>, 26> bytes{};
  return bytes;
}

// The drive letter of a path such as "C:\x", or 0.
char driveLetterOf(LPCSTR path) {
  if (!path || std::strlen(path) < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

}  // namespace
}  // namespace zun

W32API void ZunTestSetDiskFreeSpace(char drive, ULONGLONG bytes) {
  if (!std::isalpha(static_cast<unsigned char>(drive))) return;
  zun::testFreeSpace()[std::toupper(static_cast<unsigned char>(drive)) - 'A'].store(bytes);
}

W32API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                       PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  std::optional<std::string> folder;
  if (lpDirectoryName && !(std::strlen(lpDirectoryName) >= 2 && lpDirectoryName[1] == ':')) {
    folder = toLinuxPath(lpDirectoryName);
  } else {
    folder = readyFolder(lpDirectoryName);
  }
  if (!folder) return FALSE;
  struct statvfs fs;
  if (statvfs(folder->c_str(), &fs) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  ULONGLONG available = ULONGLONG(fs.f_bavail) * fs.f_frsize;
  ULONGLONG free = ULONGLONG(fs.f_bfree) * fs.f_frsize;
  const char letter = zun::driveLetterOf(lpDirectoryName);
  const ULONGLONG testBytes = letter ? zun::testFreeSpace()[letter - 'A'].load() : 0;
  if (testBytes != 0) available = free = testBytes;
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = available;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = ULONGLONG(fs.f_blocks) * fs.f_frsize;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

W32API BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                         LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                         LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                                         DWORD nFileSystemNameSize) {
  auto folder = readyFolder(lpRootPathName);
  if (!folder) return FALSE;
  struct stat st;
  if (stat(folder->c_str(), &st) != 0) {
    setErrorFromErrno();
    return FALSE;
  }
  const std::string volumeName = "ZUN";
  // A drive set to keep no access lists answers as a file system without them.
  const bool withAccessLists = !driveWithoutAccessLists(*folder);
  const std::string fileSystem = withAccessLists ? "NTFS" : "FAT32";
  if ((lpVolumeNameBuffer && volumeName.size() + 1 > nVolumeNameSize) ||
      (lpFileSystemNameBuffer && fileSystem.size() + 1 > nFileSystemNameSize)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (lpVolumeNameBuffer) std::memcpy(lpVolumeNameBuffer, volumeName.c_str(), volumeName.size() + 1);
  if (lpFileSystemNameBuffer) std::memcpy(lpFileSystemNameBuffer, fileSystem.c_str(), fileSystem.size() + 1);
  if (lpVolumeSerialNumber) {
    // A stable number per file system, as a volume serial is.
    *lpVolumeSerialNumber = static_cast<DWORD>(st.st_dev * 2654435761u);
  }
  if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
  if (lpFileSystemFlags) {
    *lpFileSystemFlags =
        FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | (withAccessLists ? FILE_PERSISTENT_ACLS : 0u);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
