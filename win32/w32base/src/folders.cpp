// Folder calls: the temporary folder and temporary file names, the search
// path, full path names and the current folder. Every path handed out is a
// Windows drive path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "file_object.h"

namespace {

bool isDirectory(const std::string& linuxPath) {
  struct stat st;
  return stat(linuxPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withTrailingBackslash(std::string path) {
  if (!zun::endsWithSeparator(path)) path += '\\';
  return path;
}

// Splits CP932 text at unescaped \ and / (a separator byte may be the second
// byte of a character).
std::vector<std::string> splitPath(std::string_view text) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (zun::isCp932LeadByte(c) && i + 1 < text.size()) {
      parts.back() += text.substr(i, 2);
      ++i;
    } else if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  return parts;
}

// The full form of a path on a drive that no folder stands for: the same
// rules applied to the text alone.
std::string fullPathOnUnknownDrive(std::string_view path) {
  std::vector<std::string> kept;
  for (const std::string& part : splitPath(path.substr(2))) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
  }
  std::string out{static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
  for (const std::string& part : kept) out += "\\" + part;
  return kept.empty() ? out + "\\" : out;
}

std::optional<std::string> windowsFullPath(LPCSTR name) {
  std::optional<std::string> linux = zun::toLinuxPath(name);
  std::string full;
  if (linux) {
    full = zun::toWindowsPath(*linux);
  } else if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    full = fullPathOnUnknownDrive(name);
  } else {
    return std::nullopt;
  }
  // A trailing separator stays: it names a folder.
  return zun::endsWithSeparator(name) ? withTrailingBackslash(full) : full;
}

// Copies a path out as the folder calls do and points filePart at its last
// component (null when the path ends with a separator).
DWORD copyPathOut(const std::string& path, DWORD size, LPSTR buffer, LPSTR* filePart) {
  DWORD n = zun::copyOut(path, buffer, size);
  if (n < size && filePart) {
    size_t sep = zun::lastSeparator(path);
    *filePart = sep == path.size() - 1 ? nullptr : buffer + (sep == std::string::npos ? 0 : sep + 1);
  }
  return n;
}

std::string temporaryFolder() {
  // Read through the layer so that TMP and TEMP hold their Windows forms,
  // and a folder already written as a drive path is given back as written.
  const DWORD savedError = GetLastError();
  for (const char* variable : {"TMP", "TEMP"}) {
    char value[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(variable, value, sizeof value);
    if (n == 0 || n >= sizeof value) continue;
    if (n >= 3 && value[1] == ':' && value[2] == '\\') {
      SetLastError(savedError);
      return withTrailingBackslash(value);
    }
    if (std::optional<std::string> folder = zun::toLinuxPath(value)) {
      SetLastError(savedError);
      return withTrailingBackslash(zun::toWindowsPath(*folder));
    }
  }
  SetLastError(savedError);
  const std::string folder = zun::homeDirectory() + "/drive_c/windows/temp";
  if (!isDirectory(folder)) zun::makePrivateFolders("drive_c/windows/temp");
  return "C:\\WINDOWS\\TEMP\\";  // the folder the layer's TEMP names
}

// The first n characters of CP932 text.
std::string firstCharacters(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    i += zun::isCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return std::string(text.substr(0, i));
}

std::string temporaryName(const std::string& prefix, UINT number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
  return prefix + digits + ".TMP";
}

// The folders of a list such as PATH, in order: its empty entries and those
// naming no folder on a configured drive are passed over.
void appendListedFolders(std::string_view list, char separator, std::vector<std::string>& folders) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) {
      if (std::optional<std::string> folder = zun::toLinuxPath(list.substr(start, end - start))) {
        folders.push_back(*folder);
      }
    }
    start = end + 1;
  }
}

// The folders SearchPathA looks in without a path: the program's folder,
// the current folder, the system and Windows folders, then PATH.
std::vector<std::string> defaultSearchFolders() {
  std::vector<std::string> folders;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string program(exe, static_cast<size_t>(n));
    folders.push_back(program.substr(0, program.find_last_of('/')));
  }
  folders.push_back(zun::currentLinuxDirectory());
  const std::string windows = zun::homeDirectory() + "/drive_c/windows";
  folders.push_back(windows + "/system32");
  folders.push_back(windows);
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    const char separator = list.find(';') != std::string::npos || list.find('\\') != std::string::npos ? ';' : ':';
    appendListedFolders(list, separator, folders);
  }
  return folders;
}

std::vector<std::string> searchFolders(LPCSTR lpPath) {
  if (!lpPath) return defaultSearchFolders();
  std::vector<std::string> folders;
  appendListedFolders(lpPath, ';', folders);
  return folders;
}

// A name that is searched only where it says: a drive or root path, or one
// relative to the current folder by "." or "..".
bool namesItsOwnPlace(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return true;
  for (std::string_view lead : {".\\", "./", "..\\", "../"}) {
    if (name.substr(0, lead.size()) == lead) return true;
  }
  return false;
}

std::optional<std::string> existingPath(const std::string& cp932Path) {
  std::optional<std::string> linux = zun::toLinuxPath(cp932Path);
  struct stat st;
  if (linux && stat(linux->c_str(), &st) == 0) return linux;
  return std::nullopt;
}

// The folder that SetCurrentDirectoryA made current, held open the way
// Windows holds it: others may read and write it but not remove it.
std::mutex currentHoldMutex;
int currentHold = -1;

}  // namespace

W32API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  if (zun::injectedFailure("GetTempPathA")) return 0;
  return zun::copyOut(temporaryFolder(), lpBuffer, nBufferLength);
}

W32API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (zun::injectedFailure("GetTempFileNameA")) return 0;
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> folder = zun::toLinuxPath(lpPathName);
  if (!folder || !isDirectory(*folder)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  const std::string windowsFolder = zun::toWindowsPath(*folder);
  if (windowsFolder.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  const std::string prefix = firstCharacters(lpPrefixString ? lpPrefixString : "", 3);
  // The caller's buffer holds MAX_PATH characters.
  if (zun::joinWindowsPath(windowsFolder, temporaryName(prefix, 0)).size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (uUnique != 0) {
    // The caller's number: the name only, no file.
    std::strcpy(lpTempFileName, zun::joinWindowsPath(windowsFolder, temporaryName(prefix, uUnique)).c_str());
    return uUnique;
  }
  const auto start = static_cast<UINT>(zun::tickMilliseconds());
  for (UINT i = 0; i <= 0xFFFFu; ++i) {
    const UINT number = (start + i) & 0xFFFFu;
    if (number == 0) continue;
    const std::string name = temporaryName(prefix, number);
    const std::string path = *folder + (*folder == "/" ? "" : "/") + zun::cp932ToUtf8(name);
    int fd = zun::createNewFile(path, O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      std::strcpy(lpTempFileName, zun::joinWindowsPath(windowsFolder, name).c_str());
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(zun::errorForPath(path, errno));
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

W32API DWORD WINAPI SearchPathA(LPCSTR lpPath, LPCSTR lpFileName, LPCSTR lpExtension, DWORD nBufferLength,
                                LPSTR lpBuffer, LPSTR* lpFilePart) {
  if (zun::injectedFailure("SearchPathA")) return 0;
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = lpFileName;
  const size_t sep = zun::lastSeparator(name);
  const bool hasExtension = name.find('.', sep == std::string::npos ? 0 : sep + 1) != std::string::npos;
  if (lpExtension && !hasExtension) name += lpExtension;

  std::optional<std::string> found;
  if (namesItsOwnPlace(name)) {
    found = existingPath(name);
  } else {
    for (const std::string& folder : searchFolders(lpPath)) {
      found = existingPath(zun::joinWindowsPath(zun::toWindowsPath(folder), name));
      if (found) break;
    }
  }
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return copyPathOut(zun::toWindowsPath(*found), nBufferLength, lpBuffer, lpFilePart);
}

W32API DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
  if (zun::injectedFailure("GetFullPathNameA")) return 0;
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!*lpFileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::optional<std::string> full = windowsFullPath(lpFileName);
  if (!full) return 0;
  return copyPathOut(*full, nBufferLength, lpBuffer, lpFilePart);
}

W32API DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  if (zun::injectedFailure("GetCurrentDirectoryA")) return 0;
  return zun::copyOut(zun::toWindowsPath(zun::currentLinuxDirectory()), lpBuffer, nBufferLength);
}

W32API BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
  if (zun::injectedFailure("SetCurrentDirectoryA")) return FALSE;
  std::optional<std::string> path = zun::linuxPathOf(lpPathName);
  if (!path) return FALSE;
  struct stat st;
  if (stat(path->c_str(), &st) != 0) return zun::succeeded(zun::errorForPath(*path, errno));
  if (!S_ISDIR(st.st_mode)) return zun::succeeded(ERROR_DIRECTORY);
  int hold = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (hold < 0) return zun::succeeded(zun::errorForPath(*path, errno));
  {
    zun::ShareGate gate(hold);
    const unsigned share = zun::kShareRead | zun::kShareWrite;
    if (gate.conflicts(zun::kShareRead, share)) {
      close(hold);
      return zun::succeeded(ERROR_SHARING_VIOLATION);
    }
    gate.record(zun::kShareRead, share);
  }
  if (fchdir(hold) != 0) {
    DWORD e = zun::errorForPath(*path, errno);
    close(hold);
    return zun::succeeded(e);
  }
  std::lock_guard guard(currentHoldMutex);
  if (currentHold >= 0) close(currentHold);
  currentHold = hold;
  return TRUE;
}
